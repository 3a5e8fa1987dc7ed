#include "dtf/legacy.h"

#include "dtf/array.h"
#include "dtf/file.h"
#include "dtf/record_io.h"
#include "dtf/sim.h"
#include "dtf/string_table.h"
#include "dtf/zone.h"

namespace
{
std::vector<int32_t> loadInts(int fh, int record)
{
    std::vector<int32_t> values(static_cast<size_t>(dtf_array_length(fh, record)));
    dtf_read_array(values.data(), fh, record, DTF_KIND_INT);
    return values;
}

std::vector<double> loadDoubles(int fh, int record)
{
    std::vector<double> values(static_cast<size_t>(dtf_array_length(fh, record)));
    dtf_read_array(values.data(), fh, record, DTF_KIND_DOUBLE);
    return values;
}

std::vector<std::string> loadStrings(int fh, int record)
{
    if (record == -1)
        return {};
    std::vector<char[80]> fields(static_cast<size_t>(dtf_read_strings_checked(fh, record, nullptr)));
    dtf_read_strings(fh, record, fields.data());
    std::vector<std::string> strings;
    for (const auto& field : fields)
        strings.emplace_back(field, strnlen(field, 80));
    return strings;
}

// Parameters given as a values array and a names array: the pairs both hold.
template <class T>
struct Parameters
{
    std::vector<std::string> names;
    std::vector<T> values;

