/*
 * Manages the record directory of an open file: it hands out entries, gives their data space at
 * end_offset, frees them, and reads or writes the directory as a whole. Three parts of dtf_file
 * have to stay in step: directory, the chain of deleted entries starting at free_head, and ltable,
 * which counts the live entries at each offset. So whenever an entry changes its offset, the old
 * one is removed from ltable and the new one added. A record that grows or shares its data gets
 * new space at the end. dtf_read_directory leaves the entries unchained, and dtf_build_free_chain
 * links the deleted ones.
 */
#include "dtf/ltable.h"

#include "dtf/data.h"
#include "dtf/file.h"
#include "dtf/io.h"
#include "dtf/legacy.h"
#include "dtf/sim.h"
#include "dtf/utils.h"
#include "dtf/zone.h"

#include <algorithm>
#include <climits>

namespace
{
// The reference points into the directory vector, so it dangles once dtf_allocate_record appends
// an entry. Index -1 raises here, which is why the free and delete functions test for it first.
dtf_dir_entry& entryAt(int fh, int index)
{
    std::vector<dtf_dir_entry>& directory = dtf_file_slot(fh).directory;
    if (index < 0 || index >= static_cast<int>(directory.size()))
        DTF_RAISE(DTF_ERR_HANDLE);
    return directory[static_cast<size_t>(index)];
}

// Record sizes are int32 in the file; space is reserved in multiples of 8.
int32_t reservedSize(int64_t size)
{
    // The margin of 8 keeps the rounding from passing INT32_MAX. A size of 13 becomes 16, while 16
    // stays 16.
    if (size < 0 || size > INT32_MAX - 8)
        DTF_RAISE(DTF_ERR_MALLOC_NEGATIVE);
    return dtf_round_up(static_cast<int>(size), 8);
}

void raiseEndOffset(dtf_file& file, const dtf_dir_entry& entry)
{
    file.end_offset = std::max(file.end_offset, entry.offset + entry.size);
}
}

int dtf_record_type(int fh, int index)
{
    return entryAt(fh, index).type;
}

int64_t dtf_record_offset(int fh, int index)
{
    return entryAt(fh, index).offset;
}

int dtf_record_size(int fh, int index)
{
    return entryAt(fh, index).size;
}

int dtf_record_count(int fh)
{
    return static_cast<int>(dtf_file_slot(fh).directory.size());
}

void dtf_set_record_type(int fh, int index, int type)
{
    dtf_dir_entry& entry = entryAt(fh, index);
    dtf_prepare_change(fh);
    entry.type = type;
    dtf_set_modified(fh);
}

// Changes only the recorded size. No space is reserved and end_offset stays put, so a larger value
// could reach into the next record; dtf_reserve_record is the way to grow.
void dtf_set_record_size(int fh, int index, int size)
{
    dtf_dir_entry& entry = entryAt(fh, index);
    dtf_prepare_change(fh);
    entry.size = size;
    dtf_set_modified(fh);
}

// Returns an entry with one reference and its space at the old end of the file. Deleted entries
// are used first, so an index can come back for another record. A size of 0 does not advance
// end_offset: the next allocation then gets the same offset and its link count becomes 2.
int dtf_allocate_record(int fh, int type, int64_t size)
{
    dtf_file& file = dtf_file_slot(fh);
    // Checked before anything changes, so a refused size leaves the directory and the free chain
    // as they were.
    const int32_t reserved = reservedSize(size);
    dtf_prepare_change(fh);
    int index = file.free_head;
    if (index >= 0)
    {
        // Unlinks the head of the chain; a next of -1 leaves the chain empty.
        file.free_head = file.directory[static_cast<size_t>(index)].next;
        file.directory[static_cast<size_t>(index)].next = -1;
    }
    else
    {
        if (file.directory.size() >= static_cast<size_t>(INT32_MAX))
            DTF_RAISE(DTF_ERR_MALLOC_NEGATIVE);
        file.directory.emplace_back();
        index = static_cast<int>(file.directory.size()) - 1;
    }
    dtf_dir_entry& entry = file.directory[static_cast<size_t>(index)];
    entry.type = type;
    entry.offset = file.end_offset;
    entry.size = reserved;
    entry.refs = 1;
    dtf_ltable_add(file.ltable, entry.offset);
    raiseEndOffset(file, entry);
    return index;
}

