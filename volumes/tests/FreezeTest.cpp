/*
 * Drives the freeze cycle of a deform volume on polygonal and CAD models inside a main window.
 * freeze() cuts CAD shapes at the lattice boundary and binds the points inside as nodes, moved
 * control points reach the model at window->updateFrozenNodes(), and thaw() drops the nodes but
 * leaves the points where they are. Planes are inserted between a thaw and the next freeze.
 * Expected positions are mostly derived from the undeformed copies kept by a region, which
 * overlapping volumes share. Tests that cancel or meet a message set up their answer before
 * calling freeze(), because the dialogs appear while that call runs.
 */
#include "FreezeFixtures.h"

#include "regions/CadDocWidget.h"
#include "regions/RegionGroup.h"
#include "regions/tests/CadFileFixtures.h"
#include "support/ProgressCanceller.h"
#include "support/MainWindowTest.h"
#include "volumes/DeformVolumeBinding.h"
#include "volumes/FrozenNode.h"
#include "volumes/ModifyVolumeDlg.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>
#include <TopoDS.hxx>
#include <gp_Pnt.hxx>
#include <vtkActor.h>
#include <vtkFloatArray.h>
#include <vtkMapper.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <functional>

namespace {

// Points on the boundary count as inside, and slack widens the box on both sides to absorb the
// rounding of cut and evaluated points.
bool inside(const double p[3], const std::array<double, 3>& low, const std::array<double, 3>& high, double slack)
{
    for (int c = 0; c < 3; ++c)
        if (p[c] < low[c] - slack || p[c] > high[c] + slack)
            return false;
    return true;
}

// Runs the answer on the application's modal widget at every pass of the event loop until the
// answer returns true: the freeze's progress dialog comes and goes before any message box.
class AnswerModal : public QObject
{
public:
    explicit AnswerModal(std::function<bool(QWidget*)> answer)
    {
        // The answer is copied into the connection, so it may be a temporary at the caller. With
        // no modal widget up, or one the answer declines, the timer keeps running and asks again.
        connect(&timer, &QTimer::timeout, this, [this, answer] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && answer(modal))
                timer.stop();
        });
        // A zero interval fires whenever the event loop has nothing else to do, so even a dialog
        // shown briefly is noticed while freeze() processes events.
        timer.start(0);
    }

private:
    QTimer timer;
};

// Cancels the freeze's progress dialog as soon as it shows the label.
std::function<bool(QWidget*)> cancelAt(const QString& label)
{
    // The label is captured by value, since the function outlives this call. A dialog of another
    // type or at another stage returns false, which leaves the timer waiting for the right one.
    return [label](QWidget* modal) {
        auto* dialog = qobject_cast<QProgressDialog*>(modal);
        if (!dialog || dialog->labelText() != label)
            return false;
        dialog->cancel();
        return true;
    };
}

// The document holds the group from here on. A successful freeze may put rebuilt groups in its
// place, so tests read cadDoc->groups again afterwards instead of keeping this pointer.
RegionGroup* addBoxGroup(MyApplication* window, const QString& name, const gp_Pnt& low, const gp_Pnt& high)
{
    auto* group = new RegionGroup(BRepPrimAPI_MakeBox(low, high).Shape());
    group->name = name;
    window->cadDoc->groups.push_back(group);
    return group;
}

// Adds up the three node lists; list 0 counts surface points and list 1 the grid samples of CAD
// faces.
int totalNodes(const DeformVolume* volume)
{
    return volume->nodeCounts[0] + volume->nodeCounts[1] + volume->nodeCounts[2];
}

} // namespace

using Freeze = MainWindowTest;

