/*
 * Drives UserDefinedRegionsDlg in a main window, mostly by clicking its buttons, and checks what
 * becomes of the document's regions, the tree, the view and the dialog's pages. The fixture ties a
 * dialog to the window's document and starts the dividing mode. A test then puts regions or groups
 * into the document, calls showDocument so that tree items and actors follow, selects items and
 * presses a button. Cutting planes and their widget are reached through g_mainWidget and the mode
 * through g_divideRegionsMode, so closing the dialog has to be checked there as well.
 */
#include "support/AllocationFailure.h"
#include "support/MainWindowTest.h"
#include "support/ModalAnswerer.h"
#include "support/ProgressCanceller.h"
#include "support/ThreadStartFailure.h"
#include "support/ViewImage.h"

#include "ui_PolyDocFrame.h"

#include "app/MyQVTKWidget.h"
#include "app/PreferencesDlg.h"
#include "app/vtkAxisHandleWidget.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "regions/UserDefinedRegionsDlg.h"
#include "regions/tests/MeshFixtures.h"
#include "volumes/DeformVolume.h"

#include <QImage>
#include <QPushButton>
#include <QTest>
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellLocator.h>
#include <vtkCell.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkMapper.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <set>

namespace {

using namespace meshfixtures;

class UserDefinedRegionsDlgTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the next line already reads window.
        MainWindowTest::SetUp();
        doc = window->polyDoc;
        dialog = new UserDefinedRegionsDlg(doc);
        // The document has to know the dialog: pick() hands its point to the document, which must
        // pass it on for a facet to be marked.
        doc->userDefinedRegionsDlg = dialog;
        // Sets the dividing mode and the choose page. A test that reopens the dialog calls this
        // again before show().
        dialog->startDividing();
        dialog->show();
    }

    // Changes the document only; the tree follows at the next showDocument.
    RegionGroup* addGroup(const QString& name, std::initializer_list<Region*> regions)
    {
        auto* group = new RegionGroup;
        group->name = name;
        group->regions = regions;
        doc->groups.push_back(group);
        return group;
    }

    // Call this after putting regions into the document by hand and before item(). The tests look
    // items up anew each time instead of keeping them across a rebuild.
    void showDocument()
    {
        doc->rebuildTree();
        doc->refreshActors();
    }

    // Groups stand before the loose regions at the top level, with their regions as children.
    // Without a child index the top-level item itself is returned; with one, that item must exist,
    // since it is dereferenced.
    QTreeWidgetItem* item(int topLevel, int child = -1)
    {
        QTreeWidgetItem* top = doc->ui->regionTreeWidget->topLevelItem(topLevel);
        return child < 0 ? top : top->child(child);
    }

    // Presses the button and returns the text of the error box it opened, or an empty text.
    QString press(QPushButton* button)
    {
        // The answerer has to exist before the click: a modal box runs its own event loop inside
        // mouseClick, which does not return until the box is closed.
        ModalAnswerer answer(ModalAnswerer::pressButton(QMessageBox::Ok), 300);
        QTest::mouseClick(button, Qt::LeftButton);
        return answer.answered() ? answer.text : QString();
    }

    // As a set this hides order and repeated names, so tests that care about those check an index,
    // a count or a multiset as well.
    static std::set<QString> names(const std::vector<Region*>& regions)
    {
        std::set<QString> result;
        for (const Region* region : regions)
            result.insert(region->name);
        return result;
    }

    int page() const
    {
        return dialog->ui.stackedWidget->currentIndex();
    }

    static int clippingPlanes(const Region* region)
    {
        // The collection can be null for a mapper that was given no planes, which counts as 0.
        vtkPlaneCollection* planes = region->actor->GetMapper()->GetClippingPlanes();
        return planes ? planes->GetNumberOfItems() : 0;
    }

    static std::array<double, 3> centroid(const Region* region, vtkIdType cell)
    {
        // Each corner adds its n-th part, a third for a triangle, so the sum is the mean. That
        // point lies inside the facet and off the edges it shares with its neighbours. The cell
        // index must be in range.
        vtkIdList* ids = region->polyData->GetCell(cell)->GetPointIds();
        double sum[3] = {0, 0, 0};
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
            for (int axis = 0; axis < 3; ++axis)
                sum[axis] += region->points->GetPoint(ids->GetId(k))[axis] / double(ids->GetNumberOfIds());
        return {sum[0], sum[1], sum[2]};
    }

    // Picks the centroid of one of the region's facets through the document's pick routing.
    bool pick(const Region* region, vtkIdType cell)
    {
        const auto p = centroid(region, cell);
        return doc->selectActorItem(region->actor, p[0], p[1], p[2]);
    }

    // Asks the dialog directly, past the document, so the result tells whether the dialog took the
    // facet. pick() can return true without any mark being set.
    bool pickFacet(const Region* region, vtkIdType cell)
    {
        const auto p = centroid(region, cell);
        return dialog->pickFacet(region->actor, p[0], p[1], p[2]);
    }

    PolyDocWidget* doc = nullptr;
    UserDefinedRegionsDlg* dialog = nullptr;
};

