/*
 * Plays mouse events into the 3D view as a user would and checks what they do to the camera, the
 * region selection, the cutting plane, the control points and a spline. The fixture sets up two
 * flat squares under a camera that looks straight down at them, so a pixel position can be worked
 * out from a world position and back. The tests aim with displayOf or onWidget, send events
 * through the interactor, and compare the result with worldAtDepth or with a factor worked out by
 * hand. The cutting plane is switched through the window's action, and its widget and plane are
 * then read from the view. Camera, mode and pointer position carry over from one event to the
 * next, so the order of the events within a test matters.
 */
#include "app/InteractorStyleTovaline.h"
#include "app/MyQVTKWidget.h"
#include "app/setCuttingPlaneLocationDlg.h"
#include "app/vtkAxisHandleWidget.h"
#include "modeling/ControlPointSpline.h"
#include "regions/CadDocWidget.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/MainWindowTest.h"
#include "support/FileCommand.h"
#include "support/FixtureWriter.h"
#include "support/ModalAnswerer.h"
#include "support/ViewImage.h"
#include "volumes/DeformVolume.h"
#include "volumes/ModifyVolumeDlg.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gp_Pln.hxx>
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkMapper.h>
#include <vtkMatrix4x4.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkPoints.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <cmath>

namespace {

// A flat triangulated square of side 2 at (x0, y0), drawn.
Region* makeSquare(const QString& name, double x0, double y0)
{
    auto* region = new Region;
    region->name = name;
    region->points = vtkSmartPointer<vtkPoints>::New();
    // Nine points in rows of three, so the point at column i of row j has index j * 3 + i, which
    // the triangles below rely on.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            region->points->InsertNextPoint(x0 + i, y0 + j, 0.0);
    region->polys = vtkSmartPointer<vtkCellArray>::New();
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            // Point a is the cell's lower left corner, a + 1 lies to its right, a + 3 above it and
            // a + 4 across the diagonal. The last cell, i = 1 and j = 1, has a = 4 and gives the
            // triangles 4, 5, 8 and 4, 8, 7. Both run counterclockwise seen from positive z, so
            // the whole square faces the camera.
            const vtkIdType a = j * 3 + i;
            const vtkIdType lower[3] = {a, a + 1, a + 4};
            const vtkIdType upper[3] = {a, a + 4, a + 3};
            region->polys->InsertNextCell(3, lower);
            region->polys->InsertNextCell(3, upper);
        }
    }
    const float grey[3] = {0.5f, 0.5f, 0.5f};
    region->applyColor(grey);
    region->buildRegionActor();
    return region;
}

// Looks for this very plane object, not for one with an equal origin and normal. A mapper that was
// never given a plane may have no collection, which counts as not clipped.
bool hasClippingPlane(vtkActor* actor, vtkPlane* plane)
{
    vtkPlaneCollection* planes = actor->GetMapper()->GetClippingPlanes();
    return planes && planes->IsItemPresent(plane);
}

// A plane added twice to the same mapper counts as two here, which is how the tests notice a
// repeated addition that hasClippingPlane alone would miss.
int clippingPlaneCount(vtkActor* actor)
{
    vtkPlaneCollection* planes = actor->GetMapper()->GetClippingPlanes();
    return planes ? planes->GetNumberOfItems() : 0;
}

// The widget's transform applied to a direction of its own frame (no scale, no position).
std::array<double, 3> turned(vtkAxisHandleWidget* widget, double x, double y, double z)
{
    vtkSmartPointer<vtkMatrix4x4> m = widget->unscaledMatrix();
    // The fourth component is 0, so the matrix's translation drops out and only its rotation acts
    // on the direction.
    const double in[4] = {x, y, z, 0.0};
    double out[4];
    m->MultiplyPoint(in, out);
    return {out[0], out[1], out[2]};
}

// Square A covers x from 0 to 2 and square B x from 4 to 6, both with y from 0 to 2. The centre of
// the scene is therefore (3, 1, 0), in the gap between them, and that is where the tests expect
// the cutting plane to start.
class Interaction : public MainWindowTest
{
protected:
    void SetUp() override
    {
        // The base class goes first, because the view and the window are used right after it.
        MainWindowTest::SetUp();
        view = g_mainWidget;
        style = view->interactorStyle;
        regionA = makeSquare("A", 0.0, 0.0);
        regionB = makeSquare("B", 4.0, 0.0);
        PolyDocWidget* doc = window->polyDoc;
        doc->regions = {regionA, regionB};
        doc->rebuildTree();
        doc->refreshActors();
        vtkCamera* camera = view->mainRenderer->GetActiveCamera();
        // From (3, 1, 20) the camera looks along negative z with y up, so world x grows to the
        // right on the screen and world y upwards. Tests that compare pixel motion with world
        // motion on one axis depend on this.
        camera->SetFocalPoint(3.0, 1.0, 0.0);
        camera->SetPosition(3.0, 1.0, 20.0);
        camera->SetViewUp(0.0, 1.0, 0.0);
        // The near and far planes must fit the new camera position before anything is drawn or
        // converted, as worldAtDepth measures between them.
        view->ResetCameraClippingRange();
        view->renderWindow()->Render();
    }

