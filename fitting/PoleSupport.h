#pragma once

#include <Geom_BSplineCurve.hxx>

#include <utility>
#include <vector>

// The parameters at which the value of a B-spline curve reads one of its poles: the knot spans
// the pole's basis function covers, closed and widened by a hair so that a parameter on a
// closing knot, which the evaluation may place in either neighbouring span, counts as covered.
// The curve's value at a parameter it does not cover is the same, bit for bit, wherever the pole lies.
class PoleSupport
{
public:
    // poleIndex counts from 1. Holds only the knots, so it stays valid while poles move.
    PoleSupport(const Geom_BSplineCurve& curve, int poleIndex);

    // True when the support meets the parameters from low to high; on a periodic curve they may
    // run past either end of its range.
    bool overlaps(double low, double high) const;

private:
    std::vector<std::pair<double, double>> intervals;
    // The curve's period; 0 for a curve that is not periodic.
    double period = 0.0;
};
