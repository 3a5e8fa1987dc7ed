#pragma once

#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#include <gp_XYZ.hxx>
#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <algorithm>

inline gp_Pnt pointOf(vtkPoints* points, vtkIdType id)
{
    double p[3];
    points->GetPoint(id, p);
    return gp_Pnt(p[0], p[1], p[2]);
}

// Twice the area vector of the cell (the sum of its fan's cross products).
inline gp_Vec doubleAreaVector(vtkPoints* points, vtkIdType npts, const vtkIdType* pts)
{
    gp_Vec sum(0.0, 0.0, 0.0);
    const gp_Pnt first = pointOf(points, pts[0]);
    for (vtkIdType i = 1; i + 1 < npts; ++i)
        sum += gp_Vec(first, pointOf(points, pts[i])).Crossed(gp_Vec(first, pointOf(points, pts[i + 1])));
    return sum;
}

// The mean of the cell's corners.
inline gp_XYZ cellCentre(vtkPoints* points, vtkIdType npts, const vtkIdType* pts)
{
    gp_XYZ centre(0.0, 0.0, 0.0);
    for (vtkIdType i = 0; i < npts; ++i)
        centre += pointOf(points, pts[i]).XYZ() / double(npts);
    return centre;
}

// The cell's height over its longest side (twice its area over that side): how narrow it is.
inline double cellWidth(vtkPoints* points, vtkIdType npts, const vtkIdType* pts)
{
    double longest = 0.0;
    for (vtkIdType i = 0; i < npts; ++i)
        longest = std::max(longest, pointOf(points, pts[i]).Distance(pointOf(points, pts[(i + 1) % npts])));
    return longest > 0.0 ? doubleAreaVector(points, npts, pts).Magnitude() / longest : 0.0;
}

// The sum of the cells' areas.
inline double cellsArea(vtkPoints* points, vtkCellArray* polys)
{
    double area = 0.0;
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < polys->GetNumberOfCells(); ++k) {
        polys->GetCellAtId(k, npts, pts);
        area += 0.5 * doubleAreaVector(points, npts, pts).Magnitude();
    }
    return area;
}
