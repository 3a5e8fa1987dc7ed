/*
 * Plays mouse events and button presses against the pipe page of the primitives dialog, covering
 * its path spline, the tube made from it and the coordinates dialog for a single point. A point in
 * the world is turned into a pixel with displayOf(), and send() plays an event there, so picking
 * runs through the view as it does for a user. Pixels depend on the camera, and a spline changed
 * by hand is refitted, given new actors and rendered before the next pick.
 */
#include "modeling/tests/ModelingFixture.h"

#include "app/InteractorStyleTovaline.h"
#include "modeling/ControlPointSpline.h"
#include "modeling/PrimitivesDlg.h"
#include "modeling/SetCPCoordsDlg.h"
#include "regions/Region.h"

#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <TopAbs_ShapeEnum.hxx>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <array>
#include <cmath>

namespace {

class Pipe : public ModelingTest
{
protected:
    void SetUp() override
    {
        ModelingTest::SetUp();
        dialog = openPrimitives();
        vtkCamera* camera = view->mainRenderer->GetActiveCamera();
        camera->SetFocalPoint(0.0, 0.0, 0.5);
        camera->SetPosition(0.0, 0.0, 6.0);
        camera->SetViewUp(0.0, 1.0, 0.0);
        dialog->ui.pipeButton->click();
        // Borrowed from the dialog, and to be read again when the page is entered anew.
        spline = dialog->mySpline;
        view->renderWindow()->Render();
    }

    void send(unsigned long event, const std::array<int, 2>& at)
    {
        vtkRenderWindowInteractor* interactor = view->interactor();
        // The position is set before the event is raised, because handlers read it from the
        // interactor; the two zeros say that neither Control nor Shift is held.
        interactor->SetEventInformation(at[0], at[1], 0, 0);
        interactor->InvokeEvent(event, nullptr);
    }

    // Projects with the main renderer's current camera, so a pixel is stale once the camera moves.
    // Rounding puts it at most half a pixel off in each direction.
    std::array<int, 2> displayOf(const ControlPointSpline::Point& p)
    {
        vtkRenderer* renderer = view->mainRenderer;
        renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
        renderer->WorldToDisplay();
        const double* d = renderer->GetDisplayPoint();
        return {int(std::lround(d[0])), int(std::lround(d[1]))};
    }

    SetCPCoordsDlg* rightClickMarker(int index)
    {
        const auto at = displayOf(spline->points[static_cast<size_t>(index)]);
        send(vtkCommand::RightButtonPressEvent, at);
        send(vtkCommand::RightButtonReleaseEvent, at);
        // Null when the window has no such dialog. The search takes in the whole window, so an
        // earlier dialog must be deleted first or it may be the one found.
        return window->findChild<SetCPCoordsDlg*>();
    }

    PrimitivesDlg* dialog = nullptr;
    ControlPointSpline* spline = nullptr;
};

} // namespace

TEST_F(Pipe, InAnEmptySceneThePathRunsAlongXAndMakesATubeFaceEachPress)
{
    ASSERT_NE(spline, nullptr);
    ASSERT_EQ(spline->points.size(), 2u);
    EXPECT_EQ(spline->points[0], (ControlPointSpline::Point{-0.75, 0.0, 0.5}));
    EXPECT_EQ(spline->points[1], (ControlPointSpline::Point{0.75, 0.0, 0.5}));
    // A tenth of the path's length of 1.5.
    EXPECT_EQ(dialog->ui.pipeRadiusEdit->text(), "0.15");

    dialog->ui.createPipeButton->click();
    dialog->ui.createPipeButton->click();
    ASSERT_EQ(doc->regions.size(), 2u);
    for (const Region* pipe : doc->regions) {
        EXPECT_EQ(pipe->name, "pipe");
        EXPECT_EQ(pipe->shape.ShapeType(), TopAbs_FACE);
        EXPECT_NE(pipe->actor, nullptr);
        // The side of a cylinder without its ends: 2 pi * 0.15 * 1.5, about 1.414.
        EXPECT_NEAR(areaOf(pipe->shape), 2.0 * M_PI * 0.15 * 1.5, 1e-3);
    }
    EXPECT_EQ(dialog->mySpline, spline);
}

TEST_F(Pipe, ARadiusOfZeroOrLessIsReportedAndAddsNothing)
{
    // The word "wide" is no number and is refused with the same message as zero.
    for (const char* radius : {"0", "-1", "wide"}) {
        SCOPED_TRACE(radius);
        dialog->ui.pipeRadiusEdit->setText(radius);
        expectError([&] { dialog->ui.createPipeButton->click(); },
                    "The pipe cannot be made along this path with this radius.");
        EXPECT_TRUE(doc->regions.empty());
    }
}

