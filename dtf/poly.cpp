/*
 * Turns a zone stored as bare faces into full connectivity, and reads that connectivity back for
 * callers. fill_poly_cte starts the work on demand through complete_poly_zone, which classifies
 * faces, gives one-sided faces a boundary record, sorts faces by kind and class, and then has
 * poly_build_cells derive and sort the cells. Renumbering moves attached data, surface lists and
 * cell groups along with it. Functions that change the stored zone are followed by a fresh
 * read_poly_zone, since an older copy would overwrite their changes. A separate process-wide slot
 * remembers one mode for one zone.
 */
#include "dtf/poly.h"

#include "dtf/array.h"
#include "dtf/bc_record.h"
#include "dtf/connect_table.h"
#include "dtf/connectivity.h"
#include "dtf/data.h"
#include "dtf/sim.h"
#include "dtf/utils.h"
#include "dtf/vc_record.h"
#include "dtf/zone.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace
{
// There is a single slot for the whole process, so setting it for one zone replaces what was held
// for another. The -1 values mark it as empty.
struct DestructSlot
{
    int fh = -1;
    int sim = -1;
    int zone = -1;
    int mode = -1;
} destructSlot;

std::vector<int32_t> loadInts(int fh, int record)
{
    return dtf_load_numeric_as<int32_t>(fh, record);
}

// The record number goes in by address, so callers pass the slot in their in-memory zone copy and
// call write_poly_zone afterwards.
void writeInts(int fh, int32_t* record, const std::vector<int32_t>& values)
{
    dtf_write_array(fh, record, values.data(), static_cast<int>(values.size()), DTF_KIND_INT);
}

// Lengths are counted in 64 bits but stored as ints; a value that does not fit raises instead of
// wrapping.
int checkedInt(int64_t value)
{
    if (value < 0 || value > INT32_MAX)
        DTF_RAISE(DTF_ERR_CONNECTIVITY);
    return static_cast<int>(value);
}

// The stored faces of a zone, checked against its counts before anything is indexed.
struct Faces
{
    // Node count per face, node numbers laid end to end, and two cell numbers per face. Numbers
    // are 1-based, and -1 as the second cell means the face has one side.
    std::vector<int32_t> npf, f2n, f2c;
    // Holds count + 1 zero-based positions in f2n: node counts 3, 4, 3 give 0, 3, 7, 10, so face i
    // spans offsets[i] up to offsets[i + 1].
    std::vector<int64_t> offsets;
    int count = 0;
};

// Reads the three face arrays and raises unless later code can index them without further checks.
// Arrays may be longer than needed, but not shorter.
Faces loadFaces(int fh, const dtf_poly_zone& p)
{
    Faces f;
    f.count = p.v[DTF_PZ_FACES];
    f.npf = loadInts(fh, p.v[DTF_PZ_NODES_PER_FACE]);
    f.f2n = loadInts(fh, p.v[DTF_PZ_F2N]);
    f.f2c = loadInts(fh, p.v[DTF_PZ_F2C]);
    if (f.count < 0 || static_cast<int64_t>(f.npf.size()) < f.count ||
        static_cast<int64_t>(f.f2c.size()) < 2 * int64_t(f.count))
        DTF_RAISE(DTF_ERR_CONNECTIVITY);
    f.offsets.resize(static_cast<size_t>(f.count) + 1);
    for (int i = 0; i < f.count; ++i)
    {
        if (f.npf[static_cast<size_t>(i)] < 1)
            DTF_RAISE(DTF_ERR_POLY_NODE);
        f.offsets[static_cast<size_t>(i) + 1] = f.offsets[static_cast<size_t>(i)] + f.npf[static_cast<size_t>(i)];
    }
    // The total must fit f2n before the next loop reads that many entries.
    if (f.offsets.back() > static_cast<int64_t>(f.f2n.size()))
        DTF_RAISE(DTF_ERR_POLY_NODE);
    const int nodes = p.v[DTF_PZ_NODES];
    for (int64_t i = 0; i < f.offsets.back(); ++i)
        if (f.f2n[static_cast<size_t>(i)] < 1 || f.f2n[static_cast<size_t>(i)] > nodes)
            DTF_RAISE(DTF_ERR_POLY_NODE);
    for (int i = 0; i < 2 * f.count; ++i)
    {
        const int32_t cell = f.f2c[static_cast<size_t>(i)];
        // Every cell has a face, so no cell number can exceed the face sides.
        if ((cell < 1 && cell != -1) || cell > 2 * int64_t(f.count) || (i % 2 == 0 && cell == -1))
            DTF_RAISE(DTF_ERR_POLY_CELL);
    }
    // Surplus entries are cut off here, so they are neither copied by the sort nor written back,
    // and cannot raise the cell count taken from f2c.
    f.npf.resize(static_cast<size_t>(f.count));
    f.f2n.resize(static_cast<size_t>(f.offsets.back()));
    f.f2c.resize(static_cast<size_t>(2 * f.count));
    return f;
}

// loadFaces has limited node numbers to this node count, so one value per node is enough for the
// geometry tests to stay in range.
std::vector<double> loadCoordinate(int fh, int record, int nodes)
{
    std::vector<double> values = dtf_load_numeric_as<double>(fh, record);
    if (static_cast<int64_t>(values.size()) < nodes)
        DTF_RAISE(DTF_ERR_INDEX);
    return values;
}

// Picks the face kind from the node count and, in 3-D, from the shape. Three nodes are a triangle
// without looking at coordinates; in 2-D xyz is empty and is not touched.
int faceKind(bool twoD, int n, const int32_t* nodes, const std::vector<double>* xyz)
{
    if (twoD)
        return n == 3 ? DTF_EDGE_QUADRATIC : DTF_EDGE;
    if (n == 3)
        return DTF_TRIANGLE_FACE;
    // poly_face_sides indexes the coordinate arrays directly, so the 1-based file numbers are
    // shifted down in a copy.
    std::vector<int32_t> zeroBased(nodes, nodes + n);
    for (int32_t& v : zeroBased)
        --v;
    const auto [unmarked, pairs] = poly_face_sides(n, zeroBased.data(), xyz[0].data(), xyz[1].data(), xyz[2].data());
    // Four nodes make a quadrilateral only if no three in a row lie on a line. With a midpoint on
    // one side the result is 2 unmarked and 1 pair, and the face stays general.
    if (n == 4 && unmarked == 4)
        return DTF_QUADRILATERAL_FACE;
    // Three corners with a midpoint on each side give three collinear pairs, while a plain hexagon
    // gives none and becomes a general face.
    if (n == 6 && pairs == 3)
        return DTF_TRIANGLE_QUADRATIC_FACE;
    if (n == 8 && pairs == 4)
        return DTF_QUADRILATERAL_QUADRATIC_FACE;
    return DTF_POLY_FACE;
}

// The two vectors run in parallel: records[i] belongs to faces[i], so reordering one means
// reordering the other.
struct SurfaceList
{
    std::vector<int32_t> faces, records;
};

// numbers and records are positions in p.v, not record numbers. Face numbers are checked against
// the zone, but the boundary record numbers are left to poly_default_bcs.
SurfaceList loadSurface(int fh, const dtf_poly_zone& p, int numbers, int records, int count, int faces)
{
    SurfaceList list;
    if (count < 0)
        DTF_RAISE(DTF_ERR_POLY_CELL);
    list.faces = loadInts(fh, p.v[numbers]);
    list.records = loadInts(fh, p.v[records]);
    if (static_cast<int>(list.faces.size()) < count || static_cast<int>(list.records.size()) < count)
        DTF_RAISE(DTF_ERR_POLY_CELL);
    list.faces.resize(static_cast<size_t>(count));
    list.records.resize(static_cast<size_t>(count));
    for (int32_t face : list.faces)
        if (face < 1 || face > faces)
            DTF_RAISE(DTF_ERR_POLY_CELL);
    return list;
}

// A zone without a list counts as having 0 records, so a record added next gets number 1.
int bcCount(int fh, int sim, int zone)
{
    const int list = zone_list_record(fh, sim, zone, DTF_SLOT_BC, true);
    return list == -1 ? 0 : static_cast<int>(dtf_read_bc_records(fh, list).size());
}

// Gives every one-sided face a boundary record; returns whether the zone changed.
bool poly_default_bcs(int fh, int sim, int zone, int record, const Faces& faces)
{
    dtf_poly_zone p = read_poly_zone(fh, record);
    bool changed = false;
    // Taken before anything is added, because b + 1 is the number the fallback record will get.
    const int b = bcCount(fh, sim, zone);
    int count = 0;
    for (int i = 0; i < faces.count; ++i)
        count += faces.f2c[static_cast<size_t>(2 * i + 1)] == -1;
    SurfaceList list =
        loadSurface(fh, p, DTF_PZ_BFACE_NUMBERS, DTF_PZ_BFACE_RECORDS, p.v[DTF_PZ_BFACES], faces.count);
    if (count != p.v[DTF_PZ_BFACES])
    {
        // Holds the boundary record listed for each face, with 0 for a face that has none yet.
        std::vector<int32_t> marks(static_cast<size_t>(faces.count), 0);
        for (size_t i = 0; i < list.faces.size(); ++i)
            marks[static_cast<size_t>(list.faces[i] - 1)] = list.records[i];
        for (int i = 0; i < faces.count; ++i)
            if (faces.f2c[static_cast<size_t>(2 * i + 1)] == -1 && marks[static_cast<size_t>(i)] == 0)
            {
                list.faces.push_back(i + 1);
                list.records.push_back(b + 1);
            }
        // The list must now match the one-sided faces. With 6 of them and 4 listed, 2 are added;
        // if one listed face has two sides, 3 are added and the total of 7 raises.
        if (static_cast<int>(list.faces.size()) != count)
            DTF_RAISE(DTF_ERR_POLY_CELL);
        p.v[DTF_PZ_BFACES] = count;
        writeInts(fh, &p.v[DTF_PZ_BFACE_NUMBERS], list.faces);
        writeInts(fh, &p.v[DTF_PZ_BFACE_RECORDS], list.records);
        write_poly_zone(fh, record, p);
        changed = true;
    }
    bool defaulted = false;
    // Catches both the faces appended above and stored numbers outside 1 to b. With b = 3, records
    // 1, 0, 5 become 1, 4, 4, and one fallback record serves them all.
    for (int32_t& r : list.records)
        if (r < 1 || r > b)
        {
            r = b + 1;
            defaulted = true;
        }
    if (defaulted)
    {
        dtf_bc_record fallback;
        fallback.key = -1;
        fallback.type = "Default";
        fallback.name = "Default_added_in_DTF";
        dtf_add_bc_record(fh, sim, zone, fallback);
        // dtf_add_bc_record works on the stored zone, so the copy is refreshed before its record
        // slot is changed and written back.
        p = read_poly_zone(fh, record);
        writeInts(fh, &p.v[DTF_PZ_BFACE_RECORDS], list.records);
        write_poly_zone(fh, record, p);
        changed = true;
    }
    return changed;
}

// Orders the list by face number and carries the records along; the stable sort keeps repeated
// faces in their existing order.
void sortSurface(SurfaceList& list)
{
    std::vector<size_t> order(list.faces.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return list.faces[a] < list.faces[b]; });
    SurfaceList sorted;
    for (size_t i : order)
    {
        sorted.faces.push_back(list.faces[i]);
        sorted.records.push_back(list.records[i]);
    }
    list = sorted;
}