// Each named page is the form's page that holds its controls.
TEST_F(UserDefinedRegionsDlgTest, PagesNameTheFormsPages)
{
    // The page values serve as indices into the stacked widget, so moving a page in the form would
    // lead them to the wrong one without a compile error. One control per page tells which page it
    // is.
    const std::pair<UserDefinedRegionsDlg::Page, QWidget*> pages[] = {
        {UserDefinedRegionsDlg::choosePage, dialog->ui.directPickButton},
        {UserDefinedRegionsDlg::cuttingPlanePage, dialog->ui.cutButton},
        {UserDefinedRegionsDlg::areaPage, dialog->ui.label_4},
        {UserDefinedRegionsDlg::directPickPage, dialog->ui.createButton},
    };
    for (const auto& [page, control] : pages)
        EXPECT_TRUE(dialog->ui.stackedWidget->widget(page)->isAncestorOf(control))
            << control->objectName().toStdString();
}

TEST_F(UserDefinedRegionsDlgTest, MethodsNeedASelection)
{
    doc->regions.push_back(makeStrip("A", 2));
    showDocument();
    for (QPushButton* button : {dialog->ui.sharpEdgesButton, dialog->ui.curvatureButton,
                                dialog->ui.surfaceAngleButton, dialog->ui.areaSelectButton,
                                dialog->ui.cuttingPlaneButton}) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_EQ(press(button), "No regions are selected\n");
        EXPECT_EQ(page(), UserDefinedRegionsDlg::choosePage);
        EXPECT_EQ(doc->regions.size(), 1u);
    }
    // The area button was among those pressed, and a refusal must not leave the area selection
    // waiting.
    EXPECT_FALSE(dialog->areaSelectArmed);
}

TEST_F(UserDefinedRegionsDlgTest, SharpEdgesSplitsEveryRegionOfASelectedGroupAndUnbindsIt)
{
    // Six flat sides that meet at right angles make the six pieces expected below: one keeps the
    // name A, the others become A(2) to A(6).
    Region* cube = makeCube("A", 2);
    // A point cloud has no edges: it stays as it is.
    auto* cloud = new Region;
    cloud->name = "P";
    cloud->points = vtkSmartPointer<vtkPoints>::New();
    cloud->points->InsertNextPoint(0, 0, 0);
    cloud->buildRegionActor();
    addGroup("G", {cloud, cube});
    doc->regions.push_back(makeStrip("B", 2));
    auto* volume = new DeformVolume(2, 2, 2);
    volume->frozen = true;
    window->volumes.push_back(volume);
    // The link is made in both directions: the cube lists the volume, and the volume holds the
    // cube's points as frozen nodes.
    cube->volumes.push_back(volume);
    volume->addFrozenNodes(cube, true);
    // Without nodes to begin with, the count of 0 after the split would show nothing.
    ASSERT_GT(volume->nodeCounts[0], 0);
    showDocument();
    item(0)->setSelected(true);
    // The command does not work with an angle of 0: it puts 30 into the field, and the cube's
    // 90-degree edges exceed that.
    window->preferences->dihedralLineEdit->setText("0");

    EXPECT_EQ(press(dialog->ui.sharpEdgesButton), "");

    EXPECT_EQ(window->preferences->dihedralLineEdit->text(), "30");
    EXPECT_EQ(names(doc->groups[0]->regions), (std::set<QString>{"P", "A", "A(2)", "A(3)", "A(4)", "A(5)", "A(6)"}));
    EXPECT_EQ(doc->groups[0]->regions[0], cloud);
    EXPECT_EQ(names(doc->regions), std::set<QString>{"B"});
    // The split region's points are let go; the volume stays frozen.
    EXPECT_EQ(volume->nodeCounts[0], 0);
    EXPECT_TRUE(volume->frozen);
    // The cloud and the six pieces.
    EXPECT_EQ(doc->ui->regionTreeWidget->topLevelItem(0)->childCount(), 7);
    EXPECT_EQ(page(), UserDefinedRegionsDlg::choosePage);
}

