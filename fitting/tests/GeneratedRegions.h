#pragma once

#include "regions/Region.h"

#include <TopExp_Explorer.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_XYZ.hxx>
#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// Two triangles for every quad between ring k and ring k + 1, for first ≤ k < last, closing
// round the sectors; id(ring, sector) numbers the points.
inline void addRingBands(vtkCellArray* polys, int first, int last, int sectors,
                         const std::function<vtkIdType(int, int)>& id)
{
    for (int k = first; k < last; ++k) {
        for (int s = 0; s < sectors; ++s) {
            const vtkIdType lower[3] = {id(k, s), id(k + 1, s), id(k + 1, s + 1)};
            const vtkIdType upper[3] = {id(k, s), id(k + 1, s + 1), id(k, s + 1)};
            polys->InsertNextCell(3, lower);
            polys->InsertNextCell(3, upper);
        }
    }
}

// A named polygonal region with empty points and polygons.
inline std::unique_ptr<Region> emptyRegion(const char* name)
{
    auto region = std::make_unique<Region>();
    region->name = name;
    region->points = vtkSmartPointer<vtkPoints>::New();
    region->polys = vtkSmartPointer<vtkCellArray>::New();
    return region;
}

inline std::unique_ptr<Region> named(std::unique_ptr<Region> region, const char* name)
{
    region->name = name;
    return region;
}

inline int subshapeCount(const TopoDS_Shape& shape, TopAbs_ShapeEnum type)
{
    int count = 0;
    for (TopExp_Explorer explorer(shape, type); explorer.More(); explorer.Next())
        ++count;
    return count;
}

// Two triangles folded at a right angle along the y axis, named "fold".
inline std::unique_ptr<Region> foldRegion()
{
    auto fold = emptyRegion("fold");
    const double corners[4][3] = {{0, 0, 0}, {0, 1, 0}, {1, 0.5, 0}, {0, 0.5, 1}};
    for (const auto& p : corners)
        fold->points->InsertNextPoint(p);
    const vtkIdType triangles[2][3] = {{0, 2, 1}, {0, 1, 3}};
    for (const auto& cell : triangles)
        fold->polys->InsertNextCell(3, cell);
    return fold;
}

inline std::vector<double> coordinates(vtkPoints* points)
{
    std::vector<double> values;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        const double* p = points->GetPoint(i);
        values.insert(values.end(), p, p + 3);
    }
    return values;
}

// A polygonal region over the ring inner ≤ r ≤ outer (a disc with a centre point when inner is
// 0), with `sectors` points per ring and `rings` rings outside the inner one, at height
// height(x, y).
inline std::unique_ptr<Region> ringRegion(int sectors, int rings, double inner, double outer,
                                          const std::function<double(double, double)>& height)
{
    auto region = emptyRegion("ring");
    const bool disc = inner == 0.0;
    if (disc)
        region->points->InsertNextPoint(0.0, 0.0, height(0.0, 0.0));
    const int firstRing = disc ? 1 : 0;
    for (int k = firstRing; k <= rings; ++k) {
        const double r = inner + (outer - inner) * k / rings;
        for (int s = 0; s < sectors; ++s) {
            const double a = 2.0 * M_PI * s / sectors;
            const double x = r * std::cos(a), y = r * std::sin(a);
            region->points->InsertNextPoint(x, y, height(x, y));
        }
    }
    auto id = [&](int ring, int s) -> vtkIdType {
        return (disc ? 1 : 0) + vtkIdType(ring - firstRing) * sectors + (s % sectors);
    };
    for (int s = 0; s < sectors && disc; ++s) {
        const vtkIdType fan[3] = {0, id(1, s), id(1, s + 1)};
        region->polys->InsertNextCell(3, fan);
    }
    addRingBands(region->polys, firstRing, rings, sectors, id);
    return region;
}

