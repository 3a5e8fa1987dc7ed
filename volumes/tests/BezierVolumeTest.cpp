#include "volumes/BezierVolume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

double bernstein(int n, int i, double t)
{
    const double binomial = std::tgamma(n + 1) / (std::tgamma(i + 1) * std::tgamma(n - i + 1));
    return binomial * std::pow(t, i) * std::pow(1.0 - t, n - i);
}

// A span with random points and weights in (0.5, 2).
void fillSpan(BezierVolume& span, int du, int dv, int dw, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(-5.0, 5.0);
    std::uniform_real_distribution<double> weight(0.5, 2.0);
    span.degreeU = du;
    span.degreeV = dv;
    span.degreeW = dw;
    const int count = (du + 1) * (dv + 1) * (dw + 1);
    span.controlPoints = new double[4 * count];
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c)
            span.controlPoints[4 * i + c] = coordinate(random);
        span.controlPoints[4 * i + 3] = weight(random);
    }
}

// Trilinear span: the unit cube scaled by (2, 3, 4) and moved by (1, 1, 1).
void fillBox(BezierVolume& span)
{
    span.degreeU = span.degreeV = span.degreeW = 1;
    span.controlPoints = new double[32];
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                double* p = span.controlPoints + 4 * (i + 2 * (j + 2 * k));
                p[0] = 1.0 + 2.0 * i;
                p[1] = 1.0 + 3.0 * j;
                p[2] = 1.0 + 4.0 * k;
                p[3] = 1.0;
            }
}

} // namespace

TEST(BezierVolume, EvaluationIsTheRationalBernsteinSum)
{
    const int degrees[][3] = {{3, 3, 3}, {0, 2, 3}, {1, 0, 2}, {3, 1, 0}, {2, 2, 2}};
    const double params[] = {-0.5, 0.0, 0.2, 0.5, 0.7, 1.0, 1.5};
    unsigned seed = 1;
    for (const auto& d : degrees) {
        BezierVolume span;
        fillSpan(span, d[0], d[1], d[2], seed++);
        for (double u : params)
            for (double v : params)
                for (double w : params) {
                    double sum[4] = {0, 0, 0, 0};
                    for (int k = 0; k <= d[2]; ++k)
                        for (int j = 0; j <= d[1]; ++j)
                            for (int i = 0; i <= d[0]; ++i) {
                                const double* p =
                                    span.controlPoints + 4 * (i + (d[0] + 1) * (j + (d[1] + 1) * k));
                                const double b = bernstein(d[0], i, u) * bernstein(d[1], j, v)
                                               * bernstein(d[2], k, w) * p[3];
                                for (int c = 0; c < 3; ++c)
                                    sum[c] += b * p[c];
                                sum[3] += b;
                            }
                    double x, y, z;
                    ASSERT_TRUE(span.evaluate(u, v, w, &x, &y, &z));
                    // Relative: extrapolated points lie far out.
                    const double expected[3] = {sum[0] / sum[3], sum[1] / sum[3], sum[2] / sum[3]};
                    const double got[3] = {x, y, z};
                    for (int c = 0; c < 3; ++c)
                        EXPECT_NEAR(got[c], expected[c], 1e-12 * (1.0 + std::fabs(expected[c])))
                            << u << " " << v << " " << w;
                }
        // With the lattice's unit weights the corners are the corner points exactly.
        const int last = (d[0] + 1) * (d[1] + 1) * (d[2] + 1) - 1;
        for (int i = 0; i <= last; ++i)
            span.controlPoints[4 * i + 3] = 1.0;
        double x, y, z;
        span.evaluate(0, 0, 0, &x, &y, &z);
        EXPECT_EQ(x, span.controlPoints[0]);
        EXPECT_EQ(z, span.controlPoints[2]);
        span.evaluate(1, 1, 1, &x, &y, &z);
        EXPECT_EQ(x, span.controlPoints[4 * last]);
        EXPECT_EQ(y, span.controlPoints[4 * last + 1]);
    }
}

