/*
 * Builds a small curved spline face in memory, so that tests need no model file.
 */
#pragma once

#include <BRepBuilderAPI_MakeFace.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopoDS_Face.hxx>

#include <cmath>

// A doubly curved B-spline face over the unit square at (x, y), as the conversion makes them.
inline TopoDS_Face bsplineFace(double x, double y)
{
    TColgp_Array2OfPnt poles(1, 4, 1, 4);
    // The poles are a third apart in x and y. The height depends on x but not on y, so faces moved
    // only along y have the same shape.
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j)
            poles(i, j) = gp_Pnt(x + (i - 1) / 3.0, y + (j - 1) / 3.0, 0.1 * std::sin(i + j + x));
    TColStd_Array1OfReal knots(1, 2);
    knots(1) = 0.0;
    knots(2) = 1.0;
    // End knots of multiplicity 4 at degree 3 need 8 - 3 - 1 = 4 poles each way, and make the
    // surface meet its corner poles.
    TColStd_Array1OfInteger multiplicities(1, 2);
    multiplicities(1) = multiplicities(2) = 4;
    const Handle(Geom_BSplineSurface) surface =
        new Geom_BSplineSurface(poles, knots, knots, multiplicities, multiplicities, 3, 3);
    return BRepBuilderAPI_MakeFace(surface, 1e-7).Face();
}
