#include "regions/BSplineCurve.h"

#include <algorithm>

namespace {

constexpr double emptySpanLength = 1e-4;

// dest = a + t · (b − a) on all four homogeneous coordinates; dest may be a or b.
void blend(double* dest, const double* a, const double* b, double t)
{
    for (int k = 0; k < 4; ++k)
        dest[k] = a[k] + t * (b[k] - a[k]);
}

} // namespace

void BSplineCurve::decomposeToBezier(int* segmentCount, double* out)
{
    for (int i = 0; i < pointCount; ++i) {
        double* p = points + 4 * i;
        p[0] *= p[3];
        p[1] *= p[3];
        p[2] *= p[3];
    }

    const int degree = order - 1;
    int segments = 0;
    for (int span = 0; span <= pointCount - order; ++span) {
        std::copy(points + 4 * span, points + 4 * (span + order), out + 4 * segments * order);
        int empty = 0;
        convertSpanToBezier(knots, degree, span, segments, out, &empty);
        if (!empty)
            ++segments;
    }
    *segmentCount = segments;
}

void BSplineCurve::convertSpanToBezier(const double* knots, int degree, int span, int slot, double* out,
                                       int* empty)
{
    const int d = degree;
    const int i = span;
    const double t0 = knots[d + i];
    const double t1 = knots[d + i + 1];
    *empty = t1 <= t0 + emptySpanLength ? 1 : 0;
    if (*empty)
        return;

    double* P = out + 4 * slot * (d + 1);
    // Raise t0 to multiplicity d: blossom values move towards t0 from the left.
    for (int j = 0; j <= d - 2; ++j) {
        for (int l = j; l >= 0; --l) {
            const double alpha = (t0 - knots[i + 1 + j]) / (knots[i + 1 + l + d] - knots[i + 1 + j]);
            blend(P + 4 * l, P + 4 * l, P + 4 * (l + 1), alpha);
        }
    }
    // Raise t1 to multiplicity d; each point is blended from its freshly updated predecessor.
    for (int j = 0; j <= d - 2; ++j) {
        const double beta = (t1 - t0) / (knots[i + 2 * d - j] - t0);
        for (int l = d - j; l <= d; ++l)
            blend(P + 4 * l, P + 4 * (l - 1), P + 4 * l, beta);
    }
}
