/*
 * Checks the control lattice of DeformVolume by itself: its knot vectors, its starting grid and
 * planes, and what inserting or removing a plane does to points, names, selection and snapshot
 * history. Small helpers copy raw arrays into vectors so that a whole array is compared at once.
 * Control points are stored with u running fastest, then v, then w, and the expected index lists
 * rest on that order. The last test needs the main window, because it looks at the renderer after
 * a volume is deleted.
 */
#include "volumes/DeformVolume.h"

#include "LatticeFixtures.h"
#include "support/MainWindowTest.h"
#include "app/MyQVTKWidget.h"
#include "volumes/VolumePlane.h"

#include <gtest/gtest.h>
#include <vtkPropCollection.h>
#include <vtkRenderer.h>

#include <stdexcept>
#include <vector>

namespace {

// Copies the values, so the caller still has to release an array it owns.
std::vector<double> knots(const double* values, int count)
{
    return std::vector<double>(values, values + count);
}

std::vector<int> indices(const VolumePlane* plane)
{
    return std::vector<int>(plane->pointIndices, plane->pointIndices + plane->pointCount);
}

// Spells out the storage order independently of the class: in a 5 x 4 x 3 lattice the point (4, 1,
// 2) has index 4 + 5 * (1 + 4 * 2) = 49.
Point3D point(const DeformVolume& volume, int u, int v, int w)
{
    return volume.controlPoints[u + volume.nu * (v + volume.nv * w)];
}

} // namespace

TEST(DeformVolume, KnotVectorsAreClampedAndUniform)
{
    struct Case
    {
        int n, order;
        std::vector<double> expected;
    };
    // A vector has n + order - 2 knots, with 0 and 1 repeated order - 1 times at the ends. The n -
    // order inner knots are evenly spaced: n = 6 and order 4 give 8 knots, two of them inner, at
    // 1/3 and 2/3.
    const Case cases[] = {{2, 2, {0, 1}},
                          {3, 3, {0, 0, 1, 1}},
                          {4, 4, {0, 0, 0, 1, 1, 1}},
                          {5, 4, {0, 0, 0, 0.5, 1, 1, 1}},
                          {6, 4, {0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1}},
                          {4, 2, {0, 1.0 / 3, 2.0 / 3, 1}}};
    for (const Case& c : cases) {
        int count = -1;
        double* values = makeKnotVector(c.n, c.order, &count);
        EXPECT_EQ(knots(values, count), c.expected) << c.n << " " << c.order;
        // makeKnotVector hands the array over to its caller.
        delete[] values;
    }
}

TEST(DeformVolume, ConstructionLaysTheIntegerGrid)
{
    DeformVolume cube(2, 2, 2);
    EXPECT_EQ(cube.orderU, 2);
    EXPECT_EQ(cube.degreeW, 1);
    EXPECT_EQ(knots(cube.knotsV, cube.knotCountV), (std::vector<double>{0, 1}));
    ASSERT_EQ(cube.pointCount(), 8);
    EXPECT_EQ(cube.controlPoints[7].x, 1.0);
    EXPECT_EQ(cube.controlPoints[7].y, 1.0);
    EXPECT_EQ(cube.controlPoints[7].z, 1.0);
    EXPECT_TRUE(cube.insideOnly && cube.showSurfaces && !cube.frozen && !cube.spansValid);
    EXPECT_EQ(cube.historyIndex, 0);
    EXPECT_TRUE(cube.name.isEmpty());
    ASSERT_EQ(cube.planes.size(), 6u);
    // One plane per layer and direction, numbered from 1 within its direction; the directions u, v
    // and w carry the letters S, T and U.
    const char* names[] = {"S Plane 1", "S Plane 2", "T Plane 1", "T Plane 2", "U Plane 1", "U Plane 2"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(cube.planes[i]->name, names[i]);
        EXPECT_EQ(cube.planes[i]->pointCount, 4);
    }

    // Unequal counts show that the directions are not mixed up. The order follows the count up to
    // 4, so 5 and 4 points both give order 4, and 3 points give order 3.
    DeformVolume box(5, 4, 3);
    EXPECT_EQ(box.orderU, 4);
    EXPECT_EQ(box.orderV, 4);
    EXPECT_EQ(box.orderW, 3);
    EXPECT_EQ(knots(box.knotsU, box.knotCountU), (std::vector<double>{0, 0, 0, 0.5, 1, 1, 1}));
    EXPECT_EQ(knots(box.knotsW, box.knotCountW), (std::vector<double>{0, 0, 1, 1}));
    const Point3D p = point(box, 4, 1, 2);
    EXPECT_EQ(p.x, 4.0);
    EXPECT_EQ(p.y, 1.0);
    EXPECT_EQ(p.z, 2.0);
}