// A closed UV sphere scaled by the semi-axes, centred at the origin.
inline std::unique_ptr<Region> ellipsoidRegion(int sectors, int stacks, double a, double b, double c)
{
    auto region = emptyRegion("sphere");
    region->points->InsertNextPoint(0, 0, c);
    for (int k = 1; k < stacks; ++k) {
        const double polar = M_PI * k / stacks;
        for (int s = 0; s < sectors; ++s) {
            const double azimuth = 2.0 * M_PI * s / sectors;
            region->points->InsertNextPoint(a * std::sin(polar) * std::cos(azimuth),
                                            b * std::sin(polar) * std::sin(azimuth), c * std::cos(polar));
        }
    }
    const vtkIdType south = region->points->InsertNextPoint(0, 0, -c);
    auto id = [&](int ring, int s) -> vtkIdType { return 1 + vtkIdType(ring - 1) * sectors + (s % sectors); };
    for (int s = 0; s < sectors; ++s) {
        const vtkIdType top[3] = {0, id(1, s), id(1, s + 1)};
        region->polys->InsertNextCell(3, top);
        const vtkIdType bottom[3] = {south, id(stacks - 1, s + 1), id(stacks - 1, s)};
        region->polys->InsertNextCell(3, bottom);
    }
    addRingBands(region->polys, 1, stacks - 1, sectors, id);
    return region;
}

// The mean distance of the points from the sphere of the radius about the origin.
inline double meanRadiusError(vtkPoints* points, double radius)
{
    double sum = 0.0;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        const double* p = points->GetPoint(i);
        sum += std::abs(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) - radius);
    }
    return sum / points->GetNumberOfPoints();
}

inline double flat(double, double)
{
    return 0.0;
}

inline double paraboloid(double x, double y)
{
    return 0.5 * (x * x + y * y);
}

// A polygonal region over the rectangle [0, length] × [0, width] with nx × ny quads, each cut
// into two triangles, at height height(x, y).
inline std::unique_ptr<Region> gridRegion(int nx, int ny, double length, double width,
                                          const std::function<double(double, double)>& height)
{
    auto region = emptyRegion("grid");
    for (int j = 0; j <= ny; ++j) {
        for (int i = 0; i <= nx; ++i) {
            const double x = length * i / nx, y = width * j / ny;
            region->points->InsertNextPoint(x, y, height(x, y));
        }
    }
    // The rows are the rings and the columns the sectors, without closing round.
    addRingBands(region->polys, 0, ny, nx, [nx](int j, int i) -> vtkIdType { return vtkIdType(j) * (nx + 1) + i; });
    return region;
}

// A bowl over 60 x 60 of quads x quads squares, each cut into two triangles, with every third
// square of every third row left out: one face with a hole for each, which the fixer heals for
// several times as long as the face takes to fit (its time grows faster than the holes' square).
inline std::unique_ptr<Region> perforatedBowl(int quads)
{
    const std::unique_ptr<Region> bowl = gridRegion(quads, quads, 60.0, 60.0, [](double x, double y) {
        return (std::pow(x - 30.0, 2) + std::pow(y - 30.0, 2)) / 120.0;
    });
    auto region = emptyRegion("bowl");
    region->points = bowl->points;
    for (int j = 0; j < quads; ++j)
        for (int i = 0; i < quads; ++i) {
            if (i % 3 == 1 && j % 3 == 1)
                continue;
            const vtkIdType a = vtkIdType(j) * (quads + 1) + i, b = a + 1, c = a + quads + 2, d = a + quads + 1;
            const vtkIdType first[3] = {a, b, c}, second[3] = {a, c, d};
            region->polys->InsertNextCell(3, first);
            region->polys->InsertNextCell(3, second);
        }
    region->buildRegionActor();
    return region;
}

// A repeatable value in [-1, 1) for a point of the plane, as a scanner's noise.
inline double noiseAt(double x, double y)
{
    const double s = std::sin(x * 12.9898 + y * 78.233) * 43758.5453;
    return 2.0 * (s - std::floor(s)) - 1.0;
}

