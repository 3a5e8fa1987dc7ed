/*
 * Checks the undo history of a lattice: which pushes are recorded, how many are kept and what undo
 * and redo bring back. Moving a point records nothing by itself, so the tests call pushSnapshot
 * after their edits, while insertPlane adds its own step. historyIndex is one past the slot of the
 * current snapshot: 1 stands for history[0], and a value equal to the size leaves nothing to redo.
 */
#include "volumes/DeformVolume.h"
#include "volumes/VolumePlane.h"
#include "volumes/VolumeSnapshot.h"

#include "LatticeFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Moves the whole lattice along x, a distinct step per call.
void shift(DeformVolume& volume, double dx)
{
    for (int i = 0; i < volume.pointCount(); ++i) {
        const Point3D& p = volume.controlPoints[i];
        volume.setControlPoint(i, p.x + dx, p.y, p.z);
    }
}

double firstX(const VolumeSnapshot* snapshot)
{
    // Coordinates are stored as x, y, z triples, so slot 0 is the x of point 0.
    return snapshot->points[0];
}

} // namespace

TEST(LatticeHistory, SmallMovesAreNotRecorded)
{
    // Points spanning 6 by 8 by 0: a diagonal of 10.
    DeformVolume volume(2, 2, 2);
    // Bit 0 of i picks x and bit 1 picks y, so point 3 is (6, 8, 0). Bit 2 is ignored, and points
    // 4 to 7 coincide with 0 to 3.
    for (int i = 0; i < 8; ++i)
        volume.setControlPoint(i, 6.0 * (i & 1), 8.0 * ((i >> 1) & 1), 0.0);
    volume.pushSnapshot();
    volume.pushSnapshot();
    EXPECT_EQ(volume.history.size(), 1u);
    EXPECT_EQ(volume.historyIndex, 1);

    // The two moves lie either side of the threshold: 5e-6 is 5e-7 of the diagonal, 2e-5 is 2e-6
    // of it.
    volume.setControlPoint(3, 6.0, 8.0 + 5e-6, 0.0);
    volume.pushSnapshot();
    EXPECT_EQ(volume.history.size(), 1u);
    volume.setControlPoint(3, 6.0, 8.0 + 2e-5, 0.0);
    volume.pushSnapshot();
    EXPECT_EQ(volume.history.size(), 2u);
    EXPECT_EQ(volume.historyIndex, 2);
    EXPECT_EQ(volume.history[1]->points[3 * 3 + 1], 8.0 + 2e-5);
}

TEST(LatticeHistory, TenStepsAreKept)
{
    DeformVolume volume(3, 2, 2);
    volume.pushSnapshot();
    // Eleven pushes in all, with a first x of 0 to 10; the oldest drops out, so the front holds 1.
    for (int i = 1; i <= 10; ++i) {
        shift(volume, 1.0);
        volume.pushSnapshot();
    }
    ASSERT_EQ(volume.history.size(), 10u);
    EXPECT_EQ(volume.historyIndex, 10);
    EXPECT_EQ(firstX(volume.history.front()), 1.0);
    EXPECT_EQ(firstX(volume.history.back()), 10.0);

    const std::vector<Point3D> last = volume.controlPoints;
    for (int i = 0; i < 9; ++i)
        volume.undo();
    EXPECT_EQ(volume.historyIndex, 1);
    EXPECT_EQ(volume.controlPoints[0].x, 1.0);
    EXPECT_EQ(volume.controlPoints[11].x, 3.0);
    // At the oldest kept snapshot a further undo changes nothing.
    volume.undo();
    EXPECT_EQ(volume.historyIndex, 1);
    EXPECT_EQ(volume.controlPoints[0].x, 1.0);

    // Nine redos reach the newest snapshot; the other three have no effect.
    for (int i = 0; i < 12; ++i)
        volume.redo();
    EXPECT_EQ(volume.historyIndex, 10);
    for (size_t i = 0; i < last.size(); ++i)
        EXPECT_EQ(distance(volume.controlPoints[i], last[i]), 0.0);
}

TEST(LatticeHistory, APushAfterUndoDropsTheRedoSteps)
{
    DeformVolume volume(2, 3, 2);
    volume.pushSnapshot();   // A
    shift(volume, 1.0);
    volume.pushSnapshot();   // B
    shift(volume, 1.0);
    volume.pushSnapshot();   // C
    volume.undo();
    volume.undo();
    EXPECT_EQ(volume.controlPoints[0].x, 0.0);
    // Back at A, pushing D discards B and C, so only A and D remain.
    shift(volume, -5.0);
    volume.pushSnapshot();   // D
    ASSERT_EQ(volume.history.size(), 2u);
    EXPECT_EQ(volume.historyIndex, 2);
    EXPECT_EQ(firstX(volume.history[0]), 0.0);
    EXPECT_EQ(firstX(volume.history[1]), -5.0);
    volume.redo();
    EXPECT_EQ(volume.historyIndex, 2);
    EXPECT_EQ(volume.controlPoints[0].x, -5.0);
}

TEST(LatticeHistory, UndoingAPlaneRestoresTheLatticeExactly)
{
    auto volume = makeWarpedLattice(4, 3, 3, 17);
    volume->pushSnapshot();
    const std::vector<Point3D> before = volume->controlPoints;
    volume->selected[5] = 1;
    volume->setControlPoint(5, 0.25, 0.5, 0.75);
    volume->pushSnapshot();
    volume->undo();
    EXPECT_EQ(volume->selected[5], 1);
    EXPECT_EQ(distance(volume->controlPoints[5], before[5]), 0.0);
    volume->redo();
    EXPECT_EQ(volume->controlPoints[5].z, 0.75);

    const std::vector<Point3D> moved = volume->controlPoints;
    // Direction 3 is W: 4 x 3 x 3 points become 4 x 3 x 4. The call pushes its own snapshot, hence
    // index 3.
    volume->insertPlane(3, 1, 0.5f);
    ASSERT_EQ(volume->nw, 4);
    EXPECT_EQ(volume->historyIndex, 3);
    volume->selected[2] = 1;

    volume->undo();
    EXPECT_EQ(volume->nw, 3);
    EXPECT_EQ(volume->orderW, 3);
    EXPECT_EQ(volume->knotCountW, 4);
    EXPECT_EQ(volume->planes.size(), 10u);
    EXPECT_EQ(volume->planes.back()->name, "U Plane 3");
    ASSERT_EQ(volume->pointCount(), 36);
    // An undo that changes the point count clears the selection, while the one above, at equal
    // size, kept it.
    for (int i = 0; i < 36; ++i) {
        EXPECT_EQ(volume->selected[i], 0);
        EXPECT_EQ(distance(volume->controlPoints[i], moved[i]), 0.0);
        EXPECT_EQ(volume->basePositions[3 * i], moved[i].x);
    }

    volume->redo();
    EXPECT_EQ(volume->nw, 4);
    EXPECT_EQ(volume->orderW, 4);
    EXPECT_EQ(volume->pointCount(), 48);
}
