/*
 * Turns boundary-condition lists and patch lists into vectors and back, with one cache for each of
 * the two kinds. A read goes through the cache, which calls a loader here when it needs the record
 * parsed. An edit changes the cached vector and sets the cache's changed flag, and the write-back
 * functions later size and serialize the list. Loaders, writers and size functions describe the
 * same byte layout three times, so a field added to one has to be added to the other two.
 */
#include "dtf/bc_record.h"

#include "dtf/file.h"
#include "dtf/legacy.h"
#include "dtf/record_io.h"
#include "dtf/string_table.h"
#include "dtf/zone.h"

namespace
{
// Shared by every open file, so the functions below pass the file handle and the cache has to be
// asked whether its content belongs to that file.
dtf_record_cache<std::vector<dtf_bc_record>> bcCache;
dtf_record_cache<std::vector<dtf_patch>> patchCache;

// Reads n names in stored order. The count sizes the vector directly, so it must already have come
// through in.count and not be negative.
std::vector<std::string> names(dtf_record_reader& in, int32_t n)
{
    std::vector<std::string> out(static_cast<size_t>(n));
    for (std::string& name : out)
        name = in.name();
    return out;
}

void putNames(dtf_record_writer& out, const std::vector<std::string>& list)
{
    for (const std::string& name : list)
        out.name(name);
}

// Reads one value: name, kind, then three groups for ints, reals and strings. Each group stores
// its count, then all names, then all data, so the names cannot be read in pairs with their data.
dtf_bc_value readValue(dtf_record_reader& in)
{
    // The width of a stored name depends on the form the reader was opened for, so the entry sizes
    // below are computed from it and not fixed.
    const int64_t name = in.nameBytes();
    dtf_bc_value value;
    value.name = in.name();
    value.kind = in.name();
    // The argument is the bytes one entry takes, here a name plus a 4-byte int, so that the count
    // can be held against the record before vectors are sized by it.
    const int32_t ni = in.count(name + 4);
    value.int_names = names(in, ni);
    value.ints = in.intVector(ni);
    const int32_t nr = in.count(name + 8);
    value.real_names = names(in, nr);
    // Asks for the 8 bytes of each real before the vector grows, because the names read since the
    // count have used up part of the record.
    in.need(8 * int64_t(nr));
    value.reals.resize(static_cast<size_t>(nr));
    in.doubles(value.reals.data(), nr);
    const int32_t ns = in.count(2 * name);
    value.string_names = names(in, ns);
    value.strings = names(in, ns);
    return value;
}

// Parses a current-format list without touching the cache. The references flag selects how names
// are stored, and a wrong choice would shift every field after the first name.
std::vector<dtf_bc_record> loadBcList(int fh, int record, bool references)
{
    dtf_record_reader in(fh, record, references);
    const int64_t name = in.nameBytes();
    // The smallest record has a key, a category count and a value count, 12 bytes in all, plus its
    // type and name.
    std::vector<dtf_bc_record> records(static_cast<size_t>(in.count(12 + 2 * name)));
    for (dtf_bc_record& r : records)
    {
        r.key = in.i32();
        r.type = in.name();
        r.name = in.name();
        r.categories.resize(static_cast<size_t>(in.count(2 * name)));
        for (auto& category : r.categories)
        {
            category.first = in.name();
            category.second = in.name();
        }
        r.values = dtf_read_bc_values(in);
    }
    return records;
}

// Picks the parser by record type: a DTF_DATARECORD goes through the legacy converter, and
// anything else is parsed with string references exactly when the file has a string table.
std::vector<dtf_bc_record> loadAnyBcList(int fh, int record)
{
    if (dtf_record_type(fh, record) == DTF_DATARECORD)
        return dtf_convert_boundary_records(fh, record);
    return loadBcList(fh, record, dtf_has_string_table(fh) != 0);
}

std::vector<dtf_patch> loadPatches(int fh, int record)
{
    dtf_record_reader in(fh, record);
    // A patch takes 28 bytes: six extent ints and one data record number.
    std::vector<dtf_patch> patches(static_cast<size_t>(in.count(28)));
    for (dtf_patch& patch : patches)
    {
        in.ints(patch.extent, 6);
        patch.data = in.i32();
    }
    return patches;
}

// Must write fields in the order loadBcList reads them, and exactly as many bytes as
// dtf_bc_list_size announces.
void writeBcList(dtf_record_writer& out, const std::vector<dtf_bc_record>& records)
{
    out.i32(static_cast<int32_t>(records.size()));
    for (const dtf_bc_record& r : records)
    {
        out.i32(r.key);
        out.name(r.type);
        out.name(r.name);
        out.i32(static_cast<int32_t>(r.categories.size()));
        for (const auto& category : r.categories)
        {
            out.name(category.first);
            out.name(category.second);
        }
        dtf_write_bc_values(out, r.values);
    }
}

// Gives a reference into the cache that may be edited in place. The edit counts only once
// bcCache.changed is set, and the reference should not be kept across a read of another list.
std::vector<dtf_bc_record>& cachedBcList(int fh, int record)
{
    return bcCache.read(fh, record, loadAnyBcList, dtf_write_back_bc_records);
}
}