// The closed surface of the box [-s, s]³ with every edge chamfered by t: six faces of n × n
// quads, twelve chamfer strips of n × 1 long thin quads and eight corner triangles, all facing out.
inline std::unique_ptr<Region> chamferedBoxRegion(double s, double t, int n)
{
    auto region = emptyRegion("part");
    auto outward = [](const gp_XYZ& a, const gp_XYZ& b, const gp_XYZ& c) {
        return (b - a).Crossed(c - a).Dot(a + b + c) > 0.0;
    };
    auto triangle = [&](const gp_XYZ& a, const gp_XYZ& b, const gp_XYZ& c) {
        const vtkIdType first = region->points->GetNumberOfPoints();
        for (const gp_XYZ& p : {a, b, c})
            region->points->InsertNextPoint(p.X(), p.Y(), p.Z());
        const vtkIdType cell[3] = {first, outward(a, b, c) ? first + 1 : first + 2, outward(a, b, c) ? first + 2 : first + 1};
        region->polys->InsertNextCell(3, cell);
    };
    // Quads between corners a + i/nu (b − a) + j/nv (d − a).
    auto quad = [&](const gp_XYZ& a, const gp_XYZ& b, const gp_XYZ& d, int nu, int nv) {
        auto at = [&](int i, int j) { return a + (b - a) * (double(i) / nu) + (d - a) * (double(j) / nv); };
        for (int i = 0; i < nu; ++i) {
            for (int j = 0; j < nv; ++j) {
                triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
                triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
            }
        }
    };
    const double r = s - t;
    auto point = [](int axis, double along, double first, double second) {
        double c[3];
        c[axis] = along;
        c[(axis + 1) % 3] = first;
        c[(axis + 2) % 3] = second;
        return gp_XYZ(c[0], c[1], c[2]);
    };
    for (int axis = 0; axis < 3; ++axis) {
        for (double side : {-1.0, 1.0}) {
            quad(point(axis, side * s, -r, -r), point(axis, side * s, r, -r), point(axis, side * s, -r, r), n, n);
            // The chamfers towards the next axis' faces, along the other axis.
            for (double next : {-1.0, 1.0})
                quad(point(axis, side * s, next * r, -r), point(axis, side * r, next * s, -r),
                     point(axis, side * s, next * r, r), 1, n);
        }
    }
    for (double x : {-1.0, 1.0})
        for (double y : {-1.0, 1.0})
            for (double z : {-1.0, 1.0})
                triangle(gp_XYZ(x * s, y * r, z * r), gp_XYZ(x * r, y * s, z * r), gp_XYZ(x * r, y * r, z * s));
    region->mergeDuplicatePoints();
    return region;
}

// A closed cylindrical wall about the z axis from z = 0 to the height: one band of
// 2 × sectors triangles between two rims of `sectors` points, named "wall".
inline std::unique_ptr<Region> cylinderWall(int sectors, double radius, double height)
{
    auto region = emptyRegion("wall");
    for (int k = 0; k < 2; ++k) {
        for (int s = 0; s < sectors; ++s) {
            const double a = 2.0 * M_PI * s / sectors;
            region->points->InsertNextPoint(radius * std::cos(a), radius * std::sin(a), k * height);
        }
    }
    addRingBands(region->polys, 0, 1, sectors,
                 [sectors](int ring, int s) -> vtkIdType { return vtkIdType(ring) * sectors + s % sectors; });
    return region;
}

// A 60 × 60 dish of 2 × quads² triangles whose heights carry noise of the given amplitude,
// named "dish".
inline std::unique_ptr<Region> noisyDish(double noise, int quads = 40)
{
    std::unique_ptr<Region> dish = gridRegion(quads, quads, 60.0, 60.0, [noise](double x, double y) {
        return (std::pow(x - 30.0, 2) + std::pow(y - 30.0, 2)) / 120.0 + noise * noiseAt(x, y);
    });
    dish->name = "dish";
    return dish;
}

// A flat gear of `teeth` teeth round a bore of radius 0.3, as a mesher writes it: rings of
// points from the bore out to the teeth, whose tips and roots are arcs of `arc` points each,
// named "gear".
inline std::unique_ptr<Region> flatGear(int teeth, int arc, int rings)
{
    auto region = emptyRegion("gear");
    const int sectors = teeth * 2 * arc;
    auto rim = [&](int s) { return (s / arc) % 2 == 0 ? 1.0 : 0.85; };
    for (int k = 0; k <= rings; ++k) {
        for (int s = 0; s < sectors; ++s) {
            const double a = 2.0 * M_PI * s / sectors;
            const double r = 0.3 + (rim(s) - 0.3) * k / rings;
            region->points->InsertNextPoint(r * std::cos(a), r * std::sin(a), 0.0);
        }
    }
    addRingBands(region->polys, 0, rings, sectors,
                 [sectors](int ring, int s) -> vtkIdType { return vtkIdType(ring) * sectors + s % sectors; });
    return region;
}

