/*
 * Keeps the connectivity tables of a file, one slot for each zone of each simulation, with slot 0
 * for the virtual zone that joins them. get_cte builds a table on first demand, by zone type, and
 * the other accessors only inspect, replace or empty a slot. On top of these tables the code
 * matches faces and data arrays of the single zones with those of the virtual zone. Building one
 * table can trigger building others, so a reference to a table lasts only until its slot is
 * dropped or replaced.
 */
#include "dtf/connect_table.h"

#include "dtf/connectivity.h"
#include "dtf/data.h"
#include "dtf/dtf.h"
#include "dtf/dtf_hash.h"
#include "dtf/f2n_face.h"
#include "dtf/file.h"
#include "dtf/ltable.h"
#include "dtf/mb.h"
#include "dtf/poly.h"
#include "dtf/sim.h"
#include "dtf/struct.h"
#include "dtf/utils.h"
#include "dtf/zone.h"

#include <algorithm>
#include <cstdint>

std::unique_ptr<dtf_cte_table> create_cte_table(int fh)
{
    auto table = std::make_unique<dtf_cte_table>();
    // A file without a simulation table simply has no sims to connect.
    if (dtf_find_simtable_record(fh) == -1)
        return table;
    // Simulations and zones are numbered from 1. Simulations are shifted down by one, but zones
    // are not, because index 0 is the virtual zone: a simulation with 3 zones gets 4 slots, all
    // empty at first.
    const int sims = dtf_simtable_count(fh);
    table->sims.resize(static_cast<size_t>(sims));
    for (int sim = 1; sim <= sims; ++sim)
        table->sims[static_cast<size_t>(sim - 1)].resize(static_cast<size_t>(dtf_sim_zone_count(fh, sim)) + 1);
    return table;
}

namespace
{
// Returns the slot itself and not the table, so callers can fill or reset it. An empty slot is a
// normal result, while a simulation or zone out of range fails the assertion.
std::unique_ptr<dtf_cte>& slotOf(int fh, int sim, int zone)
{
    dtf_cte_table* table = dtf_file_cte_set(fh);
    DTF_ASSERT(table && sim >= 1 && sim <= static_cast<int>(table->sims.size()));
    auto& zones = table->sims[static_cast<size_t>(sim - 1)];
    DTF_ASSERT(zone >= 0 && zone < static_cast<int>(zones.size()));
    return zones[static_cast<size_t>(zone)];
}

// Moves the shared face hash results into the table. It must run after hash_unstruct_zone for the
// same zone and before the results are reset, and it leaves the moved vectors unusable for others.
void fillUnstruct(int fh, int sim, int zone, dtf_cte& cte)
{
    dtf_face_hash_results& hashed = dtf_face_hash();
    const dtf_unstruct_zone u = read_unstruct_zone(fh, dtf_zone_record(fh, sim, zone));
    cte.kind = DTF_CTE_HASHED;
    cte.two_d = -1;
    cte.nodes = u.v[DTF_UZ_NODES];
    for (int k = 0; k < 3; ++k)
        cte.face_kinds[k] = hashed.kinds[k];
    for (int b = 0; b < 9; ++b)
        cte.face_details[b] = hashed.details[b];
    // The three kinds are faces with 2, 3 and 4 nodes, as the f2n length below shows.
    cte.faces = hashed.kinds[0] + hashed.kinds[1] + hashed.kinds[2];
    int64_t c2n = 0, c2f = 0;
    for (int k = 0; k < 6; ++k)
    {
        cte.cell_kinds[k] = u.v[DTF_UZ_CELLS + k];
        // Adds to the existing value, so the table must be a fresh one, as get_cte provides.
        cte.cells += cte.cell_kinds[k];
        c2n += int64_t(cte.cell_kinds[k]) * DTF_CELLTYPE_TO_NNODES[k];
        c2f += int64_t(cte.cell_kinds[k]) * DTF_CELLTYPE_TO_NFACES[k];
    }
    cte.bfaces = hashed.boundary;
    cte.ifaces = hashed.interface;
    // Interior faces are not counted by the hash but are what remains after boundary and interface
    // faces.
    cte.interior = cte.faces - cte.bfaces - cte.ifaces;
    cte.f2n = std::move(hashed.f2n);
    cte.f2c = std::move(hashed.f2c);
    cte.c2f = std::move(hashed.c2f);
    cte.bface_numbers = std::move(hashed.bfaces);
    cte.bface_records = std::move(hashed.brecords);
    cte.iface_numbers = std::move(hashed.ifaces);
    cte.iface_records = std::move(hashed.irecords);
    // With 10 three-node and 5 four-node faces this gives 30 + 20 = 50 entries, and the f2c length
    // is 2 * 15 = 30, two cells per face.
    cte.f2n_length = 2 * cte.face_kinds[0] + 3 * cte.face_kinds[1] + 4 * cte.face_kinds[2];
    cte.c2n_length = static_cast<int>(c2n);
    cte.c2f_length = static_cast<int>(c2f);
    cte.f2c_length = 2 * cte.faces;
    const int bcList = zone_list_record(fh, sim, zone, DTF_SLOT_BC, true);
    // A zone may have no condition list. Otherwise the list is copied, so the table does not
    // depend on the record cache.
    if (bcList != -1)
        cte.bcs = dtf_read_bc_records(fh, bcList);
}
}

