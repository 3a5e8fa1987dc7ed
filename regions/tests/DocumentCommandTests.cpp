/*
 * Drives the commands of the polygon and the CAD document docks inside a fresh main window, mostly
 * by clicking their buttons, and checks what becomes of records, tree items, actors and frozen
 * volumes. A test puts records straight into doc->groups and doc->regions, calls refresh() so that
 * the tree and the renderer follow them, selects tree items through top() and then runs the
 * command. Message boxes block the click that opens them, so whatever answers them has to exist
 * before the click. Meshes are compared as sorted lists of corner coordinates, which lets a result
 * be checked against a list taken or computed before the command ran.
 */
#include "support/AllocationFailure.h"
#include "support/MainWindowTest.h"
#include "support/ModalAnswerer.h"

#include "ui_CadDocFrame.h"
#include "ui_PolyDocFrame.h"

#include "app/MyQVTKWidget.h"
#include "app/PreferencesDlg.h"
#include "fitting/PointCloudMesherDlg.h"
#include "modeling/ModelingToolsDlg.h"
#include "modeling/PrimitivesDlg.h"
#include "regions/CadDocWidget.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "regions/UserDefinedRegionsDlg.h"
#include "volumes/DeformVolume.h"

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>

#include <QAbstractButton>
#include <QProgressDialog>
#include <QTimer>
#include <QTreeWidget>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkDecimatePro.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using Triangle = std::array<double, 9>;

// An n x n sheet of triangles at height z; a bump raises the middle point so smoothing has work.
Region* sheet(const QString& name, double z, int n = 5, double bump = 0.0)
{
    auto* region = new Region;
    region->name = name;
    region->points = vtkSmartPointer<vtkPoints>::New();
    // Points go in row by row, so point (i, j) has id j * n + i, which the cells below rely on.
    // With n = 5 the bump lands on i = j = 2, which is id 12.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            region->points->InsertNextPoint(i, j, (i == n / 2 && j == n / 2) ? z + bump : z);
    region->polys = vtkSmartPointer<vtkCellArray>::New();
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < n; ++i) {
            // Each grid square is cut along the diagonal from a to a + n + 1, both halves wound
            // the same way. With n = 5, i = 1 and j = 2, a is 11 and the triangles are 11, 12, 17
            // and 11, 17, 16.
            const vtkIdType a = j * n + i;
            const vtkIdType lower[3] = {a, a + 1, a + n + 1};
            const vtkIdType upper[3] = {a, a + n + 1, a + n};
            region->polys->InsertNextCell(3, lower);
            region->polys->InsertNextCell(3, upper);
        }
    }
    // MergingOneGroupedRegionMovesItUnchanged looks for this 0.5 again after its command, so the
    // two values must change together.
    const float grey[3] = {0.5f, 0.5f, 0.5f};
    region->applyColor(grey);
    region->buildRegionActor();
    return region;
}

// Four points in a row at z = 9 with no cells given, which the commands on meshes are expected to
// pass over even when the region is selected.
Region* cloud(const QString& name)
{
    auto* region = new Region;
    region->name = name;
    region->points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 4; ++i)
        region->points->InsertNextPoint(i, 0, 9);
    region->buildRegionActor();
    return region;
}

// Every triangle by the coordinates of its corners in order, sorted: independent of point numbering.
std::vector<Triangle> triangles(vtkPoints* points, vtkCellArray* polys)
{
    std::vector<Triangle> result;
    for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        polys->GetCellAtId(c, size, ids);
        // Zeroed so that a cell of fewer than three corners still compares by defined numbers;
        // corners past the third are left out. Corner k fills t[3 * k] to t[3 * k + 2].
        Triangle t{};
        for (int k = 0; k < 3 && k < size; ++k)
            points->GetPoint(ids[k], &t[3 * k]);
        result.push_back(t);
    }
    // Sorting makes two lists equal whatever the order of their cells. The corners within a
    // triangle are not sorted, so the same triangle started from another corner, or wound the
    // other way, counts as different.
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<Triangle> triangles(const Region* region)
{
    return triangles(region->points, region->polys);
}

// The triangles a filter makes of the region's current mesh.
std::vector<Triangle> filtered(const Region* region, vtkPolyDataAlgorithm* filter)
{
    // The reference filter gets a deep copy, so running it leaves the region's own data alone. The
    // tests call this before the click, since it reads the mesh as it stands at that moment.
    vtkNew<vtkPolyData> input;
    input->DeepCopy(region->polyData);
    filter->SetInputData(input);
    filter->Update();
    return triangles(filter->GetOutput()->GetPoints(), filter->GetOutput()->GetPolys());
}

// Presses the button while the request for a large block after the served ones fails: the
// text of the box the command showed, or an empty text when no request failed.
QString pressRunningOutOfMemory(QAbstractButton* button, std::size_t large, int served)
{
    // Both objects are in place before the click: the failure so that it can strike inside the
    // command, the answerer because the box would otherwise hold click() up. When nothing struck,
    // the empty text differs from the "Out of memory" the tests expect, so a test cannot pass
    // without the failure having happened.
    const AllocationFailure failure(large, served);
    ModalAnswerer answer(ModalAnswerer::pressButton(QMessageBox::Ok));
    button->click();
    return failure.struck() ? answer.text : QString();
}