// Wherever memory runs out in Sharp Edges, it is told as such and the region being split comes
// back whole and shown, with no piece of the split left beside it; the window goes on and the
// same command splits the region once memory is there.
TEST_F(UserDefinedRegionsDlgTest, SharpEdgesThatRunsOutOfMemoryKeepsTheRegionWhole)
{
    constexpr std::size_t large = 4096;
    // A like cube is split here just to count its large allocations, so that the loop below can
    // make each of them fail. It never joins the document, so the unique_ptr keeps it.
    const std::unique_ptr<Region> twin(makeCube("A", 8));
    const int requests = AllocationFailure::requests(large, [&] {
        RegionGroup pieces;
        twin->splitRegionByFeatureAngle(&pieces, 0, 30.0);
    });
    // Guards against a hollow test: with no request counted, the loop would not run at all.
    ASSERT_GT(requests, 3);
    Region* cube = makeCube("A", 8);
    doc->regions.push_back(makeStrip("B", 2));
    doc->regions.push_back(cube);
    showDocument();
    const vtkIdType cells = cube->polys->GetNumberOfCells();
    // Every one of the split's large requests in turn is the one that fails.
    for (int served = 0; served < requests; ++served) {
        SCOPED_TRACE(served);
        item(1)->setSelected(true);
        // The first served requests go through and the next one fails, so 0 strikes the first and
        // requests - 1 the last. The item is selected before this line, which keeps the selecting
        // out of the failure's reach.
        const AllocationFailure failure(large, served);
        EXPECT_EQ(press(dialog->ui.sharpEdgesButton), "Out of memory");
        // Confirms that the command came as far as this request, as the twin did.
        ASSERT_TRUE(failure.struck());
        ASSERT_EQ(doc->regions.size(), 2u);
        EXPECT_EQ(doc->regions[1], cube);
        EXPECT_EQ(cube->polys->GetNumberOfCells(), cells);
        EXPECT_TRUE(g_mainWidget->mainRenderer->HasViewProp(cube->actor));
        EXPECT_EQ(doc->ui->regionTreeWidget->topLevelItemCount(), 2);
    }
    item(1)->setSelected(true);
    // The very cube that went through all the failed attempts is split here, so none of them may
    // have left it damaged.
    EXPECT_EQ(press(dialog->ui.sharpEdgesButton), "");
    EXPECT_EQ(names(doc->regions), (std::set<QString>{"B", "A", "A(2)", "A(3)", "A(4)", "A(5)", "A(6)"}));
}

