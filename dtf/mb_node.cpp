/*
 * Merges points with exactly equal coordinates into virtual nodes and remembers which zone nodes
 * each one stands for. A hash table holds only the chains of entry numbers; the points themselves
 * lie in a vector at the same positions. Adding and both lookups go through one chain walk and
 * differ in what they accept at a matching point. The two containers must therefore grow together,
 * one entry at a time.
 */
#include "dtf/mb_node.h"

#include "dtf/dtf_hash.h"
#include "dtf/utils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
// Entries are inserted with a null data pointer, so the table has nothing to release for them.
void keepData(void*)
{
}

// Walks the point's chain, most recent first, to each point at exactly these coordinates.
template <class Visit>
int findPoint(const dtf_node_hash& hash, double x, double y, double z, Visit&& accept)
{
    // Coordinates are compared without a tolerance, so points that differ in the last bit stay
    // apart. A point refused by accept does not end the walk, which lets the search reach others
    // at the same place.
    const int bucket = node_key(x, y, z, hash.hash->n);
    for (int i = 0;; ++i)
    {
        const int entry = dtf_hash_chain_index(hash.hash, bucket, i);
        if (entry == -1)
            return -1;
        const dtf_mb_node& p = hash.nodes[static_cast<size_t>(entry)];
        if (p.x == x && p.y == y && p.z == z && accept(p))
            return entry + 1;
    }
}

// zones and zone_nodes run in parallel: position k of both describes one instance.
bool holds(const dtf_mb_node& p, int zone, int node)
{
    for (size_t k = 0; k < p.zones.size(); ++k)
        if (p.zones[k] == zone && p.zone_nodes[k] == node)
            return true;
    return false;
}
}

// At least one bucket is needed because node_key takes a remainder by the bucket count.
dtf_node_hash::dtf_node_hash(int buckets)
    : hash(dtf_hash_create(std::max(1, buckets)))
{
    hash->deleter = keepData;
}

dtf_node_hash::~dtf_node_hash()
{
    dtf_hash_free(hash);
}

int node_key(double x, double y, double z, int buckets)
{
    auto halves = [](double v, int32_t* lo, int32_t* hi) {
        // Adding 0.0 turns -0.0 into +0.0. The two compare equal in findPoint but differ in their
        // bits, and would otherwise land in different buckets.
        v += 0.0;
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        *lo = static_cast<int32_t>(static_cast<uint32_t>(bits));
        *hi = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
    };
    int32_t lx, hx, ly, hy, lz, hz;
    halves(x, &lx, &hx);
    halves(y, &ly, &hy);
    halves(z, &lz, &hz);
    // The sum is unsigned so that overflow wraps. For the point (1, 0, 0) only the high half of x
    // counts: 1072693248 shifted by one is 536346624, which is bucket 624 of 1000.
    const uint32_t key = static_cast<uint32_t>(lx) + static_cast<uint32_t>(hx >> 1) + static_cast<uint32_t>(ly >> 2) +
                         static_cast<uint32_t>(hy >> 3) + static_cast<uint32_t>(lz >> 4) +
                         static_cast<uint32_t>(hz >> 5);
    // The remainder can be negative, and its absolute value stays below buckets: -7 with 5 buckets
    // gives -2, hence 2.
    return std::abs(static_cast<int32_t>(key) % buckets);
}

int node_hash_add(dtf_node_hash& hash, int zoneIndex, int nodeIndex, double x, double y, double z,
                  bool keepSeparate)
{
    const int zone = zoneIndex + 1, node = nodeIndex + 1;
    const int found = findPoint(hash, x, y, z, [](const dtf_mb_node&) { return true; });
    if (found != -1 && !keepSeparate)
    {
        dtf_mb_node& p = hash.nodes[static_cast<size_t>(found - 1)];
        // Adding the same instance again leaves the point unchanged and returns the same number.
        if (!holds(p, zone, node))
        {
            p.zones.push_back(zone);
            p.zone_nodes.push_back(node);
        }
        return found;
    }
    // Reached for a new point, or for a coinciding one that must stay separate. The point is
    // appended along with its hash entry, so the entry number is also its position in nodes.
    hash.nodes.push_back({x, y, z, {zone}, {node}});
    return dtf_hash_insert(hash.hash, node_key(x, y, z, hash.hash->n), nullptr) + 1;
}

int node_hash_find_instance(const dtf_node_hash& hash, double x, double y, double z, int zoneIndex,
                            int nodeIndex)
{
    // Points kept separate can share coordinates, so the instance decides which of them is meant.
    return findPoint(hash, x, y, z, [&](const dtf_mb_node& p) { return holds(p, zoneIndex + 1, nodeIndex + 1); });
}

int node_hash_find(const dtf_node_hash& hash, double x, double y, double z)
{
    return findPoint(hash, x, y, z, [](const dtf_mb_node&) { return true; });
}
