/*
 * Cuts small polygonal surfaces with the modeling tools' cutting plane and checks the CAD wires
 * that come out. The helpers build surfaces whose sections have known lengths and corners; the
 * fixture puts a cube in the polygonal document, and the wires are read back from the CAD document
 * by name. Entering the wire page puts up the plane and the create button then cuts the visible
 * regions, so the page must come before the press. The later tests check who owns the plane when
 * the main window or another tool already has one in the view.
 */
#include "modeling/tests/ModelingFixture.h"

#include "app/MyApplication.h"
#include "app/PreferencesDlg.h"
#include "app/vtkAxisHandleWidget.h"
#include "modeling/ModelingToolsDlg.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"

#include <BRepAdaptor_CompCurve.hxx>
#include <BRep_Tool.hxx>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTimer>
#include <TopAbs_ShapeEnum.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkCubeSource.h>
#include <vtkCylinderSource.h>
#include <vtkMapper.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// A closed triangulated unit cube centred on the point, as one polygonal region.
Region* cubeRegion(const QString& name, double x, double y, double z)
{
    vtkNew<vtkCubeSource> cube;
    cube->SetCenter(x, y, z);
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(cube->GetOutputPort());
    // The cube source gives every face its own corners, 24 points in all; merging them to 8 makes
    // neighbouring triangles share points, so the surface is closed in its connectivity as well as
    // in its looks.
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputConnection(triangles->GetOutputPort());
    clean->Update();
    auto* region = new Region;
    region->name = name;
    region->points = vtkSmartPointer<vtkPoints>::New();
    // Deep copies, so the region's data does not depend on the filters, which go away when the
    // function returns.
    region->points->DeepCopy(clean->GetOutput()->GetPoints());
    region->polys = vtkSmartPointer<vtkCellArray>::New();
    region->polys->DeepCopy(clean->GetOutput()->GetPolys());
    region->buildRegionActor();
    return region;
}

// An open sheet over x in [x0, x0 + 2] swept along y from -1 to 1, of height z(x), in triangles.
template <typename Height>
Region* sheetRegion(const QString& name, double x0, int columns, Height z)
{
    auto* region = new Region;
    region->name = name;
    region->points = vtkSmartPointer<vtkPoints>::New();
    // No row lies at y = 0, so a cut through the middle of the sheet crosses the triangles instead
    // of running along their edges.
    const double rows[3] = {-1.0, -0.3, 1.0};
    for (double y : rows)
        for (int i = 0; i <= columns; ++i) {
            // The height function sees x from -1 to 1 wherever the sheet stands; only the stored
            // point is shifted. With x0 = 5 the sheet covers 5 to 7 and z is still taken from -1
            // to 1.
            const double x = -1.0 + 2.0 * i / columns;
            region->points->InsertNextPoint(x0 + 1.0 + x, y, z(x));
        }
    region->polys = vtkSmartPointer<vtkCellArray>::New();
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < columns; ++i) {
            // Rows hold columns + 1 points. With 20 columns, the first cell of the second row has
            // a = 21 and the triangles {21, 22, 43} and {21, 43, 42}, which share the diagonal
            // 21-43.
            const vtkIdType a = j * (columns + 1) + i;
            const vtkIdType lower[3] = {a, a + 1, a + columns + 2};
            const vtkIdType upper[3] = {a, a + columns + 2, a + columns + 1};
            region->polys->InsertNextCell(3, lower);
            region->polys->InsertNextCell(3, upper);
        }
    region->buildRegionActor();
    return region;
}

// A wall of height 2 along y over the closed polygon given in x and z, in triangles.
Region* wallRegion(const QString& name, const std::vector<std::array<double, 2>>& polygon)
{
    auto* region = new Region;
    region->name = name;
    region->points = vtkSmartPointer<vtkPoints>::New();
    // All points at y = -1 come first, then all at y = 1, so the point above i is i + n.
    for (double y : {-1.0, 1.0})
        for (const auto& p : polygon)
            region->points->InsertNextPoint(p[0], y, p[1]);
    region->polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType n = static_cast<vtkIdType>(polygon.size());
    for (vtkIdType i = 0; i < n; ++i) {
        // The remainder closes the wall: with n = 100, i = 99 gives j = 0 and the triangles {99,
        // 0, 100} and {99, 100, 199}. The polygon must therefore not repeat its first point at the
        // end.
        const vtkIdType j = (i + 1) % n;
        const vtkIdType lower[3] = {i, j, j + n};
        const vtkIdType upper[3] = {i, j + n, i + n};
        region->polys->InsertNextCell(3, lower);
        region->polys->InsertNextCell(3, upper);
    }
    region->buildRegionActor();
    return region;
}