TEST_F(Freeze, PolygonalPointsInsideFollowEachVolumeAndOverlappingVolumesAddUp)
{
    // 11 x 11 points over [-1, 4] x [0, 2]: the columns at x = -1 ... 4 in steps of 0.5.
    Region* region = addFlatRegion(window.get(), -1.0, 4.0, 0.0, 2.0, 0.5, 11);
    const vtkIdType count = region->points->GetNumberOfPoints();
    ASSERT_EQ(count, 121);
    // The boxes overlap in the columns x = 1, 1.5 and 2, which must follow both volumes. The limit
    // 3.2 lies between the columns 3 and 3.5, so no column sits on that side of the second box.
    auto* first = addBoxVolume(window.get(), {0, -1, 0}, {2, 3, 1});
    auto* second = addBoxVolume(window.get(), {1, -1, 0}, {3.2, 3, 1});

    ASSERT_TRUE(first->freeze());
    EXPECT_TRUE(first->frozen);
    EXPECT_FALSE(first->showSurfaces);
    // Columns x = 0 ... 2 lie inside: 5 of 11.
    EXPECT_EQ(first->nodeCounts[0], 5 * 11);
    EXPECT_EQ(first->nodeCounts[1] + first->nodeCounts[2], 0);
    ASSERT_NE(region->undeformedPoints, nullptr);

    // Moving control points leaves the region alone until updateFrozenNodes() runs.
    translateVolume(first, 0.0, 0.0, 1.0);
    window->updateFrozenNodes();
    // The second volume binds the undeformed points, not those the first one moved.
    ASSERT_TRUE(second->freeze());
    // The shared columns now lie at z = 1.5, above the second box. Binding the displayed points
    // would find just x = 2.5 and 3, giving 22 nodes instead of 55.
    EXPECT_EQ(second->nodeCounts[0], 5 * 11);
    translateVolume(second, 0.0, 2.0, 0.0);
    window->updateFrozenNodes();

    for (vtkIdType i = 0; i < count; ++i) {
        double p0[3], p[3];
        region->undeformedPoints->GetPoint(i, p0);
        region->points->GetPoint(i, p);
        // The expected move depends on the undeformed x: a point at x = 1.5 gets both 1 along z
        // and 2 along y, one at x = 0.5 just the move along z.
        const double dz = p0[0] >= 0.0 && p0[0] <= 2.0 ? 1.0 : 0.0;
        const double dy = p0[0] >= 1.0 && p0[0] <= 3.2 ? 2.0 : 0.0;
        EXPECT_NEAR(p[0], p0[0], 1e-6) << i;
        EXPECT_NEAR(p[1], p0[1] + dy, 1e-6) << i;
        EXPECT_NEAR(p[2], p0[2] + dz, 1e-6) << i;
    }

    // Thawing keeps the moved positions, also through later updates; from then on only the
    // other volume moves the points.
    std::vector<std::array<double, 3>> before(count);
    for (vtkIdType i = 0; i < count; ++i)
        region->points->GetPoint(i, before[i].data());
    first->thaw();
    EXPECT_FALSE(first->frozen);
    EXPECT_TRUE(first->showSurfaces);
    EXPECT_EQ(first->nodeCounts[0], 0);
    EXPECT_EQ(first->heads[0], nullptr);
    for (vtkIdType i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(region->points->GetPoint(i)[c], before[i][c]) << i;
    // An update with no further move must not pull the thawed points back to their undeformed
    // places.
    window->updateFrozenNodes();
    translateVolume(second, 0.0, 1.0, 0.0);
    window->updateFrozenNodes();
    for (vtkIdType i = 0; i < count; ++i) {
        const double* p = region->points->GetPoint(i);
        // The saved positions already hold the second volume's first move of 2, so just the
        // further 1 is added. Their x is unchanged by the moves so far and still tells which
        // columns the volume holds.
        const double dy = before[i][0] >= 1.0 && before[i][0] <= 3.2 ? 1.0 : 0.0;
        EXPECT_NEAR(p[0], before[i][0], 1e-6) << i;
        EXPECT_NEAR(p[1], before[i][1] + dy, 1e-6) << i;
        EXPECT_NEAR(p[2], before[i][2], 1e-6) << i;
    }
}

TEST_F(Freeze, RefreezingARefinedLatticeKeepsItsEarlierMoveAndCountsOtherVolumesOnce)
{
    // Columns at x = -1 ... 4 in steps of 0.5; the first volume holds x = 0 ... 2, the second x = 1 ... 3.
    Region* region = addFlatRegion(window.get(), -1.0, 4.0, 0.0, 2.0, 0.5, 11);
    auto* first = addBoxVolume(window.get(), {0, -1, 0}, {2, 3, 1});
    auto* second = addBoxVolume(window.get(), {1, -1, 0}, {3.2, 3, 1});
    ASSERT_TRUE(first->freeze());
    translateVolume(first, 0.0, 0.0, 1.0);
    window->updateFrozenNodes();
    ASSERT_TRUE(second->freeze());
    translateVolume(second, 0.0, 2.0, 0.0);
    window->updateFrozenNodes();

    // Planes go in only while thawed; the refined lattice is frozen again where it was moved to.
    first->thaw();
    // Index 1 of a two-plane lattice splits it in the middle, so the refined lattice covers the
    // same box.
    ASSERT_TRUE(first->insertPlane(1, 1, 0.5f));
    ASSERT_TRUE(first->freeze());
    // The second volume has shifted the shared columns by 2 along y, so their rows above y = 1 are
    // displayed beyond this lattice's limit of 3. The full 55 nodes show that the other volume's
    // move is left out when the points are bound.
    EXPECT_EQ(first->nodeCounts[0], 5 * 11);
    translateVolume(first, 0.0, 0.0, 1.0);
    window->updateFrozenNodes();
    translateVolume(second, 0.0, 1.0, 0.0);
    window->updateFrozenNodes();

    // The first volume moved only along z and the second only along y: the undeformed copies
    // keep each point's x and y.
    const vtkIdType count = region->points->GetNumberOfPoints();
    for (vtkIdType i = 0; i < count; ++i) {
        const double x = region->undeformedPoints->GetPoint(i)[0];
        const double y = region->undeformedPoints->GetPoint(i)[1];
        // The first volume's moves before and after the thaw add up to 1 + 1 = 2, and the second's
        // to 2 + 1 = 3. A second volume counted twice, or a lost first move, would show here.
        const double dz = x >= 0.0 && x <= 2.0 ? 2.0 : 0.0;
        const double dy = x >= 1.0 && x <= 3.2 ? 3.0 : 0.0;
        const double* p = region->points->GetPoint(i);
        EXPECT_NEAR(p[0], x, 1e-6) << i;
        EXPECT_NEAR(p[1], y + dy, 1e-6) << i;
        EXPECT_NEAR(p[2], 0.5 + dz, 1e-6) << i;
    }
}

TEST_F(Freeze, RefreezingKeepsTheEarlierMoveOfCadCutAgainFromItsShape)
{
    addBoxGroup(window.get(), "Part", gp_Pnt(6, 3, 3), gp_Pnt(9, 7, 7));
    // The lattice encloses the part on every side, so the cutting leaves one group.
    auto* volume = addBoxVolume(window.get(), {5, 2, 2}, {10, 8, 8});
    ASSERT_TRUE(volume->freeze());
    translateVolume(volume, 0.0, 0.0, 1.0);
    window->updateFrozenNodes();
    volume->thaw();
    ASSERT_TRUE(volume->insertPlane(3, 1, 0.5f));
    // The part is cut again from its shape, which never moved.
    ASSERT_TRUE(volume->freeze());
    // The move before the thaw was along z and this one is along x, so either can be missed
    // separately in the result.
    translateVolume(volume, 1.0, 0.0, 0.0);
    window->updateFrozenNodes();

    const std::vector<RegionGroup*>& groups = window->cadDoc->groups;
    ASSERT_EQ(groups.size(), 1u);
    // Counts the tested points, so that the test cannot pass on empty point sets. The part began
    // at 6 to 9 in x and 3 to 7 in z; with both moves it must lie at 7 to 10 and 4 to 8.
    int points = 0;
    for (Region* region : groups[0]->regions)
        for (vtkPoints* set : {region->points.Get(), region->gridPoints.Get(), region->edgePoints.Get()})
            for (vtkIdType i = 0; i < set->GetNumberOfPoints(); ++i, ++points)
                ASSERT_TRUE(inside(set->GetPoint(i), {7, 3, 4}, {10, 7, 8}, 1e-5)) << region->name.toStdString();
    EXPECT_GT(points, 1000);
}

TEST_F(Freeze, CadCutFromDeformedCadShowsTheEarlierDisplacementRightAfterTheFreeze)
{
    addBoxGroup(window.get(), "Part", gp_Pnt(6, 3, 3), gp_Pnt(9, 7, 7));
    auto* earlier = addBoxVolume(window.get(), {5, 2, 2}, {10, 8, 8});
    ASSERT_TRUE(earlier->freeze());
    translateVolume(earlier, 0.0, 0.0, 1.0);
    window->updateFrozenNodes();

    // The later volume cuts the moved part in two; both pieces are new regions.
    auto* later = addBoxVolume(window.get(), {7.5, 1, 1}, {12, 9, 9});
    ASSERT_TRUE(later->freeze());
    // The cut at x = 7.5 leaves a piece on either side. The piece outside the later volume keeps
    // the group's name, and the one inside gets the suffix.
    const std::vector<RegionGroup*>& groups = window->cadDoc->groups;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[1]->name, "Part-frozen");
    // No update runs after the second freeze: the new regions must show the earlier move of 1
    // along z at once, in their surface, grid and edge points alike.
    for (const RegionGroup* group : groups)
        for (Region* region : group->regions) {
            const std::pair<vtkPoints*, vtkPoints*> sets[3] = {{region->points, region->undeformedPoints},
                                                               {region->gridPoints, region->undeformedGridPoints},
                                                               {region->edgePoints, region->undeformedEdgePoints}};
            for (const auto& [points, undeformed] : sets) {
                ASSERT_NE(points, nullptr);
                ASSERT_NE(undeformed, nullptr);
                for (vtkIdType i = 0; i < points->GetNumberOfPoints(); i += 5) {
                    const double* p0 = undeformed->GetPoint(i);
                    const double* p = points->GetPoint(i);
                    EXPECT_NEAR(p[0], p0[0], 1e-6);
                    EXPECT_NEAR(p[2], p0[2] + 1.0, 1e-6);
                }
            }
        }
}

