#pragma once

class Region;

// One region point bound to a deformation lattice: the span it lies in and its
// parameters there. Nodes form singly linked lists owned by the volume.
struct FrozenNode
{
    Region* region = nullptr; // not owned
    int pointIndex = 0;       // in the region's point set of the node's list
    int spanIndex = 0;        // into DeformVolume::spans
    double u = 0.0;
    double v = 0.0;
    double w = 0.0;
    FrozenNode* next = nullptr;
};