// Makes room for size bytes under the same index. The entry keeps its place when the data fits and
// no other entry shares the offset; otherwise it moves to the end and its old bytes stay
// untouched. Callers must fetch the offset again afterwards.
void dtf_reserve_record(int fh, int index, int64_t size)
{
    dtf_file& file = dtf_file_slot(fh);
    dtf_dir_entry& entry = entryAt(fh, index);
    const int32_t reserved = reservedSize(size);
    dtf_prepare_change(fh);
    if (entry.size >= size && dtf_ltable_count(file.ltable, entry.offset) < 2)
    {
        if (entry.size == size)
            return;
        // Holds while entry.size is a multiple of 8: with 24 held and 17 asked for, 24 is kept.
        DTF_ASSERT(reserved <= entry.size);
        entry.size = reserved;
        return;
    }
    // Must run while entry.offset is still the old value, because the table is searched by offset.
    dtf_ltable_remove(file.ltable, entry.offset);
    entry.offset = file.end_offset;
    entry.size = reserved;
    dtf_ltable_add(file.ltable, entry.offset);
    raiseEndOffset(file, entry);
}

void dtf_rewrite_record(int fh, int index, const std::function<void()>& rewrite)
{
    dtf_file& file = dtf_file_slot(fh);
    const dtf_dir_entry saved = entryAt(fh, index);
    const int64_t savedEnd = file.end_offset;
    try
    {
        rewrite();
    }
    catch (...)
    {
        // Looked up again because the rewrite may have allocated records and so moved the
        // directory vector.
        dtf_dir_entry& entry = entryAt(fh, index);
        // A move by dtf_reserve_record took one count from the old offset and gave one to the new;
        // this reverses it. Without a move the counts are already right.
        if (entry.offset != saved.offset)
        {
            dtf_ltable_remove(file.ltable, entry.offset);
            dtf_ltable_add(file.ltable, saved.offset);
        }
        entry = saved;
        file.end_offset = savedEnd;
        throw;
    }
}

void dtf_free_record(int fh, int index)
{
    if (index == -1)
        return;
    dtf_file& file = dtf_file_slot(fh);
    dtf_dir_entry& entry = entryAt(fh, index);
    dtf_prepare_change(fh);
    // With end_offset at 2048, freeing an unshared entry at 2000 of size 48 takes the end back to
    // 2000. An entry further in leaves a gap.
    entry.refs -= 1;
    // The tail is reused only when no other entry shares its data.
    if (entry.refs <= 0 && entry.offset + entry.size == file.end_offset &&
        dtf_ltable_count(file.ltable, entry.offset) == 1)
        file.end_offset = entry.offset;
    // Comes after the count was read, since dtf_ltable_count raises for an offset that has left
    // the table.
    dtf_ltable_remove(file.ltable, entry.offset);
    entry.type = DTF_INVALID;
    entry.refs = 0;
    entry.offset = DTF_FREE_OFFSET;
    entry.size = 0;
    // The entry becomes the head of the chain, so the next allocation takes it first.
    entry.next = file.free_head;
    file.free_head = index;
}

// Removes what a record owns and then its own entry. The helpers get the same index, so they must
// run before dtf_free_record wipes the type, offset and size. Types without a case, among them
// DTF_DIR and DTF_STRING_TABLE, raise and stay in place.
void dtf_delete_record(int fh, int index)
{
    if (index == -1)
        return;
    switch (entryAt(fh, index).type)
    {
    case DTF_INVALID:
    case DTF_BLANK:
    case DTF_DOUBLE:
    case DTF_SINGLE:
    case DTF_INT:
    case DTF_STRING:
    case DTF_RLE_INT:
    case DTF_RLE_DOUBLE:
    case DTF_RLE_SINGLE:
        break;
    case DTF_SIM:
        dtf_delete_sim(fh, index);
        break;
    case DTF_STRUCT:
        delete_struct_zone(fh, index);
        break;
    case DTF_CARTESIAN:
        delete_cartesian_zone(fh, index);
        break;
    case DTF_UNSTRUCT:
        delete_unstruct_zone(fh, index);
        break;
    case DTF_POLY:
        delete_poly_zone(fh, index);
        break;
    case DTF_DATA:
        dtf_delete_data_list(fh, index);
        break;
    case DTF_PATCH:
        dtf_delete_patches(fh, index);
        break;
    case DTF_SIMTABLE:
        dtf_delete_simtable(fh, index);
        break;
    case DTF_POINT:
    case DTF_DATARECORD:
    case DTF_VOLUME_RECORD:
    case DTF_VOLCBLOCK:
    case DTF_VCCELLS:
        dtf_delete_legacy_parts(fh, index);
        break;
    case DTF_BC_RECORD:
        dtf_drop_bc_records(fh, index);
        break;
    case DTF_VC_RECORD:
        dtf_drop_vc_records(fh, index);
        break;
    case DTF_BLOCK:
        dtf_drop_blocks(fh, index);
        break;
    case DTF_CELL_GROUP:
        dtf_delete_cell_groups(fh, index);
        break;
    case DTF_VC:
        dtf_drop_vc_table(fh, index);
        break;
    default:
        DTF_RAISE(DTF_ERR_SECTION_ID);
    }
    dtf_free_record(fh, index);
}

