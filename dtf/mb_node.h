#pragma once
// The node hash of the virtual zone: points keyed by their coordinates, each collecting
// every (zone, zone node) instance at those exact coordinates.

#include "dtf/connect_table.h"

#include <vector>

struct dtf_hash;

struct dtf_node_hash
{
    explicit dtf_node_hash(int buckets);
    ~dtf_node_hash();
    dtf_node_hash(const dtf_node_hash&) = delete;
    dtf_node_hash& operator=(const dtf_node_hash&) = delete;

    dtf_hash* hash;
    // The points in insertion order: point n is virtual node n + 1.
    std::vector<dtf_mb_node> nodes;
};

// The bucket of a point: -0.0 and +0.0 give the same one.
int node_key(double x, double y, double z, int buckets);
// zoneIndex and nodeIndex are 0-based; the result is the 1-based virtual node number.
int node_hash_add(dtf_node_hash& hash, int zoneIndex, int nodeIndex, double x, double y, double z,
                  bool keepSeparate);
// The virtual node number of the point at these coordinates holding that instance, or -1.
int node_hash_find_instance(const dtf_node_hash& hash, double x, double y, double z, int zoneIndex,
                            int nodeIndex);
// The virtual node number of the first point at these coordinates, or -1.
int node_hash_find(const dtf_node_hash& hash, double x, double y, double z);
