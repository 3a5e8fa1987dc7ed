#pragma once

#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

// Points spread evenly over a sphere (a Fibonacci spiral), with their outward unit normals. Like a
// scan, each point lies a little off the sphere (within 0.2 % of the radius): points exactly on one
// sphere are all cospherical, a degenerate case for Delaunay-based methods.
struct SphereCloud
{
    SphereCloud(int count, double radius, std::array<double, 3> centre)
        : radius(radius)
        , centre(centre)
    {
        const double turn = M_PI * (3.0 - std::sqrt(5.0));
        for (int i = 0; i < count; ++i) {
            const double z = 1.0 - 2.0 * (i + 0.5) / count;
            const double r = std::sqrt(1.0 - z * z);
            const std::array<double, 3> n = {r * std::cos(turn * i), r * std::sin(turn * i), z};
            normals.push_back(n);
            const double distance = radius * (1.0 + 0.002 * std::sin(12.9898 * i));
            points.push_back({centre[0] + distance * n[0], centre[1] + distance * n[1], centre[2] + distance * n[2]});
        }
    }

    vtkSmartPointer<vtkPoints> vtk() const
    {
        auto result = vtkSmartPointer<vtkPoints>::New();
        result->SetDataTypeToDouble();
        for (const auto& p : points)
            result->InsertNextPoint(p.data());
        return result;
    }

    double radialError(const double p[3]) const
    {
        return std::abs(std::hypot(p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]) - radius);
    }

    double radius;
    std::array<double, 3> centre;
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<double, 3>> normals;
};

// What the tests need to know of a triangle surface.
struct SurfaceShape
{
    vtkIdType triangles = 0;
    // Every edge is shared by exactly two triangles that run along it in opposite directions.
    bool closed = false;
    // Signed volume enclosed (positive when the triangles face outwards).
    double volume = 0.0;
    double longestEdge = 0.0;
};

inline SurfaceShape surfaceShape(vtkPoints* points, vtkCellArray* polys)
{
    SurfaceShape shape;
    std::map<std::pair<vtkIdType, vtkIdType>, int> directedEdges;
    bool triangles = true;
    for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        polys->GetCellAtId(c, size, ids);
        if (size != 3) {
            triangles = false;
            continue;
        }
        double p[3][3];
        for (int k = 0; k < 3; ++k)
            points->GetPoint(ids[k], p[k]);
        shape.volume += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                         p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                         p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) / 6.0;
        for (int k = 0; k < 3; ++k) {
            ++directedEdges[{ids[k], ids[(k + 1) % 3]}];
            const double* a = p[k];
            const double* b = p[(k + 1) % 3];
            shape.longestEdge = std::max(shape.longestEdge, std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
        }
        ++shape.triangles;
    }
    shape.closed = triangles && shape.triangles > 0;
    for (const auto& [edge, count] : directedEdges) {
        const auto opposite = directedEdges.find({edge.second, edge.first});
        if (count != 1 || opposite == directedEdges.end() || opposite->second != 1)
            shape.closed = false;
    }
    return shape;
}

inline double largestRadialError(const SphereCloud& sphere, vtkPoints* points)
{
    double largest = 0.0;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
        largest = std::max(largest, sphere.radialError(points->GetPoint(i)));
    return largest;
}
