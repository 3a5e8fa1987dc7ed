/*
 * Keeps lists of named data arrays, where an entry holds the name, units and types of an array and
 * the record numbers of its values and its range. Lists are read through one shared cache, changed
 * there, and put into their records by dtf_write_back_data_list. The arrays are written directly
 * to records of their own, before the entry that refers to them is stored in the list. Entry
 * numbers are 1-based, and lookups by name return -1 when nothing matches.
 */
#include "dtf/data.h"

#include "dtf/array.h"
#include "dtf/file.h"
#include "dtf/record_io.h"
#include "dtf/sim.h"
#include "dtf/zone.h"

namespace
{
// The units take 32 bytes and the four integers 16, which leaves 80 for the name. A list record is
// a 4-byte count and its entries, so 3 entries take 388 bytes.
constexpr int64_t ENTRY_BYTES = 128;

dtf_record_cache<std::vector<dtf_zd>> cache;

std::vector<dtf_zd> loadList(int fh, int record)
{
    dtf_record_reader in(fh, record);
    std::vector<dtf_zd> entries(static_cast<size_t>(in.count(ENTRY_BYTES)));
    for (dtf_zd& entry : entries)
    {
        entry.name = in.text();
        // One byte more than is read, so the text ends in a zero even when all 32 bytes are used.
        // This read bypasses the reader's own calls, hence the explicit need and the position set
        // by hand.
        char units[33] = {};
        in.need(32);
        in.position = dtf_read_elements(fh, in.position, units, 1, DTF_ELEM_TEXT32);
        entry.units = std::string(units, strnlen(units, 32));
        int32_t fields[4];
        in.ints(fields, 4);
        entry.data_type = fields[0];
        entry.topo_type = fields[1];
        entry.values = fields[2];
        entry.range = fields[3];
    }
    return entries;
}

std::vector<dtf_zd>& cachedList(int fh, int record)
{
    return cache.read(fh, record, loadList, dtf_write_back_data_list);
}

std::string keyOf(const char* name)
{
    // Names are stored and searched in the form dtf_name_to_key gives them, at most 80 characters.
    // Both sides have to pass through here, since findIn compares for plain equality.
    char key[81] = {};
    dtf_name_to_key(key, name);
    return std::string(key, strnlen(key, 80));
}

std::string unitsOf(const char* units)
{
    return std::string(units, strnlen(units, 32));
}

// The caller's element kind that a stored array record holds.
int storedKind(int fh, int record)
{
    // Plain and run-length encoded records of one element type count as the same kind, so an
    // update does not replace a record merely because it is encoded.
    switch (dtf_record_type(fh, record))
    {
    case DTF_SINGLE:
    case DTF_RLE_SINGLE:
        return DTF_KIND_SINGLE;
    case DTF_DOUBLE:
    case DTF_RLE_DOUBLE:
        return DTF_KIND_DOUBLE;
    case DTF_INT:
    case DTF_RLE_INT:
        return DTF_KIND_INT;
    default:
        return DTF_KIND_STRING;
    }
}

// Room for the two range elements of any kind.
struct Range
{
    // Aligned for double because numbers of any element type are placed in these bytes.
    alignas(double) char bytes[160];
};

const dtf_zd& entryAt(const std::vector<dtf_zd>& list, int number)
{
    // A wrong number is a programming error at this level; the callers in the public layer check
    // the range and raise an error first.
    DTF_ASSERT(number >= 1 && number <= static_cast<int>(list.size()));
    return list[static_cast<size_t>(number - 1)];
}

int findIn(const std::vector<dtf_zd>& list, const char* name)
{
    const std::string key = keyOf(name);
    // The first match wins if a name occurs twice.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == key)
            return static_cast<int>(i) + 1;
    return -1;
}
}

const std::vector<dtf_zd>& dtf_read_data_list(int fh, int record)
{
    // The result refers to the cached list, not to a copy; take a copy if it must outlast other
    // calls on lists.
    return cachedList(fh, record);
}

int dtf_create_data_list(int fh, const std::vector<dtf_zd>& entries)
{
    const int record = dtf_allocate_record(fh, DTF_DATA, 4 + ENTRY_BYTES * int64_t(entries.size()));
    cache.put(fh, record, entries, dtf_write_back_data_list);
    return record;
}

void dtf_add_data(int fh, int record, const char* name, int count, const void* values, int dataType,
                  const char* units, int topoType)
{
    const int kind = dtf_kind_of_data_type(dataType);
    Range range;
    // The range is taken from the values in their own element kind and stored as a two-element
    // array beside them.
    dtf_array_range(range.bytes, values, count, kind);
    dtf_zd entry;
    entry.name = keyOf(name);
    entry.units = unitsOf(units);
    entry.data_type = dataType;
    entry.topo_type = topoType;
    entry.values = dtf_create_array(fh, values, count, kind);
    entry.range = dtf_create_array(fh, range.bytes, 2, kind);
    // The entry joins the list after both arrays exist, so a failed write adds no entry. The flag
    // marks the cached list as different from its record.
    cachedList(fh, record).push_back(entry);
    cache.changed = true;
}

