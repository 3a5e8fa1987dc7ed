/*
 * Reads, replaces and creates the four kinds of record that describe volume conditions: condition
 * lists, blocks, cell groups and the table of targets. A read first upgrades the file if the
 * record still has its legacy type, then goes through the cache for that kind, which is given a
 * loader. A put retags a legacy record and hands the new content to the cache together with a
 * write-back function. Loader, size formula and writer of a kind describe one byte layout and must
 * change together.
 */
#include "dtf/vc_record.h"

#include "dtf/file.h"
#include "dtf/legacy.h"
#include "dtf/record_io.h"
#include "dtf/string_table.h"

namespace
{
// One cache per record kind, each addressed by file handle and record number.
dtf_record_cache<std::vector<dtf_vc_record>> vcCache;
dtf_record_cache<std::vector<dtf_block>> blockCache;
dtf_record_cache<dtf_cell_groups> groupCache;
dtf_record_cache<dtf_vc_table> tableCache;

std::vector<dtf_vc_record> loadVcList(int fh, int record, bool references)
{
    dtf_record_reader in(fh, record, references);
    // The argument is the least space one entry can take: two names and 4 more bytes. The width of
    // a name depends on whether it is stored inline or as a reference.
    std::vector<dtf_vc_record> records(static_cast<size_t>(in.count(4 + 2 * in.nameBytes())));
    for (dtf_vc_record& r : records)
    {
        r.type = in.name();
        r.name = in.name();
        r.values = dtf_read_bc_values(in);
    }
    return records;
}

std::vector<dtf_block> loadBlocks(int fh, int record)
{
    dtf_record_reader in(fh, record);
    // A block is one key and six extents, 7 * 4 = 28 bytes.
    std::vector<dtf_block> blocks(static_cast<size_t>(in.count(28)));
    for (dtf_block& block : blocks)
    {
        block.key = in.i32();
        in.ints(block.extent, 6);
    }
    return blocks;
}

dtf_cell_groups loadGroups(int fh, int record)
{
    dtf_record_reader in(fh, record);
    // All keys come first and then all record numbers, not pairs, so entry i is made of the i-th
    // element of each array.
    const int32_t n = in.count(8);
    dtf_cell_groups groups;
    groups.keys = in.intVector(n);
    groups.records = in.intVector(n);
    return groups;
}

dtf_vc_table loadTable(int fh, int record)
{
    dtf_record_reader in(fh, record);
    const int32_t n = in.count(8);
    dtf_vc_table table;
    table.targets = in.intVector(n);
    table.vcs = in.intVector(n);
    return table;
}

// A legacy record being replaced loses the records it owned and takes its new type.
void replaceLegacy(int fh, int record, int legacyType, int type)
{
    if (dtf_record_type(fh, record) != legacyType)
        return;
    // The owned parts are removed while the record still has its legacy type. Once it is retagged,
    // later puts skip this step and later reads no longer start an upgrade.
    dtf_delete_legacy_parts(fh, record);
    dtf_set_record_type(fh, record, type);
}

void upgradeWhen(int fh, int record, int legacyType)
{
    // One legacy record triggers an upgrade call for the whole file. Callers then go on with the
    // same record number, and their loaders understand only the new layout.
    if (dtf_record_type(fh, record) == legacyType)
        dtf_upgrade_volume_conditions(fh);
}

std::vector<dtf_vc_record> loadAnyVcList(int fh, int record)
{
    // The presence of a string table decides how names are decoded; a wrong choice would misread
    // every field after the first name.
    return loadVcList(fh, record, dtf_has_string_table(fh) != 0);
}
}

bool dtf_vc_record::operator==(const dtf_vc_record& o) const
{
    return type == o.type && name == o.name && values == o.values;
}

const std::vector<dtf_vc_record>& dtf_read_vc_records(int fh, int record)
{
    // Must precede the cache lookup, as loadVcList cannot decode the legacy layout.
    upgradeWhen(fh, record, DTF_VOLUME_RECORD);
    return vcCache.read(fh, record, loadAnyVcList, dtf_write_back_vc_records);
}