// Sums the three entries of nodeCounts. The tests read 0 as the volume no longer holding points of
// a region.
int boundNodes(const DeformVolume* volume)
{
    return volume->nodeCounts[0] + volume->nodeCounts[1] + volume->nodeCounts[2];
}

// A frozen volume holding the region's points.
DeformVolume* frozenVolumeOn(MyApplication* window, Region* region)
{
    auto* volume = new DeformVolume(2, 2, 2);
    volume->frozen = true;
    // The volume is entered in both the window's and the region's list before any points are
    // bound. The expectation below makes sure some were, so that a count of 0 after a command
    // shows they were let go and not that there were none to begin with.
    window->volumes.push_back(volume);
    region->volumes.push_back(volume);
    volume->addFrozenNodes(region, true);
    EXPECT_GT(boundNodes(volume), 0);
    return volume;
}

bool inRenderer(vtkActor* actor)
{
    // IsItemPresent gives a position counted from 1, or 0 when the actor is absent, and goes by
    // address alone. A test that expects an actor to be gone must therefore rule out that a new
    // one has taken the same address.
    return g_mainWidget->mainRenderer->GetActors()->IsItemPresent(actor) != 0;
}

// Records every application-modal progress dialog that shows while a command pumps events.
class ProgressWatch
{
public:
    ProgressWatch()
    {
        // The connection belongs to timer, a member, so it ends with the watch and the captured
        // this cannot outlive it. Each timeout overwrites the fields, which leaves the values of
        // the last progress dialog seen.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // The cast gives null for a message box, so the boxes a ModalAnswerer deals with are
            // not taken for progress.
            if (auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())) {
                label = progress->labelText();
                maximum = progress->maximum();
                modality = progress->windowModality();
            }
        });
        // An interval of 0 fires each time the event loop has nothing else to do, so a dialog is
        // seen only if the command processes events while it is up.
        timer.start(0);
    }

    QTimer timer;
    QString label;
    // Stays -1 as long as no progress dialog was seen, which is how the tests tell that a command
    // stopped before it started work.
    int maximum = -1;
    Qt::WindowModality modality = Qt::NonModal;
};

// A fresh main window and one of its document docks.
template <typename Doc, Doc* MyApplication::*dock>
class DocumentCommandTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        // The base comes first because the dock is read out of the window it sets up.
        MainWindowTest::SetUp();
        doc = window.get()->*dock;
        tree = doc->ui->regionTreeWidget;
    }

    // To be called after records are assigned and before top() is used: the assignments alone
    // touch neither the tree nor the renderer.
    void refresh()
    {
        doc->rebuildTree();
        doc->refreshActors();
    }

    // Groups come first in the tree and loose regions after them, so with two groups the first
    // loose region is top(2). An index past the end gives null.
    QTreeWidgetItem* top(int i) { return tree->topLevelItem(i); }

    Doc* doc = nullptr;
    QTreeWidget* tree = nullptr;
};

using PolyCommandTest = DocumentCommandTest<PolyDocWidget, &MyApplication::polyDoc>;
using CadCommandTest = DocumentCommandTest<CadDocWidget, &MyApplication::cadDoc>;

} // namespace

// A merge that runs out of memory is told as such and loses no region: those it was to combine
// stay in the document as loose regions, with their meshes, and are shown.
TEST_F(PolyCommandTest, MergeThatRunsOutOfMemoryKeepsEveryRegion)
{
    // The command fails at its first large request and then at its second, so the later pass also
    // covers giving up with part of the work done. Each pass starts from new records.
    for (const int served : {0, 1}) {
        SCOPED_TRACE(served);
        auto* model = new RegionGroup;
        model->name = "model";
        model->regions = {sheet("wing", 0.0), sheet("body", 1.0)};
        doc->groups = {model};
        doc->regions = {sheet("A", 2.0, 3)};
        refresh();
        // The pointers and meshes are taken before the click, because the group is expected to
        // leave the document and its regions can then only be found among the loose ones.
        const std::vector<Region*> all = {model->regions[0], model->regions[1], doc->regions[0]};
        std::vector<std::vector<Triangle>> meshes;
        for (const Region* region : all)
            meshes.push_back(triangles(region));
        top(0)->setSelected(true);
        top(1)->setSelected(true);
        EXPECT_EQ(pressRunningOutOfMemory(doc->ui->mergeButton, 1024, served), "Out of memory");
        EXPECT_TRUE(doc->groups.empty());
        ASSERT_EQ(doc->regions.size(), all.size());
        for (size_t k = 0; k < all.size(); ++k) {
            // Each region is looked up by address, so the order in which the group's regions join
            // the loose ones is left open. The same record must survive, not a copy of it.
            const auto kept = std::find(doc->regions.begin(), doc->regions.end(), all[k]);
            ASSERT_NE(kept, doc->regions.end()) << k;
            EXPECT_EQ(triangles(*kept), meshes[k]) << k;
            EXPECT_TRUE(inRenderer((*kept)->actor)) << k;
        }
        EXPECT_EQ(tree->topLevelItemCount(), 3);
    }
}