    size_t size() const { return std::min(names.size(), values.size()); }
    // The value of the first parameter of that name, compared without regard to case.
    const T* find(const char* name) const
    {
        for (size_t i = 0; i < size(); ++i)
            if (dtf_compare_names(names[i].c_str(), name) == 0)
                return &values[i];
        return nullptr;
    }
};

Parameters<int32_t> intParameters(int fh, int values, int names)
{
    return {loadStrings(fh, names), loadInts(fh, values)};
}

Parameters<double> realParameters(int fh, int values, int names)
{
    return {loadStrings(fh, names), loadDoubles(fh, values)};
}

dtf_bc_value oneElement(const std::string& name, const std::string& kind, const std::string& element,
                        double real)
{
    dtf_bc_value value;
    value.name = name;
    value.kind = kind;
    value.real_names = {element};
    value.reals = {real};
    return value;
}

bool openedBefore(int fh, const char* version)
{
    return !dtf_open_version_at_least(fh, version);
}

// What the upgrade of one zone does.
struct ZonePlan
{
    int sim = 0;
    int zone = 0;
    int type = 0;
    int list = -1;
    int parts = -1;
    bool rewriteOnly = false;
    std::vector<dtf_vc_record> vcs;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    std::vector<dtf_block> blocks;
    std::vector<int32_t> groupKeys;
    std::vector<std::vector<int32_t>> groupCells;
};

const dtf_legacy_volume& volumeAt(const std::vector<dtf_legacy_volume>& volumes, int32_t number)
{
    if (number < 1 || number > static_cast<int32_t>(volumes.size()))
        DTF_RAISE(DTF_ERR_VC_CORRUPT);
    return volumes[static_cast<size_t>(number - 1)];
}

void appendConditions(int fh, ZonePlan& plan, const dtf_legacy_volume& volume, int target)
{
    dtf_vc_table pairs;
    dtf_append_volume_conditions(plan.vcs, pairs, fh, volume, target);
    for (size_t i = 0; i < pairs.targets.size(); ++i)
        plan.pairs.emplace_back(pairs.targets[i], pairs.vcs[i]);
}

void planStructured(int fh, ZonePlan& plan)
{
    const std::vector<dtf_legacy_volume> volumes = dtf_read_legacy_volume_records(fh, plan.list);
    const std::vector<dtf_legacy_block> blocks = dtf_read_legacy_blocks(fh, plan.parts);
    for (const dtf_legacy_block& legacy : blocks)
    {
        const std::vector<int32_t> first = loadInts(fh, legacy.record);
        if (first.empty())
            DTF_RAISE(DTF_ERR_VC_CORRUPT);
        const dtf_legacy_volume& volume = volumeAt(volumes, first[0]);
        dtf_block block;
        block.key = volume.key;
        std::copy(legacy.extent, legacy.extent + 6, block.extent);
        plan.blocks.push_back(block);
        appendConditions(fh, plan, volume, static_cast<int>(plan.blocks.size()));
    }
}

void planCells(int fh, ZonePlan& plan)
{
    const std::vector<dtf_legacy_volume> volumes = dtf_read_legacy_volume_records(fh, plan.list);
    const dtf_legacy_cells legacy = dtf_read_legacy_cells(fh, plan.parts);
    const std::vector<int32_t> cells = loadInts(fh, legacy.cells);
    const std::vector<int32_t> numbers = loadInts(fh, legacy.numbers);
    if (legacy.count < 0 || cells.size() < static_cast<size_t>(legacy.count) ||
        numbers.size() < static_cast<size_t>(legacy.count))
        DTF_RAISE(DTF_ERR_VC_CORRUPT);
    std::vector<int32_t> groupVolume;
    for (int32_t i = 0; i < legacy.count; ++i)
    {
        const int32_t number = numbers[static_cast<size_t>(i)];
        const int32_t key = volumeAt(volumes, number).key;
        size_t g = 0;
        while (g < plan.groupKeys.size() && plan.groupKeys[g] != key)
            ++g;
        if (g == plan.groupKeys.size())
        {
            plan.groupKeys.push_back(key);
            plan.groupCells.emplace_back();
            groupVolume.push_back(number);
        }
        plan.groupCells[g].push_back(cells[static_cast<size_t>(i)]);
    }
    for (size_t g = 0; g < plan.groupKeys.size(); ++g)
        appendConditions(fh, plan, volumeAt(volumes, groupVolume[g]), static_cast<int>(g) + 1);
}

// Reads every zone and works out its upgrade without changing anything, so that a
// corrupt zone stops the upgrade before any list is replaced.
std::vector<ZonePlan> planUpgrade(int fh)
{
    std::vector<ZonePlan> plans;
    const int sims = dtf_simtable_count(fh);
    for (int sim = 1; sim <= sims; ++sim)
    {
        const int zones = dtf_sim_zone_count(fh, sim);
        for (int zone = 1; zone <= zones; ++zone)
        {
            ZonePlan plan;
            plan.sim = sim;
            plan.zone = zone;
            plan.type = dtf_record_type(fh, dtf_zone_record(fh, sim, zone));
            int current = 0;
            int legacy = 0;
            if (plan.type == DTF_STRUCT)
            {
                plan.parts = zone_list_record(fh, sim, zone, DTF_SLOT_BLOCK, true);
                current = DTF_BLOCK;
                legacy = DTF_VOLCBLOCK;
            }
            else if (plan.type == DTF_UNSTRUCT || plan.type == DTF_POLY)
            {
                plan.parts = zone_list_record(fh, sim, zone, DTF_SLOT_CELL_GROUP, true);
                current = DTF_CELL_GROUP;
                legacy = DTF_VCCELLS;
            }
            else
                DTF_RAISE(DTF_ERR_ZONETYPE);
            plan.list = zone_list_record(fh, sim, zone, DTF_SLOT_VC, true);
            auto typeOf = [&](int record) { return record == -1 ? -1 : dtf_record_type(fh, record); };
            const int listType = typeOf(plan.list);
            const int partsType = typeOf(plan.parts);
            if (plan.list == -1 && plan.parts == -1)
                plan.rewriteOnly = true;
            else if (listType == DTF_VC_RECORD && partsType == current)
                continue;
            else if (listType == DTF_VOLUME_RECORD && partsType == legacy)
            {
                if (plan.type == DTF_STRUCT)
                    planStructured(fh, plan);
                else
                    planCells(fh, plan);
            }
            else
                DTF_RAISE(DTF_ERR_VC_CORRUPT);
            plans.push_back(std::move(plan));
        }
    }
    return plans;
}

void rewriteZone(int fh, const ZonePlan& plan)
{
    const int record = dtf_zone_record(fh, plan.sim, plan.zone);
    switch (plan.type)
    {
    case DTF_STRUCT:
        write_struct_zone(fh, record, read_struct_zone(fh, record));
        break;
    case DTF_UNSTRUCT:
        write_unstruct_zone(fh, record, read_unstruct_zone(fh, record));
        break;
    default:
        write_poly_zone(fh, record, read_poly_zone(fh, record));
    }
}

void applyPlan(int fh, const ZonePlan& plan)
{
    if (plan.rewriteOnly)
    {
        rewriteZone(fh, plan);
        return;
    }
    const int tableRecord = zone_list_record(fh, plan.sim, plan.zone, DTF_SLOT_VC_TABLE, false);
    dtf_vc_table table = dtf_read_vc_table(fh, tableRecord);
    for (const auto& pair : plan.pairs)
    {
        table.targets.push_back(pair.first);
        table.vcs.push_back(pair.second);
    }
    dtf_put_vc_records(fh, plan.list, plan.vcs);
    if (plan.type == DTF_STRUCT)
        dtf_put_blocks(fh, plan.parts, plan.blocks);
    else
    {
        dtf_cell_groups groups;
        groups.keys = plan.groupKeys;
        for (const std::vector<int32_t>& cells : plan.groupCells)
            groups.records.push_back(
                dtf_create_array(fh, cells.data(), static_cast<int>(cells.size()), DTF_KIND_INT));
        dtf_put_cell_groups(fh, plan.parts, groups);
    }
    dtf_put_vc_table(fh, tableRecord, table);
}
}