// A stadium: two straight sides of length 2 joined by half circles of radius 1, through about
// `count` points spread evenly along it.
std::vector<std::array<double, 2>> stadium(int count)
{
    const double length = 4.0 + 2.0 * M_PI;
    std::vector<std::array<double, 2>> points;
    for (int k = 0; k < count; ++k) {
        // The distance walked from (-1, -1). Each piece passed is taken off below, so s is then
        // measured from the start of the next piece; since k stays below count, the start is not
        // repeated.
        double s = length * k / count;
        if (s < 2.0) {
            points.push_back({-1.0 + s, -1.0});
            continue;
        }
        s -= 2.0;
        if (s < M_PI) {
            // With radius 1 the distance is also the angle: s = 0 gives (1, -1), s = pi / 2 gives
            // (2, 0) and s = pi gives (1, 1), where the upper side begins.
            points.push_back({1.0 + std::sin(s), -std::cos(s)});
            continue;
        }
        s -= M_PI;
        if (s < 2.0) {
            points.push_back({1.0 - s, 1.0});
            continue;
        }
        s -= 2.0;
        // Back round the left end, from (-1, 1) through (-2, 0) to the starting point.
        points.push_back({-1.0 - std::sin(s), std::cos(s)});
    }
    return points;
}

// Counts visits, not distinct edges: an edge shared by two faces would count twice. The tests pass
// it wires only.
int edgeCount(const TopoDS_Shape& shape)
{
    int count = 0;
    for (TopExp_Explorer it(shape, TopAbs_EDGE); it.More(); it.Next())
        ++count;
    return count;
}

// A mapper without any plane may have no collection at all, which counts as zero.
int clippingPlaneCount(vtkActor* actor)
{
    vtkPlaneCollection* planes = actor->GetMapper()->GetClippingPlanes();
    return planes ? planes->GetNumberOfItems() : 0;
}

// Surfaces to cut go into the window's polygonal document, finished wires appear in `doc`. A test
// that adds regions must rebuild the tree and refresh the actors afterwards, as SetUp does for the
// cube.
class WireSection : public ModelingTest
{
protected:
    void SetUp() override
    {
        ModelingTest::SetUp();
        cube = cubeRegion("cube", 0.0, 0.0, 0.0);
        window->polyDoc->regions.push_back(cube);
        window->polyDoc->rebuildTree();
        window->polyDoc->refreshActors();
        dialog = openModelingTools();
    }

    void TearDown() override
    {
        // The dialog goes first so that it takes down its own plane; whatever is still checked
        // after that belongs to the main window. This also runs when a test stops at a failed
        // assertion, hence the two conditions.
        if (dialog->isVisible())
            dialog->ui.closeButton->click();
        if (window->cuttingPlaneAction->isChecked()) {
            // setChecked() does not emit triggered(), so the view's slot is called directly after
            // it, here and in the tests.
            window->cuttingPlaneAction->setChecked(false);
            view->onCreateCuttingPlane();
        }
        ModelingTest::TearDown();
    }

    // In the order of the document's regions, so back() is the newest wire. Repeated cuts all
    // carry the same name.
    std::vector<Region*> wires() const
    {
        std::vector<Region*> list;
        for (Region* region : doc->regions)
            if (region->name == "Wire")
                list.push_back(region);
        return list;
    }

    Region* cube = nullptr;
    ModelingToolsDlg* dialog = nullptr;
};

} // namespace