TEST_F(Freeze, UnbindingARegionDropsOnlyItsNodesAndItsUndeformedCopies)
{
    Region* kept = addFlatRegion(window.get(), 0.5, 1.5, 0.5, 1.5, 0.5, 3);
    Region* dropped = addFlatRegion(window.get(), 0.5, 1.5, 0.5, 1.5, 0.25, 4);
    auto* volume = addBoxVolume(window.get(), {0, 0, 0}, {2, 2, 1});
    // The two snapshots and the move there and back give the volume a history to lose, yet leave
    // the lattice around both patches when it is frozen.
    volume->pushSnapshot();
    translateVolume(volume, 1.0, 0.0, 0.0);
    volume->pushSnapshot();
    translateVolume(volume, -1.0, 0.0, 0.0);
    ASSERT_TRUE(volume->freeze());
    // The patches have 3 * 3 and 4 * 4 points, all within the box.
    ASSERT_EQ(volume->nodeCounts[0], 9 + 16);
    // The history holds the frozen lattice alone.
    EXPECT_EQ(volume->history.size(), 1u);
    EXPECT_EQ(volume->historyIndex, 1);

    translateVolume(volume, 0.0, 0.0, 1.0);
    window->updateFrozenNodes();
    unbindFromVolumes(dropped);
    EXPECT_TRUE(volume->frozen);
    EXPECT_EQ(volume->nodeCounts[0], 9);
    // Walks the linked list as well, since a correct count alone would not show whose nodes were
    // removed.
    for (const FrozenNode* node = volume->heads[0]; node; node = node->next)
        EXPECT_EQ(node->region, kept);
    EXPECT_EQ(dropped->undeformedPoints, nullptr);

    // The dropped region stays where it was moved; the kept one follows the next move.
    translateVolume(volume, 0.0, 0.0, 1.0);
    window->updateFrozenNodes();
    // The dropped patch started at z = 0.25 and took the first move alone; the kept one started at
    // 0.5 and took both.
    EXPECT_NEAR(dropped->points->GetPoint(0)[2], 1.25, 1e-9);
    EXPECT_NEAR(kept->points->GetPoint(0)[2], 2.5, 1e-6);
}