TEST(DeformVolume, CountsOutsideTheSaneRangeAreRefused)
{
    struct Case
    {
        long long nu, nv, nw;
        bool valid;
    };
    // Each count must be at least 2 and the product at most 100000: 100 * 100 * 10 just fits, and
    // 2 * 2 * 25001 = 100004 does not. The product alone is not enough, since -2 * -2 * 2 is a
    // positive 8, and the counts of 1 << 20 multiply to 2^60, far beyond an int.
    const Case cases[] = {{2, 2, 2, true},         {1, 5, 5, false},    {5, 0, 5, false},
                          {5, 5, -3, false},       {100, 100, 10, true}, {100, 100, 11, false},
                          {2, 2, 25000, true},     {2, 2, 25001, false},
                          {1 << 20, 1 << 20, 1 << 20, false}, {-2, -2, 2, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(DeformVolume::validCounts(c.nu, c.nv, c.nw), c.valid)
            << c.nu << " " << c.nv << " " << c.nw;
        if (!c.valid && c.nu < (1 << 20)) {
            EXPECT_THROW(DeformVolume(int(c.nu), int(c.nv), int(c.nw)), std::invalid_argument);
        }
    }
}

TEST(DeformVolume, ControlPointAccessIgnoresIndicesOutsideTheLattice)
{
    DeformVolume volume(3, 2, 2);
    // Builds the spans first, so that a refused write can be told from an accepted one by
    // spansValid staying true.
    volume.buildBezierSpans();
    // The lattice has 3 * 2 * 2 = 12 points, so these are the nearest invalid indices on either
    // side.
    for (int index : {-1, 12}) {
        double x = 7, y = 8, z = 9;
        volume.getControlPoint(index, &x, &y, &z);
        EXPECT_EQ(x, 7);
        EXPECT_EQ(z, 9);
        volume.setControlPoint(index, 1, 1, 1);
        EXPECT_TRUE(volume.spansValid);
    }
    // The six values are the three minima followed by the three maxima, not VTK's min/max pairs,
    // and the caller deletes the array.
    double* bounds = volume.controlPointBounds();
    EXPECT_EQ(std::vector<double>(bounds, bounds + 6), (std::vector<double>{0, 0, 0, 2, 1, 1}));
    delete[] bounds;

    // Index 11 is the far corner (2, 1, 1). Other points still hold x = 2 and z = 1, so just the
    // minimum of x and the maximum of y change in the bounds.
    volume.setControlPoint(11, -1.5, 4, 0.5);
    EXPECT_FALSE(volume.spansValid);
    double x, y, z;
    volume.getControlPoint(11, &x, &y, &z);
    EXPECT_EQ(x, -1.5);
    EXPECT_EQ(y, 4);
    bounds = volume.controlPointBounds();
    EXPECT_EQ(std::vector<double>(bounds, bounds + 6), (std::vector<double>{-1.5, 0, 0, 2, 4, 1}));
    delete[] bounds;

    volume.saveBasePositions();
    // Base positions are packed three to a point, so point 11 starts at 33.
    EXPECT_EQ(volume.basePositions[33], -1.5);
    EXPECT_EQ(volume.basePositions[34], 4);
}

TEST(DeformVolume, PlanesListTheirPointsInLatticeOrder)
{
    DeformVolume volume(3, 2, 2);
    // Three S planes come first, then two T and two U planes, which puts T at index 3 and U at
    // index 5.
    ASSERT_EQ(volume.planes.size(), 7u);
    EXPECT_EQ(volume.planes[0]->name, "S Plane 1");
    // With nu = 3, neighbours along v are 3 apart and neighbours along w are 6 apart. S Plane 1
    // therefore steps by 3, while T Plane 1 takes 0 to 2 and then jumps to 6.
    EXPECT_EQ(indices(volume.planes[0]), (std::vector<int>{0, 3, 6, 9}));
    EXPECT_EQ(indices(volume.planes[2]), (std::vector<int>{2, 5, 8, 11}));
    EXPECT_EQ(volume.planes[3]->name, "T Plane 1");
    EXPECT_EQ(indices(volume.planes[3]), (std::vector<int>{0, 1, 2, 6, 7, 8}));
    EXPECT_EQ(volume.planes[6]->name, "U Plane 2");
    EXPECT_EQ(indices(volume.planes[6]), (std::vector<int>{6, 7, 8, 9, 10, 11}));
}

TEST(DeformVolume, InsertedPlanesExtendOrSplitTheLattice)
{
    // S planes at x = 0, 1, 2, 3 (the grid scaled by 1 along u).
    struct Case
    {
        int index;
        float fraction;
        double newX;
    };
    // Index 0 or nu adds a plane one spacing outside the lattice, at -1 or 4. An index between
    // them splits the gap below that plane, so index 2 with 0.5 gives 1.5. The last value stays a
    // float literal, because 0.3 as a double differs by more than EXPECT_DOUBLE_EQ allows.
    const Case cases[] = {{0, 0.5f, -1.0}, {4, 0.5f, 4.0}, {2, 0.5f, 1.5}, {1, 0.3f, 0.3f}};
    for (const Case& c : cases) {
        DeformVolume volume(4, 2, 3);
        volume.insertPlane(1, c.index, c.fraction);
        ASSERT_EQ(volume.nu, 5);
        ASSERT_EQ(volume.pointCount(), 30);
        for (int w = 0; w < 3; ++w)
            for (int v = 0; v < 2; ++v)
                for (int u = 0; u < 5; ++u) {
                    const Point3D p = point(volume, u, v, w);
                    // Planes from the insertion index on move up by one: index 2 gives x = 0, 1,
                    // 1.5, 2, 3.
                    const double expected = u < c.index ? u : u == c.index ? c.newX : u - 1;
                    EXPECT_DOUBLE_EQ(p.x, expected) << c.index << " " << u;
                    EXPECT_EQ(p.y, v);
                    EXPECT_EQ(p.z, w);
                }
    }

    DeformVolume cube(3, 3, 3);
    cube.pushSnapshot();
    cube.selected[4] = 1;
    // Index 3 equals nv, so the plane is appended at y = 3. The fourth point along v also raises
    // the order from 3 to 4, which changes the knots.
    cube.insertPlane(2, 3, 0.5f);
    EXPECT_EQ(cube.nv, 4);
    EXPECT_EQ(cube.pointCount(), 36);
    EXPECT_EQ(cube.orderV, 4);
    EXPECT_EQ(knots(cube.knotsV, cube.knotCountV), (std::vector<double>{0, 0, 0, 1, 1, 1}));
    ASSERT_EQ(cube.planes.size(), 10u);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(cube.planes[3 + n]->name, "T Plane " + QString::number(n + 1));
    EXPECT_EQ(cube.planes[3 + 3]->pointCount, 9);
    EXPECT_EQ(point(cube, 1, 3, 2).y, 3.0);
    // Inserting renumbers the points, so the selection is cleared rather than left on point 4,
    // which may now be another point.
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(cube.selected[i], 0);
    EXPECT_EQ(cube.basePositions[3 * 35 + 1], 3.0);
    EXPECT_EQ(cube.history.size(), 2u);
    // One snapshot comes from the explicit push and one from the insertion.
    EXPECT_EQ(cube.historyIndex, 2);
    EXPECT_EQ(cube.spans, nullptr);
}

TEST(DeformVolume, InsertingAndRemovingAPlaneKeepsTheVolume)
{
    for (char direction : {char(1), char(2), char(3)}) {
        auto volume = makeWarpedLattice(4, 5, 3, 3 + direction);
        volume->pushSnapshot();
        // A copy, because the insertion changes controlPoints.
        const std::vector<Point3D> original = volume->controlPoints;
        const int axis = direction - 1;
        volume->insertPlane(direction, 2, 0.25f);
        int grown[3] = {4, 5, 3};
        ++grown[axis];
        ASSERT_EQ(volume->nu, grown[0]);
        ASSERT_EQ(volume->nv, grown[1]);
        ASSERT_EQ(volume->nw, grown[2]);

        // The new plane lies between its neighbours; every other point is kept.
        for (int w = 0; w < grown[2]; ++w)
            for (int v = 0; v < grown[1]; ++v)
                for (int u = 0; u < grown[0]; ++u) {
                    // Reads the lattice before the insertion, replacing the coordinate along the
                    // tested axis. The strides 4 and 5 are the old counts, not the grown ones.
                    auto old = [&](int along) {
                        int at[3] = {u, v, w};
                        at[axis] = along;
                        return original[at[0] + 4 * (at[1] + 5 * at[2])];
                    };
                    const int along = axis == 0 ? u : axis == 1 ? v : w;
                    Point3D expected;
                    if (along == 2) {
                        const Point3D a = old(1), b = old(2);
                        expected = {a.x + 0.25 * (b.x - a.x), a.y + 0.25 * (b.y - a.y),
                                    a.z + 0.25 * (b.z - a.z)};
                    } else {
                        expected = old(along < 2 ? along : along - 1);
                    }
                    EXPECT_LT(distance(point(*volume, u, v, w), expected), 1e-14)
                        << int(direction) << ": " << u << " " << v << " " << w;
                }

        // Removing the inserted plane must give back the very same coordinates, hence the
        // comparison with exactly 0.0 below. The planes are back to 4 + 5 + 3 = 12.
        volume->removePlane(direction, 2);
        ASSERT_EQ(volume->pointCount(), static_cast<int>(original.size()));
        EXPECT_EQ(volume->planes.size(), 12u);
        for (size_t i = 0; i < original.size(); ++i)
            EXPECT_EQ(distance(volume->controlPoints[i], original[i]), 0.0) << int(direction);
        EXPECT_EQ(volume->historyIndex, 3);
    }

    DeformVolume thin(2, 3, 3);
    thin.pushSnapshot();
    // Two planes are the minimum in a direction, so the removal is refused and adds no snapshot.
    thin.removePlane(1, 0);
    EXPECT_EQ(thin.nu, 2);
    EXPECT_EQ(thin.pointCount(), 18);
    EXPECT_EQ(thin.history.size(), 1u);

    // Indices and directions outside the lattice change nothing.
    thin.insertPlane(1, 3, 0.5f);
    thin.insertPlane(4, 0, 0.5f);
    // Removal needs an existing plane, so 3 is outside for nv = 3, although insertPlane would
    // accept it as an append.
    thin.removePlane(2, 3);
    thin.removePlane(0, 0);
    EXPECT_EQ(thin.pointCount(), 18);
    EXPECT_EQ(thin.history.size(), 1u);

    DeformVolume full(100, 100, 10);
    // The lattice already holds the permitted 100000 points, and another layer would add 10000.
    full.insertPlane(3, 10, 0.5f);
    EXPECT_EQ(full.nw, 10);
}

TEST_F(MainWindowTest, DestroyedVolumeLeavesTheView)
{
    vtkRenderer* renderer = g_mainWidget->mainRenderer;
    auto* volume = new DeformVolume(2, 2, 2);
    volume->pointActors = vtkSmartPointer<vtkAssembly>::New();
    volume->surfaceActors = vtkSmartPointer<vtkAssembly>::New();
    renderer->AddViewProp(volume->pointActors);
    renderer->AddViewProp(volume->surfaceActors);
    // Keeps the assembly alive past the destructor, so the renderer can still be asked about it
    // and its reference count read. A final count of 1 means that this pointer is the last holder.
    vtkSmartPointer<vtkAssembly> points = volume->pointActors;
    const int before = renderer->GetViewProps()->GetNumberOfItems();
    delete volume;
    EXPECT_EQ(renderer->GetViewProps()->GetNumberOfItems(), before - 2);
    EXPECT_FALSE(renderer->GetViewProps()->IsItemPresent(points));
    EXPECT_EQ(points->GetReferenceCount(), 1);
}
