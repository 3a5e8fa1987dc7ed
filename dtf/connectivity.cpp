/*
 * Turns the cell and surface lists of one unstructured zone into numbered faces, with the nodes
 * and cells of the faces and the faces of the cells. hash_unstruct_zone checks the counts in the
 * zone record, puts the boundary and interface faces into a hash pool, adds the faces of the
 * cells, and has gather number what the pool then holds. The outcome stays in one shared results
 * object that dtf_face_hash hands out by reference, so a caller must take it before another zone
 * is hashed or the results are reset.
 */
#include "dtf/connectivity.h"

#include "dtf/array.h"
#include "dtf/f2n_face.h"
#include "dtf/file.h"
#include "dtf/io.h"
#include "dtf/sim.h"
#include "dtf/utils.h"
#include "dtf/zone.h"

#include <algorithm>

const char* const DTF_FACE_KIND_NAMES[DTF_FACE_KINDS] = {
    "Edge", "Triangle", "Quadrilateral", "Edge-Quadratic", "Triangle-Quadratic", "Quadrilateral-Quadratic",
    "Poly-Face"};
const char* const DTF_CELL_KIND_NAMES[DTF_CELL_KINDS] = {"Triangle",
                                                         "Quadrilateral",
                                                         "Tetrahedron",
                                                         "Pyramid",
                                                         "Prism",
                                                         "Hexahedron",
                                                         "Triangle-Quadratic",
                                                         "Quadrilateral-Quadratic",
                                                         "Tetrahedron-Quadratic",
                                                         "Hexahedron-Quadratic",
                                                         "Poly-Cell"};
const int DTF_FACETYPE_TO_NNODES[DTF_FACE_KINDS] = {2, 3, 4, 3, 6, 8, -1};
const int DTF_CELLTYPE_TO_NNODES[DTF_CELL_KINDS] = {3, 4, 4, 5, 6, 8, 6, 8, 10, 20, -1};
// The first six entries must agree with the number of faces dtf_cell_faces lists for the same
// kind: they set the stride of the cell-to-face list, while the position in that table is the
// local face number written into it.
const int DTF_CELLTYPE_TO_NFACES[DTF_CELL_KINDS] = {3, 4, 4, 5, 5, 6, 3, 4, 4, 6, -1};

const std::vector<dtf_cell_face>& dtf_cell_faces(int cellKind)
{
    static const std::vector<dtf_cell_face> faces[6] = {
        {{0, 2, {0, 1}}, {0, 2, {1, 2}}, {0, 2, {2, 0}}},
        {{0, 2, {0, 1}}, {0, 2, {1, 2}}, {0, 2, {2, 3}}, {0, 2, {3, 0}}},
        {{1, 3, {0, 1, 3}}, {1, 3, {1, 2, 3}}, {1, 3, {2, 0, 3}}, {1, 3, {0, 2, 1}}},
        {{2, 4, {0, 3, 2, 1}}, {1, 3, {0, 1, 4}}, {1, 3, {1, 2, 4}}, {1, 3, {2, 3, 4}}, {1, 3, {3, 0, 4}}},
        {{2, 4, {0, 2, 5, 3}}, {2, 4, {2, 1, 4, 5}}, {2, 4, {1, 0, 3, 4}}, {1, 3, {0, 1, 2}}, {1, 3, {3, 5, 4}}},
        {{2, 4, {0, 1, 2, 3}},
         {2, 4, {1, 5, 6, 2}},
         {2, 4, {5, 4, 7, 6}},
         {2, 4, {4, 0, 3, 7}},
         {2, 4, {0, 4, 5, 1}},
         {2, 4, {2, 6, 7, 3}}}};
    // Quadratic and polyhedral kinds have no row here, so asking for one stops at the assertion
    // instead of reading past the table.
    DTF_ASSERT(cellKind >= 0 && cellKind < 6);
    return faces[cellKind];
}

