/*
 * Splits B-spline evaluation into work done once and work done per call. The constructor tabulates
 * the knots and first pole of each span; value() finds the span by binary search and evaluates on
 * stack copies, reading the poles from the curve at each call so that moved poles count.
 */
#include "fitting/CurveSpans.h"

#include <BSplCLib.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>

#include <algorithm>
#include <array>

namespace {

// The highest degree the geometry library evaluates (BSplCLib::MaxDegree).
constexpr int maximumDegree = 25;

} // namespace

CurveSpans::CurveSpans(const Handle(Geom_BSplineCurve)& curve)
    : curve(curve)
    , degree(curve->Degree())
    , hair(1e-9 * std::max(curve->LastParameter() - curve->FirstParameter(), 1.0))
{
    // With bounds left empty, value() hands every parameter to the curve; the degree limit also
    // keeps its fixed arrays large enough.
    if (curve->IsRational() || degree > maximumDegree)
        return;
    const TColStd_Array1OfReal& knots = curve->Knots();
    const TColStd_Array1OfInteger& multiplicities = curve->Multiplicities();
    const int first = curve->FirstUKnotIndex();
    const int last = curve->LastUKnotIndex();
    for (int k = first; k <= last; ++k)
        bounds.push_back(knots(k));
    // A cubic with 4 distinct knots has 3 spans of 6 knots, so 18 values.
    spanKnots.resize(size_t(2 * degree) * size_t(last - first));
    for (int k = first; k < last; ++k) {
        BSplCLib::BuildKnots(degree, k, curve->IsPeriodic(), knots, &multiplicities,
                             spanKnots[size_t(2 * degree) * size_t(k - first)]);
        firstPoles.push_back(BSplCLib::PoleIndex(degree, k, curve->IsPeriodic(), multiplicities));
    }
}

gp_Pnt CurveSpans::value(double parameter) const
{
    const auto above = std::upper_bound(bounds.begin(), bounds.end(), parameter);
    // Parameters before the first knot or from the last on have no span here.
    if (above == bounds.begin() || above == bounds.end() || *above - parameter <= hair
        || parameter - *(above - 1) <= hair)
        return curve->Value(parameter);
    // With bounds 0, 1, 2, parameter 1.5 gives span 1.
    const size_t span = size_t(above - bounds.begin()) - 1;
    std::array<double, 2 * maximumDegree> knots;
    std::copy_n(spanKnots.begin() + std::ptrdiff_t(2 * degree) * std::ptrdiff_t(span), 2 * degree, knots.begin());
    std::array<double, 3 * (maximumDegree + 1)> poles;
    BSplCLib::BuildEval(degree, firstPoles[span], curve->Poles(), BSplCLib::NoWeights(), poles[0]);
    // Eval overwrites the poles with the point, hence the local copy.
    BSplCLib::Eval(parameter, degree, knots[0], 3, poles[0]);
    return gp_Pnt(poles[0], poles[1], poles[2]);
}
