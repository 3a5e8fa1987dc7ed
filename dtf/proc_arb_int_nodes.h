#pragma once
// Arbitrary interfaces and thin walls: before the virtual zone merges coincident nodes,
// the nodes of one side of each such interface are moved a tiny step in x in the sim's
// coordinate table, so the two sides stay apart. The file keeps its coordinates.

#include <cstdint>
#include <vector>

struct dtf_bc_record;

// One side of one interface.
struct dtf_surface_set
{
    int32_t key = -1;
    // Distinct points of the set's faces, 0-based in the processing's node hash.
    std::vector<int32_t> nodes;
    std::vector<int32_t> zones, scs;
    std::vector<int32_t> edge_nodes, edge_positions;
    std::vector<int32_t> interior_nodes, interior_positions;
};

// 1 when the sim has arbitrary interfaces, else 0 (also after processing thin walls only).
int process_zones_for_arb_ints(int fh, int sim);
// The perturbation mode of the sim's "ARB_INT_PERT_MODE", 5 without it.
int read_arb_int_pert_mode(int fh, int sim);
int is_arbitrary_interface(const dtf_bc_record& record);
int is_thin_wall(const dtf_bc_record& record);
// The nodes on the rim of a set of faces (node lists): for faces of two nodes the nodes
// met once, ascending; otherwise the two nodes of every edge met by one face only.
std::vector<int32_t> boundary_edges(const std::vector<std::vector<int32_t>>& faces);
