/*
 * Adds one structured zone to the virtual zone: its used nodes, its unblanked cells and the faces
 * of its patches. Blocks first give their VCs to cell ranges or blank them, which decides the
 * nodes that get a virtual number. Cells then enter in a fixed order, and in a full build the
 * patch faces are seeded with BC positions. A zone whose cells are all blanked leaves after its VC
 * records are taken back. Extents and node numbers are 1-based, whereas the cell numbers used
 * inside are 0-based with i running fastest.
 */
#include "dtf/mb_build.h"

#include "dtf/array.h"
#include "dtf/connectivity.h"
#include "dtf/sim.h"
#include "dtf/struct.h"
#include "dtf/zone.h"

#include <algorithm>

namespace vz_build
{
void addStructZone(int fh, int sim, int zone)
{
    const dtf_struct_zone s = read_struct_zone(fh, dtf_zone_record(fh, sim, zone));
    // Points at three consecutive entries of the record: the node counts in i, j and k.
    const int32_t* dims = &s.v[DTF_SZ_NI];
    const int64_t count = int64_t(zone_node_count(fh, sim, zone));
    // Each direction needs a node, or the cell counts derived below would be negative.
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
    // A 2D zone is treated as one layer of cells. Dimensions 5, 4, 1 give 4 by 3 by 1, that is 12
    // cells with 4 corners each.
    const int ci = dims[0] - 1, cj = dims[1] - 1, ck = twoD ? 1 : dims[2] - 1;

    // Blocks give their VCs to their cells; blockages blank them.
    const int blockList = zone_list_record(fh, sim, zone, DTF_SLOT_BLOCK, true);
    const std::vector<dtf_block> blocks =
        blockList == -1 ? std::vector<dtf_block>() : dtf_read_blocks(fh, blockList);
    // Remembers the length of the VC list so that a fully blanked zone can drop what mapZoneVcs
    // appends.
    const size_t firstVc = build->vcs.size();
    const std::vector<ZoneVc> pairs = mapZoneVcs(fh, sim, zone, static_cast<int>(blocks.size()), DTF_ERR_VC_BLOCK);
    // Extents count nodes, so the last one starts no cell: i from 1 to 5 visits cells 0 to 3. In
    // 2D the k range is replaced by the single layer, as equal bounds would visit nothing. With 4
    // by 3 cells, i 1, j 2, k 0 is number 1 + 4 * 2 = 9.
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
    // Blocks may overlap: a cell collects the VC of each one, and a single blockage among them is
    // enough to blank it.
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
    // A node shared by a blanked and an unblanked cell stays in use.
    std::vector<char> used(static_cast<size_t>(count), 0);
    for (int64_t c = 0; c < cells; ++c)
        if (!blanked[static_cast<size_t>(c)])
            for (int n = 0; n < per; ++n)
                used[static_cast<size_t>(c2n[static_cast<size_t>(c * per + n)] - 1)] = 1;
    // No used node means no remaining cell. Returning here also leaves the BC list and the zone's
    // entry in zone_first_bc untouched.
    if (std::find(used.begin(), used.end(), 1) == used.end())
    {
        build->vcs.resize(firstVc);
        return;
    }
    const std::vector<int32_t> virtualNode = addUsedNodes(zone, x, y, z, used);

    // Cells without a VC first, walking i slowest and k fastest; then block by block the
    // cells not taken yet. Their zone numbers are i-fastest.
    std::vector<char> taken(static_cast<size_t>(cells), 0);
    // A cell in several blocks is added once, with the first block that reaches it, but carries
    // the VCs of all of them. The taken mark prevents the repeat.
    auto addCell = [&](int64_t number) {
        if (taken[static_cast<size_t>(number)] || blanked[static_cast<size_t>(number)])
            return;
        taken[static_cast<size_t>(number)] = 1;
        Cell cell{twoD ? DTF_QUADRILATERAL_CELL : DTF_HEXAHEDRON, zone, static_cast<int>(number + 1), {},
                  cellVcs[static_cast<size_t>(number)]};
        // c2n holds 1-based node numbers. The corners of an unblanked cell were all marked as
        // used, so none of them maps to -1.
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
    // A limited build holds nodes and cells only, so the zone's BC records are not appended
    // either.
    if (build->limited)
        return;
    // Patch faces, each with its own BC number from the patch's data array.
    const int first = appendBcs(fh, sim, zone);
    // The number of records just appended is the upper limit for the BC numbers in the patch data.
    const int zoneRecords = static_cast<int>(build->bcs.size()) - first;
    const int patchList = zone_list_record(fh, sim, zone, DTF_SLOT_PATCH, true);
    if (patchList == -1)
        return;
    const std::vector<dtf_patch> patches = dtf_read_patches(fh, patchList);
    // Takes 1-based indices and returns the virtual node, or -1 for a node that no unblanked cell
    // uses.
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
            // The number is consumed before the face can be skipped. Otherwise a blanked or
            // degenerate face would shift the BC numbers of all faces after it in the patch.
            const int record = numbers[face++];
            // A face on a blanked node is no face of the virtual zone.
            if (std::find(nodes.begin(), nodes.end(), -1) != nodes.end())
                return;
            // Merged corners can shrink a face: 5, 5, 8, 9 becomes the triangle 5, 8, 9. A
            // quadrilateral left with two nodes, or an edge left with one, has no extent and is
            // dropped.
            const std::vector<int32_t> distinct = distinctNodes(nodes.data(), static_cast<int>(nodes.size()));
            const int n = static_cast<int>(distinct.size());
            if ((nodes.size() == 2 && n < 2) || (nodes.size() == 4 && n < 3))
                return;
            seed(n, distinct.data(), first + record - 1, seedType(first, record, zoneRecords),
                 nodes.size() == 2 ? DTF_EDGE : (n == 3 ? DTF_TRIANGLE_FACE : DTF_QUADRILATERAL_FACE), zone,
                 static_cast<int>(p + 1));
        };
        // The loops must run in the order of the patch's data array, with the later index fastest.
        // An extent of i 1 to 3 and j 1 to 2 at constant k gives two faces and uses two numbers.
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
            // The corners go along k before i, unlike the i-first order at constant k. In a
            // right-handed zone this makes the normal point towards increasing j, just as the
            // other two cases point along their constant index.
            for (int i = e[0]; i < e[1]; ++i)
                for (int k = e[4]; k < e[5]; ++k)
                    add({node(i, e[2], k), node(i, e[2], k + 1), node(i + 1, e[2], k + 1), node(i + 1, e[2], k)});
        }
        else if (e[4] == e[5] && dims[2] == 1)
        {
            // In a 2D zone a patch is a line of edges, running along j when i is constant and
            // along i otherwise.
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
}