// Parses the stored directory into a new vector and leaves dtf_file's own directory alone, so a
// raise halfway does no harm to it.
std::vector<dtf_dir_entry> dtf_read_directory(int fh)
{
    dtf_file& file = dtf_file_slot(fh);
    const int64_t fileSize = dtf_file_size(fh);
    const bool wide = dtf_version_at_least(fh, "7.0.0") == 1;
    // Both forms start with type and refs, 8 bytes. The wide form adds an 8-byte offset and a
    // 4-byte size, the older one two 4-byte words.
    const int64_t entryBytes = wide ? 20 : 16;
    int64_t position = file.header->directory_offset;
    int32_t count = 0;
    if (position < 0)
        DTF_RAISE(DTF_ERR_READ);
    position = dtf_read_elements(fh, position, &count, 1, DTF_ELEM_INT);
    // The count must fit the file before anything is allocated for it.
    if (count < 0 || count > (fileSize - position) / entryBytes)
        DTF_RAISE(DTF_ERR_READ);
    std::vector<dtf_dir_entry> directory(static_cast<size_t>(count));
    for (dtf_dir_entry& entry : directory)
    {
        int32_t head[2];
        position = dtf_read_elements(fh, position, head, 2, DTF_ELEM_INT);
        entry.type = head[0];
        entry.refs = head[1];
        if (wide)
        {
            position = dtf_read_elements(fh, position, &entry.offset, 1, DTF_ELEM_INT64);
            position = dtf_read_elements(fh, position, &entry.size, 1, DTF_ELEM_INT);
        }
        else
        {
            uint32_t words[2];
            position = dtf_read_elements(fh, position, words, 2, DTF_ELEM_UINT);
            // Words of 2^31 or more turn negative here, and the range test below then refuses them
            // unless the entry is deleted.
            entry.offset = static_cast<int32_t>(words[0]);
            entry.size = static_cast<int32_t>(words[1]);
        }
        entry.next = -1;
        // Deleted entries are exempt because their offset, DTF_FREE_OFFSET, need not lie in the
        // file. Subtracting the size from fileSize, instead of adding it to the offset, avoids
        // overflow on a huge offset.
        if (entry.type != DTF_INVALID &&
            (entry.offset < 0 || entry.size < 0 || entry.offset > fileSize - entry.size))
            DTF_RAISE(DTF_ERR_READ);
    }
    return directory;
}

int dtf_find_directory_entry(int fh)
{
    const std::vector<dtf_dir_entry>& directory = dtf_file_slot(fh).directory;
    for (size_t i = 0; i < directory.size(); ++i)
        if (directory[i].type == DTF_DIR)
            return static_cast<int>(i);
    return -1;
}

// Writes the 20-byte form for each entry. The directory holds an entry for itself, so its space is
// reserved first; otherwise its own offset and size would be written out of date. Ten entries need
// 204 bytes and reserve 208. The header's directory_offset is not set here.
void dtf_write_directory(int fh, int directoryIndex)
{
    dtf_file& file = dtf_file_slot(fh);
    const int32_t count = static_cast<int32_t>(file.directory.size());
    dtf_reserve_record(fh, directoryIndex, 4 + 20 * static_cast<int64_t>(count));
    int64_t position = dtf_write_elements(fh, file.directory[static_cast<size_t>(directoryIndex)].offset,
                                          &count, 1, DTF_ELEM_INT);
    for (const dtf_dir_entry& entry : file.directory)
    {
        const int32_t head[2] = {entry.type, entry.refs};
        position = dtf_write_elements(fh, position, head, 2, DTF_ELEM_INT);
        position = dtf_write_elements(fh, position, &entry.offset, 1, DTF_ELEM_INT64);
        position = dtf_write_elements(fh, position, &entry.size, 1, DTF_ELEM_INT);
    }
}