std::vector<dtf_legacy_boundary> dtf_read_legacy_boundary_records(int fh, int record)
{
    dtf_record_reader in(fh, record);
    std::vector<dtf_legacy_boundary> entries(static_cast<size_t>(in.count(264)));
    for (dtf_legacy_boundary& entry : entries)
    {
        entry.old_type = in.text();
        in.skip(80);
        entry.name = in.text();
        int32_t fields[6];
        in.ints(fields, 6);
        entry.key = fields[0];
        entry.int_values = fields[1];
        entry.int_names = fields[2];
        entry.real_values = fields[3];
        entry.real_names = fields[4];
    }
    return entries;
}

std::vector<dtf_legacy_volume> dtf_read_legacy_volume_records(int fh, int record)
{
    const bool added = !openedBefore(fh, "2.7.1");
    dtf_record_reader in(fh, record);
    std::vector<dtf_legacy_volume> entries(static_cast<size_t>(in.count(added ? 280 : 272)));
    for (dtf_legacy_volume& entry : entries)
    {
        entry.type = in.text();
        entry.name = in.text();
        entry.third_name = in.text();
        int32_t fields[7];
        in.ints(fields, 7);
        entry.key = fields[0];
        entry.int_values = fields[3];
        entry.int_names = fields[4];
        entry.real_values = fields[5];
        entry.real_names = fields[6];
        if (added)
            in.ints(entry.added, 2);
        in.skip(4);
    }
    return entries;
}

std::vector<dtf_legacy_block> dtf_read_legacy_blocks(int fh, int record)
{
    dtf_record_reader in(fh, record);
    std::vector<dtf_legacy_block> blocks(static_cast<size_t>(in.count(28)));
    for (dtf_legacy_block& block : blocks)
    {
        in.ints(block.extent, 6);
        block.record = in.i32();
    }
    return blocks;
}

dtf_legacy_cells dtf_read_legacy_cells(int fh, int record)
{
    dtf_record_reader in(fh, record);
    dtf_legacy_cells cells;
    cells.count = in.i32();
    cells.cells = in.i32();
    cells.numbers = in.i32();
    return cells;
}

std::string dtf_map_bc_type_name(const std::string& oldName)
{
    static const char* const map[][2] = {
        {"Default", "Default"},         {"Fixm", "Inlet"},          {"Fixpt", "Inlet"},
        {"Fixp", "Outlet"},             {"Fixpex", "Outlet"},       {"Wall", "Wall"},
        {"Symm", "Symmetry"},           {"Fluid/Fluid", "Interface"}, {"Solid/Fluid", "Interface"},
        {"Solid/Solid", "Interface"}};
    for (const auto& row : map)
        if (dtf_compare_names(oldName.c_str(), row[0]) == 0)
            return row[1];
    return oldName;
}