// Merging takes the meshes under a selected group together with the selected loose meshes. A
// selected point cloud and an unselected mesh stay as they are, in their order, and the merged
// region follows them.
TEST_F(PolyCommandTest, MergeJoinsEverySelectedCellAndDropsEmptiedGroups)
{
    auto* model = new RegionGroup;
    model->name = "model";
    model->regions = {sheet("wing", 0.0), sheet("body", 1.0)};
    // The second group is empty from the start and is never selected, yet the document is expected
    // to have no groups afterwards.
    doc->groups = {model, new RegionGroup};
    doc->regions = {sheet("A", 2.0, 3), cloud("cloud"), sheet("kept", 7.0)};
    refresh();
    DeformVolume* volume = frozenVolumeOn(window.get(), model->regions[1]);
    std::vector<Triangle> expected;
    for (const Region* region : {model->regions[0], model->regions[1], doc->regions[0]}) {
        const std::vector<Triangle> part = triangles(region);
        expected.insert(expected.end(), part.begin(), part.end());
    }
    // Joining sorted parts does not give a sorted whole, and triangles(merged) is sorted, so the
    // list is sorted once more before the comparison.
    std::sort(expected.begin(), expected.end());
    Region* points = doc->regions[1];
    Region* kept = doc->regions[2];
    // Items 0 and 1 are the groups, so item 2 is "A" and item 3 the cloud. The empty group at 1
    // and "kept" at 4 are left unselected.
    top(0)->setSelected(true);
    top(2)->setSelected(true);
    top(3)->setSelected(true);

    doc->ui->mergeButton->click();

    EXPECT_TRUE(doc->groups.empty());
    ASSERT_EQ(doc->regions.size(), 3u);
    EXPECT_EQ(doc->regions[0], points);
    EXPECT_EQ(doc->regions[1], kept);
    Region* merged = doc->regions[2];
    EXPECT_EQ(merged->name, "A");
    // A sheet of n x n points has 2 * (n - 1) * (n - 1) triangles: 32 for n = 5 and 8 for n = 3.
    // The point count below is the plain sum, 59, so the merge joins no points.
    EXPECT_EQ(merged->polys->GetNumberOfCells(), 32 + 32 + 8);
    EXPECT_EQ(merged->points->GetNumberOfPoints(), 25 + 25 + 9);
    EXPECT_EQ(triangles(merged), expected);
    // The region's points are let go; the volume stays frozen.
    EXPECT_EQ(boundNodes(volume), 0);
    EXPECT_TRUE(volume->frozen);
    EXPECT_TRUE(inRenderer(merged->actor));
    // One actor each for the cloud, the kept sheet and the merged region; an actor left over from
    // a merged source would raise the count.
    EXPECT_EQ(g_mainWidget->mainRenderer->GetActors()->GetNumberOfItems(), 3);
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(top(2)->text(0), "A");
}

// With a single region to merge there is nothing to combine: the record itself moves out of its
// group to the end of the loose regions, with its address, name and colour kept, and the emptied
// group goes.
TEST_F(PolyCommandTest, MergingOneGroupedRegionMovesItUnchanged)
{
    auto* group = new RegionGroup;
    group->regions = {sheet("only", 0.0)};
    doc->groups = {group};
    doc->regions = {sheet("tip", 3.0)};
    refresh();
    Region* only = group->regions[0];
    top(0)->child(0)->setSelected(true);

    doc->ui->mergeButton->click();

    EXPECT_TRUE(doc->groups.empty());
    ASSERT_EQ(doc->regions.size(), 2u);
    EXPECT_EQ(doc->regions[1], only);
    EXPECT_EQ(only->name, "only");
    EXPECT_FLOAT_EQ(only->color[0], 0.5f);
    EXPECT_EQ(top(1)->text(0), "only");
}

TEST_F(PolyCommandTest, SmoothingAndDecimationRunTheirFilterOnSelectedMeshesOnly)
{
    auto* group = new RegionGroup;
    // Both sheets have 7 x 7 points and a bump of 3 at their middle, so the unselected one would
    // change visibly if the command reached it.
    group->regions = {sheet("smoothed", 0.0, 7, 3.0), sheet("untouched", 5.0, 7, 3.0)};
    doc->groups = {group};
    doc->regions = {cloud("cloud")};
    refresh();
    Region* target = group->regions[0];
    Region* other = group->regions[1];
    const std::vector<Triangle> otherBefore = triangles(other);
    DeformVolume* volume = frozenVolumeOn(window.get(), target);
    // The selection is made once for all the clicks that follow, so it has to outlast each
    // command. The cloud is selected too, to show that it is passed over.
    top(0)->child(0)->setSelected(true);
    top(1)->setSelected(true);

    // The reference is computed afresh from the current mesh in each run, so the second run shows
    // that smoothing starts from the result of the first.
    for (int run = 0; run < 2; ++run) {
        vtkNew<vtkWindowedSincPolyDataFilter> reference;
        // This count, and the reduction of 0.5 further down, must match what the commands set on
        // their own filters, as the meshes are compared exactly.
        reference->SetNumberOfIterations(50);
        const std::vector<Triangle> expected = filtered(target, reference);
        doc->ui->smoothButton->click();
        EXPECT_EQ(triangles(target), expected) << "run " << run;
    }
    // The region's points are let go; the volume stays frozen.
    EXPECT_EQ(boundNodes(volume), 0);
    EXPECT_TRUE(volume->frozen);
    double bounds[6];
    target->points->GetBounds(bounds);
    // bounds[5] is the largest z. The bump began at 3, so a lower top shows that smoothing really
    // moved points, which agreement with the reference alone would not.
    EXPECT_LT(bounds[5], 3.0);

    vtkNew<vtkDecimatePro> reference;
    reference->SetTargetReduction(0.5);
    const std::vector<Triangle> expected = filtered(target, reference);
    doc->ui->decimateButton->click();
    EXPECT_EQ(triangles(target), expected);
    // A 7 x 7 sheet has 72 triangles. Half of that is 36, and the 2 on top leaves the filter a
    // little slack in meeting its target.
    EXPECT_LE(target->polys->GetNumberOfCells(), 72 / 2 + 2);

    EXPECT_EQ(triangles(other), otherBefore);
    EXPECT_EQ(doc->regions[0]->points->GetNumberOfPoints(), 4);
    EXPECT_TRUE(doc->regions[0]->isPointCloud());
    EXPECT_TRUE(inRenderer(target->actor));
}