// The window starts every thread the parallel loops of Sharp Edges run on: with no thread able
// to start after that (the address space used up), the command splits the region; with memory
// running out as well, it tells so and keeps the region whole.
TEST_F(UserDefinedRegionsDlgTest, SharpEdgesWhenNoThreadCanStartSplitsOrTellsOutOfMemory)
{
    Region* cube = makeCube("A", 64);
    doc->regions.push_back(cube);
    showDocument();
    const vtkIdType cells = cube->polys->GetNumberOfCells();
    {
        item(0)->setSelected(true);
        const ThreadStartFailure threads;
        // Two large requests are served and the third one fails. Both failure objects end with
        // this block, so the second half of the test has its memory back and sets up a thread
        // failure of its own.
        const AllocationFailure memory(4096, 2);
        EXPECT_EQ(press(dialog->ui.sharpEdgesButton), "Out of memory");
        EXPECT_TRUE(memory.struck());
        // Zero refusals mean that the command did not even try to start a thread, but got by with
        // those already there.
        EXPECT_EQ(threads.refused(), 0);
    }
    ASSERT_EQ(doc->regions.size(), 1u);
    EXPECT_EQ(cube->polys->GetNumberOfCells(), cells);
    item(0)->setSelected(true);
    const ThreadStartFailure threads;
    EXPECT_EQ(press(dialog->ui.sharpEdgesButton), "");
    EXPECT_EQ(names(doc->regions), (std::set<QString>{"A", "A(2)", "A(3)", "A(4)", "A(5)", "A(6)"}));
    EXPECT_EQ(threads.refused(), 0);
}

// Sharp Edges of a huge split runs under a progress dialog whose Cancel ends it: the document
// stays as it was, the region whole and shown, with no piece of the split beside it.
TEST_F(UserDefinedRegionsDlgTest, SharpEdgesCancelledLeavesTheDocumentAsItWas)
{
    // 21,600 pieces: far more work than the moment before the dialog shows.
    Region* field = makeCubeField("A", 60, 2);
    doc->regions.push_back(makeStrip("B", 2));
    doc->regions.push_back(field);
    showDocument();
    const vtkIdType cells = field->polys->GetNumberOfCells();
    item(1)->setSelected(true);
    {
        // Has to exist before the click, because the progress dialog comes and goes while the
        // click is still being handled.
        const ProgressCanceller cancel;
        // Cancelling is no error, so no message box may open.
        EXPECT_EQ(press(dialog->ui.sharpEdgesButton), "");
        EXPECT_EQ(cancel.label, "Splitting regions at sharp edges");
        EXPECT_EQ(cancel.modality, Qt::ApplicationModal);
    }
    ASSERT_EQ(doc->regions.size(), 2u);
    EXPECT_EQ(doc->regions[1], field);
    EXPECT_EQ(field->polys->GetNumberOfCells(), cells);
    // The split's table of neighbours must not stay behind on the region either.
    EXPECT_TRUE(field->cellNeighbors.empty());
    EXPECT_TRUE(g_mainWidget->mainRenderer->HasViewProp(field->actor));
    EXPECT_EQ(doc->ui->regionTreeWidget->topLevelItemCount(), 2);
    EXPECT_TRUE(item(1)->isSelected());
}

TEST_F(UserDefinedRegionsDlgTest, SurfaceAngleAndCurvatureSplitSelectedLooseRegions)
{
    doc->regions.push_back(makeSphere("S", 24));
    const int segments = 16;
    // Neighbouring strips of the side turn by 360 / 16 = 22.5 degrees, while the caps meet the
    // side at 90, so sharp edges part the caps from the side but not the strips from each other.
    doc->regions.push_back(
        MeshBuilder().cylinderSide(segments, 2, 0, 2).cap(segments, 0, false).cap(segments, 2, true).build("C"));
    showDocument();
    item(0)->setSelected(true);
    press(dialog->ui.surfaceAngleButton);
    EXPECT_GT(doc->regions.size(), 3u);
    for (const Region* region : doc->regions)
        EXPECT_TRUE(region->name == "C" || region->name.startsWith("S"));

    // The sphere's pieces have gone behind the cylinder, so the first item is now C. Clearing the
    // selection keeps the pieces out of the next split.
    doc->ui->regionTreeWidget->clearSelection();
    item(0)->setSelected(true);
    const size_t before = doc->regions.size();
    press(dialog->ui.curvatureButton);
    // The caps come off first by their edges, then each flat cap is one flat piece.
    ASSERT_EQ(doc->regions.size(), before + 2);
    std::vector<vtkIdType> caps;
    // C has become three regions. The side is the selected one and is passed over, which leaves
    // the two caps with 3 * 16 = 48 facets each.
    for (const Region* region : doc->regions)
        if (region->name.startsWith("C") && !region->selected)
            caps.push_back(cellCount(region));
    EXPECT_EQ(caps, (std::vector<vtkIdType>{3 * segments, 3 * segments}));
}

