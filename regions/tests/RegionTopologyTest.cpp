/*
 * Checks the operations that derive or rewrite a region's cells and points, on small meshes whose
 * results can be worked out by hand. Helpers turn plain vectors into VTK arrays and back, so that
 * expected and actual results compare as ordinary values. A typical test builds a region, runs one
 * operation and compares whole tables, order included. The last test runs the cell operations on a
 * point cloud, which must come through unchanged.
 */
#include "regions/Region.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

using Cells = std::vector<std::vector<vtkIdType>>;
using Point = std::array<double, 3>;

vtkSmartPointer<vtkCellArray> makeCells(const Cells& cells)
{
    auto array = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& cell : cells)
        array->InsertNextCell(vtkIdType(cell.size()), cell.data());
    return array;
}

std::unique_ptr<Region> makeRegion(const std::vector<Point>& points, const Cells& cells, bool cloud = false)
{
    // With cloud set the polys stay null. An empty cell list without it gives an empty array
    // instead, which is a surface with no cells and is treated differently by removeUnusedPoints.
    auto region = std::make_unique<Region>();
    region->points = vtkSmartPointer<vtkPoints>::New();
    // Double precision is needed for the merge tests: as a float, 1 + 1e-12 would round to exactly
    // 1 and the gap would vanish.
    region->points->SetDataTypeToDouble();
    for (const Point& p : points)
        region->points->InsertNextPoint(p.data());
    if (!cloud)
        region->polys = makeCells(cells);
    return region;
}

Cells cellsOf(vtkCellArray* array)
{
    Cells cells;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < array->GetNumberOfCells(); ++c) {
        // Each call overwrites the one shared id list, so its contents are copied out before the
        // next cell is read.
        array->GetCellAtId(c, ids);
        cells.emplace_back(ids->begin(), ids->end());
    }
    return cells;
}

std::vector<Point> pointsOf(vtkPoints* points)
{
    // The vector gets its full size first because GetPoint writes straight into each element.
    std::vector<Point> result(size_t(points->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
        points->GetPoint(i, result[size_t(i)].data());
    return result;
}

// A strip of unit squares along x, each split into two triangles.
std::vector<Point> stripPoints(int squares)
{
    std::vector<Point> points;
    // One column more than there are squares closes the strip. Column i holds point 2i at the
    // bottom and 2i + 1 at the top.
    for (int i = 0; i <= squares; ++i) {
        points.push_back({double(i), 0, 0});
        points.push_back({double(i), 1, 0});
    }
    return points;
}

// Points 0 to 3 are the corners of the unit square, 4 is an apex above its centre and 5 lies to
// its right in the same plane.
const std::vector<Point> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 1}, {2, 0, 0}};

// An expected row starts with the cell's number of points, followed by the cell across each edge,
// where edge k runs from point k to the next one and -1 means no neighbour. For (0, 1, 2) beside
// (0, 2, 3) the row is {3, -1, -1, 1}, as only the closing edge 2-0 is shared.
struct NeighbourCase
{
    const char* name;
    Cells cells;
    std::vector<std::vector<int>> expected;
};

TEST(RegionTopology, NeighboursAcrossEachEdge)
{
    const NeighbourCase cases[] = {
        {"two triangles on one edge", {{0, 1, 2}, {0, 2, 3}}, {{3, -1, -1, 1}, {3, 0, -1, -1}}},
        {"three triangles on one edge keep the lowest other",
         {{0, 1, 2}, {2, 1, 4}, {1, 2, 5}},
         {{3, -1, 1, -1}, {3, 0, -1, -1}, {3, 0, -1, -1}}},
        {"quadrilateral edges in point order",
         {{0, 1, 2, 3}, {1, 5, 2}, {3, 2, 4}},
         {{4, -1, 1, 2, -1}, {3, -1, -1, 0}, {3, 0, -1, -1}}},
        {"no cells", {}, {}},
    };
    for (const NeighbourCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto region = makeRegion(square, c.cells);
        region->buildCellNeighbors();
        EXPECT_EQ(region->cellNeighbors, c.expected);
    }
}