// A filter that runs out of memory, at its first large request or later, is told as such and
// leaves its region's mesh as it was; the window goes on.
TEST_F(PolyCommandTest, SmoothingAndDecimationThatRunOutOfMemoryLeaveTheMeshAsItWas)
{
    // With 24 x 24 points the sheet has 1058 triangles, meant to make the filters ask for blocks
    // that count as large; the assertion on requests below checks that they do.
    doc->regions = {sheet("sheet", 0.0, 24, 3.0)};
    refresh();
    Region* target = doc->regions[0];
    // Taken once and compared after every failure of both commands, so even a small change that
    // added up from pass to pass would show.
    const std::vector<Triangle> before = triangles(target);
    constexpr std::size_t large = 4096;
    const struct {
        QAbstractButton* button;
        // Makes a new filter set up like the one behind the button, used only to count its large
        // requests and never to produce an expected mesh.
        std::function<vtkSmartPointer<vtkPolyDataAlgorithm>()> filter;
    } commands[] = {
        {doc->ui->smoothButton,
         [] {
             auto smooth = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
             smooth->SetNumberOfIterations(50);
             return vtkSmartPointer<vtkPolyDataAlgorithm>(smooth);
         }},
        {doc->ui->decimateButton,
         [] {
             auto decimate = vtkSmartPointer<vtkDecimatePro>::New();
             decimate->SetTargetReduction(0.5);
             return vtkSmartPointer<vtkPolyDataAlgorithm>(decimate);
         }},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.button->objectName().toStdString());
        vtkNew<vtkPolyData> input;
        input->DeepCopy(target->polyData);
        const vtkSmartPointer<vtkPolyDataAlgorithm> filter = command.filter();
        filter->SetInputData(input);
        // A trial run on a copy counts the filter's large requests, so the failure can be placed
        // at the first one and about halfway. With 6 requests, for example, served is 0 and then
        // 3, and the first and then the fourth request fails.
        const int requests = AllocationFailure::requests(large, [&] { filter->Update(); });
        ASSERT_GT(requests, 0);
        for (const int served : {0, requests / 2}) {
            SCOPED_TRACE(served);
            top(0)->setSelected(true);
            EXPECT_EQ(pressRunningOutOfMemory(command.button, large, served), "Out of memory");
            EXPECT_EQ(triangles(target), before);
            EXPECT_TRUE(inRenderer(target->actor));
        }
    }
}

// Nothing is selected here, so the button has to act on grouped and loose regions alike. The first
// click turns the edges on, the second turns them off again.
TEST_F(PolyCommandTest, EdgesButtonShowsFacetEdgesOfEveryRegionAndABorder)
{
    auto* group = new RegionGroup;
    group->regions = {sheet("a", 0.0)};
    doc->groups = {group};
    doc->regions = {sheet("b", 2.0)};
    refresh();
    for (const bool on : {true, false}) {
        doc->ui->edgesToolButton->click();
        EXPECT_EQ(doc->ui->edgesToolButton->isChecked(), on);
        EXPECT_EQ(bool(group->regions[0]->actor->GetProperty()->GetEdgeVisibility()), on);
        EXPECT_EQ(bool(doc->regions[0]->actor->GetProperty()->GetEdgeVisibility()), on);
        EXPECT_EQ(doc->ui->edgesToolButton->styleSheet().startsWith("QToolButton { border: 1px solid #8f8f91;"), on);
    }
}