// Order matters in every list, and reals are compared exactly, so a value holding a NaN is not
// equal even to itself.
bool dtf_bc_value::operator==(const dtf_bc_value& o) const
{
    return name == o.name && kind == o.kind && int_names == o.int_names && ints == o.ints &&
           real_names == o.real_names && reals == o.reals && string_names == o.string_names && strings == o.strings;
}

bool dtf_bc_record::operator==(const dtf_bc_record& o) const
{
    return key == o.key && type == o.type && name == o.name && categories == o.categories && values == o.values;
}

std::vector<dtf_bc_value> dtf_read_bc_values(dtf_record_reader& in)
{
    std::vector<dtf_bc_value> values(static_cast<size_t>(in.count(2 * in.nameBytes() + 12)));
    for (dtf_bc_value& value : values)
        value = readValue(in);
    return values;
}

// Counts come from the data vectors, not from the name vectors. Each name list must therefore be
// as long as its data, or the reader would take names for data from there on.
void dtf_write_bc_values(dtf_record_writer& out, const std::vector<dtf_bc_value>& values)
{
    out.i32(static_cast<int32_t>(values.size()));
    for (const dtf_bc_value& value : values)
    {
        out.name(value.name);
        out.name(value.kind);
        out.i32(static_cast<int32_t>(value.ints.size()));
        putNames(out, value.int_names);
        out.ints(value.ints.data(), static_cast<int64_t>(value.ints.size()));
        out.i32(static_cast<int32_t>(value.reals.size()));
        putNames(out, value.real_names);
        out.doubles(value.reals.data(), static_cast<int64_t>(value.reals.size()));
        out.i32(static_cast<int32_t>(value.strings.size()));
        putNames(out, value.string_names);
        putNames(out, value.strings);
    }
}

// Size in the string-reference form, where a name takes 4 bytes: 20 for two names and three
// counts, then 8 per int, 12 per real and 8 per string. A value with 2 ints, 1 real and 1 string
// takes 20 + 16 + 12 + 8 = 56. The leading count of values is left out, since dtf_bc_list_size has
// it in its own 20.
int64_t dtf_bc_values_size(const std::vector<dtf_bc_value>& values)
{
    int64_t size = 0;
    for (const dtf_bc_value& value : values)
        size += 20 + 8 * int64_t(value.ints.size()) + 12 * int64_t(value.reals.size()) +
                8 * int64_t(value.strings.size());
    return size;
}

const std::vector<dtf_bc_record>& dtf_read_bc_records(int fh, int record)
{
    return cachedBcList(fh, record);
}

// Parses names stored in the record itself, whatever the file's string table says. It returns a
// separate copy and bypasses the cache, so edits not yet written back do not show.
std::vector<dtf_bc_record> dtf_read_bc_records_inline(int fh, int record)
{
    return loadBcList(fh, record, false);
}

void dtf_put_bc_records(int fh, int record, const std::vector<dtf_bc_record>& records)
{
    // Lists are written with string references, which a file reads only when it has
    // a string table: a file without one gets it, with its other lists, first.
    dtf_convert_to_string_refs(fh);
    bcCache.put(fh, record, records, dtf_write_back_bc_records);
}