TEST(RegionTopology, NeighboursOfAStripReplaceTheOldTable)
{
    const int squares = 50;
    Cells cells;
    for (int i = 0; i < squares; ++i) {
        // The corners run anticlockwise from the lower left, and the diagonal a-c splits the
        // square. For i = 1 they are 2, 4, 5 and 3.
        const vtkIdType a = 2 * i, b = 2 * i + 2, c = 2 * i + 3, d = 2 * i + 1;
        cells.push_back({a, b, c});
        cells.push_back({a, c, d});
    }
    auto region = makeRegion(stripPoints(squares), cells);
    // The old table has 500 rows against 100 cells, so leftover rows would show up in the size
    // check.
    region->cellNeighbors.assign(500, {1, 7});
    region->buildCellNeighbors();
    ASSERT_EQ(region->cellNeighbors.size(), cells.size());
    for (int i = 0; i < squares; ++i) {
        // The lower triangle meets the next square's upper one along its right side, and the upper
        // triangle meets the previous square's lower one along its left side. For i = 1, cell 2
        // gets {3, -1, 5, 3} and cell 3 gets {3, 2, -1, 0}; the ends of the strip have -1 there.
        const int lower = 2 * i, upper = 2 * i + 1;
        EXPECT_EQ(region->cellNeighbors[lower], (std::vector<int>{3, -1, i + 1 < squares ? upper + 2 : -1, upper}));
        EXPECT_EQ(region->cellNeighbors[upper], (std::vector<int>{3, lower, -1, i > 0 ? lower - 2 : -1}));
    }
}

