/*
 * Brings a polyhedral zone into the virtual zone in two passes. The first adds all its nodes and
 * its unblanked cells, and stores the node map in the build. The second can run only when the
 * cells have virtual numbers: it translates each face's nodes and cells, drops faces with no
 * remaining cell, and adds the others to the face table with their BC positions. Both passes read
 * the zone's lists through the public entry points and rely on their order, since cell and face
 * kinds follow from position alone.
 */
#include "dtf/mb_build.h"

#include "dtf/array.h"
#include "dtf/connectivity.h"
#include "dtf/dtf.h"
#include "dtf/f2n_face.h"
#include "dtf/vz_coord_table.h"

#include <algorithm>
#include <functional>

namespace vz_build
{
namespace
{
// What the public entry points give of a polyhedral zone.
struct PolyLists
{
    // Cells lie grouped by kind, with cell_kinds giving the length of each group. c2n and f2n are
    // flat lists that can only be walked with the counts beside them, and f2c holds two cells per
    // face.
    int nodes = 0, cells = 0, faces = 0;
    int32_t cell_kinds[11] = {}, face_details[21] = {};
    std::vector<int32_t> nodes_per_cell, c2n, nodes_per_face, f2n, f2c;
    std::vector<int32_t> bfaces, brecords, ifaces, irecords;
    std::vector<dtf_bc_record> bcs;
};

// Turns the negative result of an entry point into a raised error, so the callers here need not
// test each call.
void checked(int result)
{
    if (result < 0)
        DTF_RAISE(dtf_last_error);
}

// A variable-length list: its counts, then as many entries as the counts add up to.
void readVariable(int count, std::vector<int32_t>& counts, std::vector<int32_t>& list,
                  const std::function<int(int32_t*)>& readCounts, const std::function<int(int32_t*)>& readList)
{
    // readCounts does two jobs: it fills the count of each item and returns the length of the
    // whole list, which sizes the buffer for readList.
    counts.resize(static_cast<size_t>(count));
    const int length = readCounts(counts.data());
    checked(length);
    // The 64-bit sum cannot wrap, so corrupt counts are not mistaken for a short list.
    int64_t sum = 0;
    for (const int32_t n : counts)
    {
        if (n < 0)
            DTF_RAISE(DTF_ERR_CONNECTIVITY);
        sum += n;
    }
    // Later walks advance by the counts, so these must not reach past the list: counts 4 and 5
    // need a length of at least 9.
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
    // Only the returned total is used; the counts per kind are written to a buffer that is then
    // ignored.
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
    // cellGroupVcs appends VC records before it is known whether a cell remains, so the old length
    // is kept to cut them off again.
    const size_t firstVc = build->vcs.size();
    cellGroupVcs(fh, sim, zone, own.cells, blanked, cellVcs);
    // A zone without cells also ends here, since an empty list contains no unblanked cell.
    if (std::find(blanked.begin(), blanked.end(), 0) == blanked.end())
    {
        build->vcs.resize(firstVc);
        return false;
    }
    const int count = own.nodes;
    std::vector<double> x(static_cast<size_t>(count)), y(static_cast<size_t>(count)), z(static_cast<size_t>(count));
    if (count > 0 && read_vz_coords(fh, sim, zone, -1, x.data(), y.data(), z.data(), nullptr) != 0)
        DTF_RAISE(dtf_last_error);
    // Every node is marked as used, even one that only blanked cells touch, so the face pass finds
    // no -1 in this map.
    const std::vector<int32_t> virtualNode = addUsedNodes(zone, x, y, z, std::vector<char>(x.size(), 1));
    size_t at = 0;
    int kind = 0, ofKind = 0;
    // The kind is found by counting through the groups. With cell_kinds starting 2, 0, 3, cells 0
    // and 1 have kind 0; at cell 2 the loop passes the empty kind 1 and stops at kind 2.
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
        // The cell is put together even when it is blanked, because reading its nodes moves the
        // position on to the next cell. The last value marks it as a polyhedral-zone cell, which
        // collapse leaves alone.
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

namespace
{
// A record counts as zonal by its type or by a single matching category.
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
}

// A polyhedral zone's faces go in whole, with the virtual cells of their zone cells; a
// boundary face on a zonal record joins the matching face of a neighbouring zone.
void addPolyZoneFaces(int fh, int sim, int zone, const std::vector<int32_t>& virtualNode)
{
    // zone_cell_to_virtual must be filled for this zone, and the result's faces_per_cell sized for
    // the virtual cells, before this runs.
    const PolyLists own = polyLists(fh, sim, zone);
    const int first = appendBcs(zone, own.bcs);
    std::vector<char> zonal;
    for (const dtf_bc_record& record : own.bcs)
        zonal.push_back(isZonal(record) ? 1 : 0);
    // Keeps the 1-based record of each face, or -1 where neither list names it. Interface faces
    // are entered last, so their record wins if a face is in both lists.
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
    // -1 has two sources here: a side with no cell in the zone, and a zone cell that has no
    // virtual cell. The code below treats both alike.
    auto cellOf = [&](int32_t c) {
        if (c == -1)
            return -1;
        if (c < 1 || c > static_cast<int32_t>(virtualCell.size()))
            DTF_RAISE(DTF_ERR_POLY_CELL);
        return virtualCell[static_cast<size_t>(c - 1)];
    };
    // Serves both as the running 0-based face number within a cell and, at the end, as the cell's
    // face total.
    std::vector<int32_t> facesSeen(virtualCell.size(), 0);
    size_t at = 0;
    for (int d = 0; d < own.faces; ++d)
    {
        const int n = own.nodes_per_face[static_cast<size_t>(d)];
        DTF_ASSERT(n > 0 && at + static_cast<size_t>(n) <= own.f2n.size());
        const int32_t c1 = own.f2c[2 * static_cast<size_t>(d)], c2 = own.f2c[2 * static_cast<size_t>(d) + 1];
        // The bucket carries two facts: the quotient by 3 is the face kind, and the remainder
        // tells boundary (0), interface (1) or interior. Bucket 7 is thus an interface face of
        // kind 2.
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
        // This test must follow the node loop: leaving earlier would not advance the position in
        // f2n, and the next face would read this one's nodes.
        if (face.face.c1 == -1 && face.face.c2 == -1)
            continue;
        if (c1 > 0)
            face.face.f1 = facesSeen[static_cast<size_t>(c1 - 1)]++;
        if (c2 > 0)
            face.face.f2 = facesSeen[static_cast<size_t>(c2 - 1)]++;
        face.face.n_nodes = n;
        face.face.kind = static_cast<int8_t>(bucket / 3);
        const int record = faceRecord[static_cast<size_t>(d)];
        // With faces lacking both cells already gone, a missing first cell means that the second
        // one remains. Such a face becomes a boundary and is flipped before it is added.
        const bool firstBlanked = face.face.c1 == -1;
        bool merge = false;
        switch (bucket % 3)
        {
        case 0:
            DTF_ASSERT(c1 != -1 && record != -1);
            face.face.type = DTF_FACE_BOUNDARY;
            // Converts the zone's 1-based record to a 0-based position in the common list: first 5
            // and record 2 give 6.
            face.face.r1 = first + record - 1;
            // Only a boundary face on a zonal record asks to be merged with a face already in the
            // table; the other cases are added with merge off.
            merge = zonal[static_cast<size_t>(record - 1)] != 0;
            break;
        case 1:
            DTF_ASSERT(record != -1);
            face.face.type = firstBlanked ? DTF_FACE_BOUNDARY : DTF_FACE_INTERFACE;
            // Both sides of the face belong to this zone, so they share one record.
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
    // Zone cells without a virtual cell may have counted faces too, but they have no entry in the
    // result and are passed over.
    for (size_t c = 0; c < virtualCell.size(); ++c)
        if (virtualCell[c] != -1)
            build->result->faces_per_cell[static_cast<size_t>(virtualCell[c] - 1)] = facesSeen[c];
}
}