// The zone after face sorting: faces renumbered kind-major by class.
struct Sorted
{
    Faces faces;
    // For each face in the new order, 3 * kind + class, where class 0 is boundary, 1 is interface
    // and 2 is interior. Dividing by 3 gives back the kind.
    std::vector<int> buckets;
    int32_t kinds[7] = {};
    // Face counts per bucket, seven kinds by three classes; kinds holds the same counts summed
    // over the classes.
    int32_t details[21] = {};
    SurfaceList boundary, interface;
};

// A counting sort over the 21 buckets, which keeps the old order within a bucket. It also moves
// face data in the file and renumbers both surface lists, so the old face numbers are dead once it
// returns.
Sorted poly_sort_faces(int fh, int sim, int zone, const Faces& faces, const std::vector<int>& kinds,
                       SurfaceList boundary, SurfaceList interface)
{
    Sorted s;
    std::vector<int> bucket(static_cast<size_t>(faces.count));
    for (int i = 0; i < faces.count; ++i)
        bucket[static_cast<size_t>(i)] = 3 * kinds[static_cast<size_t>(i)] + 2;
    // Faces start as interior and are lowered to their class here. A face of kind 2 goes from
    // bucket 8 to 6 for boundary or 7 for interface, and the interface loop wins if both lists
    // name it.
    for (int32_t f : boundary.faces)
        bucket[static_cast<size_t>(f - 1)] = 3 * kinds[static_cast<size_t>(f - 1)];
    for (int32_t f : interface.faces)
        bucket[static_cast<size_t>(f - 1)] = 3 * kinds[static_cast<size_t>(f - 1)] + 1;
    std::vector<int64_t> nodesIn(21, 0);
    for (int i = 0; i < faces.count; ++i)
    {
        const int b = bucket[static_cast<size_t>(i)];
        ++s.details[b];
        ++s.kinds[b / 3];
        nodesIn[static_cast<size_t>(b)] += faces.npf[static_cast<size_t>(i)];
    }
    // Running sums give the first face and first node position of each bucket: 2 boundary, 0
    // interface and 3 interior faces start at 0, 2 and 2. Faces and nodes need separate sums
    // because node counts differ.
    int64_t faceStart[21], nodeStart[21];
    int64_t nf = 0, nn = 0;
    for (int b = 0; b < 21; ++b)
    {
        faceStart[b] = nf;
        nodeStart[b] = nn;
        nf += s.details[b];
        nn += nodesIn[static_cast<size_t>(b)];
    }
    s.faces.count = faces.count;
    s.faces.npf.resize(faces.npf.size());
    s.faces.f2n.resize(faces.f2n.size());
    s.faces.f2c.resize(faces.f2c.size());
    s.buckets.resize(static_cast<size_t>(faces.count));
    std::vector<int32_t> map(static_cast<size_t>(faces.count));
    for (int i = 0; i < faces.count; ++i)
    {
        const int b = bucket[static_cast<size_t>(i)];
        // Taking the slot also advances the start, so the next face of this bucket lands right
        // behind.
        const int64_t to = faceStart[b]++;
        const int n = faces.npf[static_cast<size_t>(i)];
        std::copy_n(faces.f2n.begin() + faces.offsets[static_cast<size_t>(i)], n, s.faces.f2n.begin() + nodeStart[b]);
        nodeStart[b] += n;
        s.faces.npf[static_cast<size_t>(to)] = n;
        s.faces.f2c[static_cast<size_t>(2 * to)] = faces.f2c[static_cast<size_t>(2 * i)];
        s.faces.f2c[static_cast<size_t>(2 * to + 1)] = faces.f2c[static_cast<size_t>(2 * i + 1)];
        s.buckets[static_cast<size_t>(to)] = b;
        // Maps the old zero-based index to the new 1-based face number, which is why
        // permute_zone_data gets base 1 below.
        map[static_cast<size_t>(i)] = static_cast<int32_t>(to + 1);
    }
    s.faces.offsets.assign(static_cast<size_t>(faces.count) + 1, 0);
    for (int i = 0; i < faces.count; ++i)
        s.faces.offsets[static_cast<size_t>(i) + 1] = s.faces.offsets[static_cast<size_t>(i)] + s.faces.npf[static_cast<size_t>(i)];
    permute_zone_data(fh, sim, zone, map, 3, 1);
    // The lists get new numbers but keep their order for now; sortSurface puts them in ascending
    // order later.
    for (int32_t& f : boundary.faces)
        f = map[static_cast<size_t>(f - 1)];
    for (int32_t& f : interface.faces)
        f = map[static_cast<size_t>(f - 1)];
    s.boundary = std::move(boundary);
    s.interface = std::move(interface);
    return s;
}

