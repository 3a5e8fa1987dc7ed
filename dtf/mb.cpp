#include "dtf/mb.h"

#include "dtf/array.h"
#include "dtf/bc_record.h"
#include "dtf/connect_table.h"
#include "dtf/connectivity.h"
#include "dtf/dtf.h"
#include "dtf/dtf_hash.h"
#include "dtf/f2n_face.h"
#include "dtf/file.h"
#include "dtf/ltable.h"
#include "dtf/mb_node.h"
#include "dtf/proc_arb_int_nodes.h"
#include "dtf/sim.h"
#include "dtf/struct.h"
#include "dtf/utils.h"
#include "dtf/vc_record.h"
#include "dtf/vz_coord_table.h"
#include "dtf/zone.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace
{
struct Cell
{
    int kind;
    int zone;
    int zone_cell;
    std::vector<int32_t> nodes;
    // Virtual-zone VC indices, 0-based; empty for the default volume condition.
    std::vector<int32_t> vcs;
    // Cells of polyhedral zones bring their faces with their zone.
    bool poly_zone = false;
    // A hexahedron or quadrilateral whose corners repeat a node becomes a Poly-Cell of its
    // distinct nodes; its own corners and kind still give its faces.
    int former_kind = -1;
    std::vector<int32_t> former_nodes{};
};

// The values in first-occurrence order.
std::vector<int32_t> distinctNodes(const int32_t* nodes, int n)
{
    std::vector<int32_t> distinct;
    for (int i = 0; i < n; ++i)
        if (std::find(distinct.begin(), distinct.end(), nodes[i]) == distinct.end())
            distinct.push_back(nodes[i]);
    return distinct;
}

void collapse(Cell& cell)
{
    if (cell.poly_zone || (cell.kind != DTF_HEXAHEDRON && cell.kind != DTF_QUADRILATERAL_CELL))
        return;
    std::vector<int32_t> distinct = distinctNodes(cell.nodes.data(), static_cast<int>(cell.nodes.size()));
    if (distinct.size() == cell.nodes.size())
        return;
    cell.former_kind = cell.kind;
    cell.former_nodes = std::move(cell.nodes);
    cell.nodes = std::move(distinct);
    cell.kind = DTF_POLY_CELL;
}

// The build state: filled zone by zone, then moved into the connectivity table.
struct Build
{
    int fh = -1, sim = -1;
    int two_d = 0;
    // Nodes and cells only, for splitting data onto the zones.
    bool limited = false;
    std::unique_ptr<dtf_node_hash> nodes;
    dtf_hash_pool* faces = nullptr;
    std::vector<Cell> cells;
    std::vector<dtf_bc_record> bcs;
    std::vector<dtf_vc_record> vcs;
    std::vector<int32_t> zone_first_bc;
    // Per polyhedral zone that kept cells: its virtual node of each zone node.
    std::vector<std::pair<int, std::vector<int32_t>>> poly_zones;
    // The virtual cell of each (zone, zone cell), once the cells are numbered.
    std::vector<std::vector<int32_t>> zone_cell_to_virtual;
    std::unique_ptr<dtf_cte> result;

    ~Build()
    {
        if (faces)
            hash_pool_free(faces);
    }
};

std::unique_ptr<Build> build;

bool isInterface(const dtf_bc_record& record)
{
    for (const char* name : {"Interface", "Thinwall", "Mat_Int", "interf", "Solid/Solid", "Solid/Fluid", "Fluid/Fluid"})
        if (dtf_compare_names(record.type.c_str(), name) == 0)
            return true;
    return false;
}

// Appends the zone's BC records; returns the BC-list position of its first one.
int appendBcs(int zone, const std::vector<dtf_bc_record>& records)
{
    const int first = static_cast<int>(build->bcs.size());
    build->bcs.insert(build->bcs.end(), records.begin(), records.end());
    build->zone_first_bc[static_cast<size_t>(zone - 1)] = first + 1;
    return first;
}

int appendBcs(int fh, int sim, int zone)
{
    const int list = zone_list_record(fh, sim, zone, DTF_SLOT_BC, true);
    return appendBcs(zone, list == -1 ? std::vector<dtf_bc_record>() : dtf_read_bc_records(fh, list));
}

// The record of a seeded face: its BC-list position, and its add type.
int seedType(int first, int record, int zoneRecords)
{
    if (record < 1 || record > zoneRecords)
        DTF_RAISE(DTF_ERR_BC);
    return isInterface(build->bcs[static_cast<size_t>(first + record - 1)]) ? DTF_FACE_INTERFACE : DTF_FACE_BOUNDARY;
}

void seed(int n, const int32_t* nodes, int record, int addType, int kind, int zone, int patch)
{
    dtf_f2n_copy found;
    const int code = f2n_add(build->faces, n, nodes, -1, record, addType, -1, &found, kind);
    if (code != 0)
        f2n_report(code, n, nodes, patch > 0 ? 2 : 1, zone, patch, record, found, &build->bcs);
}

// One coordinate of the zone's nodes: from the sim's coordinate table when it holds the sim
// (moved there by the arbitrary-interface processing), else as stored.
std::vector<double> coordinates(int fh, int sim, int zone, int c, int record, int64_t count)
{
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

// Cells under a blockage leave the virtual zone.
bool isBlockage(const dtf_vc_record& record)
{
    if (dtf_compare_names(record.type.c_str(), "Block_Property") == 0)
        return true;
    if (dtf_compare_names(record.type.c_str(), "Properties") != 0)
        return false;
    for (const dtf_bc_value& value : record.values)
        for (size_t i = 0; i < value.string_names.size() && i < value.strings.size(); ++i)
            if (dtf_compare_names(value.string_names[i].c_str(), "Type_name") == 0 &&
                dtf_compare_names(value.strings[i].c_str(), "Block") == 0)
                return true;
    return false;
}

// One pair of a zone's VC table: its block or cell group, and the virtual-zone index of its
// record (-1 for a blockage, whose record is not copied).
struct ZoneVc
{
    int target;
    int index;
    bool blockage;
};

// Copies the zone's VC records that are no blockage to the build's list; targets is the
// zone's number of blocks or cell groups, a pair outside them raising targetError.
std::vector<ZoneVc> mapZoneVcs(int fh, int sim, int zone, int targets, dtf_error_code targetError)
{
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

// The virtual-zone copy of a pair's record learns the key of its block or cell group.
void tagWithKey(const ZoneVc& pair, int32_t key)
{
    dtf_bc_value& value = dtf_add_vc_value(build->vcs[static_cast<size_t>(pair.index)], cellGroupKeyName, "Constant");
    value.int_names.push_back("VALUE");
    value.ints.push_back(key);
}

// Adds the nodes that unblanked cells use; the others map to -1.
std::vector<int32_t> addUsedNodes(int zone, const std::vector<double>& x, const std::vector<double>& y,
                                  const std::vector<double>& z, const std::vector<char>& used)
{
    std::vector<int32_t> virtualNode(used.size(), -1);
    for (size_t i = 0; i < used.size(); ++i)
        if (used[i])
            virtualNode[i] = node_hash_add(*build->nodes, zone - 1, static_cast<int>(i), x[i], y[i], z[i], false);
    return virtualNode;
}

// Cell groups give their VCs to a zone's cells; blockages blank them.
void cellGroupVcs(int fh, int sim, int zone, int64_t cellCount, std::vector<char>& blanked,
                  std::vector<std::vector<int32_t>>& cellVcs)
{
    const int groupList = zone_list_record(fh, sim, zone, DTF_SLOT_CELL_GROUP, true);
    const dtf_cell_groups groups = groupList == -1 ? dtf_cell_groups() : dtf_read_cell_groups(fh, groupList);
    const std::vector<ZoneVc> pairs =
        mapZoneVcs(fh, sim, zone, static_cast<int>(std::min(groups.keys.size(), groups.records.size())),
                   DTF_ERR_CELL_GROUP);
    blanked.assign(static_cast<size_t>(cellCount), 0);
    cellVcs.assign(static_cast<size_t>(cellCount), {});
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

void addStructZone(int fh, int sim, int zone)
{
    const dtf_struct_zone s = read_struct_zone(fh, dtf_zone_record(fh, sim, zone));
    const int32_t* dims = &s.v[DTF_SZ_NI];
    const int64_t count = int64_t(zone_node_count(fh, sim, zone));
    if (dims[0] < 1 || dims[1] < 1 || dims[2] < 1)
        DTF_RAISE(DTF_ERR_DIMENSIONS);
    const std::vector<double> x = coordinates(fh, sim, zone, 0, s.v[DTF_SZ_X], count);
    const std::vector<double> y = coordinates(fh, sim, zone, 1, s.v[DTF_SZ_Y], count);
    const std::vector<double> z = coordinates(fh, sim, zone, 2, s.v[DTF_SZ_Z], count);
    if (struct_is_left_handed(x.data(), y.data(), z.data(), count, dims, 2))
        DTF_RAISE(DTF_ERR_LEFT_HANDED);
    const bool twoD = struct_is_2d(dims);
    const int per = twoD ? 4 : 8;
    const int64_t cells = struct_cell_count(dims);
    std::vector<int32_t> c2n(static_cast<size_t>(cells * per));
    struct_cell_nodes(dims, c2n.data());
    const int ci = dims[0] - 1, cj = dims[1] - 1, ck = twoD ? 1 : dims[2] - 1;

    // Blocks give their VCs to their cells; blockages blank them.
    const int blockList = zone_list_record(fh, sim, zone, DTF_SLOT_BLOCK, true);
    const std::vector<dtf_block> blocks =
        blockList == -1 ? std::vector<dtf_block>() : dtf_read_blocks(fh, blockList);
    const size_t firstVc = build->vcs.size();
    const std::vector<ZoneVc> pairs = mapZoneVcs(fh, sim, zone, static_cast<int>(blocks.size()), DTF_ERR_VC_BLOCK);
    auto cellRange = [&](const dtf_block& block, auto&& visit) {
        const int32_t* e = block.extent;
        if (e[0] < 1 || e[2] < 1 || e[4] < 1 || e[0] > e[1] || e[2] > e[3] || e[4] > e[5] || e[1] > dims[0] ||
            e[3] > dims[1] || e[5] > dims[2])
            DTF_RAISE(DTF_ERR_IJK);
        const int kFrom = twoD ? 0 : e[4] - 1, kTo = twoD ? 1 : e[5] - 1;
        for (int i = e[0] - 1; i < e[1] - 1; ++i)
            for (int j = e[2] - 1; j < e[3] - 1; ++j)
                for (int k = kFrom; k < kTo; ++k)
                    visit(i + int64_t(ci) * (j + int64_t(cj) * k));
    };
    std::vector<char> blanked(static_cast<size_t>(cells), 0);
    std::vector<std::vector<int32_t>> cellVcs(static_cast<size_t>(cells));
    for (const ZoneVc& pair : pairs)
    {
        const dtf_block& block = blocks[static_cast<size_t>(pair.target - 1)];
        if (!pair.blockage)
            tagWithKey(pair, block.key);
        cellRange(block, [&](int64_t c) {
            if (pair.blockage)
                blanked[static_cast<size_t>(c)] = 1;
            else
                cellVcs[static_cast<size_t>(c)].push_back(pair.index);
        });
    }
    std::vector<char> used(static_cast<size_t>(count), 0);
    for (int64_t c = 0; c < cells; ++c)
        if (!blanked[static_cast<size_t>(c)])
            for (int n = 0; n < per; ++n)
                used[static_cast<size_t>(c2n[static_cast<size_t>(c * per + n)] - 1)] = 1;
    if (std::find(used.begin(), used.end(), 1) == used.end())
    {
        build->vcs.resize(firstVc);
        return;
    }
    const std::vector<int32_t> virtualNode = addUsedNodes(zone, x, y, z, used);

    // Cells without a VC first, walking i slowest and k fastest; then block by block the
    // cells not taken yet. Their zone numbers are i-fastest.
    std::vector<char> taken(static_cast<size_t>(cells), 0);
    auto addCell = [&](int64_t number) {
        if (taken[static_cast<size_t>(number)] || blanked[static_cast<size_t>(number)])
            return;
        taken[static_cast<size_t>(number)] = 1;
        Cell cell{twoD ? DTF_QUADRILATERAL_CELL : DTF_HEXAHEDRON, zone, static_cast<int>(number + 1), {},
                  cellVcs[static_cast<size_t>(number)]};
        for (int n = 0; n < per; ++n)
            cell.nodes.push_back(virtualNode[static_cast<size_t>(c2n[static_cast<size_t>(number * per + n)] - 1)]);
        build->cells.push_back(cell);
    };
    for (int i = 0; i < ci; ++i)
        for (int j = 0; j < cj; ++j)
            for (int k = 0; k < ck; ++k)
            {
                const int64_t number = i + int64_t(ci) * (j + int64_t(cj) * k);
                if (cellVcs[static_cast<size_t>(number)].empty())
                    addCell(number);
            }
    for (const ZoneVc& pair : pairs)
        if (!pair.blockage)
            cellRange(blocks[static_cast<size_t>(pair.target - 1)], addCell);
    if (build->limited)
        return;
    // Patch faces, each with its own BC number from the patch's data array.
    const int first = appendBcs(fh, sim, zone);
    const int zoneRecords = static_cast<int>(build->bcs.size()) - first;
    const int patchList = zone_list_record(fh, sim, zone, DTF_SLOT_PATCH, true);
    if (patchList == -1)
        return;
    const std::vector<dtf_patch> patches = dtf_read_patches(fh, patchList);
    auto node = [&](int i, int j, int k) {
        if (i < 1 || j < 1 || k < 1 || i > dims[0] || j > dims[1] || k > dims[2])
            DTF_RAISE(DTF_ERR_IJK);
        return virtualNode[static_cast<size_t>(struct_node_index(i, j, k, dims))];
    };
    for (size_t p = 0; p < patches.size(); ++p)
    {
        const int32_t* e = patches[p].extent;
        const std::vector<int32_t> numbers = dtf_load_numeric_as<int32_t>(fh, patches[p].data);
        size_t face = 0;
        auto add = [&](std::vector<int32_t> nodes) {
            if (face >= numbers.size())
                DTF_RAISE(DTF_ERR_PATCH_SPEC);
            const int record = numbers[face++];
            // A face on a blanked node is no face of the virtual zone.
            if (std::find(nodes.begin(), nodes.end(), -1) != nodes.end())
                return;
            const std::vector<int32_t> distinct = distinctNodes(nodes.data(), static_cast<int>(nodes.size()));
            const int n = static_cast<int>(distinct.size());
            if ((nodes.size() == 2 && n < 2) || (nodes.size() == 4 && n < 3))
                return;
            seed(n, distinct.data(), first + record - 1, seedType(first, record, zoneRecords),
                 nodes.size() == 2 ? DTF_EDGE : (n == 3 ? DTF_TRIANGLE_FACE : DTF_QUADRILATERAL_FACE), zone,
                 static_cast<int>(p + 1));
        };
        if (e[4] == e[5] && e[0] < e[1] && e[2] < e[3])
        {
            for (int i = e[0]; i < e[1]; ++i)
                for (int j = e[2]; j < e[3]; ++j)
                    add({node(i, j, e[4]), node(i + 1, j, e[4]), node(i + 1, j + 1, e[4]), node(i, j + 1, e[4])});
        }
        else if (e[4] < e[5] && e[0] == e[1])
        {
            for (int j = e[2]; j < e[3]; ++j)
                for (int k = e[4]; k < e[5]; ++k)
                    add({node(e[0], j, k), node(e[0], j + 1, k), node(e[0], j + 1, k + 1), node(e[0], j, k + 1)});
        }
        else if (e[4] < e[5] && e[2] == e[3])
        {
            for (int i = e[0]; i < e[1]; ++i)
                for (int k = e[4]; k < e[5]; ++k)
                    add({node(i, e[2], k), node(i, e[2], k + 1), node(i + 1, e[2], k + 1), node(i + 1, e[2], k)});
        }
        else if (e[4] == e[5] && dims[2] == 1)
        {
            if (e[0] == e[1])
                for (int j = e[2]; j < e[3]; ++j)
                    add({node(e[0], j, e[4]), node(e[0], j + 1, e[4])});
            else
                for (int i = e[0]; i < e[1]; ++i)
                    add({node(i, e[2], e[4]), node(i + 1, e[2], e[4])});
        }
        else
            DTF_RAISE(DTF_ERR_PATCH_SPEC);
    }
}

void addUnstructZone(int fh, int sim, int zone)
{
    const dtf_unstruct_zone u = read_unstruct_zone(fh, dtf_zone_record(fh, sim, zone));
    const int count = u.v[DTF_UZ_NODES];
    const std::vector<double> x = coordinates(fh, sim, zone, 0, u.v[DTF_UZ_X], count);
    const std::vector<double> y = coordinates(fh, sim, zone, 1, u.v[DTF_UZ_Y], count);
    const std::vector<double> z = coordinates(fh, sim, zone, 2, u.v[DTF_UZ_Z], count);
    int64_t c2nLength = 0, cellCount = 0;
    for (int k = 0; k < 6; ++k)
    {
        if (u.v[DTF_UZ_CELLS + k] < 0)
            DTF_RAISE(DTF_ERR_CONNECTIVITY);
        c2nLength += int64_t(u.v[DTF_UZ_CELLS + k]) * DTF_CELLTYPE_TO_NNODES[k];
        cellCount += u.v[DTF_UZ_CELLS + k];
    }
    const int c2nRecord = c2nLength > 0 ? u.v[DTF_UZ_CELL_NODES] : -1;
    if (!dtf_array_fits(fh, c2nRecord, c2nLength))
        DTF_RAISE(DTF_ERR_CONNECTIVITY);
    const std::vector<int32_t> c2n = dtf_load_numeric_as<int32_t>(fh, c2nRecord);
    for (int64_t i = 0; i < c2nLength; ++i)
        if (c2n[static_cast<size_t>(i)] < 1 || c2n[static_cast<size_t>(i)] > count)
            DTF_RAISE(DTF_ERR_HASHING);

    std::vector<char> blanked;
    std::vector<std::vector<int32_t>> cellVcs;
    const size_t firstVc = build->vcs.size();
    cellGroupVcs(fh, sim, zone, cellCount, blanked, cellVcs);
    std::vector<char> used(static_cast<size_t>(std::max(count, 0)), 0);
    size_t offset = 0;
    int64_t number = 0;
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < u.v[DTF_UZ_CELLS + k]; ++i, ++number)
            for (int n = 0; n < DTF_CELLTYPE_TO_NNODES[k]; ++n, ++offset)
                if (!blanked[static_cast<size_t>(number)])
                    used[static_cast<size_t>(c2n[offset] - 1)] = 1;
    if (std::find(used.begin(), used.end(), 1) == used.end())
    {
        build->vcs.resize(firstVc);
        return;
    }
    const std::vector<int32_t> virtualNode = addUsedNodes(zone, x, y, z, used);
    auto mapped = [&](int32_t v) {
        if (v < 1 || v > count)
            DTF_RAISE(DTF_ERR_HASHING);
        return virtualNode[static_cast<size_t>(v - 1)];
    };
    offset = 0;
    number = 0;
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < u.v[DTF_UZ_CELLS + k]; ++i)
        {
            const bool skip = blanked[static_cast<size_t>(number)];
            Cell cell{k, zone, static_cast<int>(++number), {}, cellVcs[static_cast<size_t>(number - 1)]};
            for (int n = 0; n < DTF_CELLTYPE_TO_NNODES[k]; ++n)
                cell.nodes.push_back(mapped(c2n[offset++]));
            if (!skip)
                build->cells.push_back(cell);
        }
    if (build->limited)
        return;
    const int first = appendBcs(fh, sim, zone);
    const int zoneRecords = static_cast<int>(build->bcs.size()) - first;
    auto seedList = [&](const int32_t* counts, int nodesRecord, int recordsRecord, bool interface) {
        int64_t faces = 0, length = 0;
        for (int k = 0; k < 3; ++k)
        {
            if (counts[k] < 0)
                DTF_RAISE(DTF_ERR_CONNECTIVITY);
            faces += counts[k];
            length += int64_t(counts[k]) * (k + 2);
        }
        if (faces == 0)
            return;
        const std::vector<int32_t> nodes = dtf_load_numeric_as<int32_t>(fh, nodesRecord);
        const std::vector<int32_t> records = dtf_load_numeric_as<int32_t>(fh, recordsRecord);
        if (static_cast<int64_t>(nodes.size()) < length || static_cast<int64_t>(records.size()) < faces)
            DTF_RAISE(DTF_ERR_CONNECTIVITY);
        size_t at = 0, face = 0;
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < counts[k]; ++i, ++face)
            {
                int32_t faceNodes[4];
                for (int n = 0; n < k + 2; ++n)
                    faceNodes[n] = mapped(nodes[at++]);
                const int record = records[face];
                const int type = seedType(first, record, zoneRecords);
                // A face on a blanked node is no face of the virtual zone.
                if (std::find(faceNodes, faceNodes + k + 2, -1) == faceNodes + k + 2)
                    seed(k + 2, faceNodes, first + record - 1, interface ? DTF_FACE_INTERFACE : type, k, zone, 0);
            }
    };
    seedList(&u.v[DTF_UZ_BFACES], u.v[DTF_UZ_BFACE_NODES], u.v[DTF_UZ_BFACE_RECORDS], false);
    seedList(&u.v[DTF_UZ_IFACES], u.v[DTF_UZ_IFACE_NODES], u.v[DTF_UZ_IFACE_RECORDS], true);
}

// One cell group per VC of the cells that carry it, keyed by the VC's cell-group key (which
// leaves the record); groups of equal cells merge into the first, empty ones go.
void gatherCellGroups(const std::vector<const Cell*>& order)
{
    dtf_cte& cte = *build->result;
    std::vector<std::vector<int32_t>> members(build->vcs.size());
    for (size_t c = 0; c < order.size(); ++c)
        for (const int32_t vc : order[c]->vcs)
            if (vc >= 0 && (members[static_cast<size_t>(vc)].empty() ||
                            members[static_cast<size_t>(vc)].back() != static_cast<int32_t>(c + 1)))
                members[static_cast<size_t>(vc)].push_back(static_cast<int32_t>(c + 1));
    for (size_t vc = 0; vc < build->vcs.size(); ++vc)
    {
        std::vector<dtf_bc_value>& values = build->vcs[vc].values;
        int32_t key = -1;
        const auto found = std::find_if(values.begin(), values.end(), [](const dtf_bc_value& value) {
            return dtf_compare_names(value.name.c_str(), cellGroupKeyName) == 0;
        });
        if (found != values.end())
        {
            DTF_ASSERT(found->ints.size() == 1);
            key = found->ints[0];
            values.erase(found);
        }
        if (members[vc].empty())
            continue;
        auto same = std::find_if(cte.cell_groups.begin(), cte.cell_groups.end(),
                                 [&](const dtf_vz_cell_group& group) { return group.cells == members[vc]; });
        if (same == cte.cell_groups.end())
        {
            cte.cell_groups.push_back({key, members[vc]});
            same = cte.cell_groups.end() - 1;
        }
        cte.vc_table.push_back(static_cast<int32_t>(same - cte.cell_groups.begin() + 1));
        cte.vc_table.push_back(static_cast<int32_t>(vc + 1));
    }
}

// What the public entry points give of a polyhedral zone.
struct PolyLists
{
    int nodes = 0, cells = 0, faces = 0;
    int32_t cell_kinds[11] = {}, face_details[21] = {};
    std::vector<int32_t> nodes_per_cell, c2n, nodes_per_face, f2n, f2c;
    std::vector<int32_t> bfaces, brecords, ifaces, irecords;
    std::vector<dtf_bc_record> bcs;
};

void checked(int result)
{
    if (result < 0)
        DTF_RAISE(dtf_last_error);
}

// A variable-length list: its counts, then as many entries as the counts add up to.
void readVariable(int count, std::vector<int32_t>& counts, std::vector<int32_t>& list,
                  const std::function<int(int32_t*)>& readCounts, const std::function<int(int32_t*)>& readList)
{
    counts.resize(static_cast<size_t>(count));
    const int length = readCounts(counts.data());
    checked(length);
    int64_t sum = 0;
    for (const int32_t n : counts)
    {
        if (n < 0)
            DTF_RAISE(DTF_ERR_CONNECTIVITY);
        sum += n;
    }
    if (sum > length)
        DTF_RAISE(DTF_ERR_CONNECTIVITY);
    list.resize(static_cast<size_t>(length));
    checked(readList(list.data()));
}

PolyLists polyLists(int fh, int sim, int zone)
{
    PolyLists lists;
    const dtf_cte& own = get_cte(fh, sim, zone);
    lists.nodes = own.nodes;
    lists.cells = own.cells;
    lists.faces = own.faces;
    std::copy_n(own.cell_kinds, 11, lists.cell_kinds);
    std::copy_n(own.face_details, 21, lists.face_details);
    lists.bcs = own.bcs;
    const int all = -1;
    readVariable(
        lists.cells, lists.nodes_per_cell, lists.c2n,
        [&](int32_t* out) { return dtf_cell_node_counts(&fh, &sim, &zone, &all, out); },
        [&](int32_t* out) { return dtf_cell_nodes(&fh, &sim, &zone, &all, out); });
    readVariable(
        lists.faces, lists.nodes_per_face, lists.f2n,
        [&](int32_t* out) { return dtf_face_node_counts(&fh, &sim, &zone, &all, out); },
        [&](int32_t* out) { return dtf_face_nodes(&fh, &sim, &zone, &all, out); });
    lists.f2c.resize(2 * static_cast<size_t>(lists.faces));
    checked(dtf_face_cells(&fh, &sim, &zone, &all, lists.f2c.data()));
    int32_t kinds[7];
    const int boundary = dtf_boundary_face_summary(&fh, &sim, &zone, kinds);
    checked(boundary);
    lists.bfaces.resize(static_cast<size_t>(boundary));
    lists.brecords.resize(static_cast<size_t>(boundary));
    if (boundary > 0)
        checked(dtf_boundary_faces(&fh, &sim, &zone, &all, lists.bfaces.data(), lists.brecords.data()));
    const int interface = dtf_interface_face_summary(&fh, &sim, &zone, kinds);
    checked(interface);
    lists.ifaces.resize(static_cast<size_t>(interface));
    lists.irecords.resize(static_cast<size_t>(interface));
    if (interface > 0)
        checked(dtf_interface_faces(&fh, &sim, &zone, &all, lists.ifaces.data(), lists.irecords.data()));
    return lists;
}

int cellCountOf(int fh, int sim, int zone)
{
    const int cells = dtf_zone_cell_count(fh, sim, zone);
    checked(cells);
    return cells;
}

// A polyhedral zone's nodes, all of them, and its unblanked cells; false when every cell is
// blanked, which leaves the build as it was.
bool addPolyZoneCells(int fh, int sim, int zone)
{
    const PolyLists own = polyLists(fh, sim, zone);
    std::vector<char> blanked;
    std::vector<std::vector<int32_t>> cellVcs;
    const size_t firstVc = build->vcs.size();
    cellGroupVcs(fh, sim, zone, own.cells, blanked, cellVcs);
    if (std::find(blanked.begin(), blanked.end(), 0) == blanked.end())
    {
        build->vcs.resize(firstVc);
        return false;
    }
    const int count = own.nodes;
    std::vector<double> x(static_cast<size_t>(count)), y(static_cast<size_t>(count)), z(static_cast<size_t>(count));
    if (count > 0 && read_vz_coords(fh, sim, zone, -1, x.data(), y.data(), z.data(), nullptr) != 0)
        DTF_RAISE(dtf_last_error);
    const std::vector<int32_t> virtualNode = addUsedNodes(zone, x, y, z, std::vector<char>(x.size(), 1));
    size_t at = 0;
    int kind = 0, ofKind = 0;
    for (int c = 0; c < own.cells; ++c, ++ofKind)
    {
        while (kind < DTF_CELL_KINDS && ofKind >= own.cell_kinds[kind])
        {
            ++kind;
            ofKind = 0;
        }
        DTF_ASSERT(kind < DTF_CELL_KINDS && static_cast<size_t>(c) < own.nodes_per_cell.size());
        const int n = own.nodes_per_cell[static_cast<size_t>(c)];
        DTF_ASSERT(n >= 0 && at + static_cast<size_t>(n) <= own.c2n.size());
        Cell cell{kind, zone, c + 1, {}, cellVcs[static_cast<size_t>(c)], true};
        for (int i = 0; i < n; ++i)
        {
            const int32_t node = own.c2n[at++];
            if (node < 1 || node > count)
                DTF_RAISE(DTF_ERR_POLY_NODE);
            cell.nodes.push_back(virtualNode[static_cast<size_t>(node - 1)]);
        }
        if (!blanked[static_cast<size_t>(c)])
            build->cells.push_back(cell);
    }
    build->poly_zones.emplace_back(zone, virtualNode);
    return true;
}

bool isZonal(const dtf_bc_record& record)
{
    if (dtf_compare_names(record.type.c_str(), "Interface") == 0)
        return true;
    for (const auto& category : record.categories)
        if (dtf_compare_names(category.first.c_str(), "GEOM_INTERFACE_TYPE") == 0 &&
            dtf_compare_names(category.second.c_str(), "ZONAL") == 0)
            return true;
    return false;
}

// A polyhedral zone's faces go in whole, with the virtual cells of their zone cells; a
// boundary face on a zonal record joins the matching face of a neighbouring zone.
void addPolyZoneFaces(int fh, int sim, int zone, const std::vector<int32_t>& virtualNode)
{
    const PolyLists own = polyLists(fh, sim, zone);
    const int first = appendBcs(zone, own.bcs);
    std::vector<char> zonal;
    for (const dtf_bc_record& record : own.bcs)
        zonal.push_back(isZonal(record) ? 1 : 0);
    std::vector<int32_t> faceRecord(static_cast<size_t>(own.faces), -1);
    auto recordsOf = [&](const std::vector<int32_t>& faces, const std::vector<int32_t>& records) {
        for (size_t i = 0; i < faces.size() && i < records.size(); ++i)
        {
            if (faces[i] < 1 || faces[i] > own.faces)
                DTF_RAISE(DTF_ERR_FACE);
            if (records[i] < 1 || records[i] > static_cast<int32_t>(own.bcs.size()))
                DTF_RAISE(DTF_ERR_BC);
            faceRecord[static_cast<size_t>(faces[i] - 1)] = records[i];
        }
    };
    recordsOf(own.bfaces, own.brecords);
    recordsOf(own.ifaces, own.irecords);
    const std::vector<int32_t>& virtualCell = build->zone_cell_to_virtual[static_cast<size_t>(zone - 1)];
    auto cellOf = [&](int32_t c) {
        if (c == -1)
            return -1;
        if (c < 1 || c > static_cast<int32_t>(virtualCell.size()))
            DTF_RAISE(DTF_ERR_POLY_CELL);
        return virtualCell[static_cast<size_t>(c - 1)];
    };
    std::vector<int32_t> facesSeen(virtualCell.size(), 0);
    size_t at = 0;
    for (int d = 0; d < own.faces; ++d)
    {
        const int n = own.nodes_per_face[static_cast<size_t>(d)];
        DTF_ASSERT(n > 0 && at + static_cast<size_t>(n) <= own.f2n.size());
        const int32_t c1 = own.f2c[2 * static_cast<size_t>(d)], c2 = own.f2c[2 * static_cast<size_t>(d) + 1];
        const int bucket = face_detail_bucket(own.face_details, d + 1);
        dtf_f2n_copy face;
        face.face.c1 = cellOf(c1);
        face.face.c2 = cellOf(c2);
        for (int i = 0; i < n; ++i)
        {
            const int32_t node = own.f2n[at++];
            if (node < 1 || node > static_cast<int32_t>(virtualNode.size()))
                DTF_RAISE(DTF_ERR_POLY_NODE);
            face.nodes.push_back(virtualNode[static_cast<size_t>(node - 1)]);
        }
        if (face.face.c1 == -1 && face.face.c2 == -1)
            continue;
        if (c1 > 0)
            face.face.f1 = facesSeen[static_cast<size_t>(c1 - 1)]++;
        if (c2 > 0)
            face.face.f2 = facesSeen[static_cast<size_t>(c2 - 1)]++;
        face.face.n_nodes = n;
        face.face.kind = static_cast<int8_t>(bucket / 3);
        const int record = faceRecord[static_cast<size_t>(d)];
        const bool firstBlanked = face.face.c1 == -1;
        bool merge = false;
        switch (bucket % 3)
        {
        case 0:
            DTF_ASSERT(c1 != -1 && record != -1);
            face.face.type = DTF_FACE_BOUNDARY;
            face.face.r1 = first + record - 1;
            merge = zonal[static_cast<size_t>(record - 1)] != 0;
            break;
        case 1:
            DTF_ASSERT(record != -1);
            face.face.type = firstBlanked ? DTF_FACE_BOUNDARY : DTF_FACE_INTERFACE;
            face.face.r1 = face.face.r2 = first + record - 1;
            break;
        default:
            face.face.type = firstBlanked ? DTF_FACE_BOUNDARY : DTF_FACE_INTERIOR;
            break;
        }
        if (firstBlanked)
            f2n_face_flip(face);
        const int code = full_f2n_add(build->faces, face, merge);
        if (code != 0)
            full_f2n_report(code, face);
    }
    for (size_t c = 0; c < virtualCell.size(); ++c)
        if (virtualCell[c] != -1)
            build->result->faces_per_cell[static_cast<size_t>(virtualCell[c] - 1)] = facesSeen[c];
}

void numberCellsAndFaces()
{
    dtf_cte& cte = *build->result;
    for (Cell& cell : build->cells)
        collapse(cell);
    std::vector<const Cell*> order;
    for (int k = 0; k < DTF_CELL_KINDS; ++k)
        for (const Cell& cell : build->cells)
            if (cell.kind == k)
                order.push_back(&cell);
    for (size_t c = 0; c < order.size(); ++c)
    {
        const Cell& cell = *order[c];
        ++cte.cell_kinds[cell.kind];
        if (cell.kind == DTF_POLY_CELL)
            cte.poly_cell_starts.push_back(static_cast<int32_t>(cte.c2n.size() + 1));
        cte.nodes_per_cell.push_back(static_cast<int32_t>(cell.nodes.size()));
        cte.c2n.insert(cte.c2n.end(), cell.nodes.begin(), cell.nodes.end());
        cte.cell_to_zone_cell.push_back(cell.zone_cell);
        cte.cell_to_zone.push_back(cell.zone);
        if (cell.poly_zone || build->limited)
        {
            cte.faces_per_cell.push_back(0);
            continue;
        }
        const bool collapsed = cell.former_kind != -1;
        const std::vector<int32_t>& corners = collapsed ? cell.former_nodes : cell.nodes;
        const std::vector<dtf_cell_face>& faces = dtf_cell_faces(collapsed ? cell.former_kind : cell.kind);
        // A collapsed cell's faces lose their repeated nodes: a face of three distinct nodes
        // is a triangle, and fewer (or an edge of one node) make no face at all.
        int local = 0;
        for (const dtf_cell_face& face : faces)
        {
            int32_t given[4];
            for (int j = 0; j < face.count; ++j)
                given[j] = corners[static_cast<size_t>(face.nodes[j])];
            const std::vector<int32_t> nodes =
                collapsed ? distinctNodes(given, face.count) : std::vector<int32_t>(given, given + face.count);
            const int n = static_cast<int>(nodes.size());
            if (n < 2 || (face.kind != DTF_EDGE && n < 3))
                continue;
            const int kind = n == face.count ? face.kind : DTF_TRIANGLE_FACE;
            dtf_f2n_copy found;
            const int code = f2n_add(build->faces, n, nodes.data(), static_cast<int>(c + 1), -1, DTF_FACE_INTERIOR,
                                     local++, &found, kind);
            if (code != 0)
                f2n_report(code, n, nodes.data(), 1, cell.zone, -1, -1, found, &build->bcs);
        }
        cte.faces_per_cell.push_back(local);
    }
    cte.cells = static_cast<int>(order.size());
    gatherCellGroups(order);
    cte.c2n_length = static_cast<int>(cte.c2n.size());
    if (build->limited)
        return;

    for (const auto& poly : build->poly_zones)
    {
        std::vector<int32_t>& map = build->zone_cell_to_virtual[static_cast<size_t>(poly.first - 1)];
        map.assign(static_cast<size_t>(cellCountOf(build->fh, build->sim, poly.first)), -1);
        for (size_t c = 0; c < order.size(); ++c)
            if (order[c]->zone == poly.first)
                map[static_cast<size_t>(order[c]->zone_cell - 1)] = static_cast<int32_t>(c + 1);
        addPolyZoneFaces(build->fh, build->sim, poly.first, poly.second);
    }

    // Read-out: faces by kind, within a kind boundary, interface, interior.
    const dtf_hash* hash = build->faces->hash;
    const int entries = dtf_hash_entry_count(hash);
    std::vector<std::vector<const dtf_f2n_face*>> buckets(21);
    for (int e = 0; e < entries; ++e)
    {
        const auto* face = static_cast<const dtf_f2n_face*>(dtf_hash_entry_data(hash, e));
        if (face_has_no_cells(*face))
            continue;
        int type = face->type;
        const bool one = face->c1 == -1 || face->c2 == -1;
        if (type == DTF_FACE_INTERIOR && one)
            DTF_RAISE(DTF_ERR_BOUNDARY_NO_RECORD);
        if (type == DTF_FACE_INTERFACE && face->r1 == -1)
            DTF_RAISE(one ? DTF_ERR_INTERFACE_MATE : DTF_ERR_INTERFACE_NO_RECORD);
        if (type == DTF_FACE_INTERFACE && one)
            type = DTF_FACE_BOUNDARY;
        if (type == DTF_FACE_BOUNDARY && face->r1 == -1)
            DTF_RAISE(DTF_ERR_BOUNDARY_NO_RECORD);
        DTF_ASSERT(type >= 1 && type <= 3 && face->kind >= 0 && face->kind < DTF_FACE_KINDS);
        buckets[static_cast<size_t>(3 * face->kind + (type == DTF_FACE_BOUNDARY ? 0 : (type == DTF_FACE_INTERFACE ? 1 : 2)))]
            .push_back(face);
    }
    std::vector<int64_t> cellFaceStart(order.size() + 1, 0);
    for (size_t c = 0; c < order.size(); ++c)
        cellFaceStart[c + 1] = cellFaceStart[c] + cte.faces_per_cell[c];
    cte.c2f.assign(static_cast<size_t>(cellFaceStart.back()), 0);
    int32_t number = 0;
    for (int b = 0; b < 21; ++b)
    {
        cte.face_details[b] = static_cast<int32_t>(buckets[static_cast<size_t>(b)].size());
        cte.face_kinds[b / 3] += cte.face_details[b];
        for (const dtf_f2n_face* face : buckets[static_cast<size_t>(b)])
        {
            ++number;
            if (face->kind == DTF_POLY_FACE)
                cte.poly_face_starts.push_back(static_cast<int32_t>(cte.f2n.size() + 1));
            cte.nodes_per_face.push_back(face->n_nodes);
            cte.f2n.insert(cte.f2n.end(), face->nodes, face->nodes + face->n_nodes);
            // A one-sided face keeps its cell first.
            const bool flip = face->c1 == -1;
            const int32_t c1 = flip ? face->c2 : face->c1, c2 = flip ? face->c1 : face->c2;
            const int32_t f1 = flip ? face->f2 : face->f1, f2 = flip ? face->f1 : face->f2;
            cte.f2c.push_back(c1);
            cte.f2c.push_back(c2);
            for (const auto& [cell, local] : {std::make_pair(c1, f1), std::make_pair(c2, f2)})
                if (cell != -1)
                {
                    DTF_ASSERT(local >= 0 && local < cte.faces_per_cell[static_cast<size_t>(cell - 1)]);
                    cte.c2f[static_cast<size_t>(cellFaceStart[static_cast<size_t>(cell - 1)] + local)] = number;
                }
            const int cls = b % 3;
            if (cls == 0)
            {
                cte.bface_numbers.push_back(number);
                cte.bface_records.push_back(face->r1 + 1);
            }
            else if (cls == 1)
            {
                cte.iface_numbers.push_back(number);
                cte.iface_records.push_back(face->r1 + 1);
            }
        }
    }
    cte.faces = number;
    cte.bfaces = static_cast<int>(cte.bface_numbers.size());
    cte.ifaces = static_cast<int>(cte.iface_numbers.size());
    cte.interior = cte.faces - cte.bfaces - cte.ifaces;
    cte.f2n_length = static_cast<int>(cte.f2n.size());
    cte.f2c_length = 2 * cte.faces;
    cte.c2f_length = static_cast<int>(cte.c2f.size());
}

// The virtual zone of all zones (zone 0) or one structured zone's table, into the build state.
void buildZones(int fh, int sim, int zone, bool limited)
{
    if (zone == 0)
    {
        dtf_decode_sim_grids(fh, sim);
        process_zones_for_arb_ints(fh, sim);
    }
    build = std::make_unique<Build>();
    build->fh = fh;
    build->sim = sim;
    build->limited = limited;
    build->result = std::make_unique<dtf_cte>();
    const int zones = dtf_sim_zone_count(fh, sim);
    const int from = zone == 0 ? 1 : zone, to = zone == 0 ? zones : zone;
    build->zone_first_bc.assign(static_cast<size_t>(zones), 0);
    build->zone_cell_to_virtual.resize(static_cast<size_t>(zones));
    int64_t total = 0;
    for (int z = from; z <= to; ++z)
    {
        const int kind = zone_kind(fh, sim, z);
        if (kind != DTF_ZONE_STRUCT && kind != DTF_ZONE_UNSTRUCT && kind != DTF_ZONE_POLY)
        {
            if (dtf_verbose)
                std::printf("DTF encountered a non-recognizable zonetype in the connectivity generation routines when "
                            "hashing nodes, faces and cells.\nHalting\n");
            DTF_RAISE(DTF_ERR_ZONETYPE);
        }
        total += zone_node_count(fh, sim, z);
    }
    build->two_d = to >= from ? zone_is_2d(fh, sim, from) : 0;
    build->nodes = std::make_unique<dtf_node_hash>(dtf_bucket_count(fh, total * 7 / 15));
    build->faces = hash_pool_create(dtf_bucket_count(fh, total * 13 / 15));
    for (int z = from; z <= to; ++z)
    {
        const int kind = zone_kind(fh, sim, z);
        if (kind == DTF_ZONE_STRUCT)
            addStructZone(fh, sim, z);
        else if (kind == DTF_ZONE_UNSTRUCT)
            addUnstructZone(fh, sim, z);
        else
            addPolyZoneCells(fh, sim, z);
        if (from != to)
            drop_cte(fh, sim, z);
    }
    free_vz_coords();
    numberCellsAndFaces();
}
}

