/*
 * Keeps the node coordinates and blanking of one sim's zones in a single table shared by the
 * functions below. build_vz_coords fills it from the file, and get_vz_coords does so on demand.
 * read_vz_coords serves from it only while it holds the requested fh and sim, and otherwise reads
 * the file. Filling it for another pair discards the former contents, moved nodes included.
 */
#include "dtf/vz_coord_table.h"

#include "dtf/dtf.h"
#include "dtf/sim.h"
#include "dtf/utils.h"

#include <algorithm>

namespace
{
dtf_vz_coords table;
}

void free_vz_coords()
{
    table = dtf_vz_coords();
}

bool vz_coords_hold(int fh, int sim)
{
    return table.fh == fh && table.sim == sim;
}

int build_vz_coords(int fh, int sim)
{
    if (vz_coords_hold(fh, sim))
        return 0;
    // The old table goes first and the new one is moved in only after the last zone has been read,
    // so an error part way leaves an empty table, not a partly filled one.
    free_vz_coords();
    dtf_vz_coords built;
    const int zones = dtf_zone_count(&fh, &sim);
    if (zones < 0)
        return zones;
    built.zones.resize(static_cast<size_t>(zones));
    for (int z = 1; z <= zones; ++z)
    {
        dtf_vz_zone_coords& coords = built.zones[static_cast<size_t>(z - 1)];
        const int count = dtf_node_count(&fh, &sim, &z);
        if (count < 0)
            return count;
        coords.count = count;
        coords.x.resize(static_cast<size_t>(count));
        coords.y.resize(static_cast<size_t>(count));
        coords.z.resize(static_cast<size_t>(count));
        coords.blanking.assign(static_cast<size_t>(count), 0);
        const int all = -1;
        const int result = dtf_read_node_coords_double(&fh, &sim, &z, &all, coords.x.data(), coords.y.data(),
                                                       coords.z.data(), coords.blanking.data());
        if (result != 0)
            return result;
    }
    built.fh = fh;
    built.sim = sim;
    table = std::move(built);
    return 0;
}

dtf_vz_coords& get_vz_coords(int fh, int sim)
{
    if (!vz_coords_hold(fh, sim) && build_vz_coords(fh, sim) != 0)
        DTF_RAISE(dtf_last_error);
    return table;
}

int read_vz_coords(int fh, int sim, int zone, int node, double* x, double* y, double* z, int32_t* blanking)
{
    if (!vz_coords_hold(fh, sim))
        return dtf_read_node_coords_double(&fh, &sim, &zone, &node, x, y, z, blanking);
    DTF_ASSERT(zone >= 1 && zone <= static_cast<int>(table.zones.size()));
    const dtf_vz_zone_coords& coords = table.zones[static_cast<size_t>(zone - 1)];
    if (node > coords.count)
        DTF_RAISE(DTF_ERR_INDEX);
    // Nodes are 1-based and a node below 1 asks for the whole zone: node 3 copies the range 2 to
    // 3, node -1 the range 0 to count, for which the caller's arrays need count entries.
    const size_t from = node >= 1 ? static_cast<size_t>(node - 1) : 0;
    const size_t to = node >= 1 ? static_cast<size_t>(node) : static_cast<size_t>(coords.count);
    std::copy(coords.x.begin() + from, coords.x.begin() + to, x);
    std::copy(coords.y.begin() + from, coords.y.begin() + to, y);
    std::copy(coords.z.begin() + from, coords.z.begin() + to, z);
    if (blanking)
        std::copy(coords.blanking.begin() + from, coords.blanking.begin() + to, blanking);
    return 0;
}

void set_vz_coords(int fh, int sim, int zone, int node, double x, double y, double z)
{
    // The move changes the table only; the file keeps its coordinates, so a read after
    // free_vz_coords gets the unmoved ones.
    dtf_vz_coords& coords = get_vz_coords(fh, sim);
    DTF_ASSERT(zone >= 1 && zone <= static_cast<int>(coords.zones.size()));
    dtf_vz_zone_coords& own = coords.zones[static_cast<size_t>(zone - 1)];
    DTF_ASSERT(node >= 1 && node <= own.count);
    own.x[static_cast<size_t>(node - 1)] = x;
    own.y[static_cast<size_t>(node - 1)] = y;
    own.z[static_cast<size_t>(node - 1)] = z;
}
