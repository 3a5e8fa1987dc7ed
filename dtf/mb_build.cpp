/*
 * Holds the state of the running virtual-zone build and the steps shared by the zones of every
 * kind. A zone first has its VC pairs mapped, which appends the non-blockage records to the build,
 * and its cells marked with VC indices or as blanked. Its used nodes then go into the node hash,
 * where coinciding points get one virtual number, and its BC records are appended so that faces
 * can be seeded with positions in the common list. Record, cell and zone numbers read from storage
 * are 1-based, while positions in the build's lists are 0-based, so most steps convert between the
 * two.
 */
#include "dtf/mb_build.h"

#include "dtf/array.h"
#include "dtf/connectivity.h"
#include "dtf/f2n_face.h"
#include "dtf/vz_coord_table.h"
#include "dtf/zone.h"

#include <algorithm>
#include <memory>

namespace vz_build
{
// Compares each value with those already kept, which is quadratic but fits the few corners of a
// cell or face. The order survives: 5, 7, 7, 9 gives 5, 7, 9.
std::vector<int32_t> distinctNodes(const int32_t* nodes, int n)
{
    std::vector<int32_t> distinct;
    for (int i = 0; i < n; ++i)
        if (std::find(distinct.begin(), distinct.end(), nodes[i]) == distinct.end())
            distinct.push_back(nodes[i]);
    return distinct;
}

// Repeated corners arise when zone nodes with equal coordinates share one virtual number. A
// hexahedron with 8 corners of which two coincide becomes a Poly-Cell of 7 nodes. A second call
// changes nothing, since the kind is then no longer one of the two accepted here.
void collapse(Cell& cell)
{
    if (cell.poly_zone || (cell.kind != DTF_HEXAHEDRON && cell.kind != DTF_QUADRILATERAL_CELL))
        return;
    std::vector<int32_t> distinct = distinctNodes(cell.nodes.data(), static_cast<int>(cell.nodes.size()));
    if (distinct.size() == cell.nodes.size())
        return;
    cell.former_kind = cell.kind;
    // The distinct list is taken before this move, which empties the cell's own node list.
    cell.former_nodes = std::move(cell.nodes);
    cell.nodes = std::move(distinct);
    cell.kind = DTF_POLY_CELL;
}

// The helpers below use this pointer without a null test, so a build must be in place before any
// of them runs.
std::unique_ptr<Build> build;

namespace
{
bool isInterface(const dtf_bc_record& record)
{
    for (const char* name : {"Interface", "Thinwall", "Mat_Int", "interf", "Solid/Solid", "Solid/Fluid", "Fluid/Fluid"})
        if (dtf_compare_names(record.type.c_str(), name) == 0)
            return true;
    return false;
}
}

// The returned position is 0-based while zone_first_bc keeps it 1-based: with 5 records already in
// the list, it returns 5 and stores 6. zone_first_bc must already have an entry for the zone.
int appendBcs(int zone, const std::vector<dtf_bc_record>& records)
{
    const int first = static_cast<int>(build->bcs.size());
    build->bcs.insert(build->bcs.end(), records.begin(), records.end());
    build->zone_first_bc[static_cast<size_t>(zone - 1)] = first + 1;
    return first;
}

int appendBcs(int fh, int sim, int zone)
{
    // A zone without a BC list still passes through the other overload, so its zone_first_bc entry
    // is set even though no record is added.
    const int list = zone_list_record(fh, sim, zone, DTF_SLOT_BC, true);
    return appendBcs(zone, list == -1 ? std::vector<dtf_bc_record>() : dtf_read_bc_records(fh, list));
}

// The record number is 1-based within the zone, so it is checked against the zone's own count
// before it indexes the common list. With first 5 and record 2, the type comes from position 6.
int seedType(int first, int record, int zoneRecords)
{
    if (record < 1 || record > zoneRecords)
        DTF_RAISE(DTF_ERR_BC);
    return isInterface(build->bcs[static_cast<size_t>(first + record - 1)]) ? DTF_FACE_INTERFACE : DTF_FACE_BOUNDARY;
}

// Here the record is already a 0-based position in the build's BC list, not the zone's own number.
// A nonzero code from the face table goes to the report together with the face that was found
// there.
void seed(int n, const int32_t* nodes, int record, int addType, int kind, int zone, int patch)
{
    dtf_f2n_copy found;
    const int code = f2n_add(build->faces, n, nodes, -1, record, addType, -1, &found, kind);
    if (code != 0)
        f2n_report(code, n, nodes, patch > 0 ? 2 : 1, zone, patch, record, found, &build->bcs);
}

std::vector<double> coordinates(int fh, int sim, int zone, int c, int record, int64_t count)
{
    // Both sources must cover count nodes, or the zone's node numbers would index past the end.
    // Values held in the table are returned whole, even when there are more than count.
    if (vz_coords_hold(fh, sim))
    {
        const dtf_vz_zone_coords& held = get_vz_coords(fh, sim).zones[static_cast<size_t>(zone - 1)];
        const std::vector<double>& values = c == 0 ? held.x : (c == 1 ? held.y : held.z);
        if (static_cast<int64_t>(values.size()) < count)
            DTF_RAISE(DTF_ERR_INDEX);
        return values;
    }
    if (!dtf_array_fits(fh, record, count))
        DTF_RAISE(DTF_ERR_INDEX);
    return dtf_load_numeric_as<double>(fh, record);
}

const char* const cellGroupKeyName = "CG_Key_#_VZONE";

namespace
{
// Cells under a blockage leave the virtual zone.
bool isBlockage(const dtf_vc_record& record)
{
    if (dtf_compare_names(record.type.c_str(), "Block_Property") == 0)
        return true;
    if (dtf_compare_names(record.type.c_str(), "Properties") != 0)
        return false;
    // A record of the second type is a blockage only if one of its values pairs this name with
    // this string; names and strings are matched by position.
    for (const dtf_bc_value& value : record.values)
        for (size_t i = 0; i < value.string_names.size() && i < value.strings.size(); ++i)
            if (dtf_compare_names(value.string_names[i].c_str(), "Type_name") == 0 &&
                dtf_compare_names(value.strings[i].c_str(), "Block") == 0)
                return true;
    return false;
}
}

std::vector<ZoneVc> mapZoneVcs(int fh, int sim, int zone, int targets, dtf_error_code targetError)
{
    // The pairs keep the order of the VC table. If the build holds 3 VCs and the table lists an
    // ordinary record, a blockage and another ordinary record, their indices are 3, -1 and 4.
    std::vector<ZoneVc> pairs;
    const int tableRecord = zone_list_record(fh, sim, zone, DTF_SLOT_VC_TABLE, true);
    if (tableRecord == -1)
        return pairs;
    const dtf_vc_table table = dtf_read_vc_table(fh, tableRecord);
    const int listRecord = zone_list_record(fh, sim, zone, DTF_SLOT_VC, true);
    const std::vector<dtf_vc_record> records =
        listRecord == -1 ? std::vector<dtf_vc_record>() : dtf_read_vc_records(fh, listRecord);
    for (size_t i = 0; i < table.vcs.size() && i < table.targets.size(); ++i)
    {
        const int vc = table.vcs[i];
        if (vc < 1 || vc > static_cast<int>(records.size()))
            DTF_RAISE(DTF_ERR_VC);
        const int target = table.targets[i];
        if (target < 1 || target > targets)
            DTF_RAISE(targetError);
        const dtf_vc_record& record = records[static_cast<size_t>(vc - 1)];
        ZoneVc pair{target, -1, isBlockage(record)};
        if (!pair.blockage)
        {
            pair.index = static_cast<int>(build->vcs.size());
            build->vcs.push_back(record);
        }
        pairs.push_back(pair);
    }
    return pairs;
}

void tagWithKey(const ZoneVc& pair, int32_t key)
{
    // A blockage has index -1 and must not get here; the callers test for it first.
    dtf_bc_value& value = dtf_add_vc_value(build->vcs[static_cast<size_t>(pair.index)], cellGroupKeyName, "Constant");
    value.int_names.push_back("VALUE");
    value.ints.push_back(key);
}

std::vector<int32_t> addUsedNodes(int zone, const std::vector<double>& x, const std::vector<double>& y,
                                  const std::vector<double>& z, const std::vector<char>& used)
{
    // Nodes are added with keepSeparate false, so nodes at equal coordinates, in this zone or an
    // earlier one, get the same virtual number.
    std::vector<int32_t> virtualNode(used.size(), -1);
    for (size_t i = 0; i < used.size(); ++i)
        if (used[i])
            virtualNode[i] = node_hash_add(*build->nodes, zone - 1, static_cast<int>(i), x[i], y[i], z[i], false);
    return virtualNode;
}

void cellGroupVcs(int fh, int sim, int zone, int64_t cellCount, std::vector<char>& blanked,
                  std::vector<std::vector<int32_t>>& cellVcs)
{
    const int groupList = zone_list_record(fh, sim, zone, DTF_SLOT_CELL_GROUP, true);
    const dtf_cell_groups groups = groupList == -1 ? dtf_cell_groups() : dtf_read_cell_groups(fh, groupList);
    // A target indexes both keys and records, so the shorter of the two sets the limit.
    const std::vector<ZoneVc> pairs =
        mapZoneVcs(fh, sim, zone, static_cast<int>(std::min(groups.keys.size(), groups.records.size())),
                   DTF_ERR_CELL_GROUP);
    blanked.assign(static_cast<size_t>(cellCount), 0);
    cellVcs.assign(static_cast<size_t>(cellCount), {});
    // A cell in several groups collects the index of each. A blockage sets its mark separately, so
    // the order of the pairs does not decide whether a cell is blanked.
    for (const ZoneVc& pair : pairs)
    {
        const size_t g = static_cast<size_t>(pair.target - 1);
        if (!pair.blockage)
            tagWithKey(pair, groups.keys[g]);
        for (const int32_t c : dtf_load_numeric_as<int32_t>(fh, groups.records[g]))
        {
            if (c < 1 || c > cellCount)
                DTF_RAISE(DTF_ERR_CELL);
            if (pair.blockage)
                blanked[static_cast<size_t>(c - 1)] = 1;
            else
                cellVcs[static_cast<size_t>(c - 1)].push_back(pair.index);
        }
    }
}
}