// Tells only whether the slot is filled. A limited table counts too, although get_cte would
// rebuild it.
int cte_exists(int fh, int sim, int zone)
{
    return slotOf(fh, sim, zone) ? 1 : 0;
}

void drop_cte(int fh, int sim, int zone)
{
    slotOf(fh, sim, zone).reset();
}

// Never builds: the result is null when the zone has no table yet.
dtf_cte* find_cte(int fh, int sim, int zone)
{
    return slotOf(fh, sim, zone).get();
}

// Takes ownership and destroys the table that was in the slot, so references to the old one end
// here.
dtf_cte& put_cte(int fh, int sim, int zone, std::unique_ptr<dtf_cte> cte)
{
    std::unique_ptr<dtf_cte>& slot = slotOf(fh, sim, zone);
    slot = std::move(cte);
    return *slot;
}

// Returns the finished table, building it when the slot is empty or holds a limited one. In the
// second case the limited table is destroyed first, which ends references to it.
dtf_cte& get_cte(int fh, int sim, int zone)
{
    std::unique_ptr<dtf_cte>& slot = slotOf(fh, sim, zone);
    if (slot && slot->limited == 0)
        return *slot;
    // The empty table goes into the slot before the build, because the builders receive only file,
    // simulation and zone and reach the table through the slot.
    slot = std::make_unique<dtf_cte>();
    try
    {
        if (zone == 0)
        {
            create_mb(fh, sim, 0);
            store_vz_build_in_cte(fh, sim, 0);
            // The nested get_cte finds the slot filled and returns it instead of starting over,
            // provided the table is not limited at this point. The array matching comes last
            // because it uses the table's node, face and cell counts.
            build_vzd_table(fh, sim, get_cte(fh, sim, 0));
            return *slotOf(fh, sim, 0);
        }
        switch (dtf_record_type(fh, dtf_zone_record(fh, sim, zone)))
        {
        case DTF_STRUCT:
            create_mb(fh, sim, zone);
            store_vz_build_in_cte(fh, sim, zone);
            break;
        case DTF_UNSTRUCT:
            hash_unstruct_zone(fh, sim, zone);
            fillUnstruct(fh, sim, zone, *slotOf(fh, sim, zone));
            // The hash results are shared between zones, so they are cleared once their content
            // has moved into the table.
            reset_face_hash_results();
            break;
        case DTF_POLY:
            fill_poly_cte(fh, sim, zone, *slotOf(fh, sim, zone));
            break;
        default:
            DTF_RAISE(DTF_ERR_ZONETYPE);
        }
    }
    catch (...)
    {
        // A half-built table would be taken for a built one by the next question.
        slotOf(fh, sim, zone).reset();
        throw;
    }
    return *slotOf(fh, sim, zone);
}