// The tolerance is checked before anything else, then the user is asked about hidden regions, and
// only then does the conversion start. A progress maximum still at -1 shows that the command
// stopped at one of the first two steps.
TEST_F(PolyCommandTest, ConversionChecksTheToleranceAndHiddenRegionsFirst)
{
    doc->regions = {sheet("shown", 0.0), sheet("hidden", 2.0)};
    refresh();
    top(0)->setSelected(true);

    // Zero, a negative number and text that is no number must each be turned down with the same
    // message.
    for (const char* tolerance : {"0", "-1", "abc"}) {
        window->preferences->edgeToleranceEdit->setText(tolerance);
        ProgressWatch watch;
        ModalAnswerer answer(ModalAnswerer::pressButton(QMessageBox::Ok));
        doc->convert2NurbsPressed();
        EXPECT_EQ(answer.text, "Invalid Edge Tolerance Value in Preferences Dialog.") << tolerance;
        EXPECT_EQ(watch.maximum, -1) << tolerance;
    }

    window->preferences->edgeToleranceEdit->setText("0.1");
    // Unchecking the item hides the region, and selecting it as well is what brings up the
    // question. The first region stays selected from above.
    top(1)->setCheckState(0, Qt::Unchecked);
    top(1)->setSelected(true);
    {
        ProgressWatch watch;
        ModalAnswerer answer(ModalAnswerer::pressButton(QMessageBox::No));
        doc->convert2NurbsPressed();
        EXPECT_EQ(answer.text, "You have invisible regions selected.\nDo you want to continue?");
        EXPECT_EQ(watch.maximum, -1);
    }
    {
        ProgressWatch watch;
        ModalAnswerer answer(ModalAnswerer::pressButton(QMessageBox::Yes));
        // Nothing but the answer differs from the block before. Each sheet has 32 triangles, so
        // the progress is expected to run to 64.
        doc->convert2NurbsPressed();
        EXPECT_TRUE(answer.answered());
        EXPECT_EQ(watch.label, "Convert regions to CAD");
        // The progress counts the cells of both regions.
        EXPECT_EQ(watch.maximum, doc->regions[0]->polys->GetNumberOfCells() + doc->regions[1]->polys->GetNumberOfCells());
        EXPECT_EQ(watch.modality, Qt::ApplicationModal);
    }
    // The polygon document keeps its regions: the faces are added to the CAD document and do not
    // replace the meshes.
    ASSERT_EQ(doc->regions.size(), 2u);
    EXPECT_EQ(doc->regions[0]->polys->GetNumberOfCells(), 32);
    const std::vector<Region*>& faces = window->cadDoc->regions;
    ASSERT_FALSE(faces.empty());
    // A face named after the hidden region shows that answering Yes takes that region along.
    EXPECT_EQ(faces.front()->name, "hidden");
    EXPECT_EQ(window->cadDoc->ui->regionTreeWidget->topLevelItemCount(), int(faces.size()));
}

namespace {

TopoDS_Face square(double x0, double x1, double z = 0.0)
{
    // The plane faces along z, and the bounds are its own parameters, x0 to x1 one way and 0 to 1
    // the other. The faces for (0, 1) and (1, 2) thus touch along one side, but each has an edge
    // of its own there for stitching to join.
    return BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, z), gp::DZ()), x0, x1, 0.0, 1.0).Face();
}

Region* looseFace(double x0, double x1, double z = 0.0)
{
    auto* region = new Region(square(x0, x1, z));
    region->name = "Face";
    return region;
}

Region* looseWire()
{
    // Two edges that meet at (1, 0, 9) and form an open corner. A region made from them has edges
    // but no surface, which is what the tests use it for.
    BRepBuilderAPI_MakeWire wire(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 9), gp_Pnt(1, 0, 9)).Edge(),
                                 BRepBuilderAPI_MakeEdge(gp_Pnt(1, 0, 9), gp_Pnt(1, 1, 9)).Edge());
    auto* region = new Region(wire.Wire());
    region->name = "Wire";
    return region;
}

// A cube of side 10, whose group is expected to hold one region for each of its six faces.
RegionGroup* box()
{
    auto* group = new RegionGroup(BRepPrimAPI_MakeBox(10, 10, 10).Shape());
    group->name = "Solid";
    return group;
}

// Loose faces of an axis-aligned cube, each with edges of its own, facing out or, as a mesh
// holds a cavity's walls, into the cube.
void addCubeFaces(std::vector<Region*>& regions, double corner, double size, bool facingIn)
{
    // The faces of one box share their edges. Copying each face by itself breaks that sharing, so
    // stitching has to find the matching edges again, and reversing a face turns its outer side
    // towards the inside of the cube.
    const TopoDS_Shape cube = BRepPrimAPI_MakeBox(gp_Pnt(corner, corner, corner), size, size, size).Shape();
    for (TopExp_Explorer face(cube, TopAbs_FACE); face.More(); face.Next()) {
        const TopoDS_Shape oriented = facingIn ? face.Current().Reversed() : face.Current();
        auto* region = new Region(TopoDS::Face(BRepBuilderAPI_Copy(oriented).Shape()));
        region->name = "Face";
        regions.push_back(region);
    }
}

} // namespace

// Memory that runs out while the stitched shape becomes records is told as such and leaves the
// faces as they were; the same command stitches them once memory is there.
TEST_F(CadCommandTest, StitchingThatRunsOutOfMemoryLeavesTheFacesAsTheyWere)
{
    doc->regions = {looseFace(0, 1), looseFace(1, 2)};
    refresh();
    const std::vector<Region*> before = doc->regions;
    // The failure strikes at the first large request and then at the second. The same two records
    // are used in both passes and in the successful stitch at the end, so a failed attempt must
    // leave them fully usable.
    for (const int served : {0, 1}) {
        SCOPED_TRACE(served);
        top(0)->setSelected(true);
        top(1)->setSelected(true);
        EXPECT_EQ(pressRunningOutOfMemory(doc->ui->sewButton, 256, served), "Out of memory");
        // Compares the pointers in order: the faces have to be the same records in the same
        // places, not rebuilt ones.
        EXPECT_EQ(doc->regions, before);
        EXPECT_TRUE(doc->groups.empty());
        for (const Region* region : before)
            EXPECT_TRUE(inRenderer(region->actor));
        EXPECT_EQ(tree->topLevelItemCount(), 2);
    }
    top(0)->setSelected(true);
    top(1)->setSelected(true);
    doc->ui->sewButton->click();
    ASSERT_EQ(doc->groups.size(), 1u);
    EXPECT_TRUE(doc->regions.empty());
}

