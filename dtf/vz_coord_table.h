#pragma once
// The coordinates of every zone of one sim, read once and then served from memory; the
// arbitrary-interface processing moves some of them before the virtual zone is built.

#include <cstdint>
#include <vector>

struct dtf_vz_zone_coords
{
    int count = 0;
    std::vector<double> x, y, z;
    std::vector<int32_t> blanking;
};

struct dtf_vz_coords
{
    int fh = -1, sim = -1;
    std::vector<dtf_vz_zone_coords> zones;
};

// Builds the table unless it holds (fh, sim) already.
int build_vz_coords(int fh, int sim);
// The table of (fh, sim), built first when it holds another.
dtf_vz_coords& get_vz_coords(int fh, int sim);
// Whether the table holds (fh, sim).
bool vz_coords_hold(int fh, int sim);
// Node n >= 1 of the zone, or all its nodes, from the table when it holds (fh, sim), else
// from the file; blanking may be null.
int read_vz_coords(int fh, int sim, int zone, int node, double* x, double* y, double* z, int32_t* blanking);
void set_vz_coords(int fh, int sim, int zone, int node, double x, double y, double z);
void free_vz_coords();