void dtf_update_data(int fh, int record, int number, const char* name, int count, const void* values,
                     int dataType, const char* units, int topoType)
{
    const int kind = dtf_kind_of_data_type(dataType);
    // Works on a copy: if a write fails, the cached entry still names the old records.
    dtf_zd entry = entryAt(cachedList(fh, record), number);
    entry.name = keyOf(name);
    entry.units = unitsOf(units);
    entry.topo_type = topoType;
    entry.data_type = dataType;
    // Values of another type get records of that type: rewriting the old records
    // would convert them to the old type and lose what does not fit it. The old records go
    // once the new ones are written, so that a write that fails leaves them readable.
    std::vector<int32_t> replaced;
    // Replacing integers with doubles, for instance, sets both numbers to -1, so that the writes
    // below work without the old records. With an unchanged kind the existing records are written
    // again.
    for (int32_t* array : {&entry.values, &entry.range})
        if (*array != -1 && storedKind(fh, *array) != kind)
        {
            replaced.push_back(*array);
            *array = -1;
        }
    dtf_write_array(fh, &entry.values, values, count, kind);
    Range range;
    dtf_array_range(range.bytes, values, count, kind);
    dtf_write_array(fh, &entry.range, range.bytes, 2, kind);
    for (const int32_t old : replaced)
        dtf_delete_record(fh, old);
    // The list is fetched again, since it was last looked up before the arrays were written.
    cachedList(fh, record)[static_cast<size_t>(number - 1)] = entry;
    cache.changed = true;
}

int dtf_data_count(int fh, int record)
{
    if (record == -1)
        return 0;
    return static_cast<int>(cachedList(fh, record).size());
}

dtf_data_info_result dtf_data_info(int fh, int record, int number)
{
    const dtf_zd entry = entryAt(cachedList(fh, record), number);
    dtf_data_info_result info;
    info.name = entry.name;
    info.units = entry.units;
    // The length is not part of the entry; it comes from the array record.
    info.count = dtf_array_length(fh, entry.values);
    info.data_type = entry.data_type;
    info.topo_type = entry.topo_type;
    return info;
}

void dtf_read_data(int fh, int record, int number, void* destination, int dataType)
{
    const int values = entryAt(cachedList(fh, record), number).values;
    // The type asked for by the caller decides the element kind of the destination, which must
    // have room for the whole array.
    dtf_read_array(destination, fh, values, dtf_kind_of_data_type(dataType));
}

void dtf_read_data_element(int fh, int record, int number, int position, void* destination, int dataType)
{
    const int values = entryAt(cachedList(fh, record), number).values;
    // The position is 0-based, unlike the entry number.
    dtf_read_array_element(destination, fh, values, position, dtf_kind_of_data_type(dataType));
}

int dtf_find_sim_data(int fh, int sim, const char* name)
{
    // With true, a simulation without a data list gives -1, which here simply means that the name
    // is not found.
    const int record = dtf_sim_data_record(fh, sim, true);
    if (record == -1)
        return -1;
    return findIn(cachedList(fh, record), name);
}

int dtf_find_zone_data(int fh, int sim, int zone, const char* name)
{
    const int record = zone_list_record(fh, sim, zone, DTF_SLOT_DATA, true);
    if (record == -1)
        return -1;
    return findIn(cachedList(fh, record), name);
}

void dtf_write_back_data_list(int fh)
{
    cache.writeBack(
        fh, [](const std::vector<dtf_zd>& entries) { return 4 + ENTRY_BYTES * int64_t(entries.size()); },
        [](dtf_record_writer& out, const std::vector<dtf_zd>& entries) {
            // The order and widths must mirror loadList: count, then name, units and four integers
            // per entry.
            out.i32(static_cast<int32_t>(entries.size()));
            for (const dtf_zd& entry : entries)
            {
                out.text(entry.name);
                char units[32] = {};
                // Units of the full 32 bytes are stored without a terminator; shorter ones are
                // padded with zeros.
                std::memcpy(units, entry.units.data(), std::min<size_t>(entry.units.size(), 32));
                out.position = dtf_write_elements(out.fh, out.position, units, 1, DTF_ELEM_TEXT32);
                const int32_t fields[4] = {entry.data_type, entry.topo_type, entry.values, entry.range};
                out.ints(fields, 4);
            }
        });
}

void dtf_discard_data_list(int fh)
{
    cache.discard(fh);
}

void dtf_delete_data_list(int fh, int record)
{
    // A copy, so that the loop does not depend on the cache while records are being deleted. The
    // cached list is dropped last.
    const std::vector<dtf_zd> entries = cachedList(fh, record);
    for (const dtf_zd& entry : entries)
    {
        dtf_delete_record(fh, entry.values);
        dtf_delete_record(fh, entry.range);
    }
    cache.drop(fh, record);
}