// Prints the cell's kind and the nodes of its faces to standard output, to show what did not match
// just before the caller raises.
void reportCell(int position, const std::vector<int32_t>& nodes, int kind, const std::vector<int32_t>& faces,
                const Faces& f)
{
    std::printf("\ncell %d: n_nodes_per_cell=%d, type=%d,name=%s, DTF_CELLTYPE_TO_NNODES=%d\n", position,
                static_cast<int>(nodes.size()), kind, DTF_CELL_KIND_NAMES[kind], DTF_CELLTYPE_TO_NNODES[kind]);
    for (size_t i = 0; i < faces.size(); ++i)
    {
        std::printf("face %d:", static_cast<int>(i));
        const size_t face = static_cast<size_t>(faces[i] - 1);
        for (int64_t j = f.offsets[face]; j < f.offsets[face + 1]; ++j)
            std::printf("%d ", f.f2n[static_cast<size_t>(j)]);
        std::printf("\n");
    }
}

// Derives cells from the sorted faces: collects the faces of each cell, names its kind, renumbers
// cells kind by kind and writes the cell arrays. The zone record must already hold the sorted
// faces, since it is read from the file and written back here.
void poly_build_cells(int fh, int sim, int zone, int record, Sorted& s)
{
    dtf_poly_zone p = read_poly_zone(fh, record);
    Faces& f = s.faces;
    // No stored cell count is used; the largest number in f2c decides it.
    int cells = 0;
    for (int32_t c : f.f2c)
        cells = std::max(cells, static_cast<int>(c));
    std::vector<std::vector<int32_t>> cellFaces(static_cast<size_t>(cells));
    // Faces are visited in ascending order, so each cell's face list is sorted by number and
    // therefore by kind and class.
    for (int i = 0; i < f.count; ++i)
        for (int side = 0; side < 2; ++side)
        {
            const int32_t c = f.f2c[static_cast<size_t>(2 * i + side)];
            if (c > 0)
                cellFaces[static_cast<size_t>(c - 1)].push_back(i + 1);
        }
    std::vector<int> kind(static_cast<size_t>(cells));
    int32_t kinds[11] = {};
    for (int c = 0; c < cells; ++c)
    {
        std::vector<int> buckets;
        for (int32_t face : cellFaces[static_cast<size_t>(c)])
            buckets.push_back(s.buckets[static_cast<size_t>(face - 1)]);
        kind[static_cast<size_t>(c)] = poly_cell_kind(buckets);
        ++kinds[kind[static_cast<size_t>(c)]];
    }
    // First new position of each kind; general cells are expected last, as variableStarts relies
    // on that order. Cells of kinds 1, 0, 0 start at 0 for kind 0 and 2 for kind 1, which gives
    // the map 2, 0, 1.
    int64_t start[11];
    int64_t running = 0;
    for (int k = 0; k < 11; ++k)
    {
        start[k] = running;
        running += kinds[k];
    }
    std::vector<int32_t> map(static_cast<size_t>(cells));
    for (int c = 0; c < cells; ++c)
        map[static_cast<size_t>(c)] = static_cast<int32_t>(start[kind[static_cast<size_t>(c)]]++);
    std::vector<std::vector<int32_t>> ordered(static_cast<size_t>(cells));
    std::vector<int> orderedKind(static_cast<size_t>(cells));
    for (int c = 0; c < cells; ++c)
    {
        // The face lists are moved out, so cellFaces must not be used past this loop.
        ordered[static_cast<size_t>(map[static_cast<size_t>(c)])] = std::move(cellFaces[static_cast<size_t>(c)]);
        orderedKind[static_cast<size_t>(map[static_cast<size_t>(c)])] = kind[static_cast<size_t>(c)];
    }
    permute_zone_data(fh, sim, zone, map, 4, 0);
    // This has to come before the node lists are built, because poly_polygon_nodes compares f2c
    // with the new cell number. The -1 of a one-sided face stays as it is.
    for (int32_t& c : f.f2c)
        if (c > 0)
            c = map[static_cast<size_t>(c - 1)] + 1;
    const int groupList = zone_list_record(fh, sim, zone, DTF_SLOT_CELL_GROUP, true);
    if (groupList != -1)
    {
        const dtf_cell_groups groups = dtf_read_cell_groups(fh, groupList);
        for (int32_t cellRecord : groups.records)
        {
            if (cellRecord == -1)
                continue;
            // Groups name cells by number, so they must follow the renumbering or they would point
            // at other cells.
            std::vector<int32_t> groupCells = loadInts(fh, cellRecord);
            for (int32_t& c : groupCells)
            {
                if (c < 1 || c > cells)
                    DTF_RAISE(DTF_ERR_POLY_CELL);
                c = map[static_cast<size_t>(c - 1)] + 1;
            }
            int32_t r = cellRecord;
            writeInts(fh, &r, groupCells);
        }
    }
    std::vector<int32_t> fpc, c2f, npc, c2n;
    const bool twoD = p.two_d == 1;
    for (int c = 0; c < cells; ++c)
    {
        const std::vector<int32_t>& faces = ordered[static_cast<size_t>(c)];
        fpc.push_back(static_cast<int32_t>(faces.size()));
        c2f.insert(c2f.end(), faces.begin(), faces.end());
        // In 2-D the nodes follow the outline of the cell; in 3-D they are a sorted set, since a
        // polyhedron has no single ring.
        const std::vector<int32_t> nodes = twoD ? poly_polygon_nodes(c + 1, faces, f.offsets, f.npf, f.f2n, f.f2c)
                                                : poly_cell_nodes(faces, f.offsets, f.npf, f.f2n, p.v[DTF_PZ_NODES]);
        const int k = orderedKind[static_cast<size_t>(c)];
        // The kind was chosen from face shapes alone, so the node count confirms that the faces
        // really join up. Four triangles that do not share their corners, for instance, have more
        // than a tetrahedron's four nodes.
        if (k != DTF_POLY_CELL && static_cast<int>(nodes.size()) != DTF_CELLTYPE_TO_NNODES[k])
        {
            reportCell(c, nodes, k, faces, f);
            DTF_RAISE(DTF_ERR_POLY_NODE);
        }
        npc.push_back(static_cast<int32_t>(nodes.size()));
        c2n.insert(c2n.end(), nodes.begin(), nodes.end());
    }
    std::vector<int32_t> kindCounts(kinds, kinds + 11);
    writeInts(fh, &p.v[DTF_PZ_CELL_KINDS], kindCounts);
    writeInts(fh, &p.v[DTF_PZ_FACES_PER_CELL], fpc);
    writeInts(fh, &p.v[DTF_PZ_C2F], c2f);
    writeInts(fh, &p.v[DTF_PZ_F2C], f.f2c);
    writeInts(fh, &p.v[DTF_PZ_NODES_PER_CELL], npc);
    writeInts(fh, &p.v[DTF_PZ_C2N], c2n);
    p.v[DTF_PZ_CELLS] = cells;
    p.v[DTF_PZ_C2F_LENGTH] = checkedInt(static_cast<int64_t>(c2f.size()));
    p.v[DTF_PZ_C2N_LENGTH] = checkedInt(static_cast<int64_t>(c2n.size()));
    write_poly_zone(fh, record, p);
    // Keeps the zero-based new position of each old cell with the zone. It is stored after
    // permute_zone_data has run, as the map itself must stay in the old cell order.
    const char* name = "POLY_CELL_MAP";
    const int list = zone_list_record(fh, sim, zone, DTF_SLOT_DATA, false);
    const int existing = dtf_find_zone_data(fh, sim, zone, name);
    if (existing == -1)
        dtf_add_data(fh, list, name, cells, map.data(), DTF_INT_DATA, "None", 4);
    else
        dtf_update_data(fh, list, existing, name, cells, map.data(), DTF_INT_DATA, "None", 4);
}
}