std::vector<dtf_vc_record> dtf_read_vc_records_inline(int fh, int record)
{
    // Takes names as inline text whatever dtf_has_string_table says, and bypasses both the upgrade
    // and the cache.
    return loadVcList(fh, record, false);
}

void dtf_put_vc_records(int fh, int record, const std::vector<dtf_vc_record>& records)
{
    // Lists are written with string references: see dtf_put_bc_records.
    dtf_convert_to_string_refs(fh);
    // Comes after the conversion, so the file already uses string references when the new list is
    // handed to the cache.
    replaceLegacy(fh, record, DTF_VOLUME_RECORD, DTF_VC_RECORD);
    vcCache.put(fh, record, records, dtf_write_back_vc_records);
}

int dtf_create_vc_list(int fh, const std::vector<dtf_vc_record>& records)
{
    // The record is born with the new type, so the put finds no legacy parts to remove.
    const int record = dtf_allocate_record(fh, DTF_VC_RECORD, dtf_vc_list_size(records));
    dtf_put_vc_records(fh, record, records);
    return record;
}

dtf_bc_value& dtf_add_vc_value(dtf_vc_record& record, const std::string& name, const std::string& kind)
{
    // Appends without looking for an existing value of that name. Finish filling in the returned
    // element before adding another, since growth may move it.
    record.values.emplace_back();
    record.values.back().name = name;
    record.values.back().kind = kind;
    return record.values.back();
}

int64_t dtf_vc_list_size(const std::vector<dtf_vc_record>& records)
{
    // Starts with the 4-byte count. The 12 per record is the 4 + 2 * nameBytes of loadVcList with
    // 4-byte references, so this size is right only for lists written with references. One record
    // whose values take 40 bytes gives 4 + 12 + 40 = 56.
    int64_t size = 4;
    for (const dtf_vc_record& r : records)
        size += 12 + dtf_bc_values_size(r.values);
    return size;
}

const std::vector<dtf_block>& dtf_read_blocks(int fh, int record)
{
    upgradeWhen(fh, record, DTF_VOLCBLOCK);
    return blockCache.read(fh, record, loadBlocks, dtf_write_back_blocks);
}

void dtf_put_blocks(int fh, int record, const std::vector<dtf_block>& blocks)
{
    replaceLegacy(fh, record, DTF_VOLCBLOCK, DTF_BLOCK);
    blockCache.put(fh, record, blocks, dtf_write_back_blocks);
}

int dtf_create_block_list(int fh, const std::vector<dtf_block>& blocks)
{
    // Three blocks need 4 + 28 * 3 = 88 bytes. The write-back uses the same formula.
    const int record = dtf_allocate_record(fh, DTF_BLOCK, 4 + 28 * int64_t(blocks.size()));
    dtf_put_blocks(fh, record, blocks);
    return record;
}

const dtf_cell_groups& dtf_read_cell_groups(int fh, int record)
{
    upgradeWhen(fh, record, DTF_VCCELLS);
    return groupCache.read(fh, record, loadGroups, dtf_write_back_cell_groups);
}

void dtf_put_cell_groups(int fh, int record, const dtf_cell_groups& groups)
{
    // The writer takes the length of keys for both arrays, so a shorter records array would be
    // read past its end.
    DTF_ASSERT(groups.keys.size() == groups.records.size());
    replaceLegacy(fh, record, DTF_VCCELLS, DTF_CELL_GROUP);
    groupCache.put(fh, record, groups, dtf_write_back_cell_groups);
}

int dtf_create_cell_group_list(int fh, const dtf_cell_groups& groups)
{
    // Three groups need 4 + 8 * 3 = 28 bytes.
    const int record = dtf_allocate_record(fh, DTF_CELL_GROUP, 4 + 8 * int64_t(groups.keys.size()));
    dtf_put_cell_groups(fh, record, groups);
    return record;
}

const dtf_vc_table& dtf_read_vc_table(int fh, int record)
{
    // For this kind, DTF_INVALID is the type that marks a table still to be upgraded.
    upgradeWhen(fh, record, DTF_INVALID);
    return tableCache.read(fh, record, loadTable, dtf_write_back_vc_table);
}