namespace
{
// One face of the virtual zone in the lookup hash.
struct dtf_face_lookup
{
    // One-based face number in the virtual zone.
    int32_t face;
    std::vector<int32_t> nodes;
};

// The hash stores plain void pointers, so the cast back to the real type is needed for the node
// vector to be freed as well.
void deleteFaceLookup(void* data)
{
    delete static_cast<dtf_face_lookup*>(data);
}

bool isStructured(int fh, int sim, int zone)
{
    return dtf_record_type(fh, dtf_zone_record(fh, sim, zone)) == DTF_STRUCT;
}

// Works from the zone's dimensions alone, without building connectivity. The count is formed in 64
// bits and checked before narrowing, since large dimensions can exceed an int.
int structuredFaceCount(int fh, int sim, int zone)
{
    const dtf_struct_zone s = checked_struct_zone(fh, sim, zone);
    const int64_t faces = struct_face_count(&s.v[DTF_SZ_NI]);
    if (faces > INT32_MAX)
        DTF_RAISE(DTF_ERR_DIMENSIONS);
    return static_cast<int>(faces);
}

// Zone 1's arrays and those matching them in the other zones, of one topological type.
void addVzdEntries(int fh, int sim, dtf_cte& cte, int topoType)
{
    const int zones = dtf_sim_zone_count(fh, sim);
    std::vector<std::vector<dtf_data_info_result>> arrays(static_cast<size_t>(zones));
    std::vector<int> counts(static_cast<size_t>(zones));
    for (int z = 1; z <= zones; ++z)
    {
        const int list = zone_list_record(fh, sim, z, DTF_SLOT_DATA, true);
        const int n = list == -1 ? 0 : dtf_data_count(fh, list);
        for (int i = 1; i <= n; ++i)
            arrays[static_cast<size_t>(z - 1)].push_back(dtf_data_info(fh, list, i));
    }
    // Asks for the zone's count before it looks at the type, so callers test the type first to
    // avoid building connectivity for nothing.
    auto fits = [&](int z, const dtf_data_info_result& info) {
        // Counts that need connectivity are asked for only when an array of the type exists.
        int& count = counts[static_cast<size_t>(z - 1)];
        // Zero stands for not asked yet; a zone that really has zero elements is simply asked
        // again.
        if (count == 0)
            count = vz_zone_element_count(fh, sim, z, topoType);
        return info.topo_type == topoType && info.count == count;
    };
    if (zones < 1)
        return;
    const std::vector<dtf_data_info_result>& first = arrays[0];
    for (size_t a = 0; a < first.size(); ++a)
    {
        if (first[a].topo_type != topoType || !fits(1, first[a]))
            continue;
        dtf_vzd entry;
        // Numbers are one-based, and entry z - 1 belongs to zone z.
        entry.numbers.push_back(static_cast<int32_t>(a + 1));
        entry.data_type = first[a].data_type;
        entry.topo_type = topoType;
        entry.name = first[a].name;
        entry.units = first[a].units;
        // Goes on only while every earlier zone gave a match. With 3 zones and no match in zone 2,
        // the list still has 1 entry at z = 3, where 2 are required, so the loop ends and the
        // check below rejects the entry.
        for (int z = 2; z <= zones && static_cast<int>(entry.numbers.size()) == z - 1; ++z)
        {
            const std::vector<dtf_data_info_result>& own = arrays[static_cast<size_t>(z - 1)];
            for (size_t b = 0; b < own.size(); ++b)
                if (own[b].topo_type == topoType && own[b].name == entry.name && own[b].units == entry.units &&
                    own[b].data_type == entry.data_type && fits(z, own[b]))
                {
                    entry.numbers.push_back(static_cast<int32_t>(b + 1));
                    // The first matching array wins when a zone holds several with the same name,
                    // units and types.
                    break;
                }
        }
        if (static_cast<int>(entry.numbers.size()) != zones)
            continue;
        // The count stored is that of the whole virtual zone, not the sum over the zones.
        entry.count = topoType == 1 ? cte.nodes : topoType == 3 ? cte.faces : cte.cells;
        cte.vzd.push_back(std::move(entry));
    }
}
}

// Counts elements of one zone: 1 for nodes, 3 for faces, 4 for cells; other types raise an error.
// Faces of an unstructured or polyhedral zone need its table, which is built here if absent and
// stays in its slot.
int vz_zone_element_count(int fh, int sim, int zone, int topoType)
{
    switch (topoType)
    {
    case 1:
        return zone_node_count(fh, sim, zone);
    case 3:
        return isStructured(fh, sim, zone) ? structuredFaceCount(fh, sim, zone) : get_cte(fh, sim, zone).faces;
    case 4:
    {
        const int cells = dtf_zone_cell_count(fh, sim, zone);
        if (cells < 0)
            DTF_RAISE(dtf_last_error);
        return cells;
    }
    default:
        DTF_RAISE(DTF_ERR_TOPOTYPE);
    }
}