TEST_F(UserDefinedRegionsDlgTest, AreaSplitsOnlyTheSelectedGroupOnceArmed)
{
    addGroup("G1", {makeStrip("A", 4)});
    addGroup("G2", {makeStrip("B", 4)});
    showDocument();
    item(0)->setSelected(true);
    // Both strips are made alike, so this plane would split either of them; only the selected
    // group may change.
    vtkNew<vtkPlane> area;
    area->SetOrigin(1.5, 0, 0);
    area->SetNormal(1, 0, 0);

    // The button has not been pressed yet, so the area is turned away although a group is
    // selected.
    EXPECT_FALSE(dialog->splitSelectedByArea(area));
    EXPECT_EQ(doc->groups[0]->regions.size(), 1u);

    press(dialog->ui.areaSelectButton);
    EXPECT_EQ(page(), UserDefinedRegionsDlg::areaPage);
    // One split uses up the arming: the dialog returns to the choose page, and another area needs
    // the button again.
    EXPECT_TRUE(dialog->splitSelectedByArea(area));
    EXPECT_EQ(names(doc->groups[0]->regions), (std::set<QString>{"A", "A-New"}));
    EXPECT_EQ(doc->groups[1]->regions.size(), 1u);
    EXPECT_EQ(page(), UserDefinedRegionsDlg::choosePage);
    EXPECT_FALSE(dialog->areaSelectArmed);
}

