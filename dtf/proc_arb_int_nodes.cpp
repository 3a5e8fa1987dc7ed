/*
 * Nudges the x coordinate of nodes on arbitrary interfaces and thin walls, so that two surfaces
 * lying on the same points no longer coincide exactly. process_zones_for_arb_ints drives the work:
 * it loads the coordinates, hashes the nodes of all zones into shared points, gathers surface
 * conditions into sets by signed key, drops sets without a partner, and then perturbs pair by
 * pair. Points are 0-based indices into the hash, while zones, zone nodes, faces and conditions
 * count from 1. The hash must be filled before the sets are built, and the mode must be stored
 * before either set building or perturbing reads it.
 */
#include "dtf/proc_arb_int_nodes.h"

#include "dtf/array.h"
#include "dtf/bc_record.h"
#include "dtf/connect_table.h"
#include "dtf/data.h"
#include "dtf/dtf.h"
#include "dtf/file.h"
#include "dtf/mb_node.h"
#include "dtf/sc_s.h"
#include "dtf/sim.h"
#include "dtf/utils.h"
#include "dtf/vz_coord_table.h"
#include "dtf/zone.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace
{
// Shared by the set building and the perturbing, and overwritten from the sim's data on each run
// that gets past the switches. Its values 0 to 5 are the cases of the switch in perturbPairs.
int perturbationMode = 5;

// The first element of a sim's int32 data array of that name; false when it has none.
bool simInt(int fh, int sim, const char* name, int32_t* value, bool* wellFormed)
{
    const int n = dtf_find_sim_data(fh, sim, name);
    if (n == -1)
        return false;
    // The array is looked up again through its list record and n, the position found above.
    const int list = dtf_sim_data_record(fh, sim, true);
    const dtf_data_info_result info = dtf_data_info(fh, list, n);
    *wellFormed = info.count == 1 && info.data_type == DTF_INT_DATA;
    *value = 0;
    // An empty array leaves the value at 0 and still returns true, so a caller that needs exactly
    // one integer must test wellFormed as well.
    if (info.count >= 1)
        dtf_read_data_element(fh, list, n, 0, value, DTF_INT_DATA);
    return true;
}

// A missing array and any first value other than 1 both mean off. The well-formed flag is ignored
// here, so a longer array is judged by its first element.
bool simSwitch(int fh, int sim, const char* name)
{
    int32_t value = 0;
    bool wellFormed = false;
    return simInt(fh, sim, name, &value, &wellFormed) && value == 1;
}

bool hasCategory(const dtf_bc_record& record, const char* name, const char* value)
{
    for (const auto& category : record.categories)
        if (dtf_compare_names(category.first.c_str(), name) == 0 &&
            dtf_compare_names(category.second.c_str(), value) == 0)
            return true;
    return false;
}

int valueOf(int fh, int sim, int zone, int record, const char* valueName)
{
    // The name is cut at 79 characters, and the zero-filled buffer keeps it terminated.
    char name[80] = {}, element[80] = "VALUE";
    std::strncpy(name, valueName, sizeof name - 1);
    int32_t value = 0;
    // A negative result is raised as an error, so callers never take the initial 0 for a value
    // that could not be read.
    if (dtf_read_bc_value_int(&fh, &sim, &zone, &record, name, element, &value) < 0)
        DTF_RAISE(dtf_last_error);
    return value;
}

// +k or -k for the two sides of one interface.
int32_t surfaceSetKey(int fh, int sim, int zone, int record, bool thinWall)
{
    // The 1 is added because a key of 0 has no sign. Stored key 0 gives +1 for one side and -1 for
    // side 2, where without the shift both sides would fall into one set.
    const int32_t key = valueOf(fh, sim, zone, record, thinWall ? "Thin_Wall_Key" : "Arbitrary_Interface_Key") + 1;
    return valueOf(fh, sim, zone, record, thinWall ? "Thin_Wall_Side" : "Arbitrary_Interface_Side") == 2 ? -key : key;
}

// The faces of one surface condition as points of the hash.
std::vector<std::vector<int32_t>> conditionFaces(int fh, int sim, int zone, int condition, const dtf_node_hash& hash)
{
    const dtf_surface_condition& sc = dtf_surface_conditions(fh, sim, zone)[static_cast<size_t>(condition - 1)];
    const dtf_cte& own = get_cte(fh, sim, zone);
    // Prefix sums over the node counts: face f, counted from 1, owns entries starts[f - 1] up to
    // but not including starts[f]. With counts 4 and 3 the starts are 0, 4, 7, so face 2 reads
    // entries 4 to 6.
    std::vector<int64_t> starts(static_cast<size_t>(own.faces) + 1, 0);
    std::vector<int32_t> counts(static_cast<size_t>(own.faces));
    const int all = -1;
    const int length = dtf_face_node_counts(&fh, &sim, &zone, &all, counts.data());
    std::vector<int32_t> f2n(static_cast<size_t>(std::max(length, 0)));
    dtf_face_nodes(&fh, &sim, &zone, &all, f2n.data());
    for (size_t f = 0; f < counts.size(); ++f)
        starts[f + 1] = starts[f] + counts[f];
    std::vector<std::vector<int32_t>> faces;
    for (const int32_t face : sc.faces)
    {
        // The range test on the face number must come first, as it guards the index into starts.
        // The last test refuses a face whose nodes would run past the list that was read.
        if (face < 1 || face > own.faces || starts[static_cast<size_t>(face)] > length)
            DTF_RAISE(DTF_ERR_FACE);
        faces.emplace_back();
        for (int64_t at = starts[static_cast<size_t>(face - 1)]; at < starts[static_cast<size_t>(face)]; ++at)
        {
            const int node = f2n[static_cast<size_t>(at)];
            double x, y, z;
            read_vz_coords(fh, sim, zone, node, &x, &y, &z, nullptr);
            // The lookup takes zone and node from 0, in the form they were added to the hash, and
            // returns the point from 1, hence the shift when it is stored. It relies on the
            // coordinates still being those that were hashed, so it has to run before any
            // perturbing.
            const int point = node_hash_find_instance(hash, x, y, z, zone - 1, node - 1);
            DTF_ASSERT(point >= 1);
            faces.back().push_back(point - 1);
        }
    }
    return faces;
}

// Every set of an interface or thin wall, with the faces of its conditions.
std::vector<dtf_surface_set> createSurfaceSets(int fh, int sim, const dtf_node_hash& hash,
                                               std::vector<std::vector<std::vector<int32_t>>>& setFaces)
{
    std::vector<dtf_surface_set> sets;
    const int zones = dtf_sim_zone_count(fh, sim);
    for (int zone = 1; zone <= zones; ++zone)
    {
        // Conditions and records are held as copies, so the loop does not depend on the zone's
        // cached table while conditionFaces asks for it again.
        const std::vector<dtf_surface_condition> conditions = dtf_surface_conditions(fh, sim, zone);
        const std::vector<dtf_bc_record> records = get_cte(fh, sim, zone).bcs;
        for (size_t c = 0; c < conditions.size(); ++c)
        {
            const int record = conditions[c].record;
            if (record < 1 || record > static_cast<int>(records.size()))
                DTF_RAISE(DTF_ERR_BC);
            const dtf_bc_record& bc = records[static_cast<size_t>(record - 1)];
            const bool thinWall = is_thin_wall(bc) != 0, arbitrary = is_arbitrary_interface(bc) != 0;
            // Repeats the check of process_zones_for_arb_ints, because a thin wall can turn up
            // here even when the sim's thin wall switch is off.
            if (thinWall && perturbationMode != 5)
                DTF_RAISE(DTF_ERR_THIN_WALL_MODE);
            if (!thinWall && !arbitrary)
                continue;
            // An arbitrary interface is refused in a zone where the two node counts differ. Thin
            // walls are not held to this.
            if (arbitrary && dtf_node_count(&fh, &sim, &zone) != zone_node_count(fh, sim, zone))
            {
                std::fprintf(stderr, "Degenerate grid with arbitrary interfaces in fh %d, sim %d, zone %d\n", fh, sim,
                             zone);
                DTF_RAISE(DTF_ERR_DEGENERATE_ARB);
            }
            const int32_t key = surfaceSetKey(fh, sim, zone, record, thinWall);
            // Conditions from several zones, or several of one zone, join the same set when their
            // signed keys agree. The two sides of an interface stay apart because their signs
            // differ.
            auto set = std::find_if(sets.begin(), sets.end(), [&](const dtf_surface_set& s) { return s.key == key; });
            if (set == sets.end())
            {
                sets.emplace_back();
                sets.back().key = key;
                setFaces.emplace_back();
                // The iterator is taken afresh because adding a set can move the vector's storage.
                set = sets.end() - 1;
            }
            // zones and scs run in parallel, one entry per condition, so a zone is listed again
            // for each further condition it has in the set.
            set->zones.push_back(zone);
            set->scs.push_back(static_cast<int32_t>(c + 1));
            // setFaces is parallel to sets: entry i holds the faces of set i, and whoever removes
            // a set must remove both.
            std::vector<std::vector<int32_t>>& faces = setFaces[static_cast<size_t>(set - sets.begin())];
            for (std::vector<int32_t>& face : conditionFaces(fh, sim, zone, static_cast<int>(c + 1), hash))
            {
                // Faces share nodes, so a point is added only when first met. The order of nodes
                // is what the position lists refer to later.
                for (const int32_t point : face)
                    if (std::find(set->nodes.begin(), set->nodes.end(), point) == set->nodes.end())
                        set->nodes.push_back(point);
                faces.push_back(std::move(face));
            }
        }
        // Dropped only after the zone's last condition, since each call of conditionFaces uses
        // this table.
        drop_cte(fh, sim, zone);
    }
    return sets;
}

bool inZones(const dtf_surface_set& set, int zone)
{
    return std::find(set.zones.begin(), set.zones.end(), zone) != set.zones.end();
}

// Marks each zone's nodes of the sets (-1 rim, 1 inside, 2 when not split) in the data
// array "Set_(key)", for finding a badly set-up interface.
void dumpSurfaceSets(int fh, int sim, const std::vector<dtf_surface_set>& sets, const dtf_node_hash& hash)
{
    const int zones = dtf_sim_zone_count(fh, sim);
    for (const dtf_surface_set& set : sets)
    {
        std::vector<std::vector<int32_t>> marks(static_cast<size_t>(zones));
        for (int z = 1; z <= zones; ++z)
            marks[static_cast<size_t>(z - 1)].assign(static_cast<size_t>(zone_node_count(fh, sim, z)), 0);
        // A point can stand for nodes in several zones, and only those in zones of the set are
        // marked. Nodes outside the set keep 0.
        auto mark = [&](int32_t point, int32_t value) {
            const dtf_mb_node& p = hash.nodes[static_cast<size_t>(point)];
            for (size_t i = 0; i < p.zones.size(); ++i)
                if (inZones(set, p.zones[i]))
                    marks[static_cast<size_t>(p.zones[i] - 1)][static_cast<size_t>(p.zone_nodes[i] - 1)] = value;
        };
        // Both lists must be filled for the split marks. Sets dropped by fixBadPairs have not been
        // split yet, so theirs are marked 2.
        const bool split = !set.edge_nodes.empty() && !set.interior_nodes.empty();
        if (split)
        {
            for (const int32_t point : set.edge_nodes)
                mark(point, -1);
            for (const int32_t point : set.interior_nodes)
                mark(point, 1);
        }
        else
            for (const int32_t point : set.nodes)
                mark(point, 2);
        char name[80] = {}, units[32] = "none";
        // The key keeps its sign in the name, so the two sides of one interface go to separate
        // arrays, such as Set_(3) and Set_(-3).
        std::snprintf(name, sizeof name, "Set_(%d)", set.key);
        const int dataType = DTF_INT_DATA, topoType = 1;
        // The array is written for every zone, with zeros throughout where the set has no nodes.
        for (int z = 1; z <= zones; ++z)
        {
            const int count = static_cast<int>(marks[static_cast<size_t>(z - 1)].size());
            if (dtf_write_zone_data(&fh, &sim, &z, name, &count, marks[static_cast<size_t>(z - 1)].data(), &dataType,
                                    units, &topoType) < 0)
                DTF_RAISE(dtf_last_error);
        }
    }
    dtf_flush_caches(fh);
}

// Keys met other than twice lose their sets, which are written out and reported.
void fixBadPairs(int fh, int sim, std::vector<dtf_surface_set>& sets,
                 std::vector<std::vector<std::vector<int32_t>>>& setFaces, const dtf_node_hash& hash)
{
    // Signed keys are unique among the sets, so a count of 2 means that both sides are there. With
    // keys 1, -1 and 4, the set with key 4 is dropped.
    std::map<int32_t, int> counts;
    for (const dtf_surface_set& set : sets)
        ++counts[std::abs(set.key)];
    std::vector<dtf_surface_set> bad;
    // The index stays put after an erase because the next set has moved into its place.
    for (size_t i = 0; i < sets.size();)
        if (counts[std::abs(sets[i].key)] != 2)
        {
            bad.push_back(std::move(sets[i]));
            sets.erase(sets.begin() + static_cast<std::ptrdiff_t>(i));
            setFaces.erase(setFaces.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
            ++i;
    if (bad.empty())
        return;
    dumpSurfaceSets(fh, sim, bad, hash);
    dtf_warning(stderr, "Invalid Arbitrary Interface Setup: Trying to fix by deletion.", __FILE__, __LINE__);
    std::fprintf(stderr, "%d Bad Surface Sets Found in Arb Interface Construction\n", static_cast<int>(bad.size()));
    for (const dtf_surface_set& set : bad)
    {
        std::fprintf(stderr, "\tSet Number= %d\n\tNumber of surface conditions in this ss= %d\n", set.key,
                     static_cast<int>(set.scs.size()));
        for (size_t i = 0; i < set.scs.size(); ++i)
            std::fprintf(stderr, "\t\tsc[%d]=%d zone[%d]=%d\n", static_cast<int>(i), set.scs[i], static_cast<int>(i),
                         set.zones[i]);
    }
}

int positionOf(const dtf_surface_set& set, int32_t point)
{
    const auto found = std::find(set.nodes.begin(), set.nodes.end(), point);
    DTF_ASSERT(found != set.nodes.end());
    return static_cast<int>(found - set.nodes.begin());
}

// Splits the set's points into rim and interior and records where each stands in set.nodes. A
// closed surface has no rim, so all its points are interior.
void makeEdgeAndInteriorLists(dtf_surface_set& set, const std::vector<std::vector<int32_t>>& faces)
{
    set.edge_nodes = boundary_edges(faces);
    const bool planar = std::any_of(faces.begin(), faces.end(), [](const auto& f) { return f.size() == 2; });
    if (!planar)
    {
        // For faces of three or more nodes, boundary_edges returns the two ends of each open edge,
        // so a rim node appears once per edge. The two-node case already gives distinct nodes in
        // ascending order.
        std::sort(set.edge_nodes.begin(), set.edge_nodes.end());
        set.edge_nodes.erase(std::unique(set.edge_nodes.begin(), set.edge_nodes.end()), set.edge_nodes.end());
    }
    for (const int32_t point : set.edge_nodes)
        set.edge_positions.push_back(positionOf(set, point));
    for (size_t i = 0; i < set.nodes.size(); ++i)
        if (std::find(set.edge_nodes.begin(), set.edge_nodes.end(), set.nodes[i]) == set.edge_nodes.end())
        {
            set.interior_nodes.push_back(set.nodes[i]);
            set.interior_positions.push_back(static_cast<int32_t>(i));
        }
}

// Moves the points' x up, each by the smallest step that changes it, in the set's zones.
void perturbSetNodes(int fh, int sim, const std::vector<int32_t>& points, const dtf_surface_set& set,
                     dtf_node_hash& hash)
{
    int exponent = 0;
    for (const int32_t point : points)
    {
        dtf_mb_node& p = hash.nodes[static_cast<size_t>(point)];
        // The moved x stays in the hash, so a point nudged again, by the other side or another
        // pair, starts from its latest position. The returned exponent is handed on to the next
        // point.
        exponent = dtf_nudge_up(&p.x, exponent);
        for (size_t i = 0; i < p.zones.size(); ++i)
            if (inZones(set, p.zones[i]))
                set_vz_coords(fh, sim, p.zones[i], p.zone_nodes[i], p.x, p.y, p.z);
    }
}

// The first list, then those of the second not in it.
std::vector<int32_t> mergeDistinct(std::vector<int32_t> list, const std::vector<int32_t>& more)
{
    for (const int32_t v : more)
        if (std::find(list.begin(), list.end(), v) == list.end())
            list.push_back(v);
    return list;
}

void perturbPairs(int fh, int sim, std::vector<dtf_surface_set>& sets, dtf_node_hash& hash)
{
    // One pair per key in ascending order, the negative side (side 2) first.
    std::map<int32_t, std::pair<int, int>> pairs;
    for (size_t i = 0; i < sets.size(); ++i)
    {
        // emplace leaves an existing entry alone, so the second side of a key fills the free half
        // of the pair begun by the first.
        auto& pair = pairs.emplace(std::abs(sets[i].key), std::make_pair(-1, -1)).first->second;
        int& side = sets[i].key < 0 ? pair.first : pair.second;
        if (side != -1)
            DTF_RAISE(DTF_ERR_NO_ARB_PAIR);
        side = static_cast<int>(i);
    }
    for (const auto& entry : pairs)
    {
        // fixBadPairs has already removed lone sides, so this guards the indexing below should
        // that step be changed or left out.
        if (entry.second.first == -1 || entry.second.second == -1)
            DTF_RAISE(DTF_ERR_NO_ARB_PAIR);
        const dtf_surface_set& two = sets[static_cast<size_t>(entry.second.first)];
        const dtf_surface_set& one = sets[static_cast<size_t>(entry.second.second)];
        // Modes 1, 2 and 3 move all nodes of side 2, of side 1, or of both. In mode 3 a shared
        // point is nudged twice, and side 1 receives the second, larger x, so the sides still
        // differ.
        switch (perturbationMode)
        {
        case 0:
            break;
        case 1:
            perturbSetNodes(fh, sim, two.nodes, two, hash);
            break;
        case 2:
            perturbSetNodes(fh, sim, one.nodes, one, hash);
            break;
        case 3:
            perturbSetNodes(fh, sim, two.nodes, two, hash);
            perturbSetNodes(fh, sim, one.nodes, one, hash);
            break;
        case 4:
            // Only the rim nodes of both sides, merged, are moved, and only in the zones of side
            // 2.
            perturbSetNodes(fh, sim, mergeDistinct(one.edge_nodes, two.edge_nodes), two, hash);
            break;
        default:
            // Mode 5, the default, moves interior nodes and leaves out points that are on the rim
            // of both sides, so the surfaces part inside but stay joined along a common rim.
            perturbSetNodes(fh, sim, mergeDistinct(one.interior_nodes, two.interior_nodes), two, hash);
            break;
        }
    }
}
}

// The category alone is enough here, whatever the record's type, whereas is_thin_wall accepts its
// category only on a record of type Interface.
int is_arbitrary_interface(const dtf_bc_record& record)
{
    return dtf_compare_names(record.type.c_str(), "Arbitrary_Interface") == 0 ||
           hasCategory(record, "Interface_Type", "Arbitrary");
}

int is_thin_wall(const dtf_bc_record& record)
{
    return dtf_compare_names(record.type.c_str(), "Thin_Wall") == 0 ||
           (dtf_compare_names(record.type.c_str(), "Interface") == 0 &&
            hasCategory(record, "Interface_Type", "Thin_Wall"));
}

int read_arb_int_pert_mode(int fh, int sim)
{
    // Stands when the sim has no such array. An array that is present must hold exactly one
    // integer from 0 to 5, or an error is raised.
    int32_t mode = 5;
    bool wellFormed = true;
    if (simInt(fh, sim, "ARB_INT_PERT_MODE", &mode, &wellFormed) && !wellFormed)
        DTF_RAISE(DTF_ERR_PERTURBATION_DATA);
    if (mode < 0 || mode > 5)
        DTF_RAISE(DTF_ERR_PERTURBATION_DATA);
    return mode;
}

std::vector<int32_t> boundary_edges(const std::vector<std::vector<int32_t>>& faces)
{
    std::vector<int32_t> result;
    // Two-node faces are line segments, so the rim is the nodes met once. Segments 1-2 and 2-3
    // give nodes 1 and 3, in ascending order from the map.
    if (std::any_of(faces.begin(), faces.end(), [](const auto& f) { return f.size() == 2; }))
    {
        std::map<int32_t, int> met;
        for (const auto& face : faces)
            for (const int32_t node : face)
            {
                DTF_ASSERT(node >= 0);
                DTF_ASSERT(++met[node] <= 2);
            }
        for (const auto& entry : met)
            if (entry.second == 1)
                result.push_back(entry.first);
        return result;
    }
    // Edges in the order first met, with the number of faces on each.
    std::map<std::pair<int32_t, int32_t>, size_t> index;
    std::vector<std::pair<std::pair<int32_t, int32_t>, int>> edges;
    for (const auto& given : faces)
    {
        // Repeated nodes are removed first, so a collapsed quad 4, 4, 7, 9 is walked as the
        // triangle 4, 7, 9 and adds no edge from a node to itself.
        std::vector<int32_t> face;
        for (const int32_t node : given)
            if (std::find(face.begin(), face.end(), node) == face.end())
                face.push_back(node);
        for (size_t d = 0; d < face.size() && face.size() > 1; ++d)
        {
            const int32_t a = face[d], b = face[(d + 1) % face.size()];
            // Neighbouring faces may walk a shared edge in opposite directions, so the lookup
            // ignores direction while the list keeps the first one met. Triangles 0, 1, 2 and 0,
            // 2, 3 share edge 0-2, and the result is 0, 1, 1, 2, 2, 3, 3, 0.
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            const auto found = index.find(key);
            if (found == index.end())
            {
                index.emplace(key, edges.size());
                edges.push_back({{a, b}, 1});
            }
            else if (++edges[found->second].second > 2)
                DTF_RAISE(DTF_ERR_HASHING);
        }
    }
    for (const auto& edge : edges)
        if (edge.second == 1)
        {
            result.push_back(edge.first.first);
            result.push_back(edge.first.second);
        }
    return result;
}

// Returns 0 when neither switch is on or only thin walls were handled, 1 when arbitrary interfaces
// were, and otherwise the nonzero result of building the coordinates.
int process_zones_for_arb_ints(int fh, int sim)
{
    const bool arbitrary = simSwitch(fh, sim, "Arb_Ints_Present");
    const bool thinWalls = simSwitch(fh, sim, "Thin_Walls_Present");
    if (!arbitrary && !thinWalls)
        return 0;
    perturbationMode = read_arb_int_pert_mode(fh, sim);
    if (thinWalls && perturbationMode != 5)
        DTF_RAISE(DTF_ERR_THIN_WALL_MODE);
    const int built = build_vz_coords(fh, sim);
    if (built != 0)
        return built;

    // Every node of every zone; coincident nodes of different zones become one point.
    const dtf_vz_coords& coords = get_vz_coords(fh, sim);
    int64_t total = 0;
    for (const dtf_vz_zone_coords& zone : coords.zones)
        total += zone.count;
    // The requested size is 7/15 of the node count, so 100 nodes ask for 46 buckets. The total is
    // 64-bit, which leaves room for the multiplication.
    dtf_node_hash hash(dtf_bucket_count(fh, total * 7 / 15));
    for (size_t z = 0; z < coords.zones.size(); ++z)
        for (int j = 0; j < coords.zones[z].count; ++j)
            node_hash_add(hash, static_cast<int>(z), j, coords.zones[z].x[static_cast<size_t>(j)],
                          coords.zones[z].y[static_cast<size_t>(j)], coords.zones[z].z[static_cast<size_t>(j)], false);

    std::vector<std::vector<std::vector<int32_t>>> setFaces;
    std::vector<dtf_surface_set> sets = createSurfaceSets(fh, sim, hash, setFaces);
    // Must come before the split and the pairing, since perturbPairs raises an error on a key with
    // one side missing.
    fixBadPairs(fh, sim, sets, setFaces, hash);
    // Modes 1 to 3 move whole node lists, so they need no split into rim and interior.
    if (perturbationMode == 0 || perturbationMode == 4 || perturbationMode == 5)
        for (size_t i = 0; i < sets.size(); ++i)
            makeEdgeAndInteriorLists(sets[i], setFaces[i]);
    perturbPairs(fh, sim, sets, hash);
    return arbitrary ? 1 : 0;
}
