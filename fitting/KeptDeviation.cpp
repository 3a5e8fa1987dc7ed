/*
 * Measures how far a set of points lies from a curve in two stages: the nearest of n evenly spaced
 * samples, then a shrinking search around it. For each pole, beginPole sorts the samples into
 * those that move and those that stay, trial measures candidate places, and settle adopts the
 * current one. The sample array is shared by trials and kept state, so it holds the values of
 * whichever place was sampled last. Once a number is not finite the shortcuts are dropped and
 * everything is measured again.
 */
#include "fitting/KeptDeviation.h"

#include <algorithm>
#include <cmath>

namespace {

// How far the search from a sample can go either way, in sample spacings: the seven steps
// shrink from 0.52 by that factor, which sums to less than 1.09.
constexpr double searchReach = 1.1;

double squaredDistance(const gp_Pnt& a, const Point3D& b)
{
    const double dx = a.X() - b.x, dy = a.Y() - b.y, dz = a.Z() - b.z;
    return dx * dx + dy * dy + dz * dz;
}

bool isFinite(const gp_Pnt& p)
{
    return std::isfinite(p.X()) && std::isfinite(p.Y()) && std::isfinite(p.Z());
}

} // namespace

// The initialisers run in the order the members are declared: h needs lastParameter and n, and
// samples needs n. The sample count follows the point count within 5 to 100, so 3 points give 5
// samples and 250 give 100. An open curve skips its two end points, hence begin.
KeptDeviation::KeptDeviation(const Handle(Geom_BSplineCurve)& curve, int count, const Point3D points[], bool closed,
                             double edgeTolerance)
    : curve(curve)
    , spans(curve)
    , count(count)
    , points(points)
    , closed(closed)
    , edgeTolerance(edgeTolerance)
    , firstParameter(curve->FirstParameter())
    , lastParameter(curve->LastParameter())
    , n(std::clamp(count, 5, 100))
    , h(lastParameter / (n - 1))
    , begin(closed ? 0 : 1)
    , samples(n)
{
    if (count > 2)
        finite = measuredAfresh(kept);
}

double KeptDeviation::deviation(int& far) const
{
    return sumOver(kept, far);
}

void KeptDeviation::beginPole(int pole)
{
    poleIndex = pole;
    support.emplace(*curve, pole);
    moving.clear();
    // The starting place counts as already tried, so moving the pole back to it costs no
    // measurement.
    tried.assign(1, {curve->Pole(pole), kept});
    // The tables below serve only the shortcut in measuredHere, which is not taken while finite is
    // false.
    if (!finite)
        return;
    moves.assign(n, false);
    for (int i = 0; i < n; ++i) {
        if (support->overlaps(i * h, i * h)) {
            moves[i] = true;
            moving.push_back(i);
        }
    }
    fixed.assign(kept.size(), Fixed());
    for (size_t k = 0; k < kept.size(); ++k) {
        const Point3D& p = points[begin + static_cast<int>(k)];
        Fixed& f = fixed[k];
        for (int i = 0; i < n; ++i) {
            if (moves[i])
                continue;
            const double d = squaredDistance(samples[i], p);
            // The strict comparison keeps the first of equally near samples, which remeasured
            // relies on.
            if (f.nearest < 0 || d < f.distance) {
                f.nearest = i;
                f.distance = d;
            }
        }
        // A staying sample is not enough to keep a result, since the search around it may read a
        // moved part of the curve. With h = 0.1 and nearest sample 10, the range tested is 0.89 to
        // 1.11.
        const double u = kept[k].nearest * h;
        f.reaches = support->overlaps(u - searchReach * h, u + searchReach * h);
    }
}

double KeptDeviation::trial(int& far)
{
    if (count <= 2) {
        far = 0;
        return 0.0;
    }
    if (const std::vector<Kept>* measurements = triedHere())
        return sumOver(*measurements, far);
    // The flag is dropped on purpose of scope: a trial place that gives non-finite numbers says
    // nothing about the kept curve.
    bool allFinite = true;
    tried.push_back({curve->Pole(poleIndex), measuredHere(allFinite)});
    return sumOver(tried.back().measurements, far);
}

void KeptDeviation::settle()
{
    if (count <= 2)
        return;
    // The samples may still belong to another trial, so they are taken again even when the
    // measurements are at hand; the next beginPole reads them.
    if (const std::vector<Kept>* measurements = triedHere(); measurements && finite && resampled())
        kept = *measurements;
    else
        kept = measuredHere(finite);
}

