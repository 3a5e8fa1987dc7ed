#include "fitting/BorderChains.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <gtest/gtest.h>

#include <vector>

namespace {

// The closed loop round the unit square from (x, 0), four points a side.
std::vector<Point3D> squareLoop(double x)
{
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<Point3D> loop;
    for (int side = 0; side < 4; ++side) {
        const double* a = corners[side];
        const double* b = corners[(side + 1) % 4];
        for (int k = 0; k < 4; ++k)
            loop.push_back({x + a[0] + (b[0] - a[0]) * k / 4.0, a[1] + (b[1] - a[1]) * k / 4.0, 0.0});
    }
    return loop;
}

// Fits one straight edge from end to end, or one from each point to the next.
BorderChains::Fit straightFit(bool segmentBySegment)
{
    return [segmentBySegment](const std::vector<Point3D>& polyline, bool) {
        std::vector<TopoDS_Edge> edges;
        const size_t step = segmentBySegment ? 1 : polyline.size() - 1;
        for (size_t i = 0; i + step < polyline.size(); i += step) {
            const Point3D& a = polyline[i];
            const Point3D& b = polyline[i + step];
            edges.push_back(BRepBuilderAPI_MakeEdge(gp_Pnt(a.x, a.y, a.z), gp_Pnt(b.x, b.y, b.z)));
        }
        return edges;
    };
}

} // namespace

TEST(BorderChains, BordersOnlyOneFaceTookAreFittedAgainForItAndTheFacesAfterGetTheNewEdges)
{
    // Two squares side by side: each has its own border of three sides and shares the fourth.
    const std::vector<Point3D> left = squareLoop(0.0), right = squareLoop(1.0);
    BorderChains borders({{left}, {right}});
    const BorderChains::Fit whole = straightFit(false), segments = straightFit(true);
    EXPECT_EQ(borders.loopEdges(left, whole, 1).size(), 2u);

    // Taken by the left face alone: both its borders are fitted again, segment by segment.
    borders.refitUntaken(left, segments, 1);
    EXPECT_EQ(borders.loopEdges(left, whole, 1).size(), 16u);
    // The right face gets the shared border as the left one has it.
    EXPECT_EQ(borders.loopEdges(right, whole, 2).size(), 1u + 4u);
    // Now both took the shared border: only the right one's own border is fitted again.
    borders.refitUntaken(right, segments, 2);
    EXPECT_EQ(borders.loopEdges(right, whole, 2).size(), 12u + 4u);
    EXPECT_EQ(borders.loopEdges(left, whole, 1).size(), 16u);
}