TEST_F(CadCommandTest, StitchingTwoFacesSharingAnEdgeGivesOneShell)
{
    // The wire lies between the two faces, so it is item 1 and stays unselected. It must remain as
    // the only loose region.
    doc->regions = {looseFace(0, 1), looseWire(), looseFace(1, 2)};
    refresh();
    Region* left = doc->regions[0];
    Region* wire = doc->regions[1];
    // Held, so that no actor made by the stitching can take its address.
    const vtkSmartPointer<vtkActor> leftActor = left->actor;
    DeformVolume* volume = frozenVolumeOn(window.get(), left);
    top(0)->setSelected(true);
    top(2)->setSelected(true);

    doc->ui->sewButton->click();

    ASSERT_EQ(doc->groups.size(), 1u);
    // Two faces side by side enclose nothing, so the result is a shell; the closed box in the next
    // test becomes a solid.
    EXPECT_EQ(doc->groups[0]->name, "Shell");
    ASSERT_EQ(doc->groups[0]->regions.size(), 2u);
    ASSERT_EQ(doc->regions.size(), 1u);
    EXPECT_EQ(doc->regions[0], wire);
    // The region's points are let go; the volume stays frozen.
    EXPECT_EQ(boundNodes(volume), 0);
    EXPECT_TRUE(volume->frozen);
    EXPECT_FALSE(inRenderer(leftActor));
    for (const Region* region : doc->groups[0]->regions)
        EXPECT_TRUE(inRenderer(region->actor));
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(top(0)->text(0), "Shell");
    EXPECT_EQ(top(0)->childCount(), 2);
}

TEST_F(CadCommandTest, StitchingTheFacesOfAClosedBoxGivesOneSolidFacingOutAndLeavesAFarFaceLoose)
{
    // Six loose faces, each with edges of its own, all facing in.
    const TopoDS_Shape cube = BRepPrimAPI_MakeBox(10, 10, 10).Shape();
    for (TopExp_Explorer face(cube, TopAbs_FACE); face.More(); face.Next()) {
        auto* region = new Region(TopoDS::Face(BRepBuilderAPI_Copy(face.Current().Reversed()).Shape()));
        region->name = "Face";
        doc->regions.push_back(region);
    }
    // ... and a face far from it, which stays loose.
    doc->regions.push_back(looseFace(20, 21));
    refresh();
    // Selects the far face along with the six of the cube, so it is the stitching that must leave
    // it out, not the selection.
    doc->ui->selectAllButton->click();

    doc->ui->sewButton->click();

    ASSERT_EQ(doc->groups.size(), 1u);
    ASSERT_EQ(doc->regions.size(), 1u);
    EXPECT_EQ(doc->regions[0]->name, "Face");
    EXPECT_EQ(doc->groups[0]->name, "Solid");
    EXPECT_EQ(doc->groups[0]->regions.size(), 6u);
    const TopoDS_Shape& solid = doc->groups[0]->shape;
    ASSERT_EQ(solid.ShapeType(), TopAbs_SOLID);
    EXPECT_TRUE(BRepCheck_Analyzer(solid).IsValid());
    GProp_GProps properties;
    BRepGProp::VolumeProperties(solid, properties);
    // The computed volume takes its sign from the way the faces look: 10 * 10 * 10 gives 1000 only
    // if they face out, while faces left looking in would give -1000.
    EXPECT_NEAR(properties.Mass(), 1000.0, 1e-6);
}

// A body's closed inner shells are its cavities: one solid with an inner shell for each, not a
// solid for each shell. A body within a cavity is a solid of its own.
TEST_F(CadCommandTest, StitchingABoxWithCavitiesGivesOneSolidWithAnInnerShellForEach)
{
    // A body from 0 to 20 on each axis has two cavities, from 2 to 8 and from 11 to 19. The second
    // cavity holds a separate body from 13 to 15. Cavity walls face into their cube, that is, away
    // from the material around them.
    addCubeFaces(doc->regions, 0, 20, false);
    addCubeFaces(doc->regions, 2, 6, true);
    addCubeFaces(doc->regions, 11, 8, true);
    addCubeFaces(doc->regions, 13, 2, false);
    refresh();
    doc->ui->selectAllButton->click();

    doc->ui->sewButton->click();

    EXPECT_TRUE(doc->regions.empty());
    ASSERT_EQ(doc->groups.size(), 2u);
    std::vector<std::array<double, 3>> solids;
    for (const RegionGroup* group : doc->groups) {
        EXPECT_EQ(group->name, "Solid");
        ASSERT_EQ(group->shape.ShapeType(), TopAbs_SOLID);
        EXPECT_TRUE(BRepCheck_Analyzer(group->shape).IsValid());
        GProp_GProps properties;
        BRepGProp::VolumeProperties(group->shape, properties);
        int shells = 0;
        for (TopExp_Explorer shell(group->shape, TopAbs_SHELL); shell.More(); shell.Next())
            ++shells;
        // Volume, number of shells and number of faces, with the volume first so that sorting puts
        // the small body ahead whatever the order of the groups.
        solids.push_back({properties.Mass(), double(shells), double(group->regions.size())});
    }
    std::sort(solids.begin(), solids.end());
    EXPECT_NEAR(solids[0][0], 8.0, 1e-6);
    EXPECT_EQ(solids[0][1], 1.0);
    EXPECT_EQ(solids[0][2], 6.0);
    // The cavities take 6 * 6 * 6 = 216 and 8 * 8 * 8 = 512 from 8000, which leaves 7272. The
    // three shells are the outer one and two inner ones, with six faces each.
    EXPECT_NEAR(solids[1][0], 8000.0 - 216.0 - 512.0, 1e-6);
    EXPECT_EQ(solids[1][1], 3.0);
    EXPECT_EQ(solids[1][2], 18.0);
}

