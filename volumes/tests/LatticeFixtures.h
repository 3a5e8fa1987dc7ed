#pragma once

#include "volumes/DeformVolume.h"

#include <cmath>
#include <memory>
#include <random>

// A lattice whose points are a smooth, folding-free warp of a rotated, stretched grid
// with a little random jitter, so that no coordinate is special.
inline std::unique_ptr<DeformVolume> makeWarpedLattice(int nu, int nv, int nw, unsigned seed)
{
    auto volume = std::make_unique<DeformVolume>(nu, nv, nw);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-0.05, 0.05);
    for (int w = 0; w < nw; ++w)
        for (int v = 0; v < nv; ++v)
            for (int u = 0; u < nu; ++u) {
                const double x = 1.5 * u + 0.2 * std::sin(v) + jitter(random);
                const double y = 1.2 * v + 0.3 * u + 0.2 * std::sin(w) + jitter(random);
                const double z = 0.9 * w - 0.2 * v + 0.2 * std::sin(u) + jitter(random);
                volume->setControlPoint(u + nu * (v + nv * w), x + 3.0, y - 2.0, z + 0.5);
            }
    return volume;
}

inline double distance(const Point3D& a, const Point3D& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)
                     + (a.z - b.z) * (a.z - b.z));
}