TEST(BezierVolume, BoundsArePaddedAndClosed)
{
    BezierVolume span;
    EXPECT_DOUBLE_EQ(span.searchSize, 346410161.51377547);
    fillBox(span);
    span.computeBounds();
    const double pad = static_cast<float>(0.002);
    EXPECT_DOUBLE_EQ(span.bounds[0], 1.0 - pad);
    EXPECT_DOUBLE_EQ(span.bounds[3], 3.0 + pad);
    EXPECT_DOUBLE_EQ(span.bounds[5], 5.0 + static_cast<float>(0.004));

    struct Case
    {
        double x, y, z;
        bool inside;
    };
    const Case cases[] = {{2, 2, 2, true},
                          {span.bounds[0], 2, 2, true},
                          {2, span.bounds[4], span.bounds[5], true},
                          {std::nextafter(span.bounds[0], 0.0), 2, 2, false},
                          {2, std::nextafter(span.bounds[4], 10.0), 2, false},
                          {2, 2, std::nextafter(span.bounds[2], 0.0), false}};
    for (const Case& c : cases)
        EXPECT_EQ(span.contains(c.x, c.y, c.z), c.inside) << c.x << " " << c.y << " " << c.z;
}

TEST(BezierVolume, SampleLocatorHoldsTheGridOnce)
{
    BezierVolume span;
    fillSpan(span, 2, 3, 1, 7);
    span.buildSampleLocator();
    span.buildSampleLocator();
    ASSERT_NE(span.sampleLocator, nullptr);
    const SampleLocator& samples = *span.sampleLocator;
    ASSERT_EQ(samples.count(), 1331);
    struct Case
    {
        int id;
        float u, v, w;
    };
    const float second = 0.01f + 0.098f;
    const Case cases[] = {{0, 0.01f, 0.01f, 0.01f},
                          {1, 0.01f, 0.01f, second},
                          {11, 0.01f, second, 0.01f},
                          {121, second, 0.01f, 0.01f}};
    for (const Case& c : cases) {
        double expected[3], stored[3];
        span.evaluate(c.u, c.v, c.w, &expected[0], &expected[1], &expected[2]);
        samples.point(c.id, stored);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(stored[k], expected[k]) << c.id;
    }
    double expected[3], stored[3];
    span.evaluate(0.99, 0.99, 0.99, &expected[0], &expected[1], &expected[2]);
    samples.point(1330, stored);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(stored[k], expected[k], 1e-5);
}

TEST(BezierVolume, CoarseSearchApproachesThePointAndReportsItsRange)
{
    BezierVolume span;
    fillBox(span);
    struct Case
    {
        double u, v, w;
        bool inRange;
    };
    const Case ranges[] = {{0.5, 0.5, 0.5, true},      {-0.99999e-5, 0.5, 0.5, true},
                           {-1e-5, 0.5, 0.5, false},   {0.5, 1.00001, 0.5, false},
                           {0.5, 0.5, 1.0000099, true}, {0.5, 0.5, -0.2, false}};
    for (const Case& c : ranges) {
        double u = c.u, v = c.v, w = c.w;
        EXPECT_EQ(span.coarseSearch(2, 2, 2, &u, &v, &w, 0.1, 0), c.inRange) << c.u << c.v << c.w;
        EXPECT_EQ(u, c.u);
    }

    // The point of (0.3, 0.62, 0.55), starting 0.04 off in each parameter.
    double u = 0.26, v = 0.66, w = 0.51;
    EXPECT_TRUE(span.coarseSearch(1.6, 2.86, 3.2, &u, &v, &w, 0.1, 3));
    EXPECT_LT(std::fabs(u - 0.3) + std::fabs(v - 0.62) + std::fabs(w - 0.55), 0.04);

    // From the corner sample towards a point beyond the corner the search leaves the cube.
    u = v = w = 0.01;
    EXPECT_FALSE(span.coarseSearch(0.0, 0.0, 0.0, &u, &v, &w, 0.1, 3));
    EXPECT_NEAR(u, 0.01 - 0.2625 * 0.1 * (1 + 0.525 + 0.525 * 0.525), 1e-12);
}