// Finds sides with a midpoint by testing three nodes in a row for lying on a line. Returns the
// number of unmarked nodes and the number of marked pairs: a square gives 4 and 0, a triangle with
// three midpoints gives 0 and 3.
std::pair<int, int> poly_face_sides(int n, const int32_t* nodes, const double* x, const double* y, const double* z)
{
    std::vector<char> marked(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i)
    {
        // A marked node already belongs to a pair, so no new pair starts from it.
        if (marked[static_cast<size_t>(i)])
            continue;
        const int o = nodes[i], a = nodes[(i + 1) % n], b = nodes[(i + 2) % n];
        const double e1[3] = {x[a] - x[o], y[a] - y[o], z[a] - z[o]};
        const double e2[3] = {x[b] - x[o], y[b] - y[o], z[b] - z[o]};
        const double l1 = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
        const double l2 = std::sqrt(e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2]);
        // Dividing the cross product by h squared makes the test independent of scale, since both
        // grow with the square of the lengths. A right-angled corner with unit sides gives about
        // 2.9, a straight line about 0.
        const double h = l1 * l2 / (l1 + l2);
        const double c[3] = {e2[1] * e1[2] - e2[2] * e1[1], e2[2] * e1[0] - e2[0] * e1[2],
                             e2[0] * e1[1] - e2[1] * e1[0]};
        const double cross = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        // With coincident nodes h is 0 and the quotient is not a number, so the comparison fails
        // and the nodes stay unmarked.
        if (cross / (h * h) < 1e-8)
        {
            marked[static_cast<size_t>(i)] = 1;
            marked[static_cast<size_t>((i + 1) % n)] = 1;
        }
    }
    const int m = static_cast<int>(std::count(marked.begin(), marked.end(), 1));
    // An odd number cannot split into pairs, so the face is then reported as having no midpoints.
    return m % 2 == 0 ? std::make_pair(n - m, m / 2) : std::make_pair(n, 0);
}