std::vector<std::pair<std::string, std::string>> dtf_bc_categories_of(const std::string& oldName, int heatFlag)
{
    auto is = [&](const char* name) { return dtf_compare_names(oldName.c_str(), name) == 0; };
    if (is("Fixm"))
        return {{"Flow", "FIXV_CART"}};
    if (is("Fixpt"))
        return {{"Flow", "FIXPT_NONE"}};
    if (is("Fixp"))
        return {{"Flow", "FIXP"}};
    if (is("Fixpex"))
        return {{"Flow", "FIXPEX"}};
    if (is("Wall"))
    {
        static const char* const heat[] = {"ISOTHERMAL", "ADIABATIC", "FIXQ", "CONJUGATE"};
        const char* value = heatFlag >= 0 && heatFlag <= 3 ? heat[heatFlag] : "qflag_not_mapped_in_DTF";
        return {{"Flow", "NO_SLIP"}, {"Motion", "FIXV_CART"}, {"Heat", value}};
    }
    if (is("Fluid/Fluid"))
        return {{"Flow", "OPEN"}, {"Heat", "OPEN"}};
    if (is("Solid/Fluid"))
        return {{"Flow", "WALL"}, {"Heat", "SOLID_FLUID"}};
    if (is("Solid/Solid"))
        return {{"Flow", "WALL"}, {"Heat", "SOLID_SOLID"}};
    return {};
}

dtf_bc_record dtf_convert_boundary_record(int fh, const dtf_legacy_boundary& entry)
{
    dtf_bc_record record;
    record.key = entry.key;
    record.type = dtf_map_bc_type_name(entry.old_type);
    record.name = entry.name;
    const std::vector<int32_t> ints = loadInts(fh, entry.int_values);
    const Parameters<double> reals = realParameters(fh, entry.real_values, entry.real_names);
    record.categories = dtf_bc_categories_of(entry.old_type, ints.size() >= 6 ? ints[5] : -1);
    for (size_t i = 0; i < reals.size(); ++i)
        if (dtf_compare_names(reals.names[i].c_str(), "<None>") != 0)
            record.values.push_back(oneElement(reals.names[i], "constANT", "VALUE", reals.values[i]));
    return record;
}

std::vector<dtf_bc_record> dtf_convert_boundary_records(int fh, int record)
{
    std::vector<dtf_bc_record> records;
    for (const dtf_legacy_boundary& entry : dtf_read_legacy_boundary_records(fh, record))
        records.push_back(dtf_convert_boundary_record(fh, entry));
    return records;
}

void dtf_delete_legacy_parts(int fh, int record)
{
    std::vector<int32_t> owned;
    switch (dtf_record_type(fh, record))
    {
    case DTF_POINT:
    {
        dtf_record_reader in(fh, record);
        in.skip(4);
        owned = in.intVector(3);
        break;
    }
    case DTF_DATARECORD:
        for (const dtf_legacy_boundary& e : dtf_read_legacy_boundary_records(fh, record))
            owned.insert(owned.end(), {e.int_values, e.int_names, e.real_values, e.real_names});
        break;
    case DTF_VOLUME_RECORD:
        for (const dtf_legacy_volume& e : dtf_read_legacy_volume_records(fh, record))
            owned.insert(owned.end(), {e.int_values, e.int_names, e.real_values, e.real_names, e.added[0], e.added[1]});
        break;
    case DTF_VOLCBLOCK:
        for (const dtf_legacy_block& block : dtf_read_legacy_blocks(fh, record))
            owned.push_back(block.record);
        break;
    case DTF_VCCELLS:
    {
        const dtf_legacy_cells cells = dtf_read_legacy_cells(fh, record);
        owned = {cells.cells, cells.numbers};
        break;
    }
    default:
        DTF_ASSERT(false);
    }
    for (const int32_t index : owned)
        dtf_delete_record(fh, index);
}

