#include "fitting/FaceCoverage.h"

#include <gtest/gtest.h>

#include <vtkNew.h>
#include <vtkSmartPointer.h>

#include <vector>

namespace {

struct Mesh
{
    vtkSmartPointer<vtkPoints> points = vtkSmartPointer<vtkPoints>::New();
    vtkSmartPointer<vtkCellArray> polys = vtkSmartPointer<vtkCellArray>::New();

    vtkIdType add(double x, double y, double z) { return points->InsertNextPoint(x, y, z); }
    void triangle(vtkIdType a, vtkIdType b, vtkIdType c)
    {
        const vtkIdType cell[3] = {a, b, c};
        polys->InsertNextCell(3, cell);
    }
};

struct Rectangle
{
    double x0, y0, x1, y1;
};

// The rectangle at the height as two triangles, as a CAD exporter writes a flat face.
Mesh twoTriangles(const Rectangle& r, double z = 0.0)
{
    Mesh mesh;
    const vtkIdType a = mesh.add(r.x0, r.y0, z), b = mesh.add(r.x1, r.y0, z), c = mesh.add(r.x1, r.y1, z),
                    d = mesh.add(r.x0, r.y1, z);
    mesh.triangle(a, b, c);
    mesh.triangle(a, c, d);
    return mesh;
}

// The outer rectangle without the inner one, as the tessellation of a face with a square hole.
Mesh ring(const Rectangle& outer, const Rectangle& inner)
{
    Mesh mesh;
    const vtkIdType o[4] = {mesh.add(outer.x0, outer.y0, 0), mesh.add(outer.x1, outer.y0, 0),
                            mesh.add(outer.x1, outer.y1, 0), mesh.add(outer.x0, outer.y1, 0)};
    const vtkIdType i[4] = {mesh.add(inner.x0, inner.y0, 0), mesh.add(inner.x1, inner.y0, 0),
                            mesh.add(inner.x1, inner.y1, 0), mesh.add(inner.x0, inner.y1, 0)};
    for (int k = 0; k < 4; ++k) {
        mesh.triangle(o[k], o[(k + 1) % 4], i[(k + 1) % 4]);
        mesh.triangle(o[k], i[(k + 1) % 4], i[k]);
    }
    return mesh;
}

struct CoverageCase
{
    const char* name;
    Mesh face;
    double faceArea;
    double covered;
};

// A 10 by 10 region of two triangles, held to a fit that may stray 0.1 across and 0.01 along.
TEST(FaceCoverage, CountsTheAreaOfTheRegionTheFaceLiesOn)
{
    const Mesh region = twoTriangles({0, 0, 10, 10});
    const std::vector<CoverageCase> cases = {
        {"the whole region", twoTriangles({0, 0, 10, 10}), 100.0, 100.0},
        {"the whole region, lifted within the fit", twoTriangles({0, 0, 10, 10}, 0.08), 100.0, 100.0},
        {"the whole region, lifted beyond the fit", twoTriangles({0, 0, 10, 10}, 0.5), 100.0, 0.0},
        {"more than the region", twoTriangles({-5, -5, 15, 15}), 400.0, 100.0},
        {"the region short of a strip", twoTriangles({0, 0, 10, 7}), 70.0, 70.0},
        {"the region's edges within their reach", twoTriangles({0.005, 0.005, 9.995, 9.995}), 99.8, 100.0},
        // Every corner and the centre of every triangle lie on this face.
        {"the region with a hole", ring({0, 0, 10, 10}, {4, 4, 6, 6}), 96.0, 96.0},
        // Its edges bound less on its surface than its triangles show.
        {"the region, bounded short of its tessellation", twoTriangles({0, 0, 10, 10}), 93.0, 93.0},
        {"a curved face, its chords short of its own area", twoTriangles({0, 0, 10, 10}), 100.5, 100.0},
    };
    for (const CoverageCase& c : cases) {
        const double covered
            = faceCoverage(region.points, region.polys, c.face.points, c.face.polys, c.faceArea, 0.1, 0.01);
        // The samples lie about a thirtieth of the side apart.
        EXPECT_NEAR(covered, c.covered, 1.0) << c.name;
    }
}

TEST(FaceCoverage, OfAFinelyMeshedRegionMatchesItsTriangles)
{
    Mesh region;
    constexpr int n = 40;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            region.add(10.0 * i / n, 10.0 * j / n, 0.0);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const vtkIdType a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
            region.triangle(a, b, c);
            region.triangle(a, c, d);
        }
    }
    const Mesh face = twoTriangles({0, 0, 10, 5});
    EXPECT_NEAR(faceCoverage(region.points, region.polys, face.points, face.polys, 50.0, 0.1, 0.01), 50.0, 1.0);
}

} // namespace