// Names a cell by its number of faces and their kinds, ignoring whether they are boundary,
// interface or interior. Mixes not listed here become general cells, such as five quadratic faces
// shaped like a prism.
int poly_cell_kind(const std::vector<int>& faceBuckets)
{
    int count[7] = {};
    for (int b : faceBuckets)
        ++count[b / 3];
    const int n = static_cast<int>(faceBuckets.size());
    if (count[DTF_POLY_FACE] > 0)
        return DTF_POLY_CELL;
    auto only = [&](int kind) { return count[kind] == n; };
    // Edges appear only in 2-D zones, so four faces can mean a quadrilateral as well as a
    // tetrahedron, and the face kind tells them apart.
    switch (n)
    {
    case 3:
        if (only(DTF_EDGE))
            return DTF_TRIANGLE_CELL;
        if (only(DTF_EDGE_QUADRATIC))
            return DTF_TRIANGLE_QUADRATIC_CELL;
        break;
    case 4:
        if (only(DTF_TRIANGLE_FACE))
            return DTF_TETRAHEDRON;
        if (only(DTF_TRIANGLE_QUADRATIC_FACE))
            return DTF_TETRAHEDRON_QUADRATIC;
        if (only(DTF_EDGE))
            return DTF_QUADRILATERAL_CELL;
        if (only(DTF_EDGE_QUADRATIC))
            return DTF_QUADRILATERAL_QUADRATIC_CELL;
        break;
    case 5:
        if (count[DTF_TRIANGLE_FACE] == 4 && count[DTF_QUADRILATERAL_FACE] == 1)
            return DTF_PYRAMID;
        if (count[DTF_TRIANGLE_FACE] == 2 && count[DTF_QUADRILATERAL_FACE] == 3)
            return DTF_PRISM;
        break;
    case 6:
        if (only(DTF_QUADRILATERAL_FACE))
            return DTF_HEXAHEDRON;
        if (only(DTF_QUADRILATERAL_QUADRATIC_FACE))
            return DTF_HEXAHEDRON_QUADRATIC;
        break;
    default:
        break;
    }
    return DTF_POLY_CELL;
}