    void TearDown() override
    {
        // Several tests end with the plane still on. It is switched off while the window and its
        // action still exist; if it is already off, this does nothing.
        setCuttingPlane(false);
        MainWindowTest::TearDown();
    }

    // Positions are in display pixels with y counted from the bottom, and the two zeros mean that
    // neither Control nor Shift is held. The observers run inside InvokeEvent, so the effect can
    // be checked as soon as this returns.
    void send(unsigned long event, int x, int y)
    {
        vtkRenderWindowInteractor* interactor = view->interactor();
        interactor->SetEventInformation(x, y, 0, 0);
        interactor->InvokeEvent(event, nullptr);
    }

    // The pointer is first brought to the start with no button down, so the press does not come
    // with a jump from wherever the last event was. The motion itself is a single step. Equal
    // start and end points make a plain click.
    void drag(unsigned long press, unsigned long release, int x0, int y0, int x1, int y1)
    {
        send(vtkCommand::MouseMoveEvent, x0, y0);
        send(press, x0, y0);
        send(vtkCommand::MouseMoveEvent, x1, y1);
        send(release, x1, y1);
    }

    // Uses the camera as it stands at the call, so a position worked out before a zoom or a pan no
    // longer fits after it. The result is rounded to whole pixels.
    std::array<int, 2> displayOf(double x, double y, double z)
    {
        vtkRenderer* renderer = view->mainRenderer;
        renderer->SetWorldPoint(x, y, z, 1.0);
        renderer->WorldToDisplay();
        const double* d = renderer->GetDisplayPoint();
        return {int(std::lround(d[0])), int(std::lround(d[1]))};
    }

    // Depth runs from 0 at the near plane to 1 at the far plane, so 0.99 lies close to the far
    // one. The result is homogeneous and must be divided by its fourth component. The difference
    // of two calls is the world motion of a pointer move, valid for the clipping range at the time
    // of the calls.
    std::array<double, 3> worldAtDepth(int x, int y)
    {
        vtkRenderer* renderer = view->mainRenderer;
        renderer->SetDisplayPoint(x, y, 0.99);
        renderer->DisplayToWorld();
        const double* w = renderer->GetWorldPoint();
        return {w[0] / w[3], w[1] / w[3], w[2] / w[3]};
    }

    // The action is a toggle, so it is triggered only when its state differs from the wanted one.
    // A second call with the same value would otherwise switch the plane back.
    void setCuttingPlane(bool on)
    {
        if (window->cuttingPlaneAction->isChecked() != on)
            window->cuttingPlaneAction->trigger();
    }

    // Display position of a point of the widget's own frame, for the unturned widget.
    std::array<int, 2> onWidget(double x, double y, double z)
    {
        // One scale factor serves the three axes. With the widget at (3, 1, 0) and scale s, the
        // point (1, 0, 0) of its frame lies at (3 + s, 1, 0) in the world. A turned widget would
        // need its rotation applied as well.
        vtkAxisHandleWidget* widget = view->cuttingPlaneWidget;
        const double s = widget->axesActor->GetScale()[0];
        const double* p = widget->axesActor->GetPosition();
        return displayOf(p[0] + s * x, p[1] + s * y, p[2] + s * z);
    }

    double cameraDistance() { return view->mainRenderer->GetActiveCamera()->GetDistance(); }

    // Filled in by SetUp and not deleted by this class; the two squares are handed to the list of
    // window->polyDoc.
    MyQVTKWidget* view = nullptr;
    InteractorStyleTovaline* style = nullptr;
    Region* regionA = nullptr;
    Region* regionB = nullptr;
};

} // namespace