TEST_F(Freeze, BoxCutByASmallerVolumeGivesBoundFrozenFacesThatFollowTheLattice)
{
    addBoxGroup(window.get(), "Part", gp_Pnt(0, 0, 0), gp_Pnt(10, 10, 10));
    const std::array<double, 3> low = {5, 2, 2};
    const std::array<double, 3> high = {15, 8, 8};
    auto* volume = addBoxVolume(window.get(), low, high);

    ASSERT_TRUE(volume->freeze());
    // A reference to the document's own list, so it shows the groups as they are after the
    // cutting.
    std::vector<RegionGroup*>& groups = window->cadDoc->groups;
    ASSERT_EQ(groups.size(), 2u);
    RegionGroup* outside = groups[0];
    RegionGroup* frozen = groups[1];
    EXPECT_EQ(outside->name, "Part");
    EXPECT_EQ(frozen->name, "Part-frozen");
    // Inside: the four cut sides of the box within the lattice, its end face at x = 10 and the
    // face on the lattice's boundary at x = 5.
    EXPECT_EQ(frozen->regions.size(), 6u);
    EXPECT_TRUE(frozen->deformed);
    EXPECT_FALSE(outside->deformed);
    int frozenPoints = 0;
    for (Region* region : frozen->regions) {
        EXPECT_EQ(region->volumes, std::vector<DeformVolume*>{volume});
        ASSERT_NE(region->undeformedGridPoints, nullptr);
        ASSERT_NE(region->undeformedEdgePoints, nullptr);
        // The piece ends at x = 10 with the part, not at 15 with the lattice.
        for (vtkIdType i = 0; i < region->points->GetNumberOfPoints(); ++i)
            EXPECT_TRUE(inside(region->points->GetPoint(i), low, {10, 8, 8}, 1e-6));
        frozenPoints += int(region->points->GetNumberOfPoints());
    }
    for (Region* region : outside->regions)
        EXPECT_TRUE(region->volumes.empty());
    EXPECT_EQ(volume->nodeCounts[0], frozenPoints);
    // Each of the six faces brings 2500 grid samples, and a sample bound twice or left out would
    // change the product.
    EXPECT_EQ(volume->nodeCounts[1], 6 * 2500);
    EXPECT_GT(volume->nodeCounts[2], 0);

    translateVolume(volume, 0.0, 0.0, 3.0);
    // Each run starts again from the undeformed samples.
    window->updateFrozenNodes();
    // The second run must change nothing. If runs built on each other, the top of the piece would
    // reach z = 14 instead of 8 + 3 = 11.
    window->updateFrozenNodes();
    for (Region* region : frozen->regions)
        for (vtkPoints* points : {region->points.Get(), region->gridPoints.Get(), region->edgePoints.Get()})
            for (vtkIdType i = 0; i < points->GetNumberOfPoints(); i += 7) {
                const double* p = points->GetPoint(i);
                EXPECT_TRUE(inside(p, {low[0], low[1], low[2] + 3}, {10, 8, 11}, 1e-5));
            }
    for (Region* region : outside->regions)
        EXPECT_EQ(region->undeformedPoints, nullptr);
}