TEST_F(Pipe, ATubeWiderThanTheTightestBendOfItsPathIsRefused)
{
    // A path bent sharply at its middle point.
    spline->points = {{-1.0, 0.0, 0.5}, {0.0, 1.0, 0.5}, {1.0, 0.0, 0.5}};
    // The actors are left as they are, since this test makes pipes and picks nothing.
    spline->fitCurve();
    for (const char* radius : {"0.6", "5"}) {
        SCOPED_TRACE(radius);
        dialog->ui.pipeRadiusEdit->setText(radius);
        ModalAnswerer answerer(ModalAnswerer::pressButton(QMessageBox::Ok));
        dialog->ui.createPipeButton->click();
        EXPECT_TRUE(answerer.answered());
        // Just the start is compared, which leaves open whatever text follows it.
        EXPECT_TRUE(answerer.text.startsWith("The pipe radius must be smaller than the smallest bend radius of its path"))
            << answerer.text.toStdString();
        EXPECT_TRUE(doc->regions.empty());
    }
    dialog->ui.pipeRadiusEdit->setText("0.05");
    dialog->ui.createPipeButton->click();
    ASSERT_EQ(doc->regions.size(), 1u);
    EXPECT_NE(doc->regions[0]->actor, nullptr);
}

// A helix of radius 1 rising 0.3 a turn bends with a radius of about 1, so a tube of radius 0.3
// passes the bend test, but its turns run through one another.
TEST_F(Pipe, ATubeWhosePathComesBackNearItselfIsRefused)
{
    spline->points.clear();
    const double pitch = 0.3;
    // Sixteen points, 30 degrees apart, end at 450 degrees: one and a quarter turns.
    for (int k = 0; k <= 15; ++k) {
        const double a = 2.0 * M_PI * k / 12.0;
        spline->points.push_back({std::cos(a), std::sin(a), pitch * k / 12.0});
    }
    ASSERT_TRUE(spline->fitCurve());
    dialog->ui.pipeRadiusEdit->setText("0.3");
    // The tube's diameter is 0.6, but the turns are only 0.3 apart.
    expectError([&] { dialog->ui.createPipeButton->click(); },
                "The pipe would run through itself: its path comes back nearer to itself than the pipe's diameter.");
    EXPECT_TRUE(doc->regions.empty());
    // Turns 0.3 apart leave room for a tube of diameter 0.28.
    dialog->ui.pipeRadiusEdit->setText("0.14");
    dialog->ui.createPipeButton->click();
    ASSERT_EQ(doc->regions.size(), 1u);
    // One turn unrolled is the hypotenuse of 2 pi and 0.3, about 6.290. Times 1.25 turns and the
    // circumference 2 pi * 0.14 this makes about 6.92.
    const double area = 2.0 * M_PI * 0.14 * 1.25 * std::hypot(2.0 * M_PI, pitch);
    EXPECT_NEAR(areaOf(doc->regions[0]->shape), area, 0.01 * area);
}

TEST_F(Pipe, InASceneThePathStartsAcrossTheMiddleOfTheView)
{
    dialog->ui.boxButton->click();
    dialog->ui.createBoxButton->click();
    dialog->ui.mainMenuButton->click();
    dialog->ui.pipeButton->click();
    // Leaving the page and coming back gives a path laid out for the new scene, so the pointer
    // from SetUp() must not be used any more.
    spline = dialog->mySpline;
    view->renderWindow()->Render();
    vtkRenderer* overlay = view->overlayRenderer;
    const int* size = overlay->GetSize();
    const auto a = displayOf(spline->points[0]);
    const auto b = displayOf(spline->points[1]);
    // The ends are expected one eighth of the width in from either side, at half height.
    EXPECT_NEAR(a[0], size[0] / 8.0, 1.5);
    EXPECT_NEAR(b[0], size[0] * 7.0 / 8.0, 1.5);
    EXPECT_NEAR(a[1], size[1] / 2.0, 1.5);
    const double d = std::sqrt(std::pow(spline->points[1][0] - spline->points[0][0], 2)
                               + std::pow(spline->points[1][1] - spline->points[0][1], 2)
                               + std::pow(spline->points[1][2] - spline->points[0][2], 2));
    EXPECT_NEAR(dialog->ui.pipeRadiusEdit->text().toDouble(), 0.1 * d, 1e-5 * d);
}

