/*
 * Keeps one record per distinct string and lets condition records refer to it by index. A hash
 * table per file maps text to record index; it must be initialised before any lookup, and loading
 * fills it from the list stored in the file. Writing a reference looks the string up and creates
 * its record when new, while reading one also learns unlisted strings and redirects duplicates.
 * The stored list is rebuilt from the hash.
 */
#include "dtf/string_table.h"

#include "dtf/array.h"
#include "dtf/dtf_hash.h"
#include "dtf/file.h"
#include "dtf/io.h"
#include "dtf/utils.h"

#include <cstring>

namespace
{
void deleteEntry(void* data)
{
    delete static_cast<dtf_string_entry*>(data);
}

dtf_hash* tableOf(int fh)
{
    dtf_string_table* table = dtf_file_string_table(fh);
    DTF_ASSERT(table && table->hash);
    return table->hash;
}

// Strings compare as 80-byte fields, case-sensitively, up to the terminator.
dtf_string_entry* lookup(int fh, const char* string)
{
    // Walks the bucket's chain until the text matches or the chain ends with null. Different
    // strings can share a bucket, so the text comparison decides.
    const dtf_hash* hash = tableOf(fh);
    const int bucket = dtf_string_bucket(string);
    for (int i = 0;; ++i)
    {
        auto* entry = static_cast<dtf_string_entry*>(dtf_hash_chain_data(hash, bucket, i));
        if (!entry || std::strncmp(entry->string, string, 80) == 0)
            return entry;
    }
}

void addEntry(int fh, const char* string, int32_t record)
{
    const dtf_string_entry* existing = lookup(fh, string);
    // A string may be added again only if its present entry has record -1; a second valid entry
    // would make the canonical record ambiguous.
    DTF_ASSERT(!existing || existing->record == -1);
    auto* entry = new dtf_string_entry;
    const size_t length = strnlen(string, 80);
    std::memcpy(entry->string, string, length);
    entry->string[length] = '\0';
    entry->record = record;
    dtf_hash_insert(tableOf(fh), dtf_string_bucket(string), entry);
}

bool hasValidEntry(int fh, const char* string)
{
    const dtf_string_entry* entry = lookup(fh, string);
    return entry && entry->record != -1;
}

// A referenced or listed record holds exactly one string.
void readSingleString(int fh, int record, char destination[81])
{
    // Also rejects a record of another type, because the checked read raises before the count is
    // compared. The caller's buffer needs 81 bytes, the last one for the terminator.
    DTF_ASSERT(dtf_read_strings_checked(fh, record, nullptr) == 1);
    dtf_read_one_string(fh, record, 0, destination);
    destination[80] = '\0';
}
}

dtf_string_table::~dtf_string_table()
{
    if (hash)
        dtf_hash_free(hash);
}

int dtf_string_bucket(const char* string)
{
    uint32_t h = 0;
    // Each byte is widened with its sign, so the bucket does not depend on whether plain char is
    // signed. "A" gives 65 and bucket 65; "AB" gives (65 * 33) ^ 66 = 2083 and bucket 63.
    for (int i = 0; i < 80 && string[i] != '\0'; ++i)
        h = (h * 33u) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(string[i])));
    return static_cast<int>(h % DTF_STRING_TABLE_BUCKETS);
}

void dtf_init_string_table(int fh)
{
    dtf_file& file = dtf_file_slot(fh);
    file.strings = std::make_unique<dtf_string_table>();
    file.strings->hash = dtf_hash_create(DTF_STRING_TABLE_BUCKETS);
    // The hash holds untyped pointers, so it needs this function to delete its entries with their
    // real type.
    file.strings->hash->deleter = deleteEntry;
}

int dtf_find_string_table_record(int fh)
{
    const int count = dtf_record_count(fh);
    for (int i = 0; i < count; ++i)
        if (dtf_record_type(fh, i) == DTF_STRING_TABLE)
            return i;
    return -1;
}

int dtf_has_string_table(int fh)
{
    return dtf_find_string_table_record(fh) != -1;
}