TEST_F(Interaction, CuttingPlaneToolClipsEveryMapperAndLeavesNoneBehind)
{
    // Square C is in a group and not in the document's own list, so it shows whether the groups'
    // regions are clipped too. It covers y from 4 to 6, which stretches the scene to y from 0 to 6
    // and moves its centre to (3, 3), the origin expected below.
    auto* group = new RegionGroup;
    group->name = "G";
    group->regions.push_back(makeSquare("C", 0.0, 4.0));
    window->polyDoc->groups.push_back(group);
    window->polyDoc->rebuildTree();
    window->polyDoc->refreshActors();
    // The dividing dialog's plane on one mapper goes with the tool's.
    vtkNew<vtkPlane> dividing;
    regionA->actor->GetMapper()->AddClippingPlane(dividing);

    setCuttingPlane(true);
    ASSERT_NE(view->cuttingPlaneWidget, nullptr);
    ASSERT_NE(view->clipPlane, nullptr);
    for (Region* region : {regionA, regionB, group->regions[0]})
        EXPECT_TRUE(hasClippingPlane(region->actor, view->clipPlane)) << region->name.toStdString();
    // The plane goes through the centre of the scene, normal along the widget's X.
    const double* origin = view->clipPlane->GetOrigin();
    const double* normal = view->clipPlane->GetNormal();
    EXPECT_NEAR(origin[0], 3.0, 1e-6);
    EXPECT_NEAR(origin[1], 3.0, 1e-6);
    EXPECT_NEAR(normal[0], 1.0, 1e-6);
    EXPECT_NEAR(normal[1], 0.0, 1e-6);
    vtkAxisHandleWidget* widget = view->cuttingPlaneWidget;
    ASSERT_EQ(widget->handles.size(), 3u);
    EXPECT_TRUE(view->overlayRenderer->HasViewProp(widget->handles[0]->head));
    EXPECT_TRUE(view->mainRenderer->HasViewProp(widget->outlineActor));

    // The widget is no longer reachable once the plane is off, so a reference of our own keeps the
    // actor alive for the check that it has left the renderer.
    vtkSmartPointer<vtkActor> head = widget->handles[0]->head;
    setCuttingPlane(false);
    EXPECT_EQ(view->cuttingPlaneWidget, nullptr);
    EXPECT_EQ(view->clipPlane, nullptr);
    // The view's plane is null by now, so the planes are counted instead of looked up. A count of
    // 0 on square A also shows that the dividing plane is gone.
    for (Region* region : {regionA, regionB, group->regions[0]})
        EXPECT_EQ(clippingPlaneCount(region->actor), 0) << region->name.toStdString();
    EXPECT_FALSE(view->overlayRenderer->HasViewProp(head));
}

TEST_F(Interaction, RegionsAddedWhileThePlaneIsOnAreClippedByItOnce)
{
    setCuttingPlane(true);
    ASSERT_NE(view->clipPlane, nullptr);
    // The plane at x = 3 keeps what lies on the side of larger x.
    ASSERT_NEAR(view->clipPlane->GetOrigin()[0], 3.0, 1e-6);
    ASSERT_NEAR(view->clipPlane->GetNormal()[0], 1.0, 1e-6);

    // A square from x = 2 to x = 4 above the others, added as readers and splits add theirs.
    Region* late = makeSquare("late", 2.0, 3.0);
    PolyDocWidget* polyDoc = window->polyDoc;
    polyDoc->regions.push_back(late);
    // A CAD region is drawn by two actors, one for the face and one for its edges, and the mappers
    // of both have to be clipped.
    auto* face = new Region(BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face());
    window->cadDoc->regions.push_back(face);
    // The second round is the real test for repeats: a refresh that added the plane without
    // looking whether it was there would leave two on each mapper.
    for (int refresh = 0; refresh < 2; ++refresh) {
        polyDoc->rebuildTree();
        polyDoc->refreshActors();
        window->cadDoc->rebuildTree();
        window->cadDoc->refreshActors();
    }
    // Square A was there when the plane was switched on, so it covers mappers that were already
    // clipped before the refreshes.
    for (vtkActor* actor : {late->actor.Get(), regionA->actor.Get(), face->actor.Get(), face->edgeActor.Get()}) {
        EXPECT_TRUE(hasClippingPlane(actor, view->clipPlane));
        EXPECT_EQ(clippingPlaneCount(actor), 1);
    }

    // Lit surfaces are far brighter than the background; the rows of the new square only.
    const QImage image = renderedImage(view);
    const int cut = displayOf(3.0, 4.0, 0.0)[0];
    // Image rows count from the top and display rows from the bottom, hence the flip: in an image
    // 400 rows high, display row 300 is image row 99. The rows from y = 3.2 to y = 4.8 stay within
    // the new square, which covers 3 to 5, and clear of A and B, which end at y = 2.
    const int top = image.height() - 1 - displayOf(3.0, 4.8, 0.0)[1];
    const int bottom = image.height() - 1 - displayOf(3.0, 3.2, 0.0)[1];
    int kept = 0;
    int clipped = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channels add up to at most 765; a sum below 300 is taken as background.
            if (c.red() + c.green() + c.blue() < 300)
                continue;
            // Two pixels on either side of the cut are left out, so that rounding and blended edge
            // pixels count for neither side. Without clipping, the half of the square from x = 2
            // to x = 3 would show up as clipped pixels.
            if (x > cut + 2)
                ++kept;
            else if (x < cut - 2)
                ++clipped;
        }
    EXPECT_GT(kept, 1000);
    EXPECT_EQ(clipped, 0);

    // An import while the plane is on: its regions are clipped, once, like the rest.
    QTemporaryDir dir;
    const QString path = dir.filePath("late.stl");
    ASSERT_TRUE(FixtureWriter()
                    .text("solid late\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 1\n   vertex 1 0 1\n"
                          "   vertex 1 1 1\n  endloop\n endfacet\nendsolid late\n")
                    .save(path));
    EXPECT_EQ(runFileCommand(window->actionImportSTL, path).boxText, QString());
    // The four are A, B, the late square and the imported solid; the CAD face is in the other
    // document's list.
    ASSERT_EQ(polyDoc->regions.size(), 4u);
    polyDoc->refreshActors();
    EXPECT_TRUE(hasClippingPlane(polyDoc->regions.back()->actor, view->clipPlane));
    EXPECT_EQ(clippingPlaneCount(polyDoc->regions.back()->actor), 1);

    setCuttingPlane(false);
    for (vtkActor* actor : {late->actor.Get(), face->actor.Get(), face->edgeActor.Get()})
        EXPECT_EQ(clippingPlaneCount(actor), 0);
}