TEST_F(Pipe, APressOnTheCurveInsertsAPointThatTheNextPressDrags)
{
    // This point lies on the straight starting path between x = -0.75 and 0.75, away from both
    // markers, so the press hits the curve and not a marker.
    const auto middle = displayOf({0.0, 0.0, 0.5});
    send(vtkCommand::MouseMoveEvent, middle);
    send(vtkCommand::LeftButtonPressEvent, middle);
    send(vtkCommand::LeftButtonReleaseEvent, middle);
    ASSERT_EQ(spline->points.size(), 3u);
    EXPECT_NEAR(spline->points[1][0], 0.0, 0.02);
    EXPECT_NEAR(spline->points[1][2], 0.5, 0.02);
    EXPECT_EQ(spline->points[2], (ControlPointSpline::Point{0.75, 0.0, 0.5}));
    view->renderWindow()->Render();

    const auto marker = displayOf(spline->points[1]);
    send(vtkCommand::MouseMoveEvent, marker);
    send(vtkCommand::LeftButtonPressEvent, marker);
    EXPECT_EQ(view->interactorStyle->draggedSpline, spline);
    EXPECT_EQ(spline->selectedIndex, 1);
    // Forty pixels up, which the drag must turn into a rise in Y because the camera's up vector is
    // Y.
    const std::array<int, 2> above = {marker[0], marker[1] + 40};
    send(vtkCommand::MouseMoveEvent, above);
    send(vtkCommand::LeftButtonReleaseEvent, above);
    EXPECT_EQ(spline->selectedIndex, -1);
    EXPECT_GT(spline->points[1][1], 0.1);
    // The curve follows the moved point.
    const gp_Pnt top = spline->curve->Value(0.5 * (spline->curve->FirstParameter() + spline->curve->LastParameter()));
    EXPECT_GT(top.Y(), 0.05);
}

// The largest distance of the first curve's points from the second curve.
double farthestFrom(const Handle(Geom_BSplineCurve)& from, const Handle(Geom_BSplineCurve)& to)
{
    // Compares 201 points spread evenly over the parameter range. It measures one way only, so a
    // caller that wants both curves to agree runs it in both directions.
    double farthest = 0.0;
    for (int i = 0; i <= 200; ++i) {
        const gp_Pnt p = from->Value(from->FirstParameter() + (from->LastParameter() - from->FirstParameter()) * i / 200.0);
        GeomAPI_ProjectPointOnCurve projection(p, to);
        // A point at or past an end of the target may have no perpendicular foot on it; the nearer
        // end then gives the distance.
        farthest = std::max(farthest, projection.NbPoints() > 0 ? projection.LowerDistance()
                                                                 : std::min(p.Distance(to->StartPoint()),
                                                                            p.Distance(to->EndPoint())));
    }
    return farthest;
}

// Points added by clicks on the curve, straight or bent, lie on it where it was clicked, in
// their order along it, and leave its shape as it was, so that a later click on the old line
// still finds it.
TEST_F(Pipe, PointsClickedOntoTheCurveLeaveItsShapeAsItWas)
{
    const std::vector<ControlPointSpline::Point> paths[] = {
        {{-0.75, 0.0, 0.5}, {0.75, 0.0, 0.5}},
        {{-0.75, 0.0, 0.5}, {0.0, 0.5, 0.5}, {0.75, -0.2, 0.5}},
    };
    // Where the clicks fall along the first curve, as shares of its parameter range.
    const double clicks[] = {0.1, 0.55, 0.3, 0.8, 0.2, 0.45, 0.65, 0.9};
    // The shares do not rise steadily, so new points have to go between earlier ones and not just
    // after the last.
    for (const auto& path : paths) {
        SCOPED_TRACE(path.size());
        spline->points = path;
        spline->fitCurve();
        spline->updateActors();
        view->renderWindow()->Render();
        // A copy of its own, so targets and comparisons stay with the shape before the first
        // click, however the spline is refitted.
        const Handle(Geom_BSplineCurve) first = Handle(Geom_BSplineCurve)::DownCast(spline->curve->Copy());
        for (const double share : clicks) {
            SCOPED_TRACE(share);
            const gp_Pnt target = first->Value(first->FirstParameter() + share * (first->LastParameter() - first->FirstParameter()));
            const auto at = displayOf({target.X(), target.Y(), target.Z()});
            const std::vector<ControlPointSpline::Point> before = spline->points;
            send(vtkCommand::MouseMoveEvent, at);
            send(vtkCommand::LeftButtonPressEvent, at);
            send(vtkCommand::LeftButtonReleaseEvent, at);
            ASSERT_EQ(spline->points.size(), before.size() + 1);
            EXPECT_LT(farthestFrom(first, spline->curve), 1e-7);
            EXPECT_LT(farthestFrom(spline->curve, first), 1e-7);
            // The new point: on the curve, under the click, the others kept in order.
            std::vector<ControlPointSpline::Point> others = spline->points;
            // The added point is the one with no exact equal in the earlier list; taking it out
            // must give that list back in the same order.
            const auto added = std::find_if(others.begin(), others.end(), [&](const ControlPointSpline::Point& p) {
                return std::find(before.begin(), before.end(), p) == before.end();
            });
            ASSERT_NE(added, others.end());
            const ControlPointSpline::Point point = *added;
            others.erase(added);
            EXPECT_EQ(others, before);
            GeomAPI_ProjectPointOnCurve onCurve(gp_Pnt(point[0], point[1], point[2]), spline->curve);
            ASSERT_GT(onCurve.NbPoints(), 0);
            EXPECT_LT(onCurve.LowerDistance(), 1e-9);
            const auto shown = displayOf(point);
            // Two pixels in all are allowed, as the click was itself rounded to a whole pixel.
            EXPECT_LE(std::abs(shown[0] - at[0]) + std::abs(shown[1] - at[1]), 2);
            double previous = -1e300;
            for (const ControlPointSpline::Point& p : spline->points) {
                GeomAPI_ProjectPointOnCurve along(gp_Pnt(p[0], p[1], p[2]), spline->curve);
                // A point without a projection repeats the previous parameter and so passes the
                // order check.
                const double u = along.NbPoints() > 0 ? along.LowerDistanceParameter() : previous;
                EXPECT_GE(u, previous);
                previous = u;
            }
            view->renderWindow()->Render();
        }
        EXPECT_EQ(spline->points.size(), path.size() + std::size(clicks));
    }
}