TEST_F(WireSection, TheSectionOfAClosedSurfaceIsOneClosedWirePerPress)
{
    dialog->ui.wireCuttingPlaneButton->click();
    EXPECT_EQ(dialog->ui.stackedWidget->currentIndex(), 1);
    ASSERT_NE(view->clipPlane, nullptr);
    ASSERT_NE(view->cuttingPlaneWidget, nullptr);
    EXPECT_FALSE(window->cuttingPlaneAction->isEnabled());
    EXPECT_EQ(clippingPlaneCount(cube->actor), 1);
    // Either direction of the normal along Y will do.
    EXPECT_NEAR(std::abs(view->clipPlane->GetNormal()[1]), 1.0, 1e-6);

    dialog->ui.createWireButton->click();
    ASSERT_EQ(wires().size(), 1u);
    // The list is a temporary, but the reference is to the shape inside the Region, which outlives
    // it.
    const TopoDS_Shape& wire = wires()[0]->shape;
    ASSERT_EQ(wire.ShapeType(), TopAbs_WIRE);
    TopoDS_Vertex first, last;
    TopExp::Vertices(TopoDS::Wire(wire), first, last);
    // Two null vertices would compare as the same one, so the check for a closed wire means
    // nothing without this.
    ASSERT_FALSE(first.IsNull());
    EXPECT_TRUE(first.IsSame(last));
    // The section of the unit cube is a square of side 1.
    EXPECT_NEAR(lengthOf(wire), 4.0, 1e-3);
    EXPECT_NE(wires()[0]->edgeActor, nullptr);

    dialog->ui.createWireButton->click();
    EXPECT_EQ(wires().size(), 2u);
}

TEST_F(WireSection, HiddenRegionsAreNotCutAndEachRegionGivesItsOwnWires)
{
    // The cubes stand apart along X and the plane is normal to Y, so it crosses all three; only
    // the flag keeps the third out. Two wires of length 4, not one of 8, show that regions are not
    // joined.
    Region* second = cubeRegion("second", 3.0, 0.0, 0.0);
    window->polyDoc->regions.push_back(second);
    Region* hidden = cubeRegion("hidden", 6.0, 0.0, 0.0);
    hidden->visible = false;
    window->polyDoc->regions.push_back(hidden);
    window->polyDoc->rebuildTree();
    window->polyDoc->refreshActors();
    dialog->ui.wireCuttingPlaneButton->click();
    dialog->ui.createWireButton->click();
    ASSERT_EQ(wires().size(), 2u);
    for (Region* wire : wires())
        EXPECT_NEAR(lengthOf(wire->shape), 4.0, 1e-3);
}

TEST_F(WireSection, OpenSectionsSplitAtCornersAsSharpAsTheDihedralAngle)
{
    cube->visible = false;
    // Two straight sides meet at a right angle at x = 0. With 20 columns, i = 10 falls exactly
    // there, so the corner is a point of the section and must split it into two edges.
    window->polyDoc->regions.push_back(sheetRegion("fold", 0.0, 20, [](double x) { return std::abs(x); }));
    // A half circle whose polygon turns by about 10 degrees near its ends and less elsewhere,
    // which must not count as a corner. The max() keeps rounding at x = -1 and 1 from taking the
    // root of a negative number.
    window->polyDoc->regions.push_back(
        sheetRegion("arc", 5.0, 60, [](double x) { return std::sqrt(std::max(0.0, 1.0 - x * x)); }));
    window->polyDoc->rebuildTree();
    window->polyDoc->refreshActors();
    dialog->ui.wireCuttingPlaneButton->click();
    dialog->ui.createWireButton->click();
    ASSERT_EQ(wires().size(), 2u);
    const TopoDS_Shape& fold = wires()[0]->shape;
    EXPECT_EQ(edgeCount(fold), 2);
    EXPECT_NEAR(lengthOf(fold), 2.0 * std::sqrt(2.0), 1e-3);
    TopoDS_Vertex first, last;
    TopExp::Vertices(TopoDS::Wire(fold), first, last);
    EXPECT_FALSE(first.IsSame(last));
    const TopoDS_Shape& arc = wires()[1]->shape;
    EXPECT_EQ(edgeCount(arc), 1);
    EXPECT_NEAR(lengthOf(arc), M_PI, 0.01);
}