// Chains the edges of a 2-D cell into one ring of nodes. The first and last node of an edge are
// taken as its ends, so a middle node keeps its place between them. An empty or broken chain
// raises.
std::vector<int32_t> poly_polygon_nodes(int cell, const std::vector<int32_t>& faces, const std::vector<int64_t>& offsets,
                                        const std::vector<int32_t>& npf, const std::vector<int32_t>& f2n,
                                        const std::vector<int32_t>& f2c)
{
    std::vector<std::vector<int32_t>> edges;
    for (int32_t face : faces)
    {
        const size_t i = static_cast<size_t>(face - 1);
        std::vector<int32_t> nodes(f2n.begin() + offsets[i], f2n.begin() + offsets[i] + npf[i]);
        // An edge is stored in the direction of its first cell; turning it round for the other
        // cell makes the edges run the same way around this one.
        if (f2c[2 * i] != cell)
            std::reverse(nodes.begin(), nodes.end());
        edges.push_back(nodes);
    }
    std::vector<int32_t> walk;
    std::vector<char> walked(edges.size(), 0);
    if (edges.empty())
        DTF_RAISE(DTF_ERR_POLY_NODE);
    walk = edges[0];
    walked[0] = 1;
    // Each round walks one more edge, so the walk ends after at most every edge.
    for (size_t round = 1; round < edges.size(); ++round)
    {
        size_t next = edges.size();
        // Looks for an unused edge that starts where the walk ends; the edges may be stored in any
        // order.
        for (size_t e = 0; e < edges.size() && next == edges.size(); ++e)
            if (!walked[e] && edges[e].front() == walk.back())
                next = e;
        if (next == edges.size())
            DTF_RAISE(DTF_ERR_POLY_NODE);
        walked[next] = 1;
        // Nodes already in the walk are skipped, so the closing edge does not repeat the start:
        // 1-2, 2-3, 3-4, 4-1 gives 1, 2, 3, 4.
        for (int32_t node : edges[next])
            if (std::find(walk.begin(), walk.end(), node) == walk.end())
                walk.push_back(node);
    }
    return walk;
}

