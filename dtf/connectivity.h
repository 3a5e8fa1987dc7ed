#pragma once
// Face and cell kinds, and the face hashing of unstructured zones: every face of every
// cell is hashed by its node set, so the two cells of each face meet in one entry.

#include <cstdint>
#include <vector>

enum dtf_face_kind
{
    DTF_EDGE,
    DTF_TRIANGLE_FACE,
    DTF_QUADRILATERAL_FACE,
    DTF_EDGE_QUADRATIC,
    DTF_TRIANGLE_QUADRATIC_FACE,
    DTF_QUADRILATERAL_QUADRATIC_FACE,
    DTF_POLY_FACE,
    DTF_FACE_KINDS
};

enum dtf_cell_kind
{
    DTF_TRIANGLE_CELL,
    DTF_QUADRILATERAL_CELL,
    DTF_TETRAHEDRON,
    DTF_PYRAMID,
    DTF_PRISM,
    DTF_HEXAHEDRON,
    DTF_TRIANGLE_QUADRATIC_CELL,
    DTF_QUADRILATERAL_QUADRATIC_CELL,
    DTF_TETRAHEDRON_QUADRATIC,
    DTF_HEXAHEDRON_QUADRATIC,
    DTF_POLY_CELL,
    DTF_CELL_KINDS
};

constexpr int DTF_FACE_BUCKETS = 21;

extern const char* const DTF_FACE_KIND_NAMES[DTF_FACE_KINDS];
extern const char* const DTF_CELL_KIND_NAMES[DTF_CELL_KINDS];
// -1 for the variable kinds.
extern const int DTF_FACETYPE_TO_NNODES[DTF_FACE_KINDS];
extern const int DTF_CELLTYPE_TO_NNODES[DTF_CELL_KINDS];
extern const int DTF_CELLTYPE_TO_NFACES[DTF_CELL_KINDS];

// One face of a linear cell kind: its face kind and its nodes' positions in the cell.
struct dtf_cell_face
{
    int kind;
    int count;
    int nodes[4];
};

// The faces of the six linear cell kinds, in local face order.
const std::vector<dtf_cell_face>& dtf_cell_faces(int cellKind);

// What hashing one unstructured zone leaves for its connectivity table.
struct dtf_face_hash_results
{
    int fh = -1, sim = -1, zone = -1;
    // Edge, triangle, quadrilateral faces by boundary, interface, interior.
    int32_t details[9] = {};
    int32_t kinds[3] = {};
    int boundary = 0, interface = 0;
    std::vector<int32_t> f2n, f2c, c2f;
    std::vector<int32_t> bfaces, brecords, ifaces, irecords;
};

dtf_face_hash_results& dtf_face_hash();
void hash_unstruct_zone(int fh, int sim, int zone);
void reset_face_hash_results();
