/*
 * Adds one unstructured zone to the shared build: it reads the zone's coordinates and cell-to-node
 * list, drops blanked cells and nodes left without a cell, and appends the rest. Nodes must be
 * added first, because addUsedNodes gives the numbering that cells and surface faces are then
 * translated through. Boundary and interface faces follow as seeds, unless build->limited ends the
 * work after the cells. File numbers are 1-based, and bad counts or node numbers raise an error.
 */
#include "dtf/mb_build.h"

#include "dtf/array.h"
#include "dtf/connectivity.h"
#include "dtf/f2n_face.h"
#include "dtf/sim.h"
#include "dtf/zone.h"

#include <algorithm>

namespace vz_build
{
void addUnstructZone(int fh, int sim, int zone)
{
    const dtf_unstruct_zone u = read_unstruct_zone(fh, dtf_zone_record(fh, sim, zone));
    const int count = u.v[DTF_UZ_NODES];
    const std::vector<double> x = coordinates(fh, sim, zone, 0, u.v[DTF_UZ_X], count);
    const std::vector<double> y = coordinates(fh, sim, zone, 1, u.v[DTF_UZ_Y], count);
    const std::vector<double> z = coordinates(fh, sim, zone, 2, u.v[DTF_UZ_Z], count);
    int64_t c2nLength = 0, cellCount = 0;
    // Counts are summed in 64 bits over the six cell kinds, so large zones cannot overflow an int
    // before the size check.
    for (int k = 0; k < 6; ++k)
    {
        if (u.v[DTF_UZ_CELLS + k] < 0)
            DTF_RAISE(DTF_ERR_CONNECTIVITY);
        c2nLength += int64_t(u.v[DTF_UZ_CELLS + k]) * DTF_CELLTYPE_TO_NNODES[k];
        cellCount += u.v[DTF_UZ_CELLS + k];
    }
    // With no cell nodes the record becomes -1, which dtf_load_numeric_as turns into an empty list
    // instead of a read.
    const int c2nRecord = c2nLength > 0 ? u.v[DTF_UZ_CELL_NODES] : -1;
    if (!dtf_array_fits(fh, c2nRecord, c2nLength))
        DTF_RAISE(DTF_ERR_CONNECTIVITY);
    const std::vector<int32_t> c2n = dtf_load_numeric_as<int32_t>(fh, c2nRecord);
    for (int64_t i = 0; i < c2nLength; ++i)
        if (c2n[static_cast<size_t>(i)] < 1 || c2n[static_cast<size_t>(i)] > count)
            DTF_RAISE(DTF_ERR_HASHING);

    std::vector<char> blanked;
    std::vector<std::vector<int32_t>> cellVcs;
    // Remembered so that the records cellGroupVcs appends can be taken off again if the zone adds
    // nothing.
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
    // No visible cell uses a node, so the zone leaves no trace in the build.
    if (std::find(used.begin(), used.end(), 1) == used.end())
    {
        build->vcs.resize(firstVc);
        return;
    }
    const std::vector<int32_t> virtualNode = addUsedNodes(zone, x, y, z, used);
    // Turns a file node number into its virtual one; the result is -1 for a node that was dropped.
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
            // Braced initializers run left to right, so number is already 1-based when cellVcs is
            // indexed with number - 1.
            Cell cell{k, zone, static_cast<int>(++number), {}, cellVcs[static_cast<size_t>(number - 1)]};
            // Blanked cells are walked too, since offset must pass their nodes to stay in step
            // with c2n.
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
            // Kind k has k + 2 nodes per face: counts 2, 1, 3 give 6 faces and 4 + 3 + 12 = 19
            // nodes.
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
                // Record numbers are 1-based within the zone; first + record - 1 makes them an
                // index into build->bcs.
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
}