TEST_F(Freeze, FreezeThawFreezeBindsEveryPointOnce)
{
    addBoxGroup(window.get(), "Part", gp_Pnt(6, 3, 3), gp_Pnt(9, 7, 7));
    addFlatRegion(window.get(), 6, 9, 3, 7, 5, 5);
    auto* volume = addBoxVolume(window.get(), {5, 2, 2}, {15, 8, 8});
    ASSERT_TRUE(volume->freeze());
    // Copied, because thaw() sets the counts back to zero.
    const int counts[3] = {volume->nodeCounts[0], volume->nodeCounts[1], volume->nodeCounts[2]};
    volume->thaw();
    ASSERT_EQ(totalNodes(volume), 0);

    // The part lies wholly inside, so freezing again must neither split it, nor rename it to a
    // frozen piece, nor list the volume twice in its regions.
    ASSERT_TRUE(volume->freeze());
    for (int list = 0; list < 3; ++list)
        EXPECT_EQ(volume->nodeCounts[list], counts[list]) << list;
    const std::vector<RegionGroup*>& groups = window->cadDoc->groups;
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->name, "Part");
    EXPECT_TRUE(groups[0]->deformed);
    for (Region* region : groups[0]->regions)
        EXPECT_EQ(region->volumes, std::vector<DeformVolume*>{volume});
}

TEST_F(Freeze, CancelledFreezeThawsAndGivesBackTheOtherVolumesBindings)
{
    // Inside the later volume only, and inside both.
    addBoxGroup(window.get(), "Other", gp_Pnt(10.2, 3, 3), gp_Pnt(10.8, 7, 7));
    addBoxGroup(window.get(), "Part", gp_Pnt(6, 3, 3), gp_Pnt(9, 7, 7));
    addFlatRegion(window.get(), 6, 9, 3, 7, 5, 5);
    auto* earlier = addBoxVolume(window.get(), {5, 2, 2}, {10, 8, 8});
    ASSERT_TRUE(earlier->freeze());
    const std::vector<RegionGroup*>& groups = window->cadDoc->groups;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_FALSE(groups[0]->deformed);
    EXPECT_TRUE(groups[1]->deformed);
    // These are the counts the earlier volume has to regain after the later freeze is cancelled.
    const int earlierCounts[3] = {earlier->nodeCounts[0], earlier->nodeCounts[1], earlier->nodeCounts[2]};
    ASSERT_GT(earlierCounts[1], 0);

    // This lattice encloses both parts, so neither is split and the order of the groups stays:
    // "Other" at 0 and "Part" at 1.
    auto* later = addBoxVolume(window.get(), {4, 1, 1}, {11, 9, 9});
    {
        // The binding starts with the group "Other", which gets the deformed flag.
        AnswerModal cancel(cancelAt("Freezing Model(s)"));
        EXPECT_FALSE(later->freeze());
    }
    EXPECT_FALSE(later->frozen);
    EXPECT_TRUE(later->showSurfaces);
    EXPECT_EQ(totalNodes(later), 0);
    // The cutting stays, with the later volume attached; the flag set for it does not.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->name, "Other");
    EXPECT_FALSE(groups[0]->deformed);
    // A volume in this list is merely attached to the region; after the cancel the later volume is
    // listed here although it has no nodes.
    EXPECT_EQ(groups[0]->regions[0]->volumes, std::vector<DeformVolume*>{later});
    EXPECT_EQ(groups[1]->name, "Part");
    // The order matters in this comparison: the volume whose freeze came last is in front.
    EXPECT_EQ(groups[1]->regions[0]->volumes, (std::vector<DeformVolume*>{later, earlier}));
    // The earlier volume binds the rebuilt group again.
    EXPECT_TRUE(groups[1]->deformed);
    for (int list = 0; list < 3; ++list)
        EXPECT_EQ(earlier->nodeCounts[list], earlierCounts[list]) << list;
}