TEST_F(Interaction, OrientAndAlignTurnThePlaneNormalOntoTheDirection)
{
    setCuttingPlane(true);
    vtkAxisHandleWidget* widget = view->cuttingPlaneWidget;
    // (1, 0, 0) onto (0, 0, 1): RotateY 90 then RotateZ 180 is the first exact match,
    // which sends the widget's Y to -Y.
    widget->OrientToNormal(0, 0, 1);
    auto n = turned(widget, 1, 0, 0);
    auto y = turned(widget, 0, 1, 0);
    EXPECT_NEAR(n[2], 1.0, 1e-6);
    EXPECT_NEAR(y[1], -1.0, 1e-6);
    EXPECT_NEAR(view->clipPlane->GetNormal()[2], 1.0, 1e-6);

    // planeNormal is the axis of the widget's own frame that serves as the plane's normal; normal
    // and up are the directions wanted in the world. They may have any length but are at right
    // angles in each case, since a turn about the normal can only bring the up axis onto a
    // direction perpendicular to it.
    struct Case
    {
        float planeNormal[3];
        double normal[3];
        double up[3];
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{1, 0, 0}, {-1, 0, 0}, {0, 0, -1}},
        {{1, 0, 0}, {1, 1, 1}, {1, -1, 0}},
        {{0, 1, 0}, {0, 0, -2}, {1, 0, 0}},
        {{0, 1, 0}, {1, 0, 1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        // The view's axis is set before the widget is turned, and the normal comes before the up
        // vector, because OrientToNormal starts again from the reset orientation and would undo an
        // earlier alignment.
        std::copy(c.planeNormal, c.planeNormal + 3, view->planeNormal);
        widget->OrientToNormal(c.normal[0], c.normal[1], c.normal[2]);
        widget->AlignUpVector(c.up[0], c.up[1], c.up[2]);
        // The wanted directions are scaled to unit length for the comparison: (1, 1, 1) has length
        // 1.732, so each component of the turned normal should be near 0.577.
        const double nl = std::sqrt(c.normal[0] * c.normal[0] + c.normal[1] * c.normal[1]
                                    + c.normal[2] * c.normal[2]);
        const double ul = std::sqrt(c.up[0] * c.up[0] + c.up[1] * c.up[1] + c.up[2] * c.up[2]);
        n = turned(widget, c.planeNormal[0], c.planeNormal[1], c.planeNormal[2]);
        // The reference axis that AlignUpVector turns onto the up direction.
        const bool yReference = c.planeNormal[0] != 0.0f;
        // The reference axis must not be the normal itself: it is Y when the normal is the
        // widget's X, and X when the normal is Y.
        auto up = turned(widget, yReference ? 0 : 1, yReference ? 1 : 0, 0);
        for (int k = 0; k < 3; ++k) {
            // A one-degree search comes within a degree in each turn.
            EXPECT_NEAR(n[k], c.normal[k] / nl, 0.03) << k;
            EXPECT_NEAR(up[k], c.up[k] / ul, 0.03) << k;
        }
    }
    // A zero direction keeps the reset orientation.
    widget->OrientToNormal(0, 0, 0);
    // The last case left the axis at (0, 1, 0) and the widget turned towards (1, 0, 1). A Y
    // component of 1 therefore shows that the turn was taken back, not that nothing happened.
    n = turned(widget, view->planeNormal[0], view->planeNormal[1], view->planeNormal[2]);
    EXPECT_NEAR(n[1], 1.0, 1e-9);
}

TEST_F(Interaction, RightClickOnAHandleOpensTheLocationDialogThatPlacesThePlane)
{
    setCuttingPlane(true);
    vtkAxisHandleWidget* widget = view->cuttingPlaneWidget;
    const auto at = onWidget(1.0, 0.0, 0.0);
    QStringList shown;
    // The dialog is modal, so the press that opens it does not return until it is closed. The
    // answers must be prepared beforehand, and the texts are collected here because the dialog is
    // not at hand afterwards.
    ModalAnswerer answerer([&shown](QWidget* modal) {
        auto* dialog = qobject_cast<setCuttingPlaneLocationDlg*>(modal);
        ASSERT_NE(dialog, nullptr);
        shown << dialog->windowTitle() << dialog->originXEdit->text() << dialog->originYEdit->text()
              << dialog->normalXEdit->text();
        dialog->originXEdit->setText("1");
        dialog->originYEdit->setText("2");
        dialog->originZEdit->setText("3");
        dialog->normalXEdit->setText("0");
        dialog->normalYEdit->setText("0");
        dialog->normalZEdit->setText("1");
        dialog->doneButton->click();
    });
    send(vtkCommand::RightButtonPressEvent, at[0], at[1]);
    ASSERT_TRUE(answerer.answered());
    const double scale = widget->axesActor->GetScale()[0];
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0], "Set Cutting Plane Location");
    EXPECT_EQ(shown[1], "3");
    EXPECT_EQ(shown[2], "1");
    // The dialog shows the normal with the widget's scale still in it, so its X is the scale and
    // not 1. The tolerance is relative because the text holds a limited number of digits.
    EXPECT_NEAR(shown[3].toDouble(), scale, 1e-5 * scale);
    const double* origin = view->clipPlane->GetOrigin();
    const double* normal = view->clipPlane->GetNormal();
    EXPECT_NEAR(origin[0], 1.0, 1e-6);
    EXPECT_NEAR(origin[1], 2.0, 1e-6);
    EXPECT_NEAR(origin[2], 3.0, 1e-6);
    EXPECT_NEAR(normal[2], 1.0, 1e-6);
    // The press opened the dialog instead of starting a pan.
    EXPECT_FALSE(style->rightDown);
    const double focalX = view->mainRenderer->GetActiveCamera()->GetFocalPoint()[0];
    // A move after the dialog would shift the focal point if the press had also begun a pan.
    send(vtkCommand::MouseMoveEvent, at[0] + 30, at[1]);
    EXPECT_EQ(view->mainRenderer->GetActiveCamera()->GetFocalPoint()[0], focalX);
}

