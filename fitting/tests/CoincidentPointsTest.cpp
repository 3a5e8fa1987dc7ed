#include "fitting/BorderChains.h"
#include "fitting/CoincidentPoints.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <vector>

namespace {

using Key = std::array<double, 3>;

// The closed loop round the unit square from (x, 0), `perSide` points a side, each point
// written as `written` gives it.
std::vector<Point3D> squareLoop(double x, int perSide, const std::function<Point3D(Point3D)>& written)
{
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<Point3D> loop;
    for (int side = 0; side < 4; ++side) {
        const double* a = corners[side];
        const double* b = corners[(side + 1) % 4];
        for (int k = 0; k < perSide; ++k)
            loop.push_back(written({x + a[0] + (b[0] - a[0]) * k / perSide, a[1] + (b[1] - a[1]) * k / perSide, 0.0}));
    }
    return loop;
}

Point3D asIs(Point3D p)
{
    return p;
}

// The loop's points on the line x = 1, within the distance.
std::set<Key> onTheLine(const std::vector<Point3D>& loop, double within)
{
    std::set<Key> keys;
    for (const Point3D& p : loop) {
        if (std::abs(p.x - 1.0) <= within)
            keys.insert({p.x, p.y, p.z});
    }
    return keys;
}

// How the square on the right writes the side it shares with the one on the left.
struct Neighbour
{
    const char* name;
    int perSide;
    std::function<Point3D(Point3D)> written;
};

void PrintTo(const Neighbour& neighbour, std::ostream* out)
{
    *out << neighbour.name;
}

class CoincidentNeighbour : public ::testing::TestWithParam<Neighbour>
{
};

} // namespace

TEST_P(CoincidentNeighbour, SharesTheSideWithTheSquareBesideIt)
{
    const Neighbour& neighbour = GetParam();
    const std::vector<Point3D> left = squareLoop(0.0, 4, asIs);
    const std::vector<Point3D> right = squareLoop(1.0, neighbour.perSide, neighbour.written);
    // As written, the squares have not all their points on the side in common.
    ASSERT_NE(onTheLine(left, 0.0), onTheLine(right, 0.0));

    const CoincidentPoints coincident({{left}, {right}});
    const std::vector<Point3D> sharedLeft = coincident.onShared(left);
    const std::vector<Point3D> sharedRight = coincident.onShared(right);
    EXPECT_EQ(onTheLine(sharedLeft, 1e-6), onTheLine(sharedRight, 1e-6));
    EXPECT_EQ(onTheLine(sharedRight, 1e-6).size(), 5u);
    // The loops still run round their squares, each point once.
    EXPECT_EQ(sharedLeft.size(), left.size());
    std::set<Key> distinct;
    for (const Point3D& p : sharedRight)
        distinct.insert({p.x, p.y, p.z});
    EXPECT_EQ(distinct.size(), sharedRight.size());
    // Three sides as written, and the shared one with the left square's points but its last end.
    EXPECT_EQ(sharedRight.size(), 3u * size_t(neighbour.perSide) + 4u);
    EXPECT_TRUE(BorderChains({{left}, {right}}).bordersAnother({right}));
}

INSTANTIATE_TEST_SUITE_P(
    AsCadProgramsWriteIt, CoincidentNeighbour,
    ::testing::Values(
        // Its rim's y a hair beside the left square's (0 written as 2.7e-16).
        Neighbour{"HairApart", 4, [](Point3D p) { return Point3D{p.x, p.y + (p.x == 1.0 ? 2.7e-16 : 0.0), p.z}; }},
        // Its rim's x a single-precision rounding step beside the left square's.
        Neighbour{"RoundingStepApart", 4,
                  [](Point3D p) {
                      return Point3D{p.x == 1.0 ? double(std::nextafter(1.0f, 2.0f)) : p.x, p.y, p.z};
                  }},
        // Two points a side: the left square's corners at y = 0.25 and 0.75 lie on its side.
        Neighbour{"CornersOnItsSide", 2, asIs}),
    [](const ::testing::TestParamInfo<Neighbour>& info) { return std::string(info.param.name); });

TEST(CoincidentPoints, LoopsOfRegionsThatShareTheirBordersStayAsTheyAre)
{
    const std::vector<Point3D> left = squareLoop(0.0, 4, asIs);
    const std::vector<Point3D> right = squareLoop(1.0, 4, asIs);
    const CoincidentPoints coincident({{left}, {right}});
    for (const std::vector<Point3D>& loop : {left, right}) {
        const std::vector<Point3D> shared = coincident.onShared(loop);
        ASSERT_EQ(shared.size(), loop.size());
        for (size_t i = 0; i < loop.size(); ++i)
            EXPECT_TRUE(shared[i].x == loop[i].x && shared[i].y == loop[i].y && shared[i].z == loop[i].z) << i;
    }
}

TEST(CoincidentPoints, OneRegionsOwnPointsAHairApartStayTwo)
{
    // A slit that the region's mesh leaves open: its two sides a hair apart, both the region's own.
    const std::vector<Point3D> slit = {{0, 0, 0}, {1, 0, 0}, {1, 1e-16, 0}, {0, 1, 0}, {-1, 1e-16, 0}, {-1, 0, 0}};
    // Far from it, two squares whose side a hair apart is shared.
    const std::vector<Point3D> left = squareLoop(5.0, 4, asIs);
    const std::vector<Point3D> right
        = squareLoop(6.0, 4, [](Point3D p) { return Point3D{p.x, p.y + (p.x == 6.0 ? 2.7e-16 : 0.0), p.z}; });
    const CoincidentPoints coincident({{slit}, {left}, {right}});
    ASSERT_NE(coincident.onShared(right)[0].y, right[0].y);
    EXPECT_EQ(coincident.onShared(slit).size(), slit.size());
}

TEST(CoincidentPoints, PointACutMadeBesideABorderPointIsThatPoint)
{
    const std::vector<Point3D> left = squareLoop(0.0, 4, asIs);
    const std::vector<Point3D> right = squareLoop(1.0, 2, asIs);
    const CoincidentPoints coincident({{left}, {right}});
    // A piece of the right square cut off along y = 0.25 + 1e-9, where the left square has a corner.
    const std::vector<Point3D> piece = {{1, 0, 0}, {2, 0, 0}, {2, 0.25 + 1e-9, 0}, {1, 0.25 + 1e-9, 0}};
    const std::vector<Point3D> shared = coincident.onShared(piece);
    ASSERT_EQ(shared.size(), 4u);
    EXPECT_EQ(shared[3].y, 0.25);
    EXPECT_EQ(shared[2].y, 0.25 + 1e-9);
}