// Six triangles round a centre, their outer corners up and down by turns: no smooth surface
// follows their folds. Named "speck".
inline std::unique_ptr<Region> crumpledSpeck()
{
    auto speck = emptyRegion("speck");
    speck->points->InsertNextPoint(0.0, 0.0, 0.0);
    for (int s = 0; s < 6; ++s)
        speck->points->InsertNextPoint(std::cos(s * M_PI / 3.0), std::sin(s * M_PI / 3.0), s % 2 ? 0.25 : -0.25);
    for (vtkIdType s = 0; s < 6; ++s) {
        const vtkIdType cell[3] = {0, 1 + s, 1 + (s + 1) % 6};
        speck->polys->InsertNextCell(3, cell);
    }
    return speck;
}

// A closed organic scan of 20 × 4^subdivisions triangles, named "blob": a subdivided
// icosahedron, its points moved out along their directions by gentle bumps, by four lobes (two
// ears, two legs) and by a scanner's noise of the given amplitude. Its radius is 1, a lobe stands
// out by 0.6: a point whose direction turns by a from a lobe's is raised by
// 0.6 exp(−(1 − cos a) / lobeWidth).
inline std::unique_ptr<Region> lobedBlob(int subdivisions, double lobeWidth, double noise)
{
    auto region = emptyRegion("blob");
    const double t = (1.0 + std::sqrt(5.0)) / 2.0;
    std::vector<gp_XYZ> points = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                                  {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::array<vtkIdType, 3>> triangles = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                                       {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                                       {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                                       {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (gp_XYZ& p : points)
        p.Normalize();
    for (int level = 0; level < subdivisions; ++level) {
        std::map<std::pair<vtkIdType, vtkIdType>, vtkIdType> middles;
        auto middle = [&](vtkIdType a, vtkIdType b) {
            const auto key = std::minmax(a, b);
            const auto found = middles.find(key);
            if (found != middles.end())
                return found->second;
            points.push_back((points[size_t(a)] + points[size_t(b)]).Normalized());
            return middles[key] = vtkIdType(points.size()) - 1;
        };
        std::vector<std::array<vtkIdType, 3>> finer;
        for (const auto& [a, b, c] : triangles) {
            const vtkIdType ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
            finer.insert(finer.end(), {{a, ab, ca}, {b, bc, ab}, {c, ca, bc}, {ab, bc, ca}});
        }
        triangles = std::move(finer);
    }
    const gp_XYZ lobes[4] = {gp_XYZ(0.3, 0.2, 1).Normalized(), gp_XYZ(-0.3, 0.2, 1).Normalized(),
                             gp_XYZ(0.5, -1, -0.4).Normalized(), gp_XYZ(-0.5, -1, -0.4).Normalized()};
    for (const gp_XYZ& p : points) {
        double r = 1.0 + 0.05 * std::sin(5.0 * p.X()) * std::cos(4.0 * p.Y() + 1.0) * std::sin(3.0 * p.Z() + 2.0);
        for (const gp_XYZ& lobe : lobes)
            r += 0.6 * std::exp(-(1.0 - p.Dot(lobe)) / lobeWidth);
        r += noise * noiseAt(p.X() + 3.1 * p.Z(), p.Y() - 1.7 * p.Z());
        region->points->InsertNextPoint(r * p.X(), r * p.Y(), r * p.Z());
    }
    for (const auto& triangle : triangles)
        region->polys->InsertNextCell(3, triangle.data());
    return region;
}

// The region with a scanner's spikes: each listed point and its neighbours raised by the height
// along their directions from the origin, so that Sharp Edges cuts the spike's top and the
// steep cells round it out as specks of a few triangles.
inline void raiseSpikes(Region* region, const std::vector<vtkIdType>& tops, double height)
{
    std::map<vtkIdType, std::vector<vtkIdType>> neighbours;
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < region->polys->GetNumberOfCells(); ++k) {
        region->polys->GetCellAtId(k, npts, pts);
        for (vtkIdType i = 0; i < npts; ++i)
            neighbours[pts[i]].push_back(pts[(i + 1) % npts]);
    }
    std::vector<vtkIdType> raised;
    for (vtkIdType top : tops) {
        raised.push_back(top);
        raised.insert(raised.end(), neighbours[top].begin(), neighbours[top].end());
    }
    std::sort(raised.begin(), raised.end());
    raised.erase(std::unique(raised.begin(), raised.end()), raised.end());
    for (vtkIdType id : raised) {
        double p[3];
        region->points->GetPoint(id, p);
        const gp_XYZ point(p[0], p[1], p[2]);
        const gp_XYZ moved = point + point.Normalized() * height;
        region->points->SetPoint(id, moved.X(), moved.Y(), moved.Z());
    }
}