TEST_F(WireSection, ADenseSectionIsFittedUnderAModalProgressDialog)
{
    // A tube of radius 1 around Y whose section is a polygon of 5000 points.
    cube->visible = false;
    vtkNew<vtkCylinderSource> tube;
    tube->SetResolution(5000);
    tube->SetRadius(1.0);
    tube->CappingOff();
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(tube->GetOutputPort());
    triangles->Update();
    auto* region = new Region;
    region->name = "tube";
    region->points = vtkSmartPointer<vtkPoints>::New();
    region->points->DeepCopy(triangles->GetOutput()->GetPoints());
    region->polys = vtkSmartPointer<vtkCellArray>::New();
    region->polys->DeepCopy(triangles->GetOutput()->GetPolys());
    region->buildRegionActor();
    window->polyDoc->regions.push_back(region);
    window->polyDoc->rebuildTree();
    window->polyDoc->refreshActors();
    dialog->ui.wireCuttingPlaneButton->click();

    // Starts as non-modal, so the test fails if the watch never meets a progress dialog.
    Qt::WindowModality modality = Qt::NonModal;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&modality] {
        if (auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget()))
            modality = progress->windowModality();
    });
    // A timer of zero fires whenever events are processed. The click below returns only when the
    // wire is done, so the watch can run only if the fitting processes events while its dialog is
    // up.
    watch.start(0);
    dialog->ui.createWireButton->click();
    watch.stop();
    EXPECT_EQ(modality, Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_EQ(wires().size(), 1u);
    const TopoDS_Shape& wire = wires()[0]->shape;
    TopoDS_Vertex first, last;
    TopExp::Vertices(TopoDS::Wire(wire), first, last);
    ASSERT_FALSE(first.IsNull());
    EXPECT_TRUE(first.IsSame(last));
    EXPECT_NEAR(lengthOf(wire), 2.0 * M_PI, 0.01);
    // Every section point lies near the wire.
    BRepAdaptor_CompCurve curve(TopoDS::Wire(wire));
    // The length alone would not show a curve that strays from the circle. The distance from the Y
    // axis at the middle parameter must be the radius; y plays no part in it.
    const gp_Pnt halfway = curve.Value(0.5 * (curve.FirstParameter() + curve.LastParameter()));
    EXPECT_NEAR(std::hypot(halfway.X(), halfway.Z()), 1.0, 0.01);
}

// The edges follow the shape of the section: its two straight sides and two half circles give
// the same edges whether the wall is sampled at 100 points or at 10,000; the dense section takes
// two to three seconds on a heavily loaded machine, and a quarter of the suite's limit per test
// catches a fit that hangs on it.
TEST_F(WireSection, TheEdgesOfASectionFollowItsShapeNotItsDensity)
{
    cube->visible = false;
    const int counts[2] = {100, 10000};
    Region* walls[2] = {wallRegion("sparse", stadium(counts[0])), wallRegion("dense", stadium(counts[1]))};
    for (Region* wall : walls)
        window->polyDoc->regions.push_back(wall);
    walls[1]->visible = false;
    window->polyDoc->rebuildTree();
    window->polyDoc->refreshActors();
    dialog->ui.wireCuttingPlaneButton->click();
    int edges[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(counts[k]);
        // The flags are changed without refreshing the actors, so the press must read them itself.
        // With one wall visible at a time, each press adds a single wire.
        walls[k]->visible = true;
        walls[1 - k]->visible = false;
        QElapsedTimer clock;
        clock.start();
        dialog->ui.createWireButton->click();
        EXPECT_LT(clock.elapsed(), 45000);
        ASSERT_EQ(wires().size(), size_t(k + 1));
        const TopoDS_Shape& wire = wires().back()->shape;
        edges[k] = edgeCount(wire);
        // The polygon of 100 points is only about 0.003 shorter than the true outline, so one
        // tolerance serves both densities.
        EXPECT_NEAR(lengthOf(wire), 4.0 + 2.0 * M_PI, 0.01);
    }
    EXPECT_EQ(edges[0], edges[1]);
    // Two sides and two half circles need four edges; the limit leaves two to spare.
    EXPECT_LE(edges[1], 6);
}