void dtf_load_string_table(int fh)
{
    const int record = dtf_find_string_table_record(fh);
    if (record == -1)
        return;
    const std::vector<int32_t> indices = dtf_numeric_array<int32_t>::load(fh, record);
    bool duplicate = false;
    for (const int32_t index : indices)
    {
        char string[81];
        readSingleString(fh, index, string);
        // The first record listed for a string wins. If records 5 and 9 both hold "Wall", 5 is
        // entered and 9 is skipped.
        if (hasValidEntry(fh, string))
        {
            duplicate = true;
            continue;
        }
        addEntry(fh, string, index);
        DTF_ASSERT(lookup(fh, string)->record == index);
    }
    // The list is rewritten only after the loop, from the hash, which leaves the skipped
    // duplicates out. A file without duplicates is not touched.
    if (duplicate)
        dtf_write_string_table(fh, record);
}

int dtf_string_record(int fh, const char* string)
{
    if (const dtf_string_entry* entry = lookup(fh, string))
        return entry->record;
    // Text beyond 80 bytes is cut here and in addEntry alike, so the record and its entry agree.
    // The zeroed field pads shorter strings.
    char field[80] = {};
    std::memcpy(field, string, strnlen(string, 80));
    const int record = dtf_create_strings(fh, 1, &field);
    addEntry(fh, string, record);
    return record;
}

int64_t dtf_write_string_ref(int fh, int64_t position, const char* string)
{
    const int32_t record = dtf_string_record(fh, string);
    return dtf_write_elements(fh, position, &record, 1, DTF_ELEM_INT);
}

int64_t dtf_read_string_ref(int fh, int64_t position, char* destination)
{
    int32_t record = -1;
    dtf_read_elements(fh, position, &record, 1, DTF_ELEM_INT);
    char string[81];
    readSingleString(fh, record, string);
    std::memcpy(destination, string, 80);
    // A reference to a string that the table does not list is not an error: its record becomes the
    // canonical one.
    if (!hasValidEntry(fh, string))
        addEntry(fh, string, record);
    // The same string stored twice: the reference is pointed at the canonical record.
    const int32_t canonical = lookup(fh, string)->record;
    // A read can therefore write to the file. The string returned is the same either way; only the
    // stored index changes.
    if (canonical != -1 && canonical != record)
        dtf_write_elements(fh, position, &canonical, 1, DTF_ELEM_INT);
    return position + 4;
}

std::vector<int32_t> dtf_string_table_indices(int fh)
{
    const dtf_hash* hash = tableOf(fh);
    std::vector<int32_t> indices;
    // The order follows buckets and chains, not the order in which strings were added, so a
    // rewritten list may be arranged differently.
    for (int bucket = 0; bucket < DTF_STRING_TABLE_BUCKETS; ++bucket)
        for (int i = 0;; ++i)
        {
            const auto* entry = static_cast<const dtf_string_entry*>(dtf_hash_chain_data(hash, bucket, i));
            if (!entry)
                break;
            indices.push_back(entry->record);
        }
    return indices;
}

void dtf_write_string_table(int fh, int record)
{
    const std::vector<int32_t> indices = dtf_string_table_indices(fh);
    const int32_t count = static_cast<int32_t>(indices.size());
    dtf_reserve_record(fh, record, 4 + 4 * int64_t(count));
    const int64_t position = dtf_write_elements(fh, dtf_record_offset(fh, record), &count, 1, DTF_ELEM_INT);
    dtf_write_elements(fh, position, indices.data(), count, DTF_ELEM_INT);
}

int dtf_create_string_table_record(int fh)
{
    int record = dtf_find_string_table_record(fh);
    if (record != -1)
        return record;
    // The 8 bytes are only a start; dtf_write_string_table reserves the size the list needs. An
    // existing record is returned without being rewritten.
    record = dtf_allocate_record(fh, DTF_STRING_TABLE, 8);
    dtf_write_string_table(fh, record);
    return record;
}