// Fills output with the virtual-zone node number for each of the zone's own nodes, or -1 where
// none refers to it. The caller provides room for own.nodes entries.
void struct_zone_nodemap(int fh, int sim, int zone, int32_t* output)
{
    const dtf_cte& vz = get_cte(fh, sim, 0);
    const dtf_cte& own = get_cte(fh, sim, zone);
    DTF_ASSERT(own.has_zone_node_map);
    std::fill_n(output, own.nodes, -1);
    for (size_t v = 0; v < vz.node_table.size(); ++v)
    {
        const dtf_mb_node& node = vz.node_table[v];
        for (size_t i = 0; i < node.zones.size(); ++i)
        {
            if (node.zones[i] != zone)
                continue;
            const int32_t zoneNode = node.zone_nodes[i];
            DTF_ASSERT(zoneNode >= 1 && zoneNode <= static_cast<int32_t>(own.zone_node_map.size()));
            // Two steps lead to the own number. If virtual node 7 lists zone node 12 and
            // zone_node_map[11] is 9, then output[8] becomes 7.
            const int32_t mapped = own.zone_node_map[static_cast<size_t>(zoneNode - 1)];
            DTF_ASSERT(mapped >= 1 && mapped <= own.nodes);
            output[mapped - 1] = static_cast<int32_t>(v + 1);
        }
    }
}

// Builds a hash from node lists to virtual-zone faces. The caller owns it and must release it with
// free_vz_face_lookup.
dtf_hash* vz_face_lookup_build(int fh, int sim)
{
    const dtf_cte& vz = get_cte(fh, sim, 0);
    dtf_hash* hash = dtf_hash_create(dtf_bucket_count(fh, int64_t(vz.nodes) * 13 / 15));
    // Set before the first insertion, so that freeing the hash after a failure also frees the
    // entries already in it.
    hash->deleter = deleteFaceLookup;
    try
    {
        // Faces have differing node counts, so the start of each in f2n is found by adding up the
        // counts before it.
        size_t at = 0;
        for (int f = 0; f < vz.faces; ++f)
        {
            const int n = vz.nodes_per_face[static_cast<size_t>(f)];
            DTF_ASSERT(n > 0 && at + static_cast<size_t>(n) <= vz.f2n.size());
            auto entry = std::make_unique<dtf_face_lookup>();
            entry->face = f + 1;
            entry->nodes.assign(vz.f2n.begin() + static_cast<std::ptrdiff_t>(at),
                                vz.f2n.begin() + static_cast<std::ptrdiff_t>(at + static_cast<size_t>(n)));
            at += static_cast<size_t>(n);
            const int bucket = f2n_key(n, entry->nodes.data(), hash->n);
            dtf_hash_insert(hash, bucket, entry.release());
        }
    }
    catch (...)
    {
        dtf_hash_free(hash);
        throw;
    }
    return hash;
}

// Returns the one-based virtual face with these nodes, or -1 when the chain ends. Node order does
// not matter in the comparison: 4, 7, 9 matches a stored 9, 4, 7. The bucket must come from the
// same key function and table size as at insertion.
int vz_face_lookup(int n, const int32_t* nodes, const dtf_hash* hash)
{
    const int bucket = f2n_key(n, nodes, hash->n);
    for (int i = 0;; ++i)
    {
        const int entry = dtf_hash_chain_index(hash, bucket, i);
        if (entry == -1)
            return -1;
        const auto* face = static_cast<const dtf_face_lookup*>(dtf_hash_entry_data(hash, entry));
        if (static_cast<int>(face->nodes.size()) != n)
            continue;
        bool all = true;
        for (int k = 0; k < n && all; ++k)
            all = std::find(face->nodes.begin(), face->nodes.end(), nodes[k]) != face->nodes.end();
        if (all)
            return face->face;
    }
}

void free_vz_face_lookup(dtf_hash* hash)
{
    dtf_hash_free(hash);
}