// Entries are pushed to the front, so the highest index is reused first: with 2 and 5 deleted, the
// chain runs 5, 2, -1.
void dtf_build_free_chain(int fh)
{
    dtf_file& file = dtf_file_slot(fh);
    file.free_head = -1;
    for (size_t i = 0; i < file.directory.size(); ++i)
    {
        dtf_dir_entry& entry = file.directory[i];
        entry.next = -1;
        // Only deleted entries are reused: a live record of size 0 keeps its place.
        if (entry.type == DTF_INVALID)
        {
            entry.next = file.free_head;
            file.free_head = static_cast<int>(i);
        }
    }
}

// Returns directory indices, deleted entries included. Entries with equal offsets come in no fixed
// order, as std::sort is not stable.
std::vector<int> dtf_sort_records_by_offset(const std::vector<dtf_dir_entry>& directory)
{
    std::vector<int> order(directory.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return directory[static_cast<size_t>(a)].offset < directory[static_cast<size_t>(b)].offset;
    });
    return order;
}

int64_t dtf_live_end(int fh)
{
    int64_t end = DTF_FIRST_RECORD;
    for (const dtf_dir_entry& entry : dtf_file_slot(fh).directory)
        if (entry.type != DTF_INVALID)
            end = std::max(end, entry.offset + entry.size);
    return end;
}

// Deleted entries are left out, matching dtf_free_record, which removes an entry's offset before
// giving it DTF_FREE_OFFSET.
dtf_ltable dtf_build_ltable(int fh)
{
    dtf_ltable table;
    for (const dtf_dir_entry& entry : dtf_file_slot(fh).directory)
        if (entry.type != DTF_INVALID)
            dtf_ltable_add(table, entry.offset);
    return table;
}

// Binary search, which needs pairs sorted by offset without duplicates. On a miss, position
// receives the place to insert: for 1650 among 1552, 1600 and 1700 it is 2.
bool dtf_ltable_locate(const dtf_ltable& table, int64_t offset, int* position)
{
    int lo = 0;
    int hi = static_cast<int>(table.pairs.size()) - 1;
    while (lo <= hi)
    {
        const int mid = lo + (hi - lo) / 2;
        const int64_t key = table.pairs[static_cast<size_t>(mid)].offset;
        if (key == offset)
        {
            *position = mid;
            return true;
        }
        if (key < offset)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    *position = lo;
    return false;
}

// An unknown offset raises instead of giving 0, so a table out of step with the directory shows at
// once.
int dtf_ltable_count(const dtf_ltable& table, int64_t offset)
{
    int position = 0;
    if (!dtf_ltable_locate(table, offset, &position))
        DTF_RAISE(DTF_ERR_LTABLE_OFFSET);
    return table.pairs[static_cast<size_t>(position)].count;
}

// Inserting at the position found keeps the pairs sorted, as the search requires.
void dtf_ltable_add(dtf_ltable& table, int64_t offset)
{
    int position = 0;
    if (dtf_ltable_locate(table, offset, &position))
        table.pairs[static_cast<size_t>(position)].count += 1;
    else
        table.pairs.insert(table.pairs.begin() + position, dtf_ltable_pair{offset, 1});
}

void dtf_ltable_remove(dtf_ltable& table, int64_t offset)
{
    int position = 0;
    if (!dtf_ltable_locate(table, offset, &position))
        DTF_RAISE(DTF_ERR_LTABLE_OFFSET);
    dtf_ltable_pair& pair = table.pairs[static_cast<size_t>(position)];
    pair.count -= 1;
    // Pairs with no entries left are dropped, so a stored count is at least 1.
    if (pair.count <= 0)
        table.pairs.erase(table.pairs.begin() + position);
}

// Counts distinct offsets, not entries: three entries sharing one offset add 1.
int dtf_ltable_length(const dtf_ltable& table)
{
    return static_cast<int>(table.pairs.size());
}
