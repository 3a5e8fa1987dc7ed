#pragma once

#include <Geom_BSplineCurve.hxx>
#include <gp_Pnt.hxx>

#include <vector>

// The value of a B-spline curve as the curve itself computes it, bit for bit, with the knots
// and the first pole of each knot span found once rather than at every evaluation. A
// parameter within a hair of a knot, where the curve may snap it to the knot, and every
// parameter of a rational curve are left to the curve.
class CurveSpans
{
public:
    // The curve's poles may move afterwards, its knots not.
    explicit CurveSpans(const Handle(Geom_BSplineCurve)& curve);

    gp_Pnt value(double parameter) const;

private:
    Handle(Geom_BSplineCurve) curve;
    int degree = 0;
    double hair = 0.0;
    // The distinct knots bounding the spans, first to last.
    std::vector<double> bounds;
    // For each span, the 2 · degree knots around it and the index of its first pole.
    std::vector<double> spanKnots;
    std::vector<int> firstPoles;
};