TEST(BezierVolume, InversionReproducesThePointOrLeavesTheParameters)
{
    BezierVolume span;
    fillSpan(span, 3, 2, 3, 11);
    // Keep the random span from folding: add a large stretched grid to its points.
    for (int k = 0; k <= 3; ++k)
        for (int j = 0; j <= 2; ++j)
            for (int i = 0; i <= 3; ++i) {
                double* p = span.controlPoints + 4 * (i + 4 * (j + 3 * k));
                p[0] = 0.1 * p[0] + 4.0 * i;
                p[1] = 0.1 * p[1] + 5.0 * j;
                p[2] = 0.1 * p[2] + 4.0 * k;
            }
    const double targets[][3] = {{0.4, 0.3, 0.8}, {0.0, 1.0, 0.5}, {1.0, 1.0, 1.0}, {1.3, -0.2, 0.5}};
    for (const auto& t : targets) {
        double x, y, z;
        span.evaluate(t[0], t[1], t[2], &x, &y, &z);
        double u = t[0] + 0.05, v = t[1] - 0.04, w = t[2] + 0.03;
        ASSERT_TRUE(span.invert(x, y, z, &u, &v, &w));
        EXPECT_NEAR(u, t[0], 1e-7);
        EXPECT_NEAR(v, t[1], 1e-7);
        EXPECT_NEAR(w, t[2], 1e-7);

        u = t[0], v = t[1], w = t[2];
        ASSERT_TRUE(span.invert(x, y, z, &u, &v, &w));
        EXPECT_EQ(u, t[0]);
    }

    // A flat span (degree 0 along w) cannot reach a point off its plane.
    BezierVolume flat;
    fillBox(flat);
    flat.degreeW = 0;
    double u = 0.5, v = 0.5, w = 0.5;
    EXPECT_FALSE(flat.invert(2.0, 2.0, 3.0, &u, &v, &w));
    EXPECT_EQ(u, 0.5);
    EXPECT_EQ(v, 0.5);
    EXPECT_EQ(w, 0.5);
}

// With every weight 2 the span is the polynomial volume of its points, evaluated the rational way:
// the search and the inversion of the unit-weight span, which share their sums between the
// points they compare, must find what the rational one finds point by point.
TEST(BezierVolume, UnitWeightsSearchAndInvertAsTheEquallyWeightedVolume)
{
    const int degrees[][3] = {{3, 3, 3}, {2, 3, 1}, {1, 1, 1}, {3, 1, 2}};
    unsigned seed = 21;
    for (const auto& d : degrees) {
        SCOPED_TRACE(testing::Message() << d[0] << d[1] << d[2]);
        BezierVolume unit;
        BezierVolume doubled;
        fillSpan(unit, d[0], d[1], d[2], seed);
        fillSpan(doubled, d[0], d[1], d[2], seed++);
        for (int k = 0; k <= d[2]; ++k)
            for (int j = 0; j <= d[1]; ++j)
                for (int i = 0; i <= d[0]; ++i) {
                    const int at = 4 * (i + (d[0] + 1) * (j + (d[1] + 1) * k));
                    const double grid[3] = {4.0 * i, 5.0 * j, 3.0 * k};
                    for (int c = 0; c < 3; ++c)
                        unit.controlPoints[at + c] = doubled.controlPoints[at + c] =
                            0.1 * unit.controlPoints[at + c] + grid[c];
                    unit.controlPoints[at + 3] = 1.0;
                    doubled.controlPoints[at + 3] = 2.0;
                }
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> parameter(0.05, 0.95);
        for (int n = 0; n < 20; ++n) {
            const double t[3] = {parameter(random), parameter(random), parameter(random)};
            double x, y, z;
            unit.evaluate(t[0], t[1], t[2], &x, &y, &z);
            double found[2][3];
            BezierVolume* spans[2] = {&unit, &doubled};
            for (int s = 0; s < 2; ++s) {
                double* p = found[s];
                p[0] = p[1] = p[2] = 0.5;
                spans[s]->coarseSearch(x, y, z, &p[0], &p[1], &p[2], 0.4, 3);
                ASSERT_TRUE(spans[s]->invert(x, y, z, &p[0], &p[1], &p[2])) << s;
            }
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_NEAR(found[0][axis], t[axis], 1e-9);
                EXPECT_NEAR(found[0][axis], found[1][axis], 1e-9);
            }
        }
    }
}

TEST(BezierVolume, LuSolveNeedsItsRowExchanges)
{
    const double matrices[][3][3] = {{{0, 2, 1}, {1, 1, 1}, {4, -1, 2}},
                                     {{1e-12, 1, 0}, {1, 1, 1}, {0, 3, 2}},
                                     {{2, 0, 0}, {0, 0, 3}, {0, 5, 0}}};
    const double solution[3] = {1.5, -2.0, 0.25};
    for (const auto& m : matrices) {
        double a[3][3];
        double b[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                a[i][j] = m[i][j];
                b[i] += m[i][j] * solution[j];
            }
        int pivots[3];
        BezierVolume::luDecompose(a, pivots);
        BezierVolume::luBackSubstitute(a, pivots, b);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(b[k], solution[k], 1e-9);
    }
}