TEST_F(Interaction, TranslateHandleSlidesAlongItsAxisAndRotateHandlesTurnOnlySideways)
{
    setCuttingPlane(true);
    vtkAxisHandleWidget* widget = view->cuttingPlaneWidget;
    const auto at = onWidget(1.0, 0.0, 0.0);
    const double x0 = view->clipPlane->GetOrigin()[0];

    send(vtkCommand::LeftButtonPressEvent, at[0], at[1]);
    EXPECT_EQ(widget->state, 1);
    // No motion yet: nothing moves and nothing becomes NaN.
    send(vtkCommand::MouseMoveEvent, at[0], at[1]);
    EXPECT_EQ(view->clipPlane->GetOrigin()[0], x0);
    // At right angles to the axis: nothing moves.
    send(vtkCommand::MouseMoveEvent, at[0], at[1] + 40);
    EXPECT_NEAR(view->clipPlane->GetOrigin()[0], x0, 1e-9);
    EXPECT_NEAR(view->clipPlane->GetOrigin()[1], 1.0, 1e-9);
    // Along it: the full pointer motion at depth 0.99.
    send(vtkCommand::MouseMoveEvent, at[0] + 50, at[1] + 40);
    // Each move counts from the one before it. The pointer has already gone up by 40 pixels, so
    // the expected shift is measured between two positions at that height.
    const double moved = worldAtDepth(at[0] + 50, at[1] + 40)[0] - worldAtDepth(at[0], at[1] + 40)[0];
    EXPECT_NEAR(view->clipPlane->GetOrigin()[0], x0 + moved, 1e-4 * std::fabs(moved));
    EXPECT_GT(moved, 0.0);
    send(vtkCommand::LeftButtonReleaseEvent, at[0] + 50, at[1] + 40);
    EXPECT_EQ(widget->state, 0);

    // The rotate handle about Z, grabbed at the start of its arc: a vertical drag turns
    // nothing, a sideways one does.
    widget->ResetTransforms();
    widget->ScaleToCamera();
    const auto rotateAt = onWidget(0.0, 0.18, 1.0);
    send(vtkCommand::MouseMoveEvent, rotateAt[0], rotateAt[1]);
    send(vtkCommand::LeftButtonPressEvent, rotateAt[0], rotateAt[1]);
    ASSERT_EQ(widget->state, 1);
    // Only the upward motion is new here, and it must leave the normal alone. The next move keeps
    // this height, so it adds 60 pixels sideways and nothing else.
    send(vtkCommand::MouseMoveEvent, rotateAt[0], rotateAt[1] + 60);
    EXPECT_NEAR(view->clipPlane->GetNormal()[0], 1.0, 1e-9);
    send(vtkCommand::MouseMoveEvent, rotateAt[0] + 60, rotateAt[1] + 60);
    // A component below 0.99 means a turn of more than about 8 degrees. The Z component stays 0
    // because a turn about Z keeps the normal in the XY plane.
    EXPECT_LT(view->clipPlane->GetNormal()[0], 0.99);
    EXPECT_NEAR(view->clipPlane->GetNormal()[2], 0.0, 1e-6);
    send(vtkCommand::LeftButtonReleaseEvent, rotateAt[0] + 60, rotateAt[1] + 60);
}

