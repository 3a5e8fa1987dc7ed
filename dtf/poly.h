#pragma once
// Polyhedral zones: completion of a zone stored as faces only (face and cell typing,
// ordering by kind, cell lists, default boundary records), its connectivity table,
// and the library's one destruct-mode slot.

#include <cstdint>
#include <utility>
#include <vector>

struct dtf_cte;

void complete_poly_zone(int fh, int sim, int zone);
void fill_poly_cte(int fh, int sim, int zone, dtf_cte& cte);

// (unmarked edges, collinear pairs) of a face of n nodes in walking order.
std::pair<int, int> poly_face_sides(int n, const int32_t* nodes, const double* x, const double* y, const double* z);
// The cell kind of a cell given the detail buckets of its faces.
int poly_cell_kind(const std::vector<int>& faceBuckets);
// A 2-D cell's nodes in walking order; each edge carries whether the cell is its first side.
std::vector<int32_t> poly_polygon_nodes(int cell, const std::vector<int32_t>& faces, const std::vector<int64_t>& offsets,
                                        const std::vector<int32_t>& npf, const std::vector<int32_t>& f2n,
                                        const std::vector<int32_t>& f2c);
// A 3-D cell's distinct nodes in ascending order.
std::vector<int32_t> poly_cell_nodes(const std::vector<int32_t>& faces, const std::vector<int64_t>& offsets,
                                     const std::vector<int32_t>& npf, const std::vector<int32_t>& f2n, int nodes);
// Reorders every data array of the zone of topological type t: element j goes to map[j] - base.
void permute_zone_data(int fh, int sim, int zone, const std::vector<int32_t>& map, int t, int base);

void set_destruct_slot(int fh, int sim, int zone, int mode);
// The slot's mode when it holds exactly (fh, sim, zone), otherwise 0.
int get_destruct_slot(int fh, int sim, int zone);
void clear_destruct_slot();