namespace
{
dtf_face_hash_results results;

// A count read from a zone record: negative ones are corrupt.
int64_t checkedCount(int32_t count)
{
    // The result is 64 bits wide so that callers can add and multiply counts before comparing them
    // with the 32-bit limits.
    if (count < 0)
        DTF_RAISE(DTF_ERR_CONNECTIVITY);
    return count;
}

// The face list of one class (boundary or interface) of the zone record.
void addSurfaceFaces(dtf_hash_pool* pool, int fh, const int32_t counts[3], int nodesRecord, int recordsRecord,
                     int addType, int nodeCount)
{
    // The three counts are edges, triangles and quadrilaterals, and the lists hold the faces in
    // that order.
    const int64_t faces = checkedCount(counts[0]) + checkedCount(counts[1]) + checkedCount(counts[2]);
    if (faces == 0 || nodesRecord == -1)
        return;
    const std::vector<int32_t> nodes = dtf_load_numeric_as<int32_t>(fh, nodesRecord);
    const std::vector<int32_t> records = dtf_load_numeric_as<int32_t>(fh, recordsRecord);
    // A face of kind k has k + 2 nodes, packed without gaps. Counts of 0, 2 and 1 need 2 * 3 + 4 =
    // 10 node numbers and 3 records; shorter lists are refused before the loop walks them.
    const int64_t needed = 2 * int64_t(counts[0]) + 3 * int64_t(counts[1]) + 4 * int64_t(counts[2]);
    if (int64_t(nodes.size()) < needed || int64_t(records.size()) < faces)
        DTF_RAISE(DTF_ERR_CONNECTIVITY);
    size_t offset = 0;
    size_t face = 0;
    for (int kind = 0; kind < 3; ++kind)
        for (int i = 0; i < counts[kind]; ++i, ++face)
        {
            const int n = kind + 2;
            const int32_t* faceNodes = nodes.data() + offset;
            offset += static_cast<size_t>(n);
            dtf_f2n_copy found;
            // Node numbers are 1-based. A face with a number outside the zone gets code 1 and is
            // not put into the pool. The cell and local face are -1 because a surface list does
            // not know them; they come with the cells later.
            int code = std::any_of(faceNodes, faceNodes + n, [&](int32_t v) { return v < 1 || v > nodeCount; })
                           ? 1
                           : f2n_add(pool, n, faceNodes, -1, records[face], addType, -1, &found, kind);
            if (code != 0)
                f2n_report(code, n, faceNodes, 1, results.zone, -1, records[face], found, nullptr);
        }
}

// Works in two passes over the pool: the first counts the faces per bucket, the second uses the
// resulting start positions to place each face directly. Both passes must skip the same entries,
// or faces would land in another bucket's range.
void gather(const dtf_hash_pool* pool, const int32_t cells[6])
{
    const dtf_hash* hash = pool->hash;
    const int entries = dtf_hash_entry_count(hash);
    int32_t* details = results.details;
    for (int e = 0; e < entries; ++e)
    {
        const auto* face = static_cast<const dtf_f2n_face*>(dtf_hash_entry_data(hash, e));
        if (face_has_no_cells(*face))
            continue;
        const int kind = face->n_nodes - 2;
        const int cls = face->type == DTF_FACE_BOUNDARY ? 0 : (face->type == DTF_FACE_INTERFACE ? 1 : 2);
        DTF_ASSERT(kind >= 0 && kind < 3 && face->type >= 1 && face->type <= 3);
        // Buckets run by kind first and by class second: an interior triangle has kind 1 and class
        // 2, so it is counted in bucket 5.
        ++details[3 * kind + cls];
        results.boundary += cls == 0;
        results.interface += cls == 1;
    }
    // Running starts of the nine buckets, in faces and in nodes. With 4 boundary and 6 interior
    // triangles and nothing else, the boundary ones become faces 1 to 4 and the interior ones 5 to
    // 10, whose nodes start at position 12.
    int64_t faceStart[9], nodeStart[9];
    int64_t faces = 0, nodes = 0;
    for (int b = 0; b < 9; ++b)
    {
        faceStart[b] = faces;
        nodeStart[b] = nodes;
        faces += details[b];
        nodes += int64_t(details[b]) * (b / 3 + 2);
    }
    for (int k = 0; k < 3; ++k)
        results.kinds[k] = details[3 * k] + details[3 * k + 1] + details[3 * k + 2];
    // Where each linear cell kind's block starts in the cell-to-face list, and its
    // first cell number.
    int64_t c2fStart[6], cellStart[6];
    int64_t c2f = 0, cellNumber = 0;
    for (int k = 0; k < 6; ++k)
    {
        c2fStart[k] = c2f;
        cellStart[k] = cellNumber;
        c2f += int64_t(cells[k]) * DTF_CELLTYPE_TO_NFACES[k];
        cellNumber += cells[k];
    }
    results.f2n.assign(static_cast<size_t>(nodes), 0);
    // Two cells per face; -1 stays where a face has a cell on one side alone.
    results.f2c.assign(static_cast<size_t>(2 * faces), -1);
    results.c2f.assign(static_cast<size_t>(c2f), 0);
    auto setCellFace = [&](int cell, int local, int32_t number) {
        // Finds the kind block that holds the cell by walking down from the last one. With 2
        // tetrahedra and 1 prism, cell 3 is the prism: its block starts at cell 2 (0-based) and at
        // position 8 of the list, so its local face 1 goes to position 9. Empty kinds share a
        // start with the next kind and are passed over.
        int k = 5;
        while (k > 0 && cell - 1 < cellStart[k])
            --k;
        DTF_ASSERT(cell >= 1 && cell <= cellNumber && local >= 0 && local < DTF_CELLTYPE_TO_NFACES[k]);
        results.c2f[static_cast<size_t>(c2fStart[k] + (cell - 1 - cellStart[k]) * DTF_CELLTYPE_TO_NFACES[k] + local)] =
            number;
    };
    for (int e = 0; e < entries; ++e)
    {
        const auto* face = static_cast<const dtf_f2n_face*>(dtf_hash_entry_data(hash, e));
        if (face_has_no_cells(*face))
            continue;
        const int cls = face->type == DTF_FACE_BOUNDARY ? 0 : (face->type == DTF_FACE_INTERFACE ? 1 : 2);
        const int b = 3 * (face->n_nodes - 2) + cls;
        // The bucket start is advanced before use, which makes the face number 1-based.
        const int32_t number = static_cast<int32_t>(++faceStart[b]);
        std::copy(face->nodes, face->nodes + face->n_nodes, results.f2n.begin() + nodeStart[b]);
        nodeStart[b] += face->n_nodes;
        results.f2c[static_cast<size_t>(2 * (number - 1))] = face->c1;
        results.f2c[static_cast<size_t>(2 * (number - 1) + 1)] = face->c2;
        if (face->c1 != -1)
            setCellFace(face->c1, face->f1, number);
        if (face->c2 != -1)
            setCellFace(face->c2, face->f2, number);
        if (cls == 0)
        {
            // Face numbers and records are parallel lists in pool order, so the numbers need not
            // ascend from one kind to the next.
            results.bfaces.push_back(number);
            results.brecords.push_back(face->r1);
        }
        else if (cls == 1)
        {
            results.ifaces.push_back(number);
            results.irecords.push_back(face->r1);
        }
    }
}
}