TEST_F(Interaction, HoveringAHandleHighlightsItAndMovingOffRestoresIt)
{
    setCuttingPlane(true);
    vtkAxisHandleWidget* widget = view->cuttingPlaneWidget;
    const auto at = onWidget(1.0, 0.0, 0.0);
    send(vtkCommand::MouseMoveEvent, at[0], at[1]);
    const double* head = widget->handles[0]->head->GetProperty()->GetColor();
    const double* shaft = widget->handles[0]->shaft->GetProperty()->GetColor();
    EXPECT_DOUBLE_EQ(head[0], 0.6);
    EXPECT_DOUBLE_EQ(head[2], 0.0);
    EXPECT_DOUBLE_EQ(shaft[1], 1.0);
    EXPECT_DOUBLE_EQ(shaft[2], 0.0);
    send(vtkCommand::MouseMoveEvent, 5, 5);
    // The properties are fetched again, so the check also holds if the widget exchanges an actor's
    // property instead of recolouring it.
    head = widget->handles[0]->head->GetProperty()->GetColor();
    shaft = widget->handles[0]->shaft->GetProperty()->GetColor();
    EXPECT_DOUBLE_EQ(head[0], 0.5);
    EXPECT_DOUBLE_EQ(shaft[2], 1.0);
}

TEST_F(Interaction, WheelAndMiddleDragDollyByTheirFactors)
{
    const double d0 = cameraDistance();
    send(vtkCommand::MouseWheelForwardEvent, 200, 200);
    // One wheel step divides the distance by 1.1 squared, 1.21, and the step back multiplies by
    // the same, so the two cancel out.
    EXPECT_NEAR(cameraDistance(), d0 / 1.21, 1e-9 * d0);
    EXPECT_NEAR(view->mainRenderer->GetActiveCamera()->GetParallelScale(), 0.26 * cameraDistance(), 1e-9);
    send(vtkCommand::MouseWheelBackwardEvent, 200, 200);
    EXPECT_NEAR(cameraDistance(), d0, 1e-9 * d0);

    // Up by as many pixels as the renderer's centre lies above the bottom: 1.1^10.
    const int centreY = int(view->mainRenderer->GetCenter()[1]);
    send(vtkCommand::MouseMoveEvent, 200, 10);
    send(vtkCommand::MiddleButtonPressEvent, 200, 10);
    send(vtkCommand::MouseMoveEvent, 200, 10 + centreY);
    send(vtkCommand::MiddleButtonReleaseEvent, 200, 10 + centreY);
    // centreY has lost its fraction, so the exponent is worked out from the exact centre. With a
    // centre of 200.5 the drag is 200 pixels long and the exponent is 9.975 instead of 10.
    EXPECT_NEAR(cameraDistance(), d0 / std::pow(1.1, 10.0 * centreY / view->mainRenderer->GetCenter()[1]),
                1e-6 * d0);
}

TEST_F(Interaction, RightDragPansOnlyWhileHeld)
{
    vtkCamera* camera = view->mainRenderer->GetActiveCamera();
    const double x0 = camera->GetFocalPoint()[0];
    // The scene follows the pointer, so a drag of 50 pixels to the left moves the camera to the
    // right. Position and focal point move together, which keeps the viewing direction.
    drag(vtkCommand::RightButtonPressEvent, vtkCommand::RightButtonReleaseEvent, 200, 200, 150, 200);
    const double panned = camera->GetFocalPoint()[0];
    EXPECT_GT(panned, x0);
    EXPECT_NEAR(camera->GetPosition()[0], panned, 1e-9);
    EXPECT_FALSE(style->rightDown);
    send(vtkCommand::MouseMoveEvent, 100, 200);
    EXPECT_EQ(camera->GetFocalPoint()[0], panned);
}

