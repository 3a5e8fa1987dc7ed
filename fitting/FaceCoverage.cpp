#include "fitting/FaceCoverage.h"

#include "fitting/CellGeometry.h"

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>

namespace {

// The cells are tried on about this many points in all, each on one at least.
constexpr double samplesPerRegion = 1024.0;

// Whether the point lies on the tessellation within the reaches: its offset from the nearest
// point is split into the part along the nearest triangle's normal and the part beside it.
bool onTessellation(vtkStaticCellLocator* locator, vtkPolyData* face, const gp_Pnt& point, double reachAcross,
                    double reachAlong)
{
    double x[3] = {point.X(), point.Y(), point.Z()};
    double closest[3], squared = 0.0;
    vtkIdType cell = -1;
    int sub = 0;
    locator->FindClosestPoint(x, closest, cell, sub, squared);
    if (cell < 0 || !(std::sqrt(squared) <= reachAcross))
        return false;
    const gp_Vec offset(gp_Pnt(closest[0], closest[1], closest[2]), point);
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    face->GetPolys()->GetCellAtId(cell, npts, pts);
    const gp_Vec normal = doubleAreaVector(face->GetPoints(), npts, pts);
    if (!(normal.Magnitude() > 0.0))
        return offset.Magnitude() <= reachAlong;
    const gp_Vec along = offset - normal.Normalized() * offset.Dot(normal.Normalized());
    return along.Magnitude() <= reachAlong;
}

} // namespace

double faceCoverage(vtkPoints* points, vtkCellArray* polys, vtkPoints* facePoints, vtkCellArray* facePolys,
                    double faceArea, double reachAcross, double reachAlong)
{
    if (!facePoints || !facePolys || facePolys->GetNumberOfCells() == 0)
        return 0.0;
    vtkNew<vtkPolyData> face;
    face->SetPoints(facePoints);
    face->SetPolys(facePolys);
    vtkNew<vtkStaticCellLocator> locator;
    locator->SetDataSet(face);
    locator->BuildLocator();
    const double sampleArea = cellsArea(points, polys) / samplesPerRegion;
    double covered = 0.0;
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < polys->GetNumberOfCells(); ++k) {
        polys->GetCellAtId(k, npts, pts);
        // A polygon of more points is fanned from its first; each triangle is split n by n
        // into triangles of its shape, tried at their centres.
        for (vtkIdType i = 1; i + 1 < npts; ++i) {
            const gp_Pnt a = pointOf(points, pts[0]), b = pointOf(points, pts[i]), c = pointOf(points, pts[i + 1]);
            const double area = 0.5 * gp_Vec(a, b).Crossed(gp_Vec(a, c)).Magnitude();
            if (!(area > 0.0))
                continue;
            const int n = std::max(1, int(std::ceil(std::sqrt(area / sampleArea))));
            const gp_Vec ab = gp_Vec(a, b) / n, ac = gp_Vec(a, c) / n;
            int hits = 0;
            for (int u = 0; u < n; ++u) {
                for (int v = 0; u + v < n; ++v) {
                    // The triangle pointing forward at (u, v), and the one pointing back beside it.
                    const gp_Pnt corner = a.Translated(ab * u + ac * v);
                    hits += onTessellation(locator, face, corner.Translated((ab + ac) / 3.0), reachAcross, reachAlong);
                    if (u + v + 1 < n)
                        hits += onTessellation(locator, face, corner.Translated((ab + ac) * (2.0 / 3.0)), reachAcross,
                                               reachAlong);
                }
            }
            covered += area * hits / double(n * n);
        }
    }
    const double drawn = cellsArea(facePoints, facePolys);
    return drawn > faceArea ? covered * faceArea / drawn : covered;
}