TEST(RegionTopology, CellNormalsFollowThePointOrder)
{
    // The normals form one flat list of three values per cell. Reversing the order flips the
    // normal to -z, and a cell of two points gets a zero vector. For (0, 1, 4) the cross product
    // of (1, 0, 0) and (0.5, 0.5, 1) is (0, -1, 0.5), which has the unit form (0, -2s, s).
    auto region = makeRegion(square, {{0, 1, 2}, {0, 3, 2, 1}, {0, 1}, {0, 1, 4}});
    region->computeCellNormals();
    const double s = 1.0 / std::sqrt(5.0);
    const std::vector<double> expected = {0, 0, 1, 0, 0, -1, 0, 0, 0, 0, -2 * s, s};
    ASSERT_EQ(region->cellNormals.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(region->cellNormals[k], expected[k], 1e-12) << k;
}

TEST(RegionTopology, PointInsideAnImplicitFunction)
{
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(0, 0, 0.5);
    plane->SetNormal(0, 0, 1);
    auto region = makeRegion(square, {{0, 1, 2}});
    // Inside means the side where the plane's function is negative, here below z = 0.5, where the
    // square's corners lie.
    EXPECT_TRUE(region->hasPointInside(plane));
    plane->SetNormal(0, 0, -1);
    // With the normal turned round only point 4, at z = 1, is inside. No cell uses it, so the test
    // looks at all points of the region and not just those of its cells.
    EXPECT_TRUE(region->hasPointInside(plane));
    plane->SetOrigin(0, 0, 2);
    // The inside is now above z = 2, beyond every point.
    EXPECT_FALSE(region->hasPointInside(plane));
    EXPECT_FALSE(makeRegion({}, {})->hasPointInside(plane));
    Region empty;
    // A region whose points were never set must answer false, just like one with an empty points
    // array.
    EXPECT_FALSE(empty.hasPointInside(plane));
}

// The second list is the optional argument of removeDuplicateCells, and expected is what must
// remain in the region's own polys.
struct DuplicateCase
{
    const char* name;
    Cells cells;
    Cells second;
    Cells expected;
};

TEST(RegionTopology, DuplicateCellsLoseEveryCopy)
{
    // Cells count as equal when they join the same points from any start and in either direction,
    // and then the first one goes as well as its copies. In the second list case, (1, 2, 0)
    // matches (0, 1, 2) and is removed, while (4, 5, 3) stays because (5, 3, 1) shares only two of
    // its points.
    const DuplicateCase cases[] = {
        {"reversed copy", {{0, 1, 2}, {0, 2, 3}, {2, 1, 0}}, {}, {{0, 2, 3}}},
        {"three copies far apart", {{0, 1, 2}, {3, 4, 5}, {1, 2, 0}, {0, 2, 3}, {2, 0, 1}}, {}, {{3, 4, 5}, {0, 2, 3}}},
        {"triangle and quadrilateral differ", {{0, 1, 2}, {0, 1, 2, 3}}, {}, {{0, 1, 2}, {0, 1, 2, 3}}},
        {"two cells on one edge differ", {{0, 1, 2}, {1, 0, 4}}, {}, {{0, 1, 2}, {1, 0, 4}}},
        {"second list removes its repeats", {{1, 2, 0}, {0, 2, 3}, {4, 5, 3}}, {{0, 1, 2}, {5, 3, 1}}, {{0, 2, 3}, {4, 5, 3}}},
        {"quadrilateral copy with another start", {{0, 1, 2, 3}, {2, 3, 0, 1}, {1, 5, 2}}, {}, {{1, 5, 2}}},
    };
    for (const DuplicateCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto region = makeRegion(square, c.cells);
        // An empty second list is passed as null, which covers the call without one.
        vtkSmartPointer<vtkCellArray> second = c.second.empty() ? nullptr : makeCells(c.second);
        region->removeDuplicateCells(second);
        EXPECT_EQ(cellsOf(region->polys), c.expected);
        // Points that lose their last cell are kept; removing them is left to removeUnusedPoints.
        EXPECT_EQ(region->points->GetNumberOfPoints(), vtkIdType(square.size()));
        if (second) {
            // The second list serves only for comparison and must keep its own cells.
            EXPECT_EQ(cellsOf(second), c.second);
        }
    }
}

TEST(RegionTopology, DuplicateCellsOfAShuffledMesh)
{
    // Every third triangle of a strip gets one or two rotated or reversed copies at random places.
    const int squares = 300;
    // The fixed seed gives the same sequence of numbers on every run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    Cells cells;
    for (int i = 0; i < squares; ++i) {
        cells.push_back({2 * i, 2 * i + 2, 2 * i + 3});
        cells.push_back({2 * i, 2 * i + 3, 2 * i + 1});
    }
    const Cells originals = cells;
    std::vector<bool> copied(originals.size(), false);
    // An odd step makes the copied triangles alternate between lower and upper ones: 0, 3, 6 and
    // so on, 200 out of 600.
    for (size_t k = 0; k < originals.size(); k += 3) {
        copied[k] = true;
        for (unsigned copies = 1 + random() % 2; copies > 0; --copies) {
            std::vector<vtkIdType> copy = originals[k];
            std::rotate(copy.begin(), copy.begin() + random() % 3, copy.end());
            if (random() % 2)
                std::reverse(copy.begin(), copy.end());
            // The added one lets a copy land at the very end. Insertions shift the originals but
            // never swap them, so the survivors can be expected in their first order.
            cells.insert(cells.begin() + random() % (cells.size() + 1), copy);
        }
    }
    Cells expected;
    for (size_t k = 0; k < originals.size(); ++k)
        if (!copied[k])
            expected.push_back(originals[k]);

    auto region = makeRegion(stripPoints(squares), cells);
    region->removeDuplicateCells();
    EXPECT_EQ(cellsOf(region->polys), expected);
}

TEST(RegionTopology, CoincidentPointsMergeIntoTheFirst)
{
    // Points 2 and 4 lie 1e-12 from points 0 and 1; point 3 lies 1e-10 from point 0.
    auto region = makeRegion({{0, 0, 0}, {1, 1, 1}, {1e-12, 0, 0}, {0, 1e-10, 0}, {1, 1, 1 + 1e-12}, {5, 0, 0}},
                             {{0, 1, 5}, {2, 4, 3}, {5, 3, 2}});
    auto colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colors->SetNumberOfComponents(3);
    for (unsigned char i = 0; i < 6; ++i) {
        // The red value records the point's original index, which tells below whose colour
        // survived the merge.
        const unsigned char rgb[3] = {i, 0, 0};
        colors->InsertNextTypedTuple(rgb);
    }
    region->pointColors = colors;
    region->mergeDuplicatePoints();
    // The old indices 0 to 5 map to 0, 1, 0, 2, 1 and 3, so the cell (2, 4, 3) becomes (0, 1, 2).
    // A merged point takes the position and colour of the first of its group.
    EXPECT_EQ(pointsOf(region->points), (std::vector<Point>{{0, 0, 0}, {1, 1, 1}, {0, 1e-10, 0}, {5, 0, 0}}));
    EXPECT_EQ(cellsOf(region->polys), (Cells{{0, 1, 3}, {0, 1, 2}, {3, 2, 0}}));
    ASSERT_EQ(region->pointColors->GetNumberOfTuples(), 4);
    const double reds[4] = {0, 1, 3, 5};
    for (vtkIdType i = 0; i < 4; ++i)
        EXPECT_EQ(region->pointColors->GetComponent(i, 0), reds[i]);
}

TEST(RegionTopology, CollapsedCellKeepsItsEqualIndices)
{
    // Points 0, 1 and 2 fall together into 0, and point 3 becomes 1. The collapsed cells stay in
    // the list with repeated indices, because merging rewrites cells but does not drop them.
    auto region = makeRegion({{2, 2, 2}, {2, 2, 2}, {2, 2, 2 + 1e-12}, {3, 2, 2}}, {{0, 1, 2}, {1, 3, 2}});
    region->mergeDuplicatePoints();
    EXPECT_EQ(region->points->GetNumberOfPoints(), 2);
    EXPECT_EQ(cellsOf(region->polys), (Cells{{0, 0, 0}, {0, 1, 0}}));

    auto cloud = makeRegion({{0, 0, 0}, {1e-12, 0, 0}, {0, 0, 1}}, {}, true);
    cloud->mergeDuplicatePoints();
    EXPECT_EQ(pointsOf(cloud->points), (std::vector<Point>{{0, 0, 0}, {0, 0, 1}}));
    // A cloud's points merge too, without a cell array being created for it.
    EXPECT_EQ(cloud->polys, nullptr);
}

TEST(RegionTopology, UnusedPointsGoAndCellsAreRenumbered)
{
    auto region = makeRegion({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}},
                             {{4, 1, 5}, {5, 1, 3}});
    // The used points 1, 3, 4 and 5 become 0 to 3. They keep their old order rather than that of
    // first use, so (4, 1, 5) turns into (2, 0, 3).
    region->removeUnusedPoints();
    EXPECT_EQ(pointsOf(region->points), (std::vector<Point>{{1, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}));
    EXPECT_EQ(cellsOf(region->polys), (Cells{{2, 0, 3}, {3, 0, 1}}));

    auto empty = makeRegion({{0, 0, 0}, {1, 0, 0}}, {});
    empty->removeUnusedPoints();
    // An empty cell array uses no points, so all of them go.
    EXPECT_EQ(empty->points->GetNumberOfPoints(), 0);
}

TEST(RegionTopology, PointCloudPassesThroughTheCellOperations)
{
    // The last two points coincide and must both survive, since none of the operations here merges
    // points.
    const std::vector<Point> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}};
    auto cloud = makeRegion(points, {}, true);
    cloud->buildCellNeighbors();
    cloud->computeCellNormals();
    cloud->removeDuplicateCells(makeCells({{0, 1, 2}}));
    // With null polys no point counts as unused, so the cloud keeps them all.
    cloud->removeUnusedPoints();
    EXPECT_EQ(cloud->polys, nullptr);
    EXPECT_TRUE(cloud->cellNeighbors.empty());
    EXPECT_TRUE(cloud->cellNormals.empty());
    EXPECT_EQ(pointsOf(cloud->points), points);
}

} // namespace