TEST_F(CadCommandTest, StitchingNothingOrAShapelessRecordLosesNothing)
{
    // The second record is made without any shape, so it has nothing that could be stitched.
    doc->regions = {looseFace(0, 1), new Region};
    doc->regions[1]->name = "empty";
    refresh();
    const std::vector<Region*> before = doc->regions;

    // Nothing is selected and no answerer is in place, so this click is expected to return without
    // opening a box.
    doc->ui->sewButton->click();
    EXPECT_EQ(doc->regions, before);

    top(1)->setSelected(true);
    ModalAnswerer answer(ModalAnswerer::pressButton(QMessageBox::Ok));
    doc->ui->sewButton->click();
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(doc->regions, before);
    EXPECT_TRUE(doc->groups.empty());
    EXPECT_TRUE(inRenderer(before[0]->actor));
}

TEST_F(CadCommandTest, DeleteTakesSelectedGroupsAndLooseRegionsOnly)
{
    // The groups are items 0 and 1, the face is item 2 and the wire item 3.
    doc->groups = {box(), box()};
    doc->regions = {looseFace(0, 1, 20), looseWire()};
    refresh();
    RegionGroup* kept = doc->groups[1];
    Region* wire = doc->regions[1];
    vtkActor* faceEdges = doc->regions[0]->edgeActor;
    // The volume holds points of a region inside the first group, so deleting the group as a whole
    // has to let them go as well.
    DeformVolume* volume = frozenVolumeOn(window.get(), doc->groups[0]->regions[2]);

    // A face selected inside a group is not a target for deletion: the click must leave both the
    // group and the loose regions in place.
    top(1)->child(0)->setSelected(true);
    doc->ui->deleteButton->click();
    EXPECT_EQ(doc->groups.size(), 2u);
    EXPECT_EQ(doc->regions.size(), 2u);

    top(1)->child(0)->setSelected(false);
    top(0)->setSelected(true);
    top(2)->setSelected(true);
    doc->ui->deleteButton->click();

    ASSERT_EQ(doc->groups.size(), 1u);
    EXPECT_EQ(doc->groups[0], kept);
    ASSERT_EQ(doc->regions.size(), 1u);
    EXPECT_EQ(doc->regions[0], wire);
    // The region's points are let go; the volume stays frozen.
    EXPECT_EQ(boundNodes(volume), 0);
    EXPECT_TRUE(volume->frozen);
    EXPECT_FALSE(inRenderer(faceEdges));
    EXPECT_EQ(tree->topLevelItemCount(), 2);
}

TEST_F(CadCommandTest, ColourGoesToTheSelectedChildOrTheWholeGroup)
{
    doc->groups = {box(), box()};
    refresh();
    // One child of the first group is selected, and the second group as a whole, so a single click
    // covers both cases.
    top(0)->child(1)->setSelected(true);
    top(1)->setSelected(true);
    ModalAnswerer answer(ModalAnswerer::pickColor(QColor(255, 0, 0)));
    doc->ui->colorButton->click();
    ASSERT_TRUE(answer.answered());
    for (size_t j = 0; j < 6; ++j) {
        // Compares two truth values: the red part must be 1 for child 1 and must not be 1 for the
        // other five.
        EXPECT_EQ(doc->groups[0]->regions[j]->color[0] == 1.0f, j == 1) << j;
        EXPECT_FLOAT_EQ(doc->groups[1]->regions[j]->color[0], 1.0f) << j;
        EXPECT_FLOAT_EQ(doc->groups[1]->regions[j]->color[1], 0.0f) << j;
    }
}

TEST_F(CadCommandTest, CopyToPolygonsKeepsTheTrianglesAndSkipsWires)
{
    doc->groups = {box()};
    doc->regions = {looseFace(0, 1, 20), looseWire()};
    refresh();
    top(0)->setSelected(true);
    top(1)->setSelected(true);
    top(2)->setSelected(true);

    // The wire is selected too but has no triangles, so the polygon document ends up with one
    // group and one loose region. The CAD document keeps all its records.
    doc->convert2PolyPressed();

    PolyDocWidget* polyDoc = window->polyDoc;
    ASSERT_EQ(polyDoc->groups.size(), 1u);
    EXPECT_EQ(polyDoc->groups[0]->name, "Solid");
    ASSERT_EQ(polyDoc->groups[0]->regions.size(), 6u);
    for (size_t j = 0; j < 6; ++j) {
        const Region* copy = polyDoc->groups[0]->regions[j];
        EXPECT_FALSE(copy->isCadFace);
        // The copies must come in the order of the originals, with exactly equal coordinates, so
        // copying may not mesh the faces anew with other settings.
        EXPECT_EQ(triangles(copy), triangles(doc->groups[0]->regions[j])) << j;
        EXPECT_TRUE(inRenderer(copy->actor));
    }
    ASSERT_EQ(polyDoc->regions.size(), 1u);
    EXPECT_EQ(triangles(polyDoc->regions[0]), triangles(doc->regions[0]));
    EXPECT_EQ(doc->groups.size(), 1u);
    EXPECT_EQ(doc->regions.size(), 2u);
    EXPECT_EQ(polyDoc->ui->regionTreeWidget->topLevelItemCount(), 2);
}

