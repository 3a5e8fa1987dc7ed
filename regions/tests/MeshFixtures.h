#pragma once

#include "regions/Region.h"

#include <QString>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>

#include <array>
#include <cmath>

// Surfaces for the splitting tests, generated in the test.
namespace meshfixtures {

using Vec = std::array<double, 3>;

inline Vec along(const Vec& o, const Vec& u, double s, const Vec& v, double t)
{
    return {o[0] + s * u[0] + t * v[0], o[1] + s * u[1] + t * v[1], o[2] + s * u[2] + t * v[2]};
}

// A region assembled from patches, each with points of its own; building the actor joins
// the points the patches share.
class MeshBuilder
{
public:
    MeshBuilder()
    {
        points->SetDataTypeToDouble();
    }

    // An n x m grid of triangles over o + s u + t v, s and t in [0, 1]; facing u x v.
    MeshBuilder& patch(const Vec& o, const Vec& u, const Vec& v, int n, int m)
    {
        const vtkIdType first = points->GetNumberOfPoints();
        for (int j = 0; j <= m; ++j)
            for (int i = 0; i <= n; ++i)
                points->InsertNextPoint(along(o, u, double(i) / n, v, double(j) / m).data());
        for (int j = 0; j < m; ++j) {
            for (int i = 0; i < n; ++i) {
                const vtkIdType a = first + j * (n + 1) + i;
                const vtkIdType lower[3] = {a, a + 1, a + n + 2};
                const vtkIdType upper[3] = {a, a + n + 2, a + n + 1};
                polys->InsertNextCell(3, lower);
                polys->InsertNextCell(3, upper);
            }
        }
        return *this;
    }

    // The side of a cylinder of radius 1 about z from z0 to z1, facing outwards.
    MeshBuilder& cylinderSide(int segments, int rows, double z0, double z1)
    {
        const vtkIdType first = points->GetNumberOfPoints();
        for (int j = 0; j <= rows; ++j)
            for (int i = 0; i < segments; ++i) {
                const double a = 2 * M_PI * i / segments;
                points->InsertNextPoint(std::cos(a), std::sin(a), z0 + (z1 - z0) * j / rows);
            }
        for (int j = 0; j < rows; ++j) {
            for (int i = 0; i < segments; ++i) {
                const vtkIdType a = first + j * segments + i;
                const vtkIdType b = first + j * segments + (i + 1) % segments;
                const vtkIdType lower[3] = {a, b, b + segments};
                const vtkIdType upper[3] = {a, b + segments, a + segments};
                polys->InsertNextCell(3, lower);
                polys->InsertNextCell(3, upper);
            }
        }
        return *this;
    }

    // A disc of radius 1 at height z in two rings (a fan inside an annulus), facing +z or -z.
    MeshBuilder& cap(int segments, double z, bool up)
    {
        const vtkIdType centre = points->InsertNextPoint(0, 0, z);
        const vtkIdType first = points->GetNumberOfPoints();
        for (double radius : {0.5, 1.0})
            for (int i = 0; i < segments; ++i) {
                const double a = 2 * M_PI * i / segments;
                points->InsertNextPoint(radius * std::cos(a), radius * std::sin(a), z);
            }
        const auto add = [&](vtkIdType a, vtkIdType b, vtkIdType c) {
            const vtkIdType cell[3] = {a, up ? b : c, up ? c : b};
            polys->InsertNextCell(3, cell);
        };
        for (int i = 0; i < segments; ++i) {
            const vtkIdType inner = first + i, innerNext = first + (i + 1) % segments;
            const vtkIdType outer = inner + segments, outerNext = innerNext + segments;
            add(centre, inner, innerNext);
            add(inner, outer, outerNext);
            add(inner, outerNext, innerNext);
        }
        return *this;
    }

    Region* build(const QString& name)
    {
        auto* region = new Region;
        region->name = name;
        region->points = points;
        region->polys = polys;
        region->buildRegionActor();
        return region;
    }

private:
    vtkSmartPointer<vtkPoints> points = vtkSmartPointer<vtkPoints>::New();
    vtkSmartPointer<vtkCellArray> polys = vtkSmartPointer<vtkCellArray>::New();
};

// The unit cube's surface, every face an n x n grid, facing outwards.
inline Region* makeCube(const QString& name, int n)
{
    MeshBuilder mesh;
    mesh.patch({0, 0, 0}, {0, 1, 0}, {1, 0, 0}, n, n)
        .patch({0, 0, 1}, {1, 0, 0}, {0, 1, 0}, n, n)
        .patch({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, n, n)
        .patch({0, 1, 0}, {0, 0, 1}, {1, 0, 0}, n, n)
        .patch({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, n, n)
        .patch({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, n, n);
    return mesh.build(name);
}

// side x side unit cubes two units apart in x and y, in rows, every face an n x n grid: at its
// sharp edges the field splits into six pieces a cube, cube by cube, in makeCube's face order.
inline Region* makeCubeField(const QString& name, int side, int n)
{
    MeshBuilder mesh;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double ox = 2.0 * x, oy = 2.0 * y;
            mesh.patch({ox, oy, 0}, {0, 1, 0}, {1, 0, 0}, n, n)
                .patch({ox, oy, 1}, {1, 0, 0}, {0, 1, 0}, n, n)
                .patch({ox, oy, 0}, {1, 0, 0}, {0, 0, 1}, n, n)
                .patch({ox, oy + 1, 0}, {0, 0, 1}, {1, 0, 0}, n, n)
                .patch({ox, oy, 0}, {0, 0, 1}, {0, 1, 0}, n, n)
                .patch({ox + 1, oy, 0}, {0, 1, 0}, {0, 0, 1}, n, n);
        }
    }
    return mesh.build(name);
}

// A flat strip of nx x 1 unit squares from x = 0 to x = nx.
inline Region* makeStrip(const QString& name, int nx)
{
    return MeshBuilder().patch({0, 0, 0}, {double(nx), 0, 0}, {0, 1, 0}, nx, 1).build(name);
}

// A unit sphere of triangles, resolution steps around and from pole to pole.
inline Region* makeSphere(const QString& name, int resolution)
{
    vtkNew<vtkSphereSource> sphere;
    sphere->SetThetaResolution(resolution);
    sphere->SetPhiResolution(resolution);
    sphere->Update();
    auto* region = new Region;
    region->name = name;
    region->points = sphere->GetOutput()->GetPoints();
    region->polys = sphere->GetOutput()->GetPolys();
    region->buildRegionActor();
    return region;
}

inline vtkIdType cellCount(const Region* region)
{
    return region->polys->GetNumberOfCells();
}

} // namespace meshfixtures