// The flag belongs to the cache and not to a record, so call this while the edited list is still
// the cached one.
void dtf_mark_bc_records_changed()
{
    bcCache.changed = true;
}

int dtf_add_bc_record(int fh, int sim, int zone, const dtf_bc_record& record)
{
    // The conversion comes before the reference is taken, since it works on the file's lists and
    // the reference points into the cache.
    dtf_convert_to_string_refs(fh);
    const int list = zone_list_record(fh, sim, zone, DTF_SLOT_BC, false);
    std::vector<dtf_bc_record>& records = cachedBcList(fh, list);
    records.push_back(record);
    bcCache.changed = true;
    // The new length is also the one-based position of the record just added.
    return static_cast<int>(records.size());
}

int dtf_create_bc_list(int fh, const std::vector<dtf_bc_record>& records)
{
    // The size assumes 4-byte name references, which holds because the put below first converts
    // the file to them.
    const int record = dtf_allocate_record(fh, DTF_BC_RECORD, dtf_bc_list_size(records));
    dtf_put_bc_records(fh, record, records);
    return record;
}

// Starts with 4 bytes for the record count. Each record adds 20 for key, type, name and its two
// counts, then 8 per category. One record with one category and no values gives 4 + 20 + 8 = 32.
int64_t dtf_bc_list_size(const std::vector<dtf_bc_record>& records)
{
    int64_t size = 4;
    for (const dtf_bc_record& r : records)
        size += 20 + 8 * int64_t(r.categories.size()) + dtf_bc_values_size(r.values);
    return size;
}

void dtf_write_back_bc_records(int fh)
{
    // A legacy list that was changed is replaced by a current one.
    if (bcCache.belongsTo(fh) && bcCache.changed && dtf_record_type(fh, bcCache.record) == DTF_DATARECORD)
    {
        // The legacy parts go while the record still has its legacy type, and the type is switched
        // before the new content is written. An unchanged legacy list keeps its old form.
        dtf_delete_legacy_parts(fh, bcCache.record);
        dtf_set_record_type(fh, bcCache.record, DTF_BC_RECORD);
    }
    bcCache.writeBack(fh, dtf_bc_list_size, writeBcList);
}

void dtf_discard_bc_records(int fh)
{
    bcCache.discard(fh);
}

void dtf_drop_bc_records(int fh, int record)
{
    bcCache.drop(fh, record);
}

const std::vector<dtf_patch>& dtf_read_patches(int fh, int record)
{
    return patchCache.read(fh, record, loadPatches, dtf_write_back_patches);
}

// Allocates the full size at once: 3 patches need 4 + 84 = 88 bytes, the same formula the
// write-back uses.
int dtf_create_patch_list(int fh, const std::vector<dtf_patch>& patches)
{
    const int record = dtf_allocate_record(fh, DTF_PATCH, 4 + 28 * int64_t(patches.size()));
    patchCache.put(fh, record, patches, dtf_write_back_patches);
    return record;
}

void dtf_write_back_patches(int fh)
{
    patchCache.writeBack(
        fh, [](const std::vector<dtf_patch>& patches) { return 4 + 28 * int64_t(patches.size()); },
        [](dtf_record_writer& out, const std::vector<dtf_patch>& patches) {
            out.i32(static_cast<int32_t>(patches.size()));
            for (const dtf_patch& patch : patches)
            {
                out.ints(patch.extent, 6);
                out.i32(patch.data);
            }
        });
}

void dtf_discard_patches(int fh)
{
    patchCache.discard(fh);
}

void dtf_delete_patches(int fh, int record)
{
    // A copy, so that deleting records in the loop cannot disturb the list being walked. Only the
    // data records are passed to dtf_delete_record, while the list's own record just leaves the
    // cache.
    const std::vector<dtf_patch> patches = dtf_read_patches(fh, record);
    for (const dtf_patch& patch : patches)
        dtf_delete_record(fh, patch.data);
    patchCache.drop(fh, record);
}