namespace {

// A document's tool dialog: the document, the name of the button that opens it, where the
// document keeps it, and the flag that is up while it is open, if it has one.
struct ToolDialog
{
    const char* name;
    bool inCadDocument;
    const char* buttonName;
    // A function and not a pointer to the dialog, because the table is filled before any test has
    // a window. The test calls it after the click, when the dialog must exist.
    QDialog* (*dialog)(MyApplication&);
    // Null for a tool without such a flag, in which case the test skips its checks of it.
    bool* openFlag;
};

// Found by GoogleTest through the parameter's namespace, so that a failure names the tool instead
// of printing the bytes of the struct.
void PrintTo(const ToolDialog& tool, std::ostream* out)
{
    *out << tool.name;
}

class ToolDialogTest : public MainWindowTest, public ::testing::WithParamInterface<ToolDialog>
{
};

} // namespace

TEST_P(ToolDialogTest, IsMadeOnceAndEveryOpeningShowsIt)
{
    const ToolDialog& tool = GetParam();
    // The cast gives both branches of the conditional a common type, since the two document
    // classes are different types.
    QWidget* document = tool.inCadDocument ? static_cast<QWidget*>(window->cadDoc) : window->polyDoc;
    auto* button = document->findChild<QAbstractButton*>(tool.buttonName);
    ASSERT_NE(button, nullptr);
    QDialog* first = nullptr;
    // Opens and closes the dialog twice. The second click must bring back the same object, still
    // owned by the document.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        button->click();
        QDialog* dialog = tool.dialog(*window);
        ASSERT_NE(dialog, nullptr);
        if (!first)
            first = dialog;
        EXPECT_EQ(dialog, first);
        EXPECT_EQ(dialog->parentWidget(), document);
        EXPECT_TRUE(dialog->isVisible());
        if (tool.openFlag) {
            EXPECT_TRUE(*tool.openFlag);
        }
        // Closing must only hide the dialog: the pointer is used right afterwards and again in the
        // next round, so a dialog that deleted itself on closing would break both.
        dialog->close();
        EXPECT_FALSE(dialog->isVisible());
        if (tool.openFlag) {
            EXPECT_FALSE(*tool.openFlag);
        }
    }
}

// The last argument turns each entry's name into the end of its test name, so the names have to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Documents, ToolDialogTest,
    ::testing::Values(
        ToolDialog{"Dividing", false, "newRegionsToolButton",
                   [](MyApplication& w) -> QDialog* { return w.polyDoc->userDefinedRegionsDlg; }, &g_divideRegionsMode},
        ToolDialog{"PointCloudMesher", false, "pntcldSurfaceButton",
                   [](MyApplication& w) -> QDialog* { return w.polyDoc->pointCloudMesherDlg; }, nullptr},
        ToolDialog{"Primitives", true, "primitivesButton",
                   [](MyApplication& w) -> QDialog* { return w.cadDoc->primitivesDlg; }, &g_primitivesDlgActive},
        ToolDialog{"ModelingTools", true, "ModelingToolsButton",
                   [](MyApplication& w) -> QDialog* { return w.cadDoc->modelingToolsDlg; }, &g_modelingToolsDlgActive}),
    [](const ::testing::TestParamInfo<ToolDialog>& info) { return std::string(info.param.name); });

TEST_F(CadCommandTest, DisplayTogglesFollowVisibilityAndLeaveWiresAlone)
{
    doc->regions = {looseFace(0, 1), looseFace(2, 3), looseWire()};
    refresh();
    // The region is hidden before any toggle is pressed, so each click below has to take its state
    // into account.
    top(1)->setCheckState(0, Qt::Unchecked);
    Region* shown = doc->regions[0];
    Region* hidden = doc->regions[1];
    Region* wire = doc->regions[2];
    // A wire has its edges on from the start, as they are all there is to see of it. The trim edge
    // toggle must therefore not switch them off on its way back.
    ASSERT_TRUE(wire->edgeActor->GetVisibility());

    doc->ui->trimEdgesToolButton->click();
    EXPECT_TRUE(shown->edgeActor->GetVisibility());
    EXPECT_FALSE(hidden->edgeActor->GetVisibility());
    EXPECT_TRUE(doc->ui->trimEdgesToolButton->styleSheet().startsWith("QToolButton { border: 1px solid"));
    doc->ui->trimEdgesToolButton->click();
    EXPECT_FALSE(shown->edgeActor->GetVisibility());
    EXPECT_TRUE(wire->edgeActor->GetVisibility());
    EXPECT_TRUE(doc->ui->trimEdgesToolButton->styleSheet().startsWith("QToolButton { border: none;}"));

    doc->ui->trimSurfButton->click();
    EXPECT_TRUE(shown->gridActor->GetVisibility());
    EXPECT_FALSE(hidden->gridActor->GetVisibility());

    // Facet edges are a property of the surface actor and not an actor of their own, so they are
    // set on the hidden region as well without making it appear.
    doc->ui->polyEdgesToolButton->click();
    EXPECT_TRUE(shown->actor->GetProperty()->GetEdgeVisibility());
    EXPECT_TRUE(hidden->actor->GetProperty()->GetEdgeVisibility());
}