void dtf_append_volume_conditions(std::vector<dtf_vc_record>& list, dtf_vc_table& table, int fh,
                                  const dtf_legacy_volume& volume, int target)
{
    const Parameters<int32_t> ints = intParameters(fh, volume.int_values, volume.int_names);
    const Parameters<double> reals = realParameters(fh, volume.real_values, volume.real_names);
    dtf_vc_record properties;
    properties.type = "Properties";
    properties.name = volume.third_name;
    dtf_bc_value& type = dtf_add_vc_value(properties, "Type", "Constant");
    type.string_names = {"Type_Name"};
    type.strings = {volume.type};
    dtf_bc_value& material = dtf_add_vc_value(properties, "Material_Name", "Constant");
    material.string_names = {"Name"};
    material.strings = {volume.name};
    if (const double* rho = reals.find("Rho"))
        properties.values.push_back(oneElement("Density", "Constant", "Rho", *rho));
    if (const double* cp = reals.find("Cp"))
        properties.values.push_back(oneElement("Specific_Heat", "Constant", "Cp", *cp));
    const double* k = reals.find("K");
    const double* kx = reals.find("Kx");
    const double* ky = reals.find("Ky");
    const double* kz = reals.find("Kz");
    if (k)
        properties.values.push_back(oneElement("Conductivity", "Constant", "K", *k));
    else if (kx && ky && kz)
    {
        dtf_bc_value& conductivity = dtf_add_vc_value(properties, "Conductivity", "Anisotropic");
        conductivity.real_names = {"Kx", "Ky", "Kz"};
        conductivity.reals = {*kx, *ky, *kz};
    }
    list.push_back(properties);
    table.targets.push_back(target);
    table.vcs.push_back(static_cast<int32_t>(list.size()));
    const int32_t* qflag = ints.find("QFLAG");
    if (!qflag || *qflag == 0)
        return;
    dtf_vc_record source;
    source.type = "Source_Terms";
    source.name = volume.third_name;
    if (const double* q = reals.find("Q"))
        source.values.push_back(oneElement("Heat_Source", "Volumetric", "Q", *q));
    list.push_back(source);
    table.targets.push_back(target);
    table.vcs.push_back(static_cast<int32_t>(list.size()));
}

void dtf_upgrade_volume_conditions(int fh)
{
    dtf_file& file = dtf_file_slot(fh);
    // An upgrade that failed fails again the same way: its records are not current.
    if (file.volume_upgrade_error != 0)
        DTF_RAISE(file.volume_upgrade_error);
    if (file.volume_conditions_upgraded || dtf_open_version_at_least(fh, "2.7.25"))
        return;
    file.volume_conditions_upgraded = true;
    bool applying = false;
    auto failed = [&](int code) {
        file.volume_upgrade_error = code;
        if (!applying)
            return;
        // Nothing half-converted may reach the file: the lists go, and the working copy
        // that may hold some of them never replaces the original.
        dtf_discard_caches(fh);
        file.damaged = true;
    };
    try
    {
        const std::vector<ZonePlan> plans = planUpgrade(fh);
        applying = true;
        for (const ZonePlan& plan : plans)
            applyPlan(fh, plan);
        dtf_set_writer_version(fh);
    }
    catch (const dtf_unwind&)
    {
        failed(dtf_last_error);
        throw;
    }
    catch (const std::bad_alloc&)
    {
        failed(DTF_ERR_MEMORY);
        throw;
    }
}

void dtf_convert_to_string_refs(int fh)
{
    if (dtf_has_string_table(fh))
        return;
    dtf_create_string_table_record(fh);
    const int count = dtf_record_count(fh);
    for (int i = 0; i < count; ++i)
        if (dtf_record_type(fh, i) == DTF_BC_RECORD)
            dtf_put_bc_records(fh, i, dtf_read_bc_records_inline(fh, i));
        else if (dtf_record_type(fh, i) == DTF_VC_RECORD)
            dtf_put_vc_records(fh, i, dtf_read_vc_records_inline(fh, i));
    dtf_set_writer_version(fh);
}