TEST_F(UserDefinedRegionsDlgTest, CuttingPlaneCutsTheSelectionAndResplitsEveryRegion)
{
    doc->regions.push_back(makeStrip("A", 4));
    MeshBuilder twoParts;
    // Two separate squares, over x from 0 to 1 and from 3 to 4. The plane x = 1.5 set below passes
    // between them, so B is divided only because its parts are not connected.
    twoParts.patch({0, 5, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1).patch({3, 5, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1);
    doc->regions.push_back(twoParts.build("B"));
    showDocument();

    item(0)->setSelected(true);
    press(dialog->ui.cuttingPlaneButton);
    ASSERT_EQ(page(), UserDefinedRegionsDlg::cuttingPlanePage);
    vtkPlane* plane = g_mainWidget->cutPlane;
    ASSERT_TRUE(plane);
    EXPECT_TRUE(g_mainWidget->cuttingPlaneWidget);
    // The view's own cutting plane tool is locked while the dialog's plane is up. That plane clips
    // B as well, although only A is selected.
    EXPECT_FALSE(window->cuttingPlaneAction->isEnabled());
    EXPECT_EQ(clippingPlanes(doc->regions[1]), 1);
    // Takes the place of dragging the plane's handles.
    plane->SetOrigin(1.5, 0, 0);
    plane->SetNormal(1, 0, 0);

    // A cut that is refused must keep the page and the very same plane, so that the user does not
    // have to place it again.
    doc->ui->regionTreeWidget->clearSelection();
    EXPECT_EQ(press(dialog->ui.cutButton), "No regions selected");
    EXPECT_EQ(page(), UserDefinedRegionsDlg::cuttingPlanePage);
    EXPECT_EQ(g_mainWidget->cutPlane, plane);

    item(0)->setSelected(true);
    press(dialog->ui.cutButton);
    EXPECT_EQ(page(), UserDefinedRegionsDlg::choosePage);
    EXPECT_FALSE(g_mainWidget->cutPlane);
    EXPECT_FALSE(g_mainWidget->cuttingPlaneWidget);
    EXPECT_TRUE(window->cuttingPlaneAction->isEnabled());
    // A multiset, so that a name given twice would show. A is cut into A and A-New, B falls into
    // its two parts without having been selected, and all four end up selected.
    std::multiset<QString> all;
    for (const Region* region : doc->regions) {
        all.insert(region->name);
        EXPECT_TRUE(region->selected);
        EXPECT_EQ(clippingPlanes(region), 0);
    }
    EXPECT_EQ(all, (std::multiset<QString>{"A", "A-New", "B", "B(2)"}));
}

TEST_F(UserDefinedRegionsDlgTest, ClosingOnTheCuttingPlanePageRemovesThePlane)
{
    doc->regions.push_back(makeStrip("A", 2));
    showDocument();
    item(0)->setSelected(true);
    press(dialog->ui.cuttingPlaneButton);
    ASSERT_TRUE(g_mainWidget->cutPlane);

    // Closing has to undo all that the button set up: the plane, its widget, the locked action and
    // the clipping of the regions.
    QTest::mouseClick(dialog->ui.closeButton, Qt::LeftButton);
    EXPECT_FALSE(g_divideRegionsMode);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(g_mainWidget->cutPlane);
    EXPECT_FALSE(g_mainWidget->cuttingPlaneWidget);
    EXPECT_TRUE(window->cuttingPlaneAction->isEnabled());
    EXPECT_EQ(clippingPlanes(doc->regions[0]), 0);
}

TEST_F(UserDefinedRegionsDlgTest, PickedFacetsBecomeDirectPickRegions)
{
    Region* first = makeStrip("A", 4);
    Region* second = makeStrip("B", 4);
    Region* hidden = makeStrip("H", 4);
    // Hidden before the picking session starts, so it gets no locator and its facets cannot be
    // picked.
    hidden->visible = false;
    addGroup("G", {first, second, hidden});
    Region* loose = makeStrip("L", 1);
    doc->regions.push_back(loose);
    showDocument();

    // No picking session is on yet, so the dialog refuses the facet.
    EXPECT_FALSE(pickFacet(first, 0));
    EXPECT_EQ(press(dialog->ui.directPickButton), "");
    ASSERT_EQ(page(), UserDefinedRegionsDlg::directPickPage);
    EXPECT_FALSE(hidden->pickLocator);
    EXPECT_FALSE(pickFacet(hidden, 0));

    // A marked facet has 1 at its cell index. Picking it again is still accepted, and Start Over
    // sets the value back to 0.
    ASSERT_TRUE(pick(first, 2));
    EXPECT_EQ(first->pickMarks->GetValue(2), 1.0f);
    EXPECT_TRUE(pick(first, 2));
    press(dialog->ui.startOverButton);
    EXPECT_EQ(first->pickMarks->GetValue(2), 0.0f);

    // With nothing marked, Create makes no region and the page stays.
    press(dialog->ui.createButton);
    EXPECT_EQ(page(), UserDefinedRegionsDlg::directPickPage);
    EXPECT_EQ(doc->groups[0]->regions.size(), 3u);

    // Each strip has 8 facets. Two leave the first and one leaves the second, so 6 and 7 remain
    // and a single new region of 3 joins their group.
    pick(first, 2);
    pick(first, 3);
    pick(second, 0);
    press(dialog->ui.createButton);
    EXPECT_EQ(page(), UserDefinedRegionsDlg::choosePage);
    ASSERT_EQ(doc->groups[0]->regions.size(), 4u);
    const Region* created = doc->groups[0]->regions[3];
    EXPECT_EQ(created->name, "DirectPick");
    EXPECT_EQ(cellCount(created), 3);
    EXPECT_EQ(cellCount(first), 6);
    EXPECT_EQ(cellCount(second), 7);
    EXPECT_FALSE(first->pickMarks);

    // Every facet of the loose region: it stays with no facets, the new region goes to the loose list.
    press(dialog->ui.directPickButton);
    pick(loose, 0);
    pick(loose, 1);
    press(dialog->ui.createButton);
    EXPECT_EQ(cellCount(loose), 0);
    ASSERT_EQ(doc->regions.size(), 2u);
    // The number counts over the whole document: the first DirectPick lies in the group, while
    // this one is loose.
    EXPECT_EQ(doc->regions[1]->name, "DirectPick(2)");
    EXPECT_EQ(cellCount(doc->regions[1]), 2);

    press(dialog->ui.directPickButton);
    pick(second, 0);
    press(dialog->ui.createButton);
    EXPECT_EQ(doc->groups[0]->regions.back()->name, "DirectPick(3)");
}

TEST_F(UserDefinedRegionsDlgTest, EscapeAndCloseEndTheDividingMode)
{
    doc->regions.push_back(makeStrip("A", 2));
    showDocument();
    press(dialog->ui.directPickButton);
    ASSERT_TRUE(g_divideRegionsMode);
    ASSERT_TRUE(doc->regions[0]->pickLocator);

    // Qt turns Escape into reject(), while close() sends a close event, so both ways out are tried
    // and both have to end the mode.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(g_divideRegionsMode);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(doc->regions[0]->pickLocator);
    EXPECT_FALSE(doc->regions[0]->actor->GetMapper()->GetScalarVisibility());

    // The same dialog is used again and must start on the choose page, not on the direct pick page
    // where it was left.
    dialog->startDividing();
    dialog->show();
    EXPECT_TRUE(g_divideRegionsMode);
    EXPECT_EQ(page(), UserDefinedRegionsDlg::choosePage);
    dialog->close();
    EXPECT_FALSE(g_divideRegionsMode);
}

TEST_F(UserDefinedRegionsDlgTest, HidingARegionBetweenPickingSessionsLeavesItWithoutPicking)
{
    Region* first = makeStrip("A", 4);
    Region* second = makeStrip("B", 4);
    doc->regions = {first, second};
    showDocument();

    // First session: a mark in A only; B had facet colouring and no mark.
    press(dialog->ui.directPickButton);
    ASSERT_TRUE(pick(first, 0));
    press(dialog->ui.createButton);
    // B had no mark, yet its marks and locator must go too. If they stayed, B could still be
    // picked in the second session, which starts while it is hidden.
    for (const Region* region : {first, second}) {
        EXPECT_FALSE(region->pickMarks) << region->name.toStdString();
        EXPECT_FALSE(region->pickLocator) << region->name.toStdString();
    }

    // B is hidden while the second session starts and shown again during it.
    item(1)->setCheckState(0, Qt::Unchecked);
    ASSERT_FALSE(second->visible);
    press(dialog->ui.directPickButton);
    EXPECT_FALSE(second->pickLocator);
    item(1)->setCheckState(0, Qt::Checked);
    ASSERT_TRUE(second->visible);

    // B has no marks in this session, so Start Over, and Create further down, have to pass over
    // it.
    press(dialog->ui.startOverButton);
    // True means here only that the document dealt with the pick: B has no locator, so no mark
    // appears.
    ASSERT_TRUE(pick(second, 1));
    EXPECT_FALSE(second->pickMarks);
    EXPECT_TRUE(pick(first, 1));
    press(dialog->ui.createButton);
    EXPECT_EQ(doc->regions.back()->name, "DirectPick(2)");
    EXPECT_EQ(cellCount(doc->regions.back()), 1);
    EXPECT_EQ(cellCount(second), 8);

    // Back lets both go too, so a region hidden before the next session keeps no stale marks.
    press(dialog->ui.directPickButton);
    pick(second, 2);
    press(dialog->ui.backButton);
    EXPECT_FALSE(second->pickMarks);
    EXPECT_FALSE(second->pickLocator);
    item(1)->setCheckState(0, Qt::Unchecked);
    press(dialog->ui.directPickButton);
    // B is hidden and its mark from the session before is gone, so there is nothing to create from
    // and the page stays.
    press(dialog->ui.createButton);
    EXPECT_EQ(cellCount(second), 8);
    EXPECT_EQ(page(), UserDefinedRegionsDlg::directPickPage);
}

TEST_F(UserDefinedRegionsDlgTest, ClosingLeavesTheViewsOwnCuttingPlaneWithItsHandles)
{
    doc->regions.push_back(makeStrip("A", 2));
    showDocument();
    // The user switches the view's own tool on while the dialog is open.
    window->cuttingPlaneAction->trigger();
    // Kept to check that these very objects are still in place after the close, not new ones like
    // them.
    vtkAxisHandleWidget* widget = g_mainWidget->cuttingPlaneWidget;
    vtkPlane* clip = g_mainWidget->clipPlane;
    ASSERT_TRUE(widget);
    ASSERT_TRUE(clip);

    // The dialog has put up no plane of its own since it was opened, so closing it has none to
    // take down.
    QTest::mouseClick(dialog->ui.closeButton, Qt::LeftButton);
    EXPECT_FALSE(g_divideRegionsMode);
    ASSERT_EQ(g_mainWidget->cuttingPlaneWidget, widget);
    EXPECT_TRUE(widget->GetEnabled());
    EXPECT_TRUE(g_mainWidget->overlayRenderer->HasViewProp(widget->handles[0]->head));
    EXPECT_EQ(g_mainWidget->clipPlane, clip);
    EXPECT_TRUE(window->cuttingPlaneAction->isChecked());
    EXPECT_TRUE(window->cuttingPlaneAction->isEnabled());
    EXPECT_EQ(clippingPlanes(doc->regions[0]), 1);

    // The dialog's own cut takes the tool's place and goes with the close; refreshes on the
    // way hold the cut plane once.
    dialog->startDividing();
    dialog->show();
    item(0)->setSelected(true);
    press(dialog->ui.cuttingPlaneButton);
    // cutPlane belongs to the dialog's cut and clipPlane to the view's tool. Starting the cut
    // switches the tool off, and closing the dialog does not switch it on again.
    ASSERT_TRUE(g_mainWidget->cutPlane);
    EXPECT_FALSE(g_mainWidget->clipPlane);
    EXPECT_FALSE(window->cuttingPlaneAction->isChecked());
    // A refresh that simply added the plane once more would raise the count with every call.
    doc->refreshActors();
    doc->refreshActors();
    EXPECT_EQ(clippingPlanes(doc->regions[0]), 1);
    QTest::mouseClick(dialog->ui.closeButton, Qt::LeftButton);
    EXPECT_FALSE(g_mainWidget->cuttingPlaneWidget);
    EXPECT_FALSE(g_mainWidget->cutPlane);
    EXPECT_EQ(clippingPlanes(doc->regions[0]), 0);
    EXPECT_TRUE(window->cuttingPlaneAction->isEnabled());
}

TEST_F(UserDefinedRegionsDlgTest, NewRegionsOfASplitAreDrawnInTheSelectionColour)
{
    doc->regions.push_back(makeCube("A", 2));
    showDocument();
    item(0)->setSelected(true);
    press(dialog->ui.sharpEdgesButton);
    ASSERT_EQ(doc->regions.size(), 6u);
    int selectedItems = 0;
    for (int i = 0; i < 6; ++i)
        selectedItems += item(i)->isSelected() ? 1 : 0;
    EXPECT_EQ(selectedItems, 6);

    // Seen obliquely, so that no face shows a white highlight.
    vtkCamera* camera = g_mainWidget->mainRenderer->GetActiveCamera();
    // The position settles only the direction of view, since ResetCamera then chooses the distance
    // that fits the cube. From this side three of its faces are in sight.
    camera->SetFocalPoint(0.5, 0.5, 0.5);
    camera->SetPosition(4, 3, 5);
    camera->SetViewUp(0, 0, 1);
    g_mainWidget->mainRenderer->ResetCamera();
    const QImage image = renderedImage(g_mainWidget);
    // The middle of the view, away from the axis triad; the background is darker than any lit face.
    int yellow = 0;
    int other = 0;
    for (int y = image.height() / 4; y < 3 * image.height() / 4; ++y)
        for (int x = image.width() / 4; x < 3 * image.width() / 4; ++x) {
            const QColor c = image.pixelColor(x, y);
            // Yellow needs strong red and green with blue below a third of the weaker one: (200,
            // 190, 40) passes because 120 < 190, while (200, 190, 90) gives 270 and counts as
            // other.
            if (c.red() > 80 && c.green() > 80 && 3 * c.blue() < std::min(c.red(), c.green()))
                ++yellow;
            else if (c.red() > 40 || c.green() > 70 || c.blue() > 120)
                ++other;
        }
    // Enough yellow also rules out an empty image, for which the next check would say little.
    // Other colours may take up less than one percent of the yellow count, which leaves room for a
    // few odd pixels.
    EXPECT_GT(yellow, 1000);
    EXPECT_LT(other, yellow / 100);
}

} // namespace