TEST_F(Freeze, CancelBeforeTheCuttingLeavesTheModelAsItWas)
{
    RegionGroup* box = addBoxGroup(window.get(), "Part", gp_Pnt(0, 0, 0), gp_Pnt(10, 10, 10));
    auto* volume = addBoxVolume(window.get(), {5, 2, 2}, {15, 8, 8});
    {
        // Lives just for this block, so its timer is gone before the checks and cannot act on a
        // later dialog.
        AnswerModal cancel(cancelAt("Performing Boolean Ops.."));
        EXPECT_FALSE(volume->freeze());
    }
    EXPECT_FALSE(volume->frozen);
    EXPECT_EQ(totalNodes(volume), 0);
    ASSERT_EQ(window->cadDoc->groups.size(), 1u);
    // The same pointer, not just an equal name, shows that the group was not rebuilt.
    EXPECT_EQ(window->cadDoc->groups[0], box);
    EXPECT_FALSE(box->deformed);
}

// A group one of whose faces the healing of the cut pieces searches on for good: the healing
// runs off the GUI thread, and Cancel ends it and leaves the model as it was.
TEST_F(Freeze, CancelEndsAHealingOfTheCutPiecesThatWouldNotEnd)
{
    // Set up without addBoxGroup, which makes a plain box, as the shape needs the faulty curve
    // before the group is built from it.
    auto* box = new RegionGroup(withANanCurve(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(10, 10, 10)).Shape()));
    box->name = "Part";
    window->cadDoc->groups.push_back(box);
    auto* volume = addBoxVolume(window.get(), {5, 2, 2}, {15, 8, 8});
    {
        ProgressCanceller cancel(500);
        EXPECT_FALSE(volume->freeze());
    }
    EXPECT_FALSE(volume->frozen);
    EXPECT_EQ(totalNodes(volume), 0);
    ASSERT_EQ(window->cadDoc->groups.size(), 1u);
    // As the healing comes before the model is replaced, the document must still hold the very
    // same group.
    EXPECT_EQ(window->cadDoc->groups[0], box);
    EXPECT_FALSE(box->deformed);
}

TEST_F(Freeze, LooseFaceSplitsIntoFrozenPiecesInPlace)
{
    addBoxGroup(window.get(), "Holder", gp_Pnt(100, 100, 100), gp_Pnt(101, 101, 101));
    // One face of a box, crossed by the lattice along x.
    RegionGroup source(BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(10, 10, 10)).Shape());
    TopoDS_Shape bottom;
    // Picks the face that is flat in z and lies at z = 0. The opposite face is flat too but starts
    // at z = 10, and the four sides span 10 in z.
    for (Region* face : source.regions) {
        const double* bounds = face->points->GetBounds();
        if (bounds[5] - bounds[4] < 1e-9 && bounds[4] < 1e-9)
            bottom = face->shape;
    }
    ASSERT_FALSE(bottom.IsNull());
    auto* face = new Region(TopoDS::Face(bottom));
    face->name = "Face";
    window->cadDoc->regions.push_back(face);
    // In y and z the lattice reaches past the face, so just the planes x = 4 and x = 6 cut it,
    // into pieces 4, 2 and 4 wide.
    auto* volume = addBoxVolume(window.get(), {4, -1, -1}, {6, 11, 1});

    ASSERT_TRUE(volume->freeze());
    const std::vector<Region*>& regions = window->cadDoc->regions;
    // The three pieces take the place of the one face. The frozen piece comes first, and the
    // remaining pieces get distinct names, one of them keeping the original.
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0]->name, "Face-frozen");
    EXPECT_EQ(regions[0]->volumes, std::vector<DeformVolume*>{volume});
    EXPECT_EQ(regions[1]->name, "Face2");
    EXPECT_EQ(regions[2]->name, "Face");
    EXPECT_TRUE(regions[1]->volumes.empty());
    // The group outside the lattice keeps its place, name and volumes.
    ASSERT_EQ(window->cadDoc->groups.size(), 1u);
    EXPECT_EQ(window->cadDoc->groups[0]->name, "Holder");
    EXPECT_TRUE(window->cadDoc->groups[0]->regions[0]->volumes.empty());
}

