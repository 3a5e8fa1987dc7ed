#pragma once

#include "volumes/BezierVolume.h"
#include "volumes/DeformVolume.h"

#include <vtkPoints.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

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

// Every point of both lattices equal, coordinate by coordinate.
inline bool sameLattice(const std::vector<Point3D>& a, const std::vector<Point3D>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Point3D& p, const Point3D& q) { return p.x == q.x && p.y == q.y && p.z == q.z; });
}

// One point located in a lattice: its index, span and parameters.
struct LocatedPoint
{
    vtkIdType index;
    int span;
    double u;
    double v;
    double w;
};

// The points one at a time, in order, as a freeze binds them without help: the reference for the
// parallel binding.
inline std::vector<LocatedPoint> locateOneByOne(DeformVolume& volume, vtkPoints* points, bool insideOnly)
{
    if (!volume.spansValid)
        volume.buildBezierSpans();
    volume.insideOnly = insideOnly;
    std::vector<LocatedPoint> located;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        LocatedPoint found{i, -1, 0.0, 0.0, 0.0};
        if (volume.locatePoint(p[0], p[1], p[2], &found.span, &found.u, &found.v, &found.w))
            located.push_back(found);
    }
    volume.insideOnly = true;
    return located;
}

// Each located point moved by the lattice's point at its parameters minus its undeformed position,
// one evaluation and one modification at a time: the reference for the parallel deformation.
inline void deformOneByOne(DeformVolume& volume, const std::vector<LocatedPoint>& located, vtkPoints* points,
                           vtkPoints* undeformed)
{
    for (const LocatedPoint& node : located) {
        if (!volume.spansValid)
            volume.buildBezierSpans();
        double s[3], p0[3], p[3];
        volume.spans[node.span].evaluate(node.u, node.v, node.w, &s[0], &s[1], &s[2]);
        undeformed->GetPoint(node.index, p0);
        points->GetPoint(node.index, p);
        points->SetPoint(node.index, p[0] + s[0] - p0[0], p[1] + s[1] - p0[1], p[2] + s[2] - p0[2]);
        points->Modified();
    }
}