dtf_face_hash_results& dtf_face_hash()
{
    return results;
}

void hash_unstruct_zone(int fh, int sim, int zone)
{
    // Old results go first, so a zone that fails its checks leaves none of the previous zone's
    // faces behind.
    reset_face_hash_results();
    const dtf_unstruct_zone u = read_unstruct_zone(fh, dtf_zone_record(fh, sim, zone));
    const int32_t* cells = &u.v[DTF_UZ_CELLS];
    const int nodeCount = u.v[DTF_UZ_NODES];
    int64_t cellTotal = 0, c2nLength = 0;
    for (int k = 0; k < 6; ++k)
    {
        cellTotal += checkedCount(cells[k]);
        c2nLength += int64_t(cells[k]) * DTF_CELLTYPE_TO_NNODES[k];
    }
    // Cell numbers and positions in the cell-to-node list are kept as 32-bit integers further on,
    // so larger totals are refused here.
    if (nodeCount < 0 || cellTotal > INT32_MAX || c2nLength > INT32_MAX)
        DTF_RAISE(DTF_ERR_CONNECTIVITY);
    const int c2nRecord = cellTotal == 0 ? -1 : u.v[DTF_UZ_CELL_NODES];
    if (!dtf_array_fits(fh, c2nRecord, c2nLength))
        DTF_RAISE(DTF_ERR_CONNECTIVITY);
    const std::vector<int32_t> c2n = dtf_load_numeric_as<int32_t>(fh, c2nRecord);

    dtf_hash_pool* pool =
        hash_pool_create(dtf_bucket_count(fh, cellTotal > 0 ? cellTotal : int64_t(nodeCount) * 13 / 15));
    results.fh = fh;
    results.sim = sim;
    results.zone = zone;
    try
    {
        // Room for the faces at once: each interior face is met twice among the cells' faces,
        // each outer one once there and once in the surface lists. Counts beyond what the file
        // can hold (a face takes at least 8 bytes) are not believed here.
        int64_t cellFaces = 0, surfaceFaces = 0;
        for (int k = 0; k < 6; ++k)
            cellFaces += int64_t(cells[k]) * DTF_CELLTYPE_TO_NFACES[k];
        for (int k = 0; k < 3; ++k)
            surfaceFaces += std::max(0, u.v[DTF_UZ_BFACES + k]) + std::max(0, u.v[DTF_UZ_IFACES + k]);
        // Two tetrahedra that share a face have 8 cell faces and 6 surface faces: (8 + 6) / 2 + 1
        // = 8 places for the 7 faces there are.
        pool->hash->entries.reserve(
            static_cast<size_t>(std::min((cellFaces + surfaceFaces) / 2 + 1, cellFaces + dtf_file_size(fh) / 8)));
        // The surface lists go in before the cells, so a surface face already has its class and
        // record when the cell that owns it is hashed.
        addSurfaceFaces(pool, fh, &u.v[DTF_UZ_BFACES], u.v[DTF_UZ_BFACE_NODES], u.v[DTF_UZ_BFACE_RECORDS],
                        DTF_FACE_BOUNDARY, nodeCount);
        addSurfaceFaces(pool, fh, &u.v[DTF_UZ_IFACES], u.v[DTF_UZ_IFACE_NODES], u.v[DTF_UZ_IFACE_RECORDS],
                        DTF_FACE_INTERFACE, nodeCount);
        size_t offset = 0;
        int cell = 0;
        for (int k = 0; k < 6; ++k)
            for (int i = 0; i < cells[k]; ++i)
            {
                // Cells are numbered from 1 straight through the kinds without restarting. gather
                // relies on this to get from a cell number back to its kind.
                ++cell;
                const int32_t* cellNodes = c2n.data() + offset;
                offset += static_cast<size_t>(DTF_CELLTYPE_TO_NNODES[k]);
                const std::vector<dtf_cell_face>& faces = dtf_cell_faces(k);
                for (size_t f = 0; f < faces.size(); ++f)
                {
                    int32_t nodes[4];
                    int code = 0;
                    for (int j = 0; j < faces[f].count; ++j)
                    {
                        // The table gives positions within the cell; this turns them into node
                        // numbers of the zone. One bad number keeps the whole face out of the
                        // pool, while the cell's other faces still go in.
                        nodes[j] = cellNodes[faces[f].nodes[j]];
                        if (nodes[j] < 1 || nodes[j] > nodeCount)
                            code = 1;
                    }
                    dtf_f2n_copy found;
                    if (code == 0)
                        code = f2n_add(pool, faces[f].count, nodes, cell, -1, DTF_FACE_INTERIOR, static_cast<int>(f),
                                       &found, faces[f].kind);
                    if (code != 0)
                        f2n_report(code, faces[f].count, nodes, 1, zone, -1, -1, found, nullptr);
                }
            }
        const int entries = dtf_hash_entry_count(pool->hash);
        int skipped = 0;
        // Surface faces that matched no cell are counted for the warning. gather leaves them out,
        // so they get no number.
        for (int e = 0; e < entries; ++e)
            skipped += face_has_no_cells(*static_cast<const dtf_f2n_face*>(dtf_hash_entry_data(pool->hash, e)));
        if (skipped > 0)
            dtf_log("Warning: Unstruct zone face hashing skipped %d Faces...\n", skipped);
        gather(pool, cells);
    }
    catch (...)
    {
        // The pool is a raw pointer, so it has to be released here before the error travels on.
        hash_pool_free(pool);
        throw;
    }
    hash_pool_free(pool);
}

void reset_face_hash_results()
{
    results = dtf_face_hash_results();
}