void create_mb(int fh, int sim, int zone)
{
    buildZones(fh, sim, zone, false);
}

void create_limited_vz(int fh, int sim)
{
    buildZones(fh, sim, 0, true);
    std::unique_ptr<dtf_cte> cte = std::move(build->result);
    cte->kind = DTF_CTE_VIRTUAL;
    cte->limited = 1;
    cte->two_d = build->two_d;
    cte->nodes = static_cast<int>(build->nodes->nodes.size());
    cte->node_table = std::move(build->nodes->nodes);
    put_cte(fh, sim, 0, std::move(cte));
    build.reset();
}

void store_vz_build_in_cte(int fh, int sim, int zone)
{
    DTF_ASSERT(build && build->result && build->fh == fh && build->sim == sim);
    std::unique_ptr<dtf_cte> cte = std::move(build->result);
    cte->kind = DTF_CTE_VIRTUAL;
    cte->two_d = build->two_d;
    cte->nodes = static_cast<int>(build->nodes->nodes.size());
    cte->node_table = std::move(build->nodes->nodes);
    cte->bcs = std::move(build->bcs);
    cte->vcs = std::move(build->vcs);
    cte->zone_first_bc = std::move(build->zone_first_bc);
    if (zone != 0)
    {
        cte->has_zone_node_map = true;
        cte->zone_node_map.assign(static_cast<size_t>(zone_node_count(fh, sim, zone)), -1);
        for (size_t v = 0; v < cte->node_table.size(); ++v)
            for (size_t i = 0; i < cte->node_table[v].zones.size(); ++i)
            {
                DTF_ASSERT(cte->node_table[v].zones[i] == zone);
                cte->zone_node_map[static_cast<size_t>(cte->node_table[v].zone_nodes[i] - 1)] =
                    static_cast<int32_t>(v + 1);
            }
    }
    put_cte(fh, sim, zone, std::move(cte));
    build.reset();
}

void release_vz_zone_lists()
{
    build.reset();
}