void dtf_put_vc_table(int fh, int record, const dtf_vc_table& table)
{
    DTF_ASSERT(table.targets.size() == table.vcs.size());
    // Only the type changes here; unlike the other kinds, no owned parts are deleted.
    if (dtf_record_type(fh, record) == DTF_INVALID)
        dtf_set_record_type(fh, record, DTF_VC);
    tableCache.put(fh, record, table, dtf_write_back_vc_table);
}

int dtf_create_vc_table(int fh, const dtf_vc_table& table)
{
    // Allocates the size that dtf_write_back_vc_table reports: two entries give 8 + 8 * 2 = 24
    // bytes.
    const int record = dtf_allocate_record(fh, DTF_VC, 8 + 8 * int64_t(table.targets.size()));
    dtf_put_vc_table(fh, record, table);
    return record;
}

void dtf_write_back_vc_records(int fh)
{
    // Fields go out in the order loadVcList reads them: type, name, values.
    vcCache.writeBack(fh, dtf_vc_list_size, [](dtf_record_writer& out, const std::vector<dtf_vc_record>& records) {
        out.i32(static_cast<int32_t>(records.size()));
        for (const dtf_vc_record& r : records)
        {
            out.name(r.type);
            out.name(r.name);
            dtf_write_bc_values(out, r.values);
        }
    });
}

void dtf_write_back_blocks(int fh)
{
    blockCache.writeBack(
        fh, [](const std::vector<dtf_block>& blocks) { return 4 + 28 * int64_t(blocks.size()); }, [](dtf_record_writer& out, const std::vector<dtf_block>& blocks) {
        out.i32(static_cast<int32_t>(blocks.size()));
        for (const dtf_block& block : blocks)
        {
            out.i32(block.key);
            out.ints(block.extent, 6);
        }
    });
}

void dtf_write_back_cell_groups(int fh)
{
    groupCache.writeBack(
        fh, [](const dtf_cell_groups& groups) { return 4 + 8 * int64_t(groups.keys.size()); }, [](dtf_record_writer& out, const dtf_cell_groups& groups) {
        // One count serves both arrays, which relies on the equal lengths asserted in
        // dtf_put_cell_groups.
        const int64_t n = static_cast<int64_t>(groups.keys.size());
        out.i32(static_cast<int32_t>(n));
        out.ints(groups.keys.data(), n);
        out.ints(groups.records.data(), n);
    });
}

void dtf_write_back_vc_table(int fh)
{
    tableCache.writeBack(
        fh, [](const dtf_vc_table& table) { return 8 + 8 * int64_t(table.targets.size()); }, [](dtf_record_writer& out, const dtf_vc_table& table) {
        const int64_t n = static_cast<int64_t>(table.targets.size());
        out.i32(static_cast<int32_t>(n));
        out.ints(table.targets.data(), n);
        out.ints(table.vcs.data(), n);
    });
}

void dtf_discard_vc_caches(int fh)
{
    // A cache added for another record kind has to be listed here as well, or its entries for this
    // file would stay behind.
    vcCache.discard(fh);
    blockCache.discard(fh);
    groupCache.discard(fh);
    tableCache.discard(fh);
}

void dtf_drop_vc_records(int fh, int record)
{
    vcCache.drop(fh, record);
}

void dtf_drop_blocks(int fh, int record)
{
    blockCache.drop(fh, record);
}

void dtf_delete_cell_groups(int fh, int record)
{
    // Works on a copy, so the loop does not depend on a reference into the cache while records are
    // being deleted. Reading may upgrade the file first.
    const dtf_cell_groups groups = dtf_read_cell_groups(fh, record);
    for (const int32_t cells : groups.records)
        dtf_delete_record(fh, cells);
    // Only the cached list is dropped at this point; the list record itself is not passed to
    // dtf_delete_record.
    groupCache.drop(fh, record);
}

void dtf_drop_vc_table(int fh, int record)
{
    tableCache.drop(fh, record);
}
