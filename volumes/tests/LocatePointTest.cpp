/*
 * Checks the search that turns a position into a span and local parameters. Positions are made by
 * evaluating a span at known parameters, located again, and evaluated once more at the result.
 * buildBezierSpans has to run first, since without spans nothing is found. insideOnly decides
 * whether a position outside the lattice is refused or extrapolated from a span.
 */
#include "volumes/BezierVolume.h"
#include "volumes/DeformVolume.h"

#include "LatticeFixtures.h"

#include <gtest/gtest.h>

#include <random>

namespace {

bool inUnitCube(double u, double v, double w)
{
    // The same margin of 1e-4 on both sides that lets 1.00005 pass and stops 1.0005 in the cube
    // cases below.
    auto in = [](double p) { return p > -1e-4 && p < 1.0001; };
    return in(u) && in(v) && in(w);
}

} // namespace

TEST(LocatePoint, InteriorPointsLocateBackToThemselves)
{
    auto volume = makeWarpedLattice(6, 5, 4, 21);
    volume->buildBezierSpans();
    // A direction with n points has n - 3 spans here: 6, 5 and 4 points give 3, 2 and 1.
    const int mu = 3, mv = 2, mw = 1;
    ASSERT_EQ(volume->spanCount, mu * mv * mw);

    // Points from random global parameters; a quarter of them on knot planes or the
    // lattice's faces, where two spans (or the outside) meet.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 3);
    const double boundaries[] = {0.0, 1.0 / 3, 2.0 / 3, 1.0};
    int located = 0;
    for (int n = 0; n < 1000; ++n) {
        double s = unit(random), t = unit(random), r = unit(random);
        // The three conditions exclude one another, so at most one parameter per point is put on a
        // boundary.
        if (n % 4 == 0)
            s = boundaries[pick(random)];
        if (n % 8 == 1)
            t = pick(random) % 2 * 0.5;
        if (n % 16 == 2)
            r = pick(random) % 2;
        // s = 1 would give span 3 of 0 to 2; the clamp keeps it in span 2 with local parameter 1.
        const int su = std::min(int(s * mu), mu - 1);
        const int sv = std::min(int(t * mv), mv - 1);
        Point3D target;
        volume->spans[su + mu * sv].evaluate(s * mu - su, t * mv - sv, r, &target.x, &target.y,
                                             &target.z);

        int span;
        double u, v, w;
        ASSERT_TRUE(volume->locatePoint(target.x, target.y, target.z, &span, &u, &v, &w))
            << s << " " << t << " " << r;
        ASSERT_GE(span, 0);
        ASSERT_LT(span, volume->spanCount);
        EXPECT_TRUE(inUnitCube(u, v, w));
        // A point on a shared knot plane belongs to two spans, so positions are compared rather
        // than span indices.
        Point3D back;
        volume->spans[span].evaluate(u, v, w, &back.x, &back.y, &back.z);
        EXPECT_LT(distance(back, target), 1e-6);
        ++located;
    }
    EXPECT_EQ(located, 1000);
}

TEST(LocatePoint, OutsidePointsNeedTheFallback)
{
    // The unit cube mapped to itself: parameters are the coordinates.
    DeformVolume cube(2, 2, 2);
    cube.buildBezierSpans();
    struct Case
    {
        double x, y, z;
        bool insideOnly;
        bool found;
        int span;
    };
    const Case cases[] = {
        {0.5, 0.25, 0.75, true, true, 0},
        {1.00005, 0.5, 0.5, true, true, 0},   // in range within the margin
        {1.0005, 0.5, 0.5, true, false, 0},   // inside the padded box, parameter beyond range
        {1.0005, 0.5, 0.5, false, true, 0},
        {1.5, 0.5, -0.2, true, false, -1},    // outside every box
        {1.5, 0.5, -0.2, false, true, 0},
    };
    for (const Case& c : cases) {
        cube.insideOnly = c.insideOnly;
        // 99 is no valid result, so it shows that span is written on failure too: 0 when a box
        // held the point, -1 when none did.
        int span = 99;
        double u = 0, v = 0, w = 0;
        EXPECT_EQ(cube.locatePoint(c.x, c.y, c.z, &span, &u, &v, &w), c.found) << c.x << " " << c.z;
        EXPECT_EQ(span, c.span) << c.x << " " << c.z;
        if (c.found) {
            EXPECT_NEAR(u, c.x, 1e-7);
            EXPECT_NEAR(v, c.y, 1e-7);
            EXPECT_NEAR(w, c.z, 1e-7);
        }
    }

    // Outside a multi-span lattice the nearest span extrapolates to the point.
    auto volume = makeWarpedLattice(6, 4, 4, 8);
    volume->buildBezierSpans();
    volume->insideOnly = false;
    // With 3 x 1 x 1 spans, index 2 is the last along u, so u = 1.08 lies past the lattice's end
    // face.
    const BezierVolume& last = volume->spans[2];
    Point3D beyond;
    last.evaluate(1.08, 0.5, 0.4, &beyond.x, &beyond.y, &beyond.z);
    int span;
    double u, v, w;
    ASSERT_TRUE(volume->locatePoint(beyond.x, beyond.y, beyond.z, &span, &u, &v, &w));
    EXPECT_EQ(span, 2);
    EXPECT_GT(u, 1.0);
    Point3D back;
    volume->spans[span].evaluate(u, v, w, &back.x, &back.y, &back.z);
    EXPECT_LT(distance(back, beyond), 1e-6);

    // No spans were built, so the search fails and replaces the 2 left in span by -1.
    DeformVolume unbuilt(3, 3, 3);
    EXPECT_FALSE(unbuilt.locatePoint(1, 1, 1, &span, &u, &v, &w));
    EXPECT_EQ(span, -1);
}