// Gathers the nodes of the faces and removes repeats. The result is in ascending order and says
// nothing about corner positions, so it must not be read as a standard element ordering.
std::vector<int32_t> poly_cell_nodes(const std::vector<int32_t>& faces, const std::vector<int64_t>& offsets,
                                     const std::vector<int32_t>& npf, const std::vector<int32_t>& f2n, int nodes)
{
    std::vector<int32_t> all;
    for (int32_t face : faces)
    {
        const size_t i = static_cast<size_t>(face - 1);
        DTF_ASSERT(offsets[i] + npf[i] <= static_cast<int64_t>(f2n.size()));
        for (int64_t j = offsets[i]; j < offsets[i] + npf[i]; ++j)
        {
            DTF_ASSERT(f2n[static_cast<size_t>(j)] >= 1 && f2n[static_cast<size_t>(j)] <= nodes);
            all.push_back(f2n[static_cast<size_t>(j)]);
        }
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

// Moves the data sets of one topology type to match a renumbering. map[j] is the new place of old
// element j, counted from base, and must be a permutation; only its range is checked here. A zone
// without a data list is left alone.
void permute_zone_data(int fh, int sim, int zone, const std::vector<int32_t>& map, int t, int base)
{
    const int list = zone_list_record(fh, sim, zone, DTF_SLOT_DATA, true);
    if (list == -1)
        return;
    const int n = static_cast<int>(map.size());
    for (int32_t v : map)
        if (v < base || v > base + n - 1)
            DTF_RAISE(DTF_ERR_ELEMENT_COUNT);
    const int count = dtf_data_count(fh, list);
    for (int number = 1; number <= count; ++number)
    {
        const dtf_data_info_result info = dtf_data_info(fh, list, number);
        if (info.topo_type != t)
            continue;
        // A data set of another length cannot be matched to the elements, so it raises instead of
        // being partly moved.
        if (info.count != n)
            DTF_RAISE(DTF_ERR_ELEMENT_COUNT);
        const int type = info.data_type;
        if (type < DTF_INT_DATA || type > DTF_STRING_DATA)
            continue;
        // Bytes per value: 8 for doubles, 80 for fixed-width strings and 4 for the other types.
        // Working in bytes lets one loop serve them all.
        const size_t size = type == DTF_DOUBLE_DATA ? 8 : (type == DTF_STRING_DATA ? 80 : 4);
        std::vector<char> values(size * static_cast<size_t>(n)), placed(values.size());
        dtf_read_data(fh, list, number, values.data(), type);
        // With map 2, 0, 1 and base 0, values a, b, c become b, c, a.
        for (int j = 0; j < n; ++j)
            std::copy_n(values.begin() + static_cast<int64_t>(size) * j, size,
                        placed.begin() + static_cast<int64_t>(size) * (map[static_cast<size_t>(j)] - base));
        dtf_update_data(fh, list, number, info.name.c_str(), n, placed.data(), type, info.units.c_str(),
                        info.topo_type);
    }
}

// Does the one-time conversion of a stored zone and returns at once if it is already marked
// complete. The order of steps matters: kinds are needed for the face sort, and the sorted faces
// for the cells.
void complete_poly_zone(int fh, int sim, int zone)
{
    const int record = dtf_zone_record(fh, sim, zone);
    dtf_poly_zone p = read_poly_zone(fh, record);
    if (p.complete != 0)
        return;
    if (p.two_d != 0 && p.two_d != 1)
        DTF_RAISE(DTF_ERR_POLY_2D);
    const bool twoD = p.two_d == 1;
    const Faces faces = loadFaces(fh, p);
    std::vector<double> xyz[3];
    // A 2-D zone is classified by node count alone, so its coordinates are not loaded.
    if (!twoD)
        for (int c = 0; c < 3; ++c)
            xyz[c] = loadCoordinate(fh, p.v[DTF_PZ_X + c], p.v[DTF_PZ_NODES]);
    std::vector<int> kinds(static_cast<size_t>(faces.count));
    for (int i = 0; i < faces.count; ++i)
        kinds[static_cast<size_t>(i)] = faceKind(twoD, faces.npf[static_cast<size_t>(i)],
                                                 faces.f2n.data() + faces.offsets[static_cast<size_t>(i)], xyz);
    // Adding boundary faces or a record rewrites the zone, and the surface lists below must be
    // loaded from the updated version.
    if (poly_default_bcs(fh, sim, zone, record, faces))
        p = read_poly_zone(fh, record);
    SurfaceList boundary =
        loadSurface(fh, p, DTF_PZ_BFACE_NUMBERS, DTF_PZ_BFACE_RECORDS, p.v[DTF_PZ_BFACES], faces.count);
    SurfaceList interface =
        loadSurface(fh, p, DTF_PZ_IFACE_NUMBERS, DTF_PZ_IFACE_RECORDS, p.v[DTF_PZ_IFACES], faces.count);
    Sorted s = poly_sort_faces(fh, sim, zone, faces, kinds, std::move(boundary), std::move(interface));
    p = read_poly_zone(fh, record);
    // All arrays that depend on face order are replaced together, since a mix of old and new
    // numbering would tie faces to the wrong nodes or cells.
    writeInts(fh, &p.v[DTF_PZ_NODES_PER_FACE], s.faces.npf);
    writeInts(fh, &p.v[DTF_PZ_FACE_KINDS], std::vector<int32_t>(s.kinds, s.kinds + 7));
    writeInts(fh, &p.v[DTF_PZ_FACE_DETAILS], std::vector<int32_t>(s.details, s.details + 21));
    writeInts(fh, &p.v[DTF_PZ_F2N], s.faces.f2n);
    writeInts(fh, &p.v[DTF_PZ_F2C], s.faces.f2c);
    writeInts(fh, &p.v[DTF_PZ_BFACE_NUMBERS], s.boundary.faces);
    writeInts(fh, &p.v[DTF_PZ_BFACE_RECORDS], s.boundary.records);
    writeInts(fh, &p.v[DTF_PZ_IFACE_NUMBERS], s.interface.faces);
    writeInts(fh, &p.v[DTF_PZ_IFACE_RECORDS], s.interface.records);
    p.v[DTF_PZ_F2N_LENGTH] = checkedInt(static_cast<int64_t>(s.faces.f2n.size()));
    p.v[DTF_PZ_F2C_LENGTH] = checkedInt(static_cast<int64_t>(s.faces.f2c.size()));
    p.complete = 1;
    // Must come before poly_build_cells, which reads the zone from the file again and adds the
    // cell arrays to it.
    write_poly_zone(fh, record, p);
    poly_build_cells(fh, sim, zone, record, s);
    // Cell building leaves face numbers alone, so the lists can be put in ascending order now. p
    // is read again below to keep the cell records just written.
    sortSurface(s.boundary);
    sortSurface(s.interface);
    p = read_poly_zone(fh, record);
    writeInts(fh, &p.v[DTF_PZ_BFACE_NUMBERS], s.boundary.faces);
    writeInts(fh, &p.v[DTF_PZ_BFACE_RECORDS], s.boundary.records);
    writeInts(fh, &p.v[DTF_PZ_IFACE_NUMBERS], s.interface.faces);
    writeInts(fh, &p.v[DTF_PZ_IFACE_RECORDS], s.interface.records);
    write_poly_zone(fh, record, p);
}

namespace
{
// Where each variable-kind element (the last kind) starts in its flat node list,
// after all elements of the fixed kinds.
std::vector<int32_t> variableStarts(int fh, int countsRecord, const std::vector<int32_t>& kinds, const int* nodesPer,
                                    int variableKind, int total)
{
    // Stays empty when there are no elements of the variable kind, and the counts record is not
    // read then.
    std::vector<int32_t> starts;
    if (kinds[static_cast<size_t>(variableKind)] <= 0)
        return starts;
    const std::vector<int32_t> counts = loadInts(fh, countsRecord);
    if (static_cast<int64_t>(counts.size()) < total)
        DTF_RAISE(DTF_ERR_CONNECTIVITY);
    // Starts are 1-based. Two 4-node cells followed by general cells of 7 and 9 nodes give 1 + 8 =
    // 9 for the first and 16 for the second.
    int64_t start = 1;
    for (int k = 0; k < variableKind; ++k)
        start += int64_t(kinds[static_cast<size_t>(k)]) * nodesPer[k];
    // The last kinds[variableKind] elements are the variable ones, which holds because elements
    // are stored kind by kind.
    for (int64_t i = total - kinds[static_cast<size_t>(variableKind)]; i < total; ++i)
    {
        starts.push_back(checkedInt(start));
        start += counts[static_cast<size_t>(i)];
    }
    return starts;
}
}

// Fills cte from the stored zone, completing the zone first if needed, so a call that only asks
// for information may write to the file.
void fill_poly_cte(int fh, int sim, int zone, dtf_cte& cte)
{
    const int record = dtf_zone_record(fh, sim, zone);
    if (read_poly_zone(fh, record).complete == 0)
        complete_poly_zone(fh, sim, zone);
    const dtf_poly_zone p = read_poly_zone(fh, record);
    cte.kind = DTF_CTE_POLY;
    cte.two_d = p.two_d;
    cte.nodes = p.v[DTF_PZ_NODES];
    const int bcList = p.v[DTF_PZ_BC];
    if (bcList != -1)
        cte.bcs = dtf_read_bc_records(fh, bcList);
    cte.faces = p.v[DTF_PZ_FACES];
    cte.bfaces = p.v[DTF_PZ_BFACES];
    cte.ifaces = p.v[DTF_PZ_IFACES];
    // Faces on neither surface list; this assumes no face is on both.
    cte.interior = cte.faces - cte.bfaces - cte.ifaces;
    const std::vector<int32_t> kinds = loadInts(fh, p.v[DTF_PZ_FACE_KINDS]);
    const std::vector<int32_t> details = loadInts(fh, p.v[DTF_PZ_FACE_DETAILS]);
    const std::vector<int32_t> cellKinds = loadInts(fh, p.v[DTF_PZ_CELL_KINDS]);
    // The copies below go into fixed arrays of these sizes, so a different length must be stopped
    // here.
    if (kinds.size() != 7 || details.size() != 21 || cellKinds.size() != 11)
        DTF_RAISE(DTF_ERR_CONNECTIVITY);
    std::copy(kinds.begin(), kinds.end(), cte.face_kinds);
    std::copy(details.begin(), details.end(), cte.face_details);
    std::copy(cellKinds.begin(), cellKinds.end(), cte.cell_kinds);
    // A negative count is replaced by INT32_MIN so that it cannot quietly cancel out: -1 and 6
    // would otherwise pass as a total of 5.
    int64_t detailSum = 0, cellSum = 0;
    for (int32_t d : details)
        detailSum += d < 0 ? INT32_MIN : d;
    for (int32_t c : cellKinds)
        cellSum += c < 0 ? INT32_MIN : c;
    if (detailSum != cte.faces || cellSum != p.v[DTF_PZ_CELLS])
        DTF_RAISE(DTF_ERR_CONNECTIVITY);
    cte.cells = p.v[DTF_PZ_CELLS];
    cte.f2n_length = p.v[DTF_PZ_F2N_LENGTH];
    cte.f2c_length = p.v[DTF_PZ_F2C_LENGTH];
    cte.c2n_length = p.v[DTF_PZ_C2N_LENGTH];
    cte.c2f_length = p.v[DTF_PZ_C2F_LENGTH];
    // The sums must be checked before this point, because variableStarts subtracts a kind count
    // from the total to find its first index.
    cte.poly_cell_starts = variableStarts(fh, p.v[DTF_PZ_NODES_PER_CELL], cellKinds, DTF_CELLTYPE_TO_NNODES,
                                          DTF_POLY_CELL, cte.cells);
    cte.poly_face_starts = variableStarts(fh, p.v[DTF_PZ_NODES_PER_FACE], kinds, DTF_FACETYPE_TO_NNODES,
                                          DTF_POLY_FACE, cte.faces);
}

void set_destruct_slot(int fh, int sim, int zone, int mode)
{
    destructSlot = {fh, sim, zone, mode};
}

// Returns the stored mode only when file, simulation and zone all match; 0 is the answer for other
// zones and after a clear.
int get_destruct_slot(int fh, int sim, int zone)
{
    if (destructSlot.fh == fh && destructSlot.sim == sim && destructSlot.zone == zone)
        return destructSlot.mode;
    return 0;
}

void clear_destruct_slot()
{
    destructSlot = DestructSlot();
}
