#include "fitting/PoleSupport.h"

#include <TColStd_Array1OfReal.hxx>

#include <algorithm>

PoleSupport::PoleSupport(const Geom_BSplineCurve& curve, int poleIndex)
{
    const TColStd_Array1OfReal& knots = curve.KnotSequence();
    const int degree = curve.Degree();
    const int poles = curve.NbPoles();
    const double range = curve.LastParameter() - curve.FirstParameter();
    const double hair = 1e-9 * std::max(range, 1.0);
    if (curve.IsPeriodic())
        period = range;
    // Basis function j (from 0) lives from flat knot j to flat knot j + degree + 1; on a periodic
    // curve the functions past the last pole belong to the first poles again.
    for (int j = 0; j + degree + 1 <= knots.Length() - 1; ++j) {
        if (j % poles + 1 != poleIndex)
            continue;
        intervals.emplace_back(knots(knots.Lower() + j) - hair, knots(knots.Lower() + j + degree + 1) + hair);
    }
}

bool PoleSupport::overlaps(double low, double high) const
{
    auto meets = [this](double a, double b) {
        return std::any_of(intervals.begin(), intervals.end(),
                           [a, b](const std::pair<double, double>& i) { return i.first <= b && a <= i.second; });
    };
    if (period > 0.0)
        return meets(low, high) || meets(low - period, high - period) || meets(low + period, high + period);
    return meets(low, high);
}
