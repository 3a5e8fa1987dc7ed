/*
 * Builds one connectivity table, a dtf_cte, out of a simulation's zones, matching the faces of
 * neighbouring cells so that a shared face gets a single number. Both create functions go through
 * buildZones, which fills the shared build state zone by zone and then has numberCellsAndFaces
 * order and number the result. After create_mb the state waits in build until
 * store_vz_build_in_cte stores it or release_vz_zone_lists drops it. create_limited_vz stores its
 * own result and makes no faces. Only one build can be pending, as the next one replaces it.
 */
#include "dtf/mb.h"

#include "dtf/connectivity.h"
#include "dtf/dtf.h"
#include "dtf/f2n_face.h"
#include "dtf/file.h"
#include "dtf/mb_build.h"
#include "dtf/proc_arb_int_nodes.h"
#include "dtf/sim.h"
#include "dtf/vz_coord_table.h"
#include "dtf/zone.h"

#include <cstdio>
#include <memory>

using namespace vz_build;

namespace
{
// One cell group per VC of the cells that carry it, keyed by the VC's cell-group key (which
// leaves the record); groups of equal cells merge into the first, empty ones go.
void gatherCellGroups(const std::vector<const Cell*>& order)
{
    dtf_cte& cte = *build->result;
    // For each VC, the 1-based numbers of its cells. They ascend because order is walked from the
    // front, so equal groups can be found by comparing vectors.
    std::vector<std::vector<int32_t>> members(build->vcs.size());
    // A cell may name the same VC twice; checking the last number stored is enough to skip the
    // repeat. Negative VC indices are passed over.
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
        // The key value is taken out even when the VC has no cells, so it never reaches the stored
        // VC values.
        if (found != values.end())
        {
            DTF_ASSERT(found->ints.size() == 1);
            key = found->ints[0];
            values.erase(found);
        }
        if (members[vc].empty())
            continue;
        // A merged group keeps the key of the first VC that formed it; the key of a later VC is
        // dropped.
        auto same = std::find_if(cte.cell_groups.begin(), cte.cell_groups.end(),
                                 [&](const dtf_vz_cell_group& group) { return group.cells == members[vc]; });
        if (same == cte.cell_groups.end())
        {
            cte.cell_groups.push_back({key, members[vc]});
            same = cte.cell_groups.end() - 1;
        }
        // Stores pairs of group and VC, both 1-based. If the first and third VC cover the same
        // cells and the second covers none, the table reads 1, 1, 1, 3.
        cte.vc_table.push_back(static_cast<int32_t>(same - cte.cell_groups.begin() + 1));
        cte.vc_table.push_back(static_cast<int32_t>(vc + 1));
    }
}