const std::vector<KeptDeviation::Kept>* KeptDeviation::triedHere() const
{
    const gp_Pnt pole = curve->Pole(poleIndex);
    for (const Trial& trial : tried) {
        // Exact equality is needed, as the figures must match to the bit. A NaN coordinate never
        // matches and is measured anew.
        if (trial.pole.X() == pole.X() && trial.pole.Y() == pole.Y() && trial.pole.Z() == pole.Z())
            return &trial.measurements;
    }
    return nullptr;
}

std::vector<KeptDeviation::Kept> KeptDeviation::measuredHere(bool& allFinite)
{
    std::vector<Kept> measurements(kept.size());
    if (finite && resampled()) {
        for (size_t k = 0; k < kept.size(); ++k)
            measurements[k] = remeasured(k);
        allFinite = true;
    } else {
        allFinite = measuredAfresh(measurements);
    }
    return measurements;
}

// Tries a step to either side in seven passes and moves to the nearer side only when that lowers
// t, so the result never exceeds the sample's own distance. With h = 0.1 the steps are 0.052,
// 0.02704 and so on.
double KeptDeviation::refined(int m, int i, double t) const
{
    const Point3D& p = points[m];
    const double period = lastParameter - firstParameter;
    double u = i * h;
    double g = h;
    for (int pass = 0; pass < 7; ++pass) {
        g *= 0.52;
        double lo = u - g, hi = u + g;
        // A closed curve continues past its seam: on [0, 1], −0.052 becomes 0.948. An open one
        // stops at its ends.
        if (closed) {
            if (lo < firstParameter)
                lo += period;
            if (hi > lastParameter)
                hi -= period;
        } else {
            lo = std::max(lo, firstParameter);
            hi = std::min(hi, lastParameter);
        }
        const double low = squaredDistance(spans.value(lo), p);
        const double high = squaredDistance(spans.value(hi), p);
        if (t > low && high > low) {
            u = lo;
            t = low;
        } else if (t > high) {
            u = hi;
            t = high;
        }
    }
    return t;
}

KeptDeviation::Kept KeptDeviation::measured(int m) const
{
    const Point3D& p = points[m];
    Kept measurement;
    double t = squaredDistance(samples[0], p);
    for (int i = 1; i < n; ++i) {
        const double d = squaredDistance(samples[i], p);
        if (d < t) {
            t = d;
            measurement.nearest = i;
        }
    }
    measurement.refined = refined(m, measurement.nearest, t);
    return measurement;
}

KeptDeviation::Kept KeptDeviation::remeasured(size_t k) const
{
    const int m = begin + static_cast<int>(k);
    const Point3D& p = points[m];
    const Fixed& f = fixed[k];
    // The first of the nearest samples, as one pass over all of them in order finds it.
    int nearest = f.nearest;
    double t = f.distance;
    for (int i : moving) {
        const double d = squaredDistance(samples[i], p);
        // The tie rule imitates a pass in index order: if staying sample 7 and moving sample 3 are
        // equally near, 3 wins.
        if (nearest < 0 || d < t || (d == t && i < nearest)) {
            nearest = i;
            t = d;
        }
    }
    // The old result holds only if the search would start at the same unmoved sample and read
    // nothing the pole changes.
    if (nearest == kept[k].nearest && !moves[nearest] && !f.reaches)
        return kept[k];
    return {nearest, refined(m, nearest, t)};
}

// Stops at the first bad sample and leaves the later ones stale, so after false the caller must
// measure afresh.
bool KeptDeviation::resampled()
{
    for (int i : moving) {
        samples[i] = sample(i);
        if (!isFinite(samples[i]))
            return false;
    }
    return true;
}

bool KeptDeviation::measuredAfresh(std::vector<Kept>& measurements)
{
    bool allFinite = true;
    // All samples must be in place before the first point is measured against them.
    for (int i = 0; i < n; ++i) {
        samples[i] = sample(i);
        allFinite = allFinite && isFinite(samples[i]);
    }
    measurements.resize(closed ? count : count - 2);
    for (size_t k = 0; k < measurements.size(); ++k) {
        const Point3D& p = points[begin + static_cast<int>(k)];
        allFinite = allFinite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
        measurements[k] = measured(begin + static_cast<int>(k));
    }
    return allFinite;
}

double KeptDeviation::sumOver(const std::vector<Kept>& measurements, int& far) const
{
    far = 0;
    if (count <= 2)
        return 0.0;
    // The refined values are squared distances, and so is this limit: a tolerance of 0.000004
    // gives 0.00004, a distance of about 0.0063.
    const double farLimit = 10.0 * edgeTolerance;
    double sum = 0.0;
    for (const Kept& measurement : measurements) {
        sum += measurement.refined;
        if (measurement.refined > farLimit)
            ++far;
    }
    return sum / (count - 2);
}
