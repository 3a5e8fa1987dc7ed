#include "volumes/BezierVolume.h"
#include "volumes/DeformVolume.h"

#include "LatticeFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace {

// The full clamped uniform knot vector of n points of the given order.
std::vector<double> fullKnots(int n, int order)
{
    std::vector<double> knots(order, 0.0);
    const int spans = n - order + 1;
    for (int i = 1; i < spans; ++i)
        knots.push_back(double(i) / spans);
    knots.insert(knots.end(), order, 1.0);
    return knots;
}

// de Boor's algorithm for one B-spline curve at t in [0, 1].
Point3D deBoor(const std::vector<Point3D>& points, int order, double t)
{
    const int p = order - 1;
    const std::vector<double> knots = fullKnots(static_cast<int>(points.size()), order);
    int k = p;
    while (k + 1 < static_cast<int>(points.size()) && t >= knots[k + 1])
        ++k;
    std::vector<Point3D> d(points.begin() + (k - p), points.begin() + (k + 1));
    for (int r = 1; r <= p; ++r)
        for (int j = p; j >= r; --j) {
            const double alpha = (t - knots[j + k - p]) / (knots[j + 1 + k - r] - knots[j + k - p]);
            d[j] = {(1 - alpha) * d[j - 1].x + alpha * d[j].x, (1 - alpha) * d[j - 1].y + alpha * d[j].y,
                    (1 - alpha) * d[j - 1].z + alpha * d[j].z};
        }
    return d[p];
}

// The lattice's B-spline point at global parameters, one direction at a time.
Point3D latticePoint(const DeformVolume& volume, double s, double t, double r)
{
    std::vector<Point3D> alongW;
    for (int w = 0; w < volume.nw; ++w) {
        std::vector<Point3D> alongV;
        for (int v = 0; v < volume.nv; ++v) {
            std::vector<Point3D> alongU;
            for (int u = 0; u < volume.nu; ++u)
                alongU.push_back(volume.controlPoints[u + volume.nu * (v + volume.nv * w)]);
            alongV.push_back(deBoor(alongU, std::min(volume.nu, 4), s));
        }
        alongW.push_back(deBoor(alongV, std::min(volume.nv, 4), t));
    }
    return deBoor(alongW, std::min(volume.nw, 4), r);
}

} // namespace

TEST(BezierSpans, SpansEvaluateTheLatticeBSpline)
{
    const int dims[][3] = {{2, 2, 2}, {3, 2, 4}, {4, 4, 4}, {5, 4, 3}, {7, 3, 6}, {2, 8, 5}};
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const auto& d : dims) {
        auto volume = makeWarpedLattice(d[0], d[1], d[2], d[0] + 10 * d[1] + 100 * d[2]);
        volume->buildBezierSpans();
        ASSERT_TRUE(volume->spansValid);
        const int mu = d[0] - std::min(d[0], 4) + 1;
        const int mv = d[1] - std::min(d[1], 4) + 1;
        const int mw = d[2] - std::min(d[2], 4) + 1;
        ASSERT_EQ(volume->spanCount, mu * mv * mw);

        for (int sw = 0; sw < mw; ++sw)
            for (int sv = 0; sv < mv; ++sv)
                for (int su = 0; su < mu; ++su) {
                    const BezierVolume& span = volume->spans[su + mu * (sv + mv * sw)];
                    EXPECT_EQ(span.degreeU, std::min(d[0], 4) - 1);
                    std::vector<std::array<double, 3>> params = {{0, 0, 0}, {1, 1, 1}, {0, 1, 0.5}};
                    for (int i = 0; i < 20; ++i)
                        params.push_back({unit(random), unit(random), unit(random)});
                    for (const auto& p : params) {
                        Point3D fromSpan;
                        span.evaluate(p[0], p[1], p[2], &fromSpan.x, &fromSpan.y, &fromSpan.z);
                        const Point3D expected = latticePoint(
                            *volume, (su + p[0]) / mu, (sv + p[1]) / mv, (sw + p[2]) / mw);
                        EXPECT_LT(distance(fromSpan, expected), 1e-12)
                            << d[0] << "x" << d[1] << "x" << d[2] << " span " << su << sv << sw;
                    }
                }
    }
}

TEST(BezierSpans, ChangesMakeTheSpansStale)
{
    DeformVolume volume(5, 4, 4);
    volume.pushSnapshot();
    volume.buildBezierSpans();
    // Two spans along u that meet where their knot intervals do.
    ASSERT_EQ(volume.spanCount, 2);
    for (int c = 0; c < 4; ++c)
        for (int b = 0; b < 4; ++b)
            for (int k = 0; k < 3; ++k)
                EXPECT_DOUBLE_EQ(volume.spans[0].controlPoints[4 * (3 + 4 * (b + 4 * c)) + k],
                                 volume.spans[1].controlPoints[4 * (4 * (b + 4 * c)) + k]);

    volume.setControlPoint(3, 0.5, 0.5, 0.5);
    EXPECT_FALSE(volume.spansValid);
    volume.pushSnapshot();
    volume.buildBezierSpans();
    volume.undo();
    EXPECT_FALSE(volume.spansValid);
    EXPECT_NE(volume.spans, nullptr);
    volume.insertPlane(1, 2, 0.5f);
    EXPECT_EQ(volume.spans, nullptr);
    EXPECT_EQ(volume.spanCount, 0);
    volume.buildBezierSpans();
    EXPECT_EQ(volume.spanCount, 3);
}