TEST_F(Interaction, ZoomToAreaReturnsToOrbitOnlyAfterARealRectangle)
{
    window->zoomToAreaAction->trigger();
    ASSERT_EQ(style->mode, InteractorStyleTovaline::ZoomToArea);
    vtkCamera* camera = view->mainRenderer->GetActiveCamera();
    const double d0 = camera->GetDistance();
    // A click without motion neither zooms nor leaves the mode.
    drag(vtkCommand::LeftButtonPressEvent, vtkCommand::LeftButtonReleaseEvent, 100, 100, 100, 100);
    EXPECT_EQ(style->mode, InteractorStyleTovaline::ZoomToArea);
    EXPECT_DOUBLE_EQ(camera->GetDistance(), d0);
    EXPECT_FALSE(style->rubberBandActive);

    // Wider than tall: the width ratio.
    const int* size = view->mainRenderer->GetSize();
    // The rectangle is a quarter of the view wide and only 20 pixels high. In a view 800 pixels
    // wide, half is 100, the rectangle 200 wide, and the distance falls to 200 / 800, a quarter of
    // d0.
    const int half = size[0] / 8;
    drag(vtkCommand::LeftButtonPressEvent, vtkCommand::LeftButtonReleaseEvent, 200 - half, 190,
         200 + half, 210);
    EXPECT_EQ(style->mode, InteractorStyleTovaline::Orbit);
    EXPECT_TRUE(window->orbitAction->isChecked());
    EXPECT_FALSE(window->zoomToAreaAction->isChecked());
    EXPECT_NEAR(camera->GetDistance(), d0 * 2 * half / size[0], 1e-6 * d0);
    EXPECT_GT(camera->GetClippingRange()[1], 0.0);
}

TEST_F(Interaction, PickAndAreaSelectSelectTheRegionsUnderThem)
{
    window->selectAction->trigger();
    ASSERT_EQ(style->mode, InteractorStyleTovaline::Select);
    // This point lies inside one triangle of A, away from the grid lines and the diagonals, so a
    // rounded pixel cannot land on a shared edge.
    const auto onA = displayOf(0.7, 1.2, 0.0);
    drag(vtkCommand::LeftButtonPressEvent, vtkCommand::LeftButtonReleaseEvent, onA[0], onA[1], onA[0], onA[1]);
    EXPECT_TRUE(regionA->selected);
    EXPECT_FALSE(regionB->selected);

    window->areaSelectAction->trigger();
    ASSERT_EQ(style->mode, InteractorStyleTovaline::AreaSelect);
    // The corners leave half a unit around square B, which covers x from 4 to 6 and y from 0 to 2,
    // and stay clear of A, which ends at x = 2.
    const auto corner1 = displayOf(3.5, -0.5, 0.0);
    const auto corner2 = displayOf(6.5, 2.5, 0.0);
    drag(vtkCommand::LeftButtonPressEvent, vtkCommand::LeftButtonReleaseEvent, corner1[0], corner1[1],
         corner2[0], corner2[1]);
    EXPECT_TRUE(regionB->selected);
    // An area pick stays in its mode.
    EXPECT_EQ(style->mode, InteractorStyleTovaline::AreaSelect);
}

TEST_F(Interaction, ControlPointDragsMoveSelectedPointsOnlyWhileEditing)
{
    auto* volume = new DeformVolume(2, 2, 2);
    window->volumes.push_back(volume);
    window->setCurrentVolume(0);
    // Of the eight points only the last, at (1, 1, 1), is selected; point 0 at the origin stays
    // unselected to show that a drag leaves such points in place.
    volume->selected[7] = 1;
    double before[3];
    volume->getControlPoint(7, &before[0], &before[1], &before[2]);
    window->translateCPAction->setEnabled(true);
    window->translateCPAction->trigger();
    ASSERT_EQ(style->mode, InteractorStyleTovaline::TranslatePoints);

    // Without the volume editor nothing moves.
    drag(vtkCommand::LeftButtonPressEvent, vtkCommand::LeftButtonReleaseEvent, 200, 200, 260, 200);
    double p[3];
    volume->getControlPoint(7, &p[0], &p[1], &p[2]);
    EXPECT_EQ(p[0], before[0]);

    // The dialog is made directly and not through its action, so the edit flag is set by hand.
    window->modifyVolume = new ModifyVolumeDlg(window.get());
    g_volumeEditMode = true;
    drag(vtkCommand::LeftButtonPressEvent, vtkCommand::LeftButtonReleaseEvent, 200, 200, 260, 200);
    const double moved = worldAtDepth(260, 200)[0] - worldAtDepth(200, 200)[0];
    volume->getControlPoint(7, &p[0], &p[1], &p[2]);
    EXPECT_NEAR(p[0], before[0] + moved, 1e-4);
    EXPECT_NEAR(p[1], before[1], 1e-4);
    volume->getControlPoint(0, &p[0], &p[1], &p[2]);
    EXPECT_EQ(p[0], 0.0);
    // The release recorded the move for undo.
    volume->undo();
    volume->getControlPoint(7, &p[0], &p[1], &p[2]);
    EXPECT_NEAR(p[0], before[0], 1e-9);

    // Scale: up by a quarter of the view's height (half of its view-coordinate span)
    // makes the distances from the selection's centre (0.5, 0.5, 0.5) 1.5 times longer.
    volume->selected[0] = 1;
    window->scaleCPAction->setEnabled(true);
    window->scaleCPAction->trigger();
    ASSERT_EQ(style->mode, InteractorStyleTovaline::ScalePoints);
    const int* size = view->mainRenderer->GetSize();
    drag(vtkCommand::LeftButtonPressEvent, vtkCommand::LeftButtonReleaseEvent, 200, 100, 200,
         100 + size[1] / 4);
    // Point 7 goes from 0.5 + 0.5 to 0.5 + 0.75 = 1.25, and point 0 from 0.5 - 0.5 to 0.5 - 0.75 =
    // -0.25.
    volume->getControlPoint(7, &p[0], &p[1], &p[2]);
    EXPECT_NEAR(p[0], 1.25, 1e-3);
    EXPECT_NEAR(p[2], 1.25, 1e-3);
    volume->getControlPoint(0, &p[0], &p[1], &p[2]);
    EXPECT_NEAR(p[1], -0.25, 1e-3);
    // The flag is global, so it is cleared here to keep it from reaching the tests that follow.
    g_volumeEditMode = false;
}