TEST_F(Freeze, ColourByDeformationWritesEachPointsDisplacementWithinItsArray)
{
    // Columns x = 0 ... 1 of 0 ... 2 inside.
    Region* region = addFlatRegion(window.get(), 0.0, 2.0, 0.0, 2.0, 0.5, 5);
    // A patch far from the lattice, to see what the colouring does with a region that has no
    // nodes.
    Region* plain = addFlatRegion(window.get(), 5.0, 6.0, 0.0, 1.0, 0.5, 2);
    auto* volume = addBoxVolume(window.get(), {-1, -1, 0}, {1, 3, 1});
    ASSERT_TRUE(volume->freeze());
    window->modifyVolume = new ModifyVolumeDlg(window.get());
    // Switched on before the update, as the displacements are written while the nodes are updated.
    window->modifyVolume->colorByDefButton->setChecked(true);
    // An array shorter than the points: only its own values are written.
    auto distances = vtkSmartPointer<vtkFloatArray>::New();
    // The array is found by this name in the point data of the region.
    distances->SetName("colorbydef");
    distances->SetNumberOfTuples(region->points->GetNumberOfPoints() - 3);
    // The value -1 cannot be a distance, so a point that was skipped stands out from one written
    // as 0.
    distances->FillValue(-1.0f);
    region->polyData->GetPointData()->AddArray(distances);

    translateVolume(volume, 0.0, 0.0, 2.0);
    window->updateFrozenNodes();
    for (vtkIdType j = 0; j < distances->GetNumberOfTuples(); ++j) {
        const double x = region->undeformedPoints->GetPoint(j)[0];
        // The columns x = 0, 0.5 and 1 moved by 2 along z, and those beyond the lattice must be
        // written as 0.
        EXPECT_NEAR(distances->GetValue(j), x <= 1.0 ? 2.0 : 0.0, 1e-5) << j;
    }
    // Both regions get the same colour range, from 0 to the largest displacement, so equal colours
    // mean equal displacement even on a patch that did not move.
    for (Region* coloured : {region, plain}) {
        const double* range = coloured->actor->GetMapper()->GetScalarRange();
        EXPECT_EQ(range[0], 0.0);
        EXPECT_NEAR(range[1], 2.0, 1e-5);
    }
}

TEST_F(Freeze, ColourByDeformationAfterThawInsertFreezeShowsTheBendSinceImport)
{
    // Columns x = 0 ... 2 inside the lattice; the far side of the lattice is lifted by 0.22.
    Region* region = addFlatRegion(window.get(), 0.0, 2.0, 0.0, 2.0, 0.5, 5);
    auto* volume = addBoxVolume(window.get(), {0, -1, 0}, {2, 3, 1});
    ASSERT_TRUE(volume->freeze());
    // Odd indices are the points at u = 1, the side at x = 2. Lifting them tilts the lattice, and
    // a point at x rises by 0.22 * x / 2 = 0.11 * x.
    for (int i = 1; i < volume->pointCount(); i += 2) {
        double x, y, z;
        volume->getControlPoint(i, &x, &y, &z);
        volume->setControlPoint(i, x, y, z + 0.22);
    }
    window->updateFrozenNodes();
    volume->thaw();
    // Index 0 adds the plane outside the lattice, so the new lattice is longer than the one that
    // made the bend.
    ASSERT_TRUE(volume->insertPlane(1, 0, 0.5f));
    ASSERT_TRUE(volume->freeze());

    window->modifyVolume = new ModifyVolumeDlg(window.get());
    window->modifyVolume->colorByDefButton->setChecked(true);
    auto distances = vtkSmartPointer<vtkFloatArray>::New();
    distances->SetName("colorbydef");
    distances->SetNumberOfTuples(region->points->GetNumberOfPoints());
    region->polyData->GetPointData()->AddArray(distances);
    // No control point has moved since the second freeze, so the distances written here come from
    // the bend before the thaw.
    window->updateFrozenNodes();
    for (vtkIdType j = 0; j < distances->GetNumberOfTuples(); ++j) {
        const double* p = region->points->GetPoint(j);
        // A point at x = 1 rests at z = 0.61 and has the distance 0.11. Both checks must hold: the
        // bend is kept in the position and still counted in the colour.
        EXPECT_NEAR(p[2], 0.5 + 0.11 * p[0], 1e-6) << j;
        EXPECT_NEAR(distances->GetValue(j), 0.11 * p[0], 1e-5) << j;
    }
    const double* range = region->actor->GetMapper()->GetScalarRange();
    EXPECT_EQ(range[0], 0.0);
    EXPECT_NEAR(range[1], 0.22, 1e-5);
    // The undeformed copy stays as imported; the thawed bend is where the points rest.
    EXPECT_NEAR(region->undeformedPoints->GetPoint(region->points->GetNumberOfPoints() - 1)[2], 0.5, 1e-12);
    ASSERT_NE(region->restPoints, nullptr);
    // The last point is at x = 2, where the lift is the full 0.22, so it rests at 0.5 + 0.22 =
    // 0.72.
    EXPECT_NEAR(region->restPoints->GetPoint(region->points->GetNumberOfPoints() - 1)[2], 0.72, 1e-6);
}