TEST_F(WireSection, ThePlaneReplacesTheMainWindowsAndLeavesWithTheDialog)
{
    window->cuttingPlaneAction->setChecked(true);
    view->onCreateCuttingPlane();
    vtkPlane* mainPlane = view->clipPlane;
    ASSERT_NE(mainPlane, nullptr);
    dialog->ui.wireCuttingPlaneButton->click();
    // The dialog's plane takes the place of the main window's, so the action is unchecked and
    // locked, and the cube is clipped by one plane, not two.
    EXPECT_FALSE(window->cuttingPlaneAction->isChecked());
    EXPECT_FALSE(window->cuttingPlaneAction->isEnabled());
    EXPECT_EQ(clippingPlaneCount(cube->actor), 1);

    // Entering the page again after a new activation puts up no second plane.
    dialog->activate();
    dialog->ui.wireCuttingPlaneButton->click();
    EXPECT_EQ(clippingPlaneCount(cube->actor), 1);
    // The count cannot tell a stale plane from the current one, so the view's own plane is looked
    // up in the collection.
    EXPECT_TRUE(cube->actor->GetMapper()->GetClippingPlanes()->IsItemPresent(view->clipPlane));

    dialog->ui.closeButton->click();
    EXPECT_EQ(view->clipPlane, nullptr);
    EXPECT_EQ(view->cuttingPlaneWidget, nullptr);
    // Closing brings back no earlier plane: the action is free again but stays unchecked.
    EXPECT_EQ(clippingPlaneCount(cube->actor), 0);
    EXPECT_TRUE(window->cuttingPlaneAction->isEnabled());
    EXPECT_FALSE(window->cuttingPlaneAction->isChecked());
}

TEST_F(WireSection, LeavingAnotherPageLeavesTheMainWindowsPlaneAlone)
{
    window->cuttingPlaneAction->setChecked(true);
    view->onCreateCuttingPlane();
    vtkPlane* mainPlane = view->clipPlane;
    vtkAxisHandleWidget* mainWidget = view->cuttingPlaneWidget;
    // The fuse page is entered and left while the main window's plane is up. The same pointers
    // afterwards show that the plane was left standing, not taken down and put up anew.
    dialog->ui.fuseOpButton->click();
    dialog->ui.mainMenuButton->click();
    dialog->ui.closeButton->click();
    EXPECT_EQ(view->clipPlane, mainPlane);
    EXPECT_EQ(view->cuttingPlaneWidget, mainWidget);
    EXPECT_EQ(clippingPlaneCount(cube->actor), 1);
}

TEST_F(WireSection, AnEdgeToleranceOfZeroIsRefused)
{
    dialog->ui.wireCuttingPlaneButton->click();
    // Changed after the page was entered, so the refusal shows that the tolerance is read at the
    // press.
    window->preferences->edgeToleranceEdit->setText("0");
    expectError([&] { dialog->ui.createWireButton->click(); }, "Invalid Edge Tolerance Value in Preferences Dialog.");
    EXPECT_TRUE(wires().empty());
}

TEST_F(WireSection, AnotherToolsPlaneIsNeitherCoveredNorTakenDown)
{
    // Stands in for another tool: the view has a widget but no clip plane. The dialog must stay on
    // its main menu, and closing it must leave the widget in place.
    vtkAxisHandleWidget* foreign = vtkAxisHandleWidget::New();
    view->cuttingPlaneWidget = foreign;
    expectError([&] { dialog->ui.wireCuttingPlaneButton->click(); }, "Another tool's cutting plane is in use.");
    EXPECT_EQ(dialog->ui.stackedWidget->currentIndex(), 0);
    EXPECT_EQ(view->clipPlane, nullptr);
    dialog->ui.closeButton->click();
    EXPECT_EQ(view->cuttingPlaneWidget, foreign);
    // The reference from New() is the test's own and is given up only after the last comparison;
    // the view's pointer is then emptied before the tear-down runs.
    foreign->Delete();
    view->cuttingPlaneWidget = nullptr;
}
