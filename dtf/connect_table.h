#pragma once
// The connectivity tables of an open file: one per (sim, zone), zone 0 the sim's
// virtual zone, built on first use.

#include "dtf/bc_record.h"
#include "dtf/vc_record.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct dtf_hash;

// One point of the virtual zone and every (zone, zone node) instance it holds.
struct dtf_mb_node
{
    double x = 0, y = 0, z = 0;
    std::vector<int32_t> zones;
    std::vector<int32_t> zone_nodes;
};

struct dtf_vz_cell_group
{
    int32_t key = -1;
    std::vector<int32_t> cells;
};

// A data array that every zone of the sim has under the same description.
struct dtf_vzd
{
    std::vector<int32_t> numbers;
    int32_t count = 0;
    int32_t data_type = 0;
    int32_t topo_type = 0;
    std::string name;
    std::string units;
};

enum dtf_cte_kind
{
    DTF_CTE_HASHED = 3,
    DTF_CTE_POLY = 5,
    DTF_CTE_VIRTUAL = 6
};

struct dtf_cte
{
    int kind = 0;
    int faces = 0;
    int32_t face_kinds[7] = {};
    int32_t face_details[21] = {};
    int two_d = -1;
    int cells = 0;
    int32_t cell_kinds[11] = {};
    int bfaces = 0, ifaces = 0, interior = 0;
    int nodes = 0;
    std::vector<int32_t> f2n, nodes_per_face;
    int f2n_length = 0;
    std::vector<int32_t> c2n, nodes_per_cell;
    int c2n_length = 0;
    std::vector<int32_t> faces_per_cell, c2f;
    int c2f_length = 0;
    std::vector<int32_t> f2c;
    int f2c_length = 0;
    std::vector<int32_t> bface_numbers, bface_records, iface_numbers, iface_records;
    int limited = 0;
    std::vector<int32_t> zone_first_bc;
    std::vector<dtf_bc_record> bcs;
    std::vector<dtf_vc_record> vcs;
    std::vector<dtf_mb_node> node_table;
    // For each virtual face two (zone face, zone) pairs, -1 when empty.
    std::vector<int32_t> facemap_faces, facemap_zones;
    // Pairs (cell group, VC record), both 1-based.
    std::vector<int32_t> vc_table;
    std::vector<dtf_vz_cell_group> cell_groups;
    std::vector<int32_t> cell_to_zone_cell, cell_to_zone;
    std::vector<dtf_vzd> vzd;
    std::vector<int32_t> poly_cell_starts, poly_face_starts;
    bool has_zone_node_map = false;
    std::vector<int32_t> zone_node_map;
};

struct dtf_cte_table
{
    // For each sim its zone count + 1 slots, slot 0 for the virtual zone.
    std::vector<std::vector<std::unique_ptr<dtf_cte>>> sims;
};

std::unique_ptr<dtf_cte_table> create_cte_table(int fh);
int cte_exists(int fh, int sim, int zone);
void drop_cte(int fh, int sim, int zone);
dtf_cte& get_cte(int fh, int sim, int zone);
// The held table of the zone, or null; never builds one.
dtf_cte* find_cte(int fh, int sim, int zone);
// Puts a table into the zone's slot in place of whatever it held.
dtf_cte& put_cte(int fh, int sim, int zone, std::unique_ptr<dtf_cte> cte);

void struct_zone_nodemap(int fh, int sim, int zone, int32_t* output);
void build_facemap(int fh, int sim);
dtf_hash* vz_face_lookup_build(int fh, int sim);
int vz_face_lookup(int n, const int32_t* nodes, const dtf_hash* hash);
void free_vz_face_lookup(dtf_hash* hash);
void build_vzd_table(int fh, int sim, dtf_cte& cte);
// The number of nodes (topological type 1), faces (3) or cells (4) of one zone that its
// data arrays of that type hold: for a structured zone those of its dimensions.
int vz_zone_element_count(int fh, int sim, int zone, int topoType);