TEST_F(Pipe, APressBesideTheSplineIsLeftToTheView)
{
    // A pixel near the corner, well off the path that crosses the middle of the view.
    const std::array<int, 2> corner = {5, 5};
    send(vtkCommand::MouseMoveEvent, corner);
    send(vtkCommand::LeftButtonPressEvent, corner);
    send(vtkCommand::LeftButtonReleaseEvent, corner);
    EXPECT_EQ(spline->points.size(), 2u);
    EXPECT_EQ(view->interactorStyle->draggedSpline, nullptr);
    send(vtkCommand::RightButtonPressEvent, corner);
    send(vtkCommand::RightButtonReleaseEvent, corner);
    EXPECT_EQ(window->findChild<SetCPCoordsDlg*>(), nullptr);
}

TEST_F(Pipe, TheCoordinatesDialogMovesOrDeletesItsPoint)
{
    SetCPCoordsDlg* coords = rightClickMarker(1);
    ASSERT_NE(coords, nullptr);
    EXPECT_TRUE(coords->isVisible());
    EXPECT_EQ(coords->windowTitle(), "Set Coords");
    EXPECT_EQ(coords->xEdit->text(), "0.75");
    EXPECT_EQ(coords->zEdit->text(), "0.5");
    EXPECT_EQ(spline->selectedIndex, -1);
    // Two points are the least a path can have, so the dialog must refuse and stay open.
    expectError([&] { coords->deleteButton->click(); }, "You can't remove that point");
    EXPECT_EQ(spline->points.size(), 2u);
    EXPECT_TRUE(coords->isVisible());
    coords->xEdit->setText("2");
    coords->yEdit->setText("1");
    QPointer<SetCPCoordsDlg> guard(coords);
    coords->okButton->click();
    // Z was not edited and comes back from its text, 0.5, unchanged.
    EXPECT_EQ(spline->points[1], (ControlPointSpline::Point{2.0, 1.0, 0.5}));
    const gp_Pnt end = spline->curve->Value(spline->curve->LastParameter());
    EXPECT_NEAR(end.X(), 2.0, 1e-3);
    // DeferredDelete events wait for an event loop, and none runs here, so they are delivered by
    // hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());

    // A third point makes the deletion below permissible.
    spline->points.insert(spline->points.begin() + 1, {0.0, 0.3, 0.5});
    spline->fitCurve();
    spline->updateActors();
    view->renderWindow()->Render();
    coords = rightClickMarker(1);
    ASSERT_NE(coords, nullptr);
    coords->deleteButton->click();
    ASSERT_EQ(spline->points.size(), 2u);
    EXPECT_EQ(spline->points[1], (ControlPointSpline::Point{2.0, 1.0, 0.5}));
}

TEST_F(Pipe, ACoordinatesDialogGoesWithItsSpline)
{
    QPointer<SetCPCoordsDlg> coords = rightClickMarker(0);
    ASSERT_FALSE(coords.isNull());
    // Leaving the page ends the spline, and a dialog left open would hold a dangling pointer to
    // it.
    dialog->ui.mainMenuButton->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(coords.isNull());
}