TEST_F(Interaction, AClickOnAControlPointMarkerSelectsThePointUnlessARegionHidesIt)
{
    // Point 7 at (1, 1, 1) in front of square A and point 3 right behind it at (1, 1, 0.5); point 0
    // behind the square at (0.5, 0.5, -1).
    auto* volume = new DeformVolume(2, 2, 2);
    volume->setControlPoint(3, 1.0, 1.0, 0.5);
    volume->setControlPoint(0, 0.5, 0.5, -1.0);
    volume->pushSnapshot();
    window->volumes.push_back(volume);
    window->setCurrentVolume(0);
    view->refreshVolumes();
    window->modifyVolumeAction->trigger();
    ASSERT_TRUE(g_volumeEditMode);
    view->renderWindow()->Render();
    window->selectAction->trigger();

    // Three pixels beside the marker's centre is still on it.
    const auto onSeven = displayOf(1.0, 1.0, 1.0);
    drag(vtkCommand::LeftButtonPressEvent, vtkCommand::LeftButtonReleaseEvent, onSeven[0] + 3, onSeven[1],
         onSeven[0] + 3, onSeven[1]);
    // Both markers lie almost on the same pixel, so the click has to take the nearer point alone,
    // and the square behind them must not be selected as well.
    EXPECT_EQ(volume->selected[7], 1);
    EXPECT_EQ(volume->selected[3], 0);
    EXPECT_FALSE(regionA->selected);

    // The line from the camera at (3, 1, 20) to this point crosses z = 0 near (0.62, 0.52), inside
    // square A, so the square covers the marker and takes the click.
    const auto onZero = displayOf(0.5, 0.5, -1.0);
    drag(vtkCommand::LeftButtonPressEvent, vtkCommand::LeftButtonReleaseEvent, onZero[0], onZero[1], onZero[0],
         onZero[1]);
    EXPECT_EQ(volume->selected[0], 0);
    EXPECT_TRUE(regionA->selected);
    window->modifyVolume->on_doneButton_clicked();
}

TEST_F(Interaction, SplinePointFollowsThePointerUntilTheRelease)
{
    ControlPointSpline spline;
    spline.points = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}};
    spline.fitCurve();
    spline.updateActors();
    spline.selectedIndex = 2;
    // The style holds a plain pointer to a spline on this test's stack. The release at the end
    // clears it before the spline goes out of scope.
    style->draggedSpline = &spline;
    const double cameraX = view->mainRenderer->GetActiveCamera()->GetPosition()[0];
    send(vtkCommand::MouseMoveEvent, 200, 200);
    send(vtkCommand::LeftButtonPressEvent, 200, 200);
    send(vtkCommand::MouseMoveEvent, 230, 220);
    const auto a = worldAtDepth(200, 200);
    // The selected point starts at (2, 0, 0), so its X should be 2 plus the pointer's motion and
    // its Y the motion alone. The neighbouring point must stay where it was.
    const auto b = worldAtDepth(230, 220);
    // The style converts at the depth before its own clipping-range reset: equal to float depth precision.
    EXPECT_NEAR(spline.points[2][0], 2.0 + b[0] - a[0], 1e-3);
    EXPECT_NEAR(spline.points[2][1], b[1] - a[1], 1e-3);
    EXPECT_EQ(spline.points[1][0], 1.0);
    // The drag turned no camera.
    EXPECT_EQ(view->mainRenderer->GetActiveCamera()->GetPosition()[0], cameraX);
    send(vtkCommand::LeftButtonReleaseEvent, 230, 220);
    EXPECT_EQ(style->draggedSpline, nullptr);
    EXPECT_EQ(spline.selectedIndex, -1);
}
