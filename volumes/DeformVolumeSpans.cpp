#include "volumes/BezierVolume.h"
#include "volumes/DeformVolume.h"

#include <vector>

namespace {

constexpr double floatMax = 3.402823466e38;
constexpr double emptySpan = 1e-4;
constexpr int samplesPerRow = 11;
constexpr double sampleStep = 0.098;
constexpr double firstSample = 0.01;

bool inRange(double p)
{
    return p > -1e-4 && p < 1.0001;
}

// Raises the knots t0 and t1 of one span of degree d to multiplicity d on the line
// of points P0 ... Pd (four doubles each, stride apart), leaving its Bezier form.
void convertLine(double* points, int stride, int d, const double* knots, int s)
{
    const double t0 = knots[s + d - 1];
    const double t1 = knots[s + d];
    auto at = [&](int l) { return points + 4 * stride * l; };
    for (int j = 0; j <= d - 2; ++j)
        for (int l = j; l >= 0; --l) {
            const double alpha = (t0 - knots[s + j]) / (knots[s + l + d] - knots[s + j]);
            double* p = at(l);
            const double* next = at(l + 1);
            for (int c = 0; c < 4; ++c)
                p[c] += alpha * (next[c] - p[c]);
        }
    for (int j = 0; j <= d - 2; ++j) {
        const double beta = (t1 - t0) / (knots[s + 2 * d - 1 - j] - t0);
        for (int l = d - j; l <= d; ++l) {
            double* p = at(l);
            const double* previous = at(l - 1);
            for (int c = 0; c < 4; ++c)
                p[c] = previous[c] + beta * (p[c] - previous[c]);
        }
    }
}

} // namespace

void DeformVolume::buildBezierSpans()
{
    releaseSpans();
    degreeU = orderU - 1;
    degreeV = orderV - 1;
    degreeW = orderW - 1;
    const int mu = nu - orderU + 1;
    const int mv = nv - orderV + 1;
    const int mw = nw - orderW + 1;
    spans = new BezierVolume[mu * mv * mw];
    spanCount = mu * mv * mw;

    const int localCount = (degreeU + 1) * (degreeV + 1) * (degreeW + 1);
    int k = 0;
    for (int sw = 0; sw < mw; ++sw)
        for (int sv = 0; sv < mv; ++sv)
            for (int su = 0; su < mu; ++su, ++k) {
                double* points = new double[4 * localCount];
                double* p = points;
                for (int c = 0; c <= degreeW; ++c)
                    for (int b = 0; b <= degreeV; ++b)
                        for (int a = 0; a <= degreeU; ++a, p += 4) {
                            const Point3D& q = controlPoints[index(su + a, sv + b, sw + c)];
                            p[0] = q.x;
                            p[1] = q.y;
                            p[2] = q.z;
                            p[3] = 1.0;
                        }
                convertSpanToBezier(su, sv, sw, points);
                BezierVolume& span = spans[k];
                delete[] span.controlPoints;
                span.controlPoints = points;
                span.degreeU = degreeU;
                span.degreeV = degreeV;
                span.degreeW = degreeW;
                span.computeBounds();
            }
    spansValid = true;
}

void DeformVolume::convertSpanToBezier(int su, int sv, int sw, double* points) const
{
    if (knotsW[sw + degreeW] <= knotsW[sw + degreeW - 1] + emptySpan
        || knotsV[sv + degreeV] <= knotsV[sv + degreeV - 1] + emptySpan
        || knotsU[su + degreeU] <= knotsU[su + degreeU - 1] + emptySpan)
        return;

    const int countU = degreeU + 1;
    const int countV = degreeV + 1;
    const int countW = degreeW + 1;
    for (int c = 0; c < countW; ++c)
        for (int b = 0; b < countV; ++b)
            convertLine(points + 4 * countU * (b + countV * c), 1, degreeU, knotsU, su);
    for (int c = 0; c < countW; ++c)
        for (int a = 0; a < countU; ++a)
            convertLine(points + 4 * (a + countU * countV * c), countU, degreeV, knotsV, sv);
    for (int b = 0; b < countV; ++b)
        for (int a = 0; a < countU; ++a)
            convertLine(points + 4 * (a + countU * b), countU * countV, degreeW, knotsW, sw);
}

double DeformVolume::nearestSample(int i, double x, double y, double z, double* u, double* v,
                                   double* w)
{
    BezierVolume& span = spans[i];
    if (!span.sampleLocator)
        span.buildSampleLocator();
    const double point[3] = {x, y, z};
    double d2;
    const int id = span.sampleLocator->nearest(point, &d2);
    *u = (id / (samplesPerRow * samplesPerRow)) * sampleStep + firstSample;
    *v = ((id % (samplesPerRow * samplesPerRow)) / samplesPerRow) * sampleStep + firstSample;
    *w = (id % samplesPerRow) * sampleStep + firstSample;
    return d2;
}

bool DeformVolume::refine(int i, double x, double y, double z, double* u, double* v, double* w,
                          double size, int levels) const
{
    spans[i].coarseSearch(x, y, z, u, v, w, size, levels);
    return spans[i].invert(x, y, z, u, v, w);
}

bool DeformVolume::locatePoint(double x, double y, double z, int* span, double* u, double* v,
                               double* w)
{
    *span = -1;

    // The span whose nearest sample is nearest (the earlier on a tie) and that
    // sample's parameters.
    auto chooseNearest = [&](bool onlyContaining) {
        double best = floatMax;
        for (int i = 0; i < spanCount; ++i) {
            if (onlyContaining && !spans[i].contains(x, y, z))
                continue;
            double su, sv, sw;
            const double d2 = nearestSample(i, x, y, z, &su, &sv, &sw);
            if (d2 < best) {
                best = d2;
                *span = i;
                *u = su;
                *v = sv;
                *w = sw;
            }
        }
    };
    auto accepted = [&] { return inRange(*u) && inRange(*v) && inRange(*w); };

    chooseNearest(true);
    const int chosen = *span;
    if (chosen >= 0 && refine(chosen, x, y, z, u, v, w, 0.1, 3) && accepted())
        return true;

    for (int j = 0; j < spanCount; ++j) {
        if (j == chosen || !spans[j].contains(x, y, z))
            continue;
        nearestSample(j, x, y, z, u, v, w);
        if (refine(j, x, y, z, u, v, w, 0.1, 3) && accepted()) {
            *span = j;
            return true;
        }
    }
    if (insideOnly)
        return false;

    chooseNearest(false);
    return *span >= 0 && refine(*span, x, y, z, u, v, w, 0.2, 4);
}