// Numbers cells by kind and, within a kind, in the order they were added. It then hashes their
// faces, sorts these into buckets and fills the face tables.
void numberCellsAndFaces()
{
    dtf_cte& cte = *build->result;
    // Runs before the ordering below, which goes by cell.kind, because collapsing can give a cell
    // another kind.
    for (Cell& cell : build->cells)
        collapse(cell);
    // Holds pointers into build->cells, so no cell may be added from here on.
    std::vector<const Cell*> order;
    for (int k = 0; k < DTF_CELL_KINDS; ++k)
        for (const Cell& cell : build->cells)
            if (cell.kind == k)
                order.push_back(&cell);
    for (size_t c = 0; c < order.size(); ++c)
    {
        const Cell& cell = *order[c];
        ++cte.cell_kinds[cell.kind];
        // Starts are 1-based: with 8 nodes already in c2n, the next polyhedral cell starts at 9.
        if (cell.kind == DTF_POLY_CELL)
            cte.poly_cell_starts.push_back(static_cast<int32_t>(cte.c2n.size() + 1));
        cte.nodes_per_cell.push_back(static_cast<int32_t>(cell.nodes.size()));
        cte.c2n.insert(cte.c2n.end(), cell.nodes.begin(), cell.nodes.end());
        cte.cell_to_zone_cell.push_back(cell.zone_cell);
        cte.cell_to_zone.push_back(cell.zone);
        // The 0 keeps faces_per_cell parallel to the cells. Cells of poly zones get their faces
        // further down, from addPolyZoneFaces.
        if (cell.poly_zone || build->limited)
        {
            cte.faces_per_cell.push_back(0);
            continue;
        }
        // The face patterns index the corners of the uncollapsed shape, so a collapsed cell needs
        // its former kind and former nodes together.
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
            // A four-node face with corners 5, 6, 7, 7 has three distinct nodes and becomes a
            // triangle; 5, 5, 7, 7 leaves two and was skipped above.
            const int kind = n == face.count ? face.kind : DTF_TRIANGLE_FACE;
            dtf_f2n_copy found;
            // local advances only for faces that are kept, so a cell's face slots run from 0
            // without gaps, which the c2f index below depends on.
            const int code = f2n_add(build->faces, n, nodes.data(), static_cast<int>(c + 1), -1, DTF_FACE_INTERIOR,
                                     local++, &found, kind);
            if (code != 0)
                f2n_report(code, n, nodes.data(), 1, cell.zone, -1, -1, found, &build->bcs);
        }
        cte.faces_per_cell.push_back(local);
    }
    cte.cells = static_cast<int>(order.size());
    // Done before the limited return, so a limited table has its cell groups too.
    gatherCellGroups(order);
    cte.c2n_length = static_cast<int>(cte.c2n.size());
    if (build->limited)
        return;

    for (const auto& poly : build->poly_zones)
    {
        // Maps the zone's own cell numbers to virtual ones, with -1 for those not found. It is
        // filled before addPolyZoneFaces is called for the zone.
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
    // Three buckets for each face kind, in the order boundary, interface, interior.
    std::vector<std::vector<const dtf_f2n_face*>> buckets(21);
    for (int e = 0; e < entries; ++e)
    {
        const auto* face = static_cast<const dtf_f2n_face*>(dtf_hash_entry_data(hash, e));
        if (face_has_no_cells(*face))
            continue;
        int type = face->type;
        // True when one side has no cell. Such a face cannot be interior; as an interface it needs
        // a record and is then counted as a boundary.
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
        // An interface face of kind 2 goes to bucket 3 * 2 + 1 = 7.
        buckets[static_cast<size_t>(3 * face->kind + (type == DTF_FACE_BOUNDARY ? 0 : (type == DTF_FACE_INTERFACE ? 1 : 2)))]
            .push_back(face);
    }
    // Running sums give each cell its first slot in c2f: face counts 4 and 6 give starts 0, 4 and
    // 10. They are taken only now, after the poly zones have been handled.
    std::vector<int64_t> cellFaceStart(order.size() + 1, 0);
    for (size_t c = 0; c < order.size(); ++c)
        cellFaceStart[c + 1] = cellFaceStart[c] + cte.faces_per_cell[c];
    cte.c2f.assign(static_cast<size_t>(cellFaceStart.back()), 0);
    int32_t number = 0;
    // Numbers run on from bucket to bucket, so the faces of one bucket are consecutive and the
    // counts in face_details suffice to find them.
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
                    // For cell 2 with start 4, local face 3 fills c2f[7].
                    cte.c2f[static_cast<size_t>(cellFaceStart[static_cast<size_t>(cell - 1)] + local)] = number;
                }
            const int cls = b % 3;
            if (cls == 0)
            {
                cte.bface_numbers.push_back(number);
                // r1 is a 0-based record index with -1 for none; the table stores it 1-based.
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
    // Each face has two entries, the second being -1 when only one cell touches it.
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
    // Sized for all zones even when a single one is built, so that zone - 1 is a valid index in
    // either case.
    build->zone_first_bc.assign(static_cast<size_t>(zones), 0);
    build->zone_cell_to_virtual.resize(static_cast<size_t>(zones));
    // This first pass checks the zone kinds and sums the nodes, so an unsupported zone raises
    // before any zone is added.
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
    // Taken from the first zone alone, and 0 when there are no zones.
    build->two_d = to >= from ? zone_is_2d(fh, sim, from) : 0;
    // Bucket counts scale with the node total: 1500 nodes ask for 700 node buckets and 1300 face
    // buckets.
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
        // With several zones, each zone's own table is dropped as soon as it has been added, which
        // limits memory; a single zone keeps its table.
        if (from != to)
            drop_cte(fh, sim, z);
    }
    free_vz_coords();
    numberCellsAndFaces();
}
}

// Leaves the result in build. Call store_vz_build_in_cte with the same arguments next, before
// another build replaces it.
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
    // The count has to be read before the next line moves the node vector away.
    cte->nodes = static_cast<int>(build->nodes->nodes.size());
    cte->node_table = std::move(build->nodes->nodes);
    put_cte(fh, sim, 0, std::move(cte));
    build.reset();
}

// Moves the pending build into the table of the given zone and clears it. The assertion compares
// file and simulation but not the zone, which must be the one passed to create_mb.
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
        // The inverse of the node table: indexed by zone node - 1, it gives the 1-based virtual
        // node. If the fifth virtual node stands for zone node 9, entry 8 holds 5. Zone nodes no
        // virtual node refers to stay at -1.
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

// Discards a build that was not stored, including one left half done by an error. With nothing
// pending it has no effect.
void release_vz_zone_lists()
{
    build.reset();
}