// Records for each virtual face the one or two zone faces that lie on it. The work is done once,
// and results gather in local vectors that move into the table at the end, so a failure leaves no
// partial map.
void build_facemap(int fh, int sim)
{
    if (!get_cte(fh, sim, 0).facemap_faces.empty())
        return;
    const int faces = get_cte(fh, sim, 0).faces;
    // Two slots per virtual face, with -1 for empty: face 5 uses indexes 8 and 9.
    std::vector<int32_t> faceOf(2 * static_cast<size_t>(faces), -1), zoneOf(2 * static_cast<size_t>(faces), -1);
    dtf_hash* hash = vz_face_lookup_build(fh, sim);
    try
    {
        const int zones = dtf_sim_zone_count(fh, sim);
        for (int z = 1; z <= zones; ++z)
        {
            // Must be asked before get_cte builds the table, because it decides whether the table
            // is dropped again after this zone.
            const bool existed = cte_exists(fh, sim, z) != 0;
            const bool structured = isStructured(fh, sim, z);
            const dtf_cte& own = get_cte(fh, sim, z);
            const int count = own.faces;
            // A structured zone whose table has a different number of faces than its dimensions
            // give is treated as degenerate, which relaxes the check for a third match below.
            const bool degenerate = structured && count != structuredFaceCount(fh, sim, z);
            std::vector<int32_t> map(static_cast<size_t>(structured ? own.nodes : zone_node_count(fh, sim, z)));
            if (structured)
                struct_zone_nodemap(fh, sim, z, map.data());
            else if (dtf_zone_to_vz_node_map(&fh, &sim, &z, map.data()) < 0)
                DTF_RAISE(dtf_last_error);
            std::vector<int32_t> perFace(static_cast<size_t>(count));
            const int all = -1;
            // The return value is the total number of face nodes and sizes the list fetched next;
            // -1 asks for all faces.
            const int length = dtf_face_node_counts(&fh, &sim, &z, &all, perFace.data());
            if (length < 0)
                DTF_RAISE(dtf_last_error);
            std::vector<int32_t> f2n(static_cast<size_t>(length));
            if (dtf_face_nodes(&fh, &sim, &z, &all, f2n.data()) < 0)
                DTF_RAISE(dtf_last_error);
            size_t at = 0;
            std::vector<int32_t> nodes;
            for (int d = 1; d <= count; ++d)
            {
                const int n = perFace[static_cast<size_t>(d - 1)];
                if (n < 1 || at + static_cast<size_t>(n) > f2n.size())
                    DTF_RAISE(DTF_ERR_CONNECTIVITY);
                nodes.clear();
                for (int k = 0; k < n; ++k)
                {
                    const int32_t node = f2n[at + static_cast<size_t>(k)];
                    if (node < 1 || node > static_cast<int32_t>(map.size()))
                        DTF_RAISE(DTF_ERR_FACE_MAP);
                    nodes.push_back(map[static_cast<size_t>(node - 1)]);
                }
                at += static_cast<size_t>(n);
                // The face's nodes are now in virtual-zone numbers, as the hash needs. A face
                // without a counterpart there is skipped and not an error.
                const int e = vz_face_lookup(n, nodes.data(), hash);
                if (e == -1)
                    continue;
                const size_t pair = 2 * static_cast<size_t>(e - 1);
                // Takes the first free slot of the pair. A third face on the same virtual face is
                // an error, except in a degenerate zone, where it is ignored.
                const size_t slot = faceOf[pair] == -1 ? pair : (faceOf[pair + 1] == -1 ? pair + 1 : SIZE_MAX);
                if (slot == SIZE_MAX)
                {
                    if (!degenerate)
                        DTF_RAISE(DTF_ERR_FACE_MAP);
                    continue;
                }
                faceOf[slot] = d;
                zoneOf[slot] = z;
            }
            // Drops only tables this loop caused to be built, so the pass does not leave one
            // behind for each zone; own is not usable after this.
            if (!existed)
                drop_cte(fh, sim, z);
        }
    }
    catch (...)
    {
        free_vz_face_lookup(hash);
        throw;
    }
    free_vz_face_lookup(hash);
    dtf_cte& vz = get_cte(fh, sim, 0);
    vz.facemap_faces = std::move(faceOf);
    vz.facemap_zones = std::move(zoneOf);
}

// Clears first, so a repeated call does not double the entries. The table's node, face and cell
// counts must be set already, and the entries end up grouped as nodes, faces, cells.
void build_vzd_table(int fh, int sim, dtf_cte& cte)
{
    cte.vzd.clear();
    for (int topoType : {1, 3, 4})
        addVzdEntries(fh, sim, cte, topoType);
}