TEST_F(Freeze, AnotherFreezeKeepsTheDisplacementOfMovedVolumes)
{
    addBoxGroup(window.get(), "Part", gp_Pnt(6, 3, 3), gp_Pnt(9, 7, 7));
    Region* patch = addFlatRegion(window.get(), 20, 21, 0, 1, 0.5, 3);
    auto* earlier = addBoxVolume(window.get(), {5, 2, 2}, {10, 8, 8});
    ASSERT_TRUE(earlier->freeze());
    translateVolume(earlier, 0.0, 0.0, 1.0);
    window->updateFrozenNodes();

    // Freezing elsewhere binds the CAD model to the earlier volume again.
    auto* later = addBoxVolume(window.get(), {19, -1, 0}, {22, 2, 1});
    ASSERT_TRUE(later->freeze());
    // Just the nine points of the patch are inside the later volume; the part stays with the
    // earlier one.
    EXPECT_EQ(later->nodeCounts[0], 9);
    translateVolume(later, 1.0, 0.0, 0.0);
    window->updateFrozenNodes();
    // Looked up after the second freeze, which may have replaced the group.
    RegionGroup* part = window->cadDoc->groups[0];
    for (Region* region : part->regions)
        for (vtkIdType i = 0; i < region->points->GetNumberOfPoints(); i += 5) {
            const double* p0 = region->undeformedPoints->GetPoint(i);
            const double* p = region->points->GetPoint(i);
            EXPECT_NEAR(p[0], p0[0], 1e-6);
            // The part was moved before the second freeze, and neither that freeze nor the later
            // volume's update may lose the move of 1 along z.
            EXPECT_NEAR(p[2], p0[2] + 1.0, 1e-6);
        }
    // The patch began at x = 20 and follows its own volume by 1.
    EXPECT_NEAR(patch->points->GetPoint(0)[0], 21.0, 1e-6);
}

TEST_F(Freeze, ALatticeWithoutAClosedBoundaryIsReportedAndFreezesNothing)
{
    RegionGroup* box = addBoxGroup(window.get(), "Part", gp_Pnt(0, 0, 0), gp_Pnt(10, 10, 10));
    addFlatRegion(window.get(), 0, 1, 0, 1, 0.5, 3);
    // Every control point in one place: the boundary faces enclose nothing.
    auto* volume = addBoxVolume(window.get(), {1, 1, 1}, {1, 1, 1});
    QString title;
    QString text;
    // The strings are captured by reference and so are declared before the answer. Progress
    // dialogs are declined with false until the message box appears, and the click on Ok then lets
    // freeze() return.
    AnswerModal answer([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return false;
        title = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Ok)->click();
        return true;
    });
    EXPECT_FALSE(volume->freeze());
    EXPECT_EQ(title, "Error");
    // Compares the beginning alone, so the text that follows it may vary.
    EXPECT_TRUE(text.startsWith("The model could not be cut at the volume's boundary")) << text.toStdString();
    EXPECT_FALSE(volume->frozen);
    // After the failure the volume must hold no nodes, not even for the flat region, which needs
    // no cutting.
    EXPECT_EQ(totalNodes(volume), 0);
    ASSERT_EQ(window->cadDoc->groups.size(), 1u);
    EXPECT_EQ(window->cadDoc->groups[0], box);
}
