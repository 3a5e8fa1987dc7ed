#pragma once
// The state of a virtual-zone build, the steps the zones of every kind share, and what
// each kind of zone adds to the build.

#include "dtf/bc_record.h"
#include "dtf/connect_table.h"
#include "dtf/hash_pool.h"
#include "dtf/mb_node.h"
#include "dtf/utils.h"
#include "dtf/vc_record.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vz_build
{
struct Cell
{
    int kind;
    int zone;
    int zone_cell;
    std::vector<int32_t> nodes;
    // Virtual-zone VC indices, 0-based; empty for the default volume condition.
    std::vector<int32_t> vcs;
    // Cells of polyhedral zones bring their faces with their zone.
    bool poly_zone = false;
    // A hexahedron or quadrilateral whose corners repeat a node becomes a Poly-Cell of its
    // distinct nodes; its own corners and kind still give its faces.
    int former_kind = -1;
    std::vector<int32_t> former_nodes{};
};

// The build state: filled zone by zone, then moved into the connectivity table.
struct Build
{
    int fh = -1, sim = -1;
    int two_d = 0;
    // Nodes and cells only, for splitting data onto the zones.
    bool limited = false;
    std::unique_ptr<dtf_node_hash> nodes;
    dtf_hash_pool* faces = nullptr;
    std::vector<Cell> cells;
    std::vector<dtf_bc_record> bcs;
    std::vector<dtf_vc_record> vcs;
    std::vector<int32_t> zone_first_bc;
    // Per polyhedral zone that kept cells: its virtual node of each zone node.
    std::vector<std::pair<int, std::vector<int32_t>>> poly_zones;
    // The virtual cell of each (zone, zone cell), once the cells are numbered.
    std::vector<std::vector<int32_t>> zone_cell_to_virtual;
    std::unique_ptr<dtf_cte> result;

    ~Build()
    {
        if (faces)
            hash_pool_free(faces);
    }
};

extern std::unique_ptr<Build> build;

// The key under which a virtual-zone VC record keeps its cell group.
extern const char* const cellGroupKeyName;

// One pair of a zone's VC table: its block or cell group, and the virtual-zone index of its
// record (-1 for a blockage, whose record is not copied).
struct ZoneVc
{
    int target;
    int index;
    bool blockage;
};

// The values in first-occurrence order.
std::vector<int32_t> distinctNodes(const int32_t* nodes, int n);
void collapse(Cell& cell);
// Appends the zone's BC records; returns the BC-list position of its first one.
int appendBcs(int zone, const std::vector<dtf_bc_record>& records);
int appendBcs(int fh, int sim, int zone);
// The record of a seeded face: its BC-list position, and its add type.
int seedType(int first, int record, int zoneRecords);
void seed(int n, const int32_t* nodes, int record, int addType, int kind, int zone, int patch);
// One coordinate of the zone's nodes: from the sim's coordinate table when it holds the sim
// (moved there by the arbitrary-interface processing), else as stored.
std::vector<double> coordinates(int fh, int sim, int zone, int c, int record, int64_t count);
// Copies the zone's VC records that are no blockage to the build's list; targets is the
// zone's number of blocks or cell groups, a pair outside them raising targetError.
std::vector<ZoneVc> mapZoneVcs(int fh, int sim, int zone, int targets, dtf_error_code targetError);
// The virtual-zone copy of a pair's record learns the key of its block or cell group.
void tagWithKey(const ZoneVc& pair, int32_t key);
// Adds the nodes that unblanked cells use; the others map to -1.
std::vector<int32_t> addUsedNodes(int zone, const std::vector<double>& x, const std::vector<double>& y,
                                  const std::vector<double>& z, const std::vector<char>& used);
// Cell groups give their VCs to a zone's cells; blockages blank them.
void cellGroupVcs(int fh, int sim, int zone, int64_t cellCount, std::vector<char>& blanked,
                  std::vector<std::vector<int32_t>>& cellVcs);

// The zones of each kind: a structured or unstructured zone adds its nodes, cells and seeded
// faces; a polyhedral zone its nodes and unblanked cells (false when every cell is blanked),
// and its faces once the cells are numbered.
void addStructZone(int fh, int sim, int zone);
void addUnstructZone(int fh, int sim, int zone);
bool addPolyZoneCells(int fh, int sim, int zone);
void addPolyZoneFaces(int fh, int sim, int zone, const std::vector<int32_t>& virtualNode);
int cellCountOf(int fh, int sim, int zone);
}
