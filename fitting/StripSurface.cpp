#include "fitting/StripSurface.h"

#include "fitting/CellGeometry.h"

#include <GeomAPI_Interpolate.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <cmath>

namespace {

// A strip's outline turns by more than this at each of its four corners.
constexpr double stripCornerAngle = M_PI / 3.0;
// Its two rims are each longer than its two ends by this factor.
constexpr double stripAspect = 3.0;
// A strip's ends are shorter than this share of its region's largest side: a patch over the
// average plane bends across a wider strip (a wall's half band) within the poles its targets allow.
constexpr double thinStrip = 0.2;

double polylineLength(const std::vector<gp_Pnt>& polyline)
{
    double length = 0.0;
    for (size_t i = 0; i + 1 < polyline.size(); ++i)
        length += polyline[i].Distance(polyline[i + 1]);
    return length;
}

// count points along the polyline at equal steps of its length, its ends included.
std::vector<gp_Pnt> resampled(const std::vector<gp_Pnt>& polyline, int count)
{
    const double length = polylineLength(polyline);
    std::vector<gp_Pnt> samples{polyline.front()};
    size_t segment = 0;
    double walked = 0.0;
    for (int k = 1; k + 1 < count; ++k) {
        const double at = length * k / (count - 1);
        while (segment + 2 < polyline.size() && walked + polyline[segment].Distance(polyline[segment + 1]) < at) {
            walked += polyline[segment].Distance(polyline[segment + 1]);
            ++segment;
        }
        const double span = polyline[segment].Distance(polyline[segment + 1]);
        const double share = span > 0.0 ? std::clamp((at - walked) / span, 0.0, 1.0) : 0.0;
        samples.push_back(gp_Pnt(polyline[segment].XYZ() * (1.0 - share) + polyline[segment + 1].XYZ() * share));
    }
    samples.push_back(polyline.back());
    return samples;
}

// How far the polyline turns along its length, measured on chords of a sixty-fourth of it so
// that the mesh's short segments and rounding add nothing.
double turningOf(const std::vector<gp_Pnt>& polyline)
{
    const std::vector<gp_Pnt> samples = resampled(polyline, 65);
    double turning = 0.0;
    for (size_t i = 1; i + 1 < samples.size(); ++i) {
        const gp_Vec in(samples[i - 1], samples[i]), out(samples[i], samples[i + 1]);
        if (in.Magnitude() > 0.0 && out.Magnitude() > 0.0)
            turning += in.Angle(out);
    }
    return turning;
}

// The indices of the loop's sharp corners: where the chords to the points a thousandth of the
// loop's length away on either side turn by more than the corner angle, the sharpest point of
// each run of such points.
std::vector<size_t> sharpCorners(const std::vector<gp_Pnt>& loop)
{
    const size_t n = loop.size();
    const double reach = 1e-3 * (polylineLength(loop) + loop.back().Distance(loop.front()));
    std::vector<double> turning(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        size_t back = (i + n - 1) % n, ahead = (i + 1) % n;
        for (size_t steps = 1; steps < n / 2 && loop[back].Distance(loop[i]) < reach; ++steps)
            back = (back + n - 1) % n;
        for (size_t steps = 1; steps < n / 2 && loop[ahead].Distance(loop[i]) < reach; ++steps)
            ahead = (ahead + 1) % n;
        const gp_Vec in(loop[back], loop[i]), out(loop[i], loop[ahead]);
        if (in.Magnitude() > 0.0 && out.Magnitude() > 0.0)
            turning[i] = in.Angle(out);
    }
    std::vector<size_t> corners;
    // Runs are walked from a point that is no corner, so none wraps round the loop's start.
    const auto start = std::find_if(turning.begin(), turning.end(), [](double t) { return !(t > stripCornerAngle); });
    if (start == turning.end())
        return corners;
    const size_t first = size_t(start - turning.begin());
    bool inRun = false;
    for (size_t k = 1; k <= n; ++k) {
        const size_t i = (first + k) % n;
        if (!(turning[i] > stripCornerAngle)) {
            inRun = false;
        } else if (!inRun) {
            corners.push_back(i);
            inRun = true;
        } else if (turning[i] > turning[corners.back()]) {
            corners.back() = i;
        }
    }
    return corners;
}

// The loop from one index to another, both included, in loop order.
std::vector<gp_Pnt> loopStretch(const std::vector<gp_Pnt>& loop, size_t from, size_t to)
{
    std::vector<gp_Pnt> stretch{loop[from]};
    for (size_t i = from; i != to;) {
        i = (i + 1) % loop.size();
        stretch.push_back(loop[i]);
    }
    return stretch;
}

// A cubic through the points at equal parameter steps over [0, 1]; null when none can be made
// (points that coincide).
Handle(Geom_BSplineCurve) throughPoints(const std::vector<gp_Pnt>& points)
{
    Handle(TColgp_HArray1OfPnt) through = new TColgp_HArray1OfPnt(1, int(points.size()));
    Handle(TColStd_HArray1OfReal) parameters = new TColStd_HArray1OfReal(1, int(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        through->SetValue(int(i) + 1, points[i]);
        parameters->SetValue(int(i) + 1, double(i) / double(points.size() - 1));
    }
    try {
        GeomAPI_Interpolate interpolation(through, parameters, Standard_False, Precision::Confusion());
        interpolation.Perform();
        return interpolation.IsDone() ? interpolation.Curve() : Handle(Geom_BSplineCurve)();
    } catch (const Standard_Failure&) {
        return nullptr;
    }
}

} // namespace

std::vector<gp_Pnt> distinctLoop(vtkIdType idCount, const vtkIdType ids[], vtkPoints* points)
{
    std::vector<gp_Pnt> loop;
    for (vtkIdType i = 0; i < idCount; ++i) {
        const gp_Pnt point = pointOf(points, ids[i]);
        if (loop.empty() || loop.back().SquareDistance(point) > 0.0)
            loop.push_back(point);
    }
    while (loop.size() > 1 && loop.front().SquareDistance(loop.back()) == 0.0)
        loop.pop_back();
    return loop;
}

Handle(Geom_BSplineSurface) stripSurface(const std::vector<gp_Pnt>& loop, double& width)
{
    if (loop.size() < 4)
        return nullptr;
    const std::vector<size_t> corners = sharpCorners(loop);
    if (corners.size() != 4)
        return nullptr;
    std::vector<std::vector<gp_Pnt>> sides;
    for (size_t k = 0; k < 4; ++k)
        sides.push_back(loopStretch(loop, corners[k], corners[(k + 1) % 4]));
    std::vector<double> lengths;
    for (const std::vector<gp_Pnt>& side : sides)
        lengths.push_back(polylineLength(side));
    // The rims: sides 0 and 2, or 1 and 3.
    size_t rim = 0;
    if (std::min(lengths[1], lengths[3]) > std::min(lengths[0], lengths[2]))
        rim = 1;
    if (!(std::min(lengths[rim], lengths[rim + 2]) > stripAspect * std::max(lengths[rim + 1], lengths[(rim + 3) % 4])))
        return nullptr;
    // Both rims run from the same end: the second backwards.
    std::vector<gp_Pnt> first = sides[rim], second = sides[rim + 2];
    std::reverse(second.begin(), second.end());
    width = std::max(lengths[rim + 1], lengths[(rim + 3) % 4]);
    if (!(width < thinStrip))
        return nullptr;
    // Enough points along the rims for a cubic to follow their turns.
    const double turning = std::max(turningOf(first), turningOf(second));
    const int count = std::clamp(4 + int(std::ceil(turning / (M_PI / 8.0))), 4, 16);
    // The surface reaches past the strip's ends and rims, as the fit moves it, so that the
    // targets' parameters lie inside it and the edges of the face on it.
    const double overhang = 0.5 * width;
    auto extended = [&](const std::vector<gp_Pnt>& rimPoints) {
        std::vector<gp_Pnt> samples = resampled(rimPoints, count);
        auto beyond = [&](const gp_Pnt& end, const gp_Pnt& inside) {
            const gp_Vec out(inside, end);
            return out.Magnitude() > 0.0 ? end.Translated(out.Normalized() * overhang) : end;
        };
        samples.insert(samples.begin(), beyond(samples[0], samples[1]));
        samples.push_back(beyond(samples.back(), samples[samples.size() - 2]));
        return samples;
    };
    const Handle(Geom_BSplineCurve) a = throughPoints(extended(first));
    const Handle(Geom_BSplineCurve) b = throughPoints(extended(second));
    if (a.IsNull() || b.IsNull() || a->NbPoles() != b->NbPoles() || a->NbKnots() != b->NbKnots())
        return nullptr;
    for (int k = 1; k <= a->NbKnots(); ++k)
        if (a->Knot(k) != b->Knot(k) || a->Multiplicity(k) != b->Multiplicity(k))
            return nullptr;
    // A tenth of the way from rim to rim beyond each.
    constexpr double acrossOverhang = 0.1;
    TColgp_Array2OfPnt poles(1, a->NbPoles(), 1, 2);
    for (int i = 1; i <= a->NbPoles(); ++i) {
        const gp_XYZ across = b->Pole(i).XYZ() - a->Pole(i).XYZ();
        poles(i, 1) = a->Pole(i).XYZ() - across * acrossOverhang;
        poles(i, 2) = b->Pole(i).XYZ() + across * acrossOverhang;
    }
    TColStd_Array1OfReal uKnots(1, a->NbKnots());
    TColStd_Array1OfInteger uMultiplicities(1, a->NbKnots());
    a->Knots(uKnots);
    a->Multiplicities(uMultiplicities);
    TColStd_Array1OfReal vKnots(1, 2);
    vKnots(1) = 0.0;
    vKnots(2) = 1.0;
    TColStd_Array1OfInteger vMultiplicities(1, 2);
    vMultiplicities.Init(2);
    return new Geom_BSplineSurface(poles, uKnots, vKnots, uMultiplicities, vMultiplicities, a->Degree(), 1);
}

