/*
 * Checks a control-point spline on its own, without a dialog: the fit through its points, the
 * actors it puts in the overlay renderer, and what stays after a failed fit or a clear. The
 * fixture fixes the camera and builds a two-point spline, and the tests then change points,
 * selection or camera and look at the result. A change to the points takes fitCurve() and then
 * updateActors() to reach the screen.
 */
#include "modeling/tests/ModelingFixture.h"

#include "modeling/ControlPointSpline.h"

#include <vtkActor.h>
#include <vtkAssembly.h>
#include <vtkCamera.h>
#include <vtkDataSet.h>
#include <vtkMapper.h>
#include <vtkProp3DCollection.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

namespace {

class Spline : public ModelingTest
{
protected:
    void SetUp() override
    {
        ModelingTest::SetUp();
        vtkCamera* camera = view->mainRenderer->GetActiveCamera();
        camera->SetFocalPoint(0.0, 0.0, 0.0);
        camera->SetPosition(0.0, 0.0, 10.0);
        camera->SetViewUp(0.0, 1.0, 0.0);
        spline.points = {{0.0, 0.0, 0.0}, {2.0, 1.0, 0.0}};
        spline.fitCurve();
        spline.updateActors();
        view->renderWindow()->Render();
    }

    // Counts rather than asks whether the prop is there, so a prop added twice by a second rebuild
    // shows up as 2.
    int overlayCount(vtkProp* prop) const
    {
        int count = 0;
        vtkPropCollection* props = view->overlayRenderer->GetViewProps();
        for (int i = 0; i < props->GetNumberOfItems(); ++i)
            count += props->GetItemAsObject(i) == prop;
        return count;
    }

    // The marker groups of the assembly, in order.
    std::vector<vtkActor*> markerGroups() const
    {
        std::vector<vtkActor*> groups;
        vtkProp3DCollection* parts = spline.pointActor->GetParts();
        for (int i = 0; i < parts->GetNumberOfItems(); ++i)
            groups.push_back(vtkActor::SafeDownCast(parts->GetItemAsObject(i)));
        return groups;
    }

    ControlPointSpline spline;
};

} // namespace

TEST_F(Spline, TwoPointsGiveACurveBetweenThemAndTwoOrangeMarkers)
{
    const auto samples = spline.samplePoints(20);
    ASSERT_EQ(samples.size(), 20u);
    EXPECT_NEAR(samples.front()[0], 0.0, 1e-9);
    EXPECT_NEAR(samples.back()[0], 2.0, 1e-9);
    EXPECT_NEAR(samples.back()[1], 1.0, 1e-9);
    ASSERT_NE(spline.curveActor, nullptr);
    // Twenty samples are joined by 19 line cells.
    EXPECT_EQ(spline.curveActor->GetMapper()->GetInput()->GetNumberOfCells(), 19);
    double colour[3];
    spline.curveActor->GetProperty()->GetColor(colour);
    EXPECT_EQ(colour[2], 0.0);
    EXPECT_EQ(colour[1], 1.0);
    const auto groups = markerGroups();
    // With nothing selected there is a single group that holds both markers.
    ASSERT_EQ(groups.size(), 1u);
    groups[0]->GetProperty()->GetColor(colour);
    EXPECT_EQ(colour[1], 0.5);
    EXPECT_GT(groups[0]->GetMapper()->GetInput()->GetNumberOfPoints(), 0);
}

TEST_F(Spline, TheSelectedPointAloneIsYellowAndRebuildingKeepsOneOfEachActor)
{
    spline.selectedIndex = 1;
    spline.updateActors();
    // The second call is the one that would leave duplicates behind if the old actors were not
    // taken out.
    spline.updateActors();
    EXPECT_EQ(overlayCount(spline.curveActor), 1);
    EXPECT_EQ(overlayCount(spline.pointActor), 1);
    EXPECT_EQ(view->overlayRenderer->GetViewProps()->GetNumberOfItems(), 2);
    view->renderWindow()->Render();
    const auto groups = markerGroups();
    ASSERT_EQ(groups.size(), 2u);
    double colour[3];
    groups[1]->GetProperty()->GetColor(colour);
    EXPECT_EQ(colour[1], 1.0);
    // The yellow marker sits on the selected point, the orange group on the other one only.
    const double* yellow = groups[1]->GetBounds();
    const double* orange = groups[0]->GetBounds();
    EXPECT_NEAR(0.5 * (yellow[0] + yellow[1]), 2.0, 1e-6);
    EXPECT_NEAR(0.5 * (orange[0] + orange[1]), 0.0, 1e-6);
    // The points are 2 apart in x, so a group narrower than 0.5 cannot hold both.
    EXPECT_LT(orange[1] - orange[0], 0.5);
}

TEST_F(Spline, MarkersKeepTheirSizeOnTheScreen)
{
    auto width = [this] {
        view->renderWindow()->Render();
        // Both points lie at z = 0: the depth of the group is one marker's.
        const double* bounds = markerGroups()[0]->GetBounds();
        return bounds[5] - bounds[4];
    };
    const double near = width();
    EXPECT_GT(near, 0.0);
    // Twice as far, as the view's dolly moves away: the same on the screen under either projection.
    vtkCamera* camera = view->mainRenderer->GetActiveCamera();
    camera->SetPosition(0.0, 0.0, 20.0);
    camera->SetParallelScale(2.0 * camera->GetParallelScale());
    // The distance goes from 10 to 20, so a marker of constant screen size must double in world
    // units; 5 percent of the first width is allowed.
    EXPECT_NEAR(width(), 2.0 * near, 0.05 * near);
}

TEST_F(Spline, AFitThatCannotBeMadeKeepsTheLastGoodCurveAndPoints)
{
    const Handle(Geom_BSplineCurve) good = spline.curve;
    // Repeats the first point, giving {0,0,0}, {0,0,0}, {2,1,0}: two neighbours coincide and the
    // fit has to fail.
    spline.points.insert(spline.points.begin() + 1, spline.points[0]);
    EXPECT_FALSE(spline.fitCurve());
    // Handles compare by the object they point to, so this asks for the very same curve and not an
    // equal one.
    EXPECT_EQ(spline.curve, good);
    ASSERT_EQ(spline.points.size(), 2u);
    EXPECT_EQ(spline.points[1], (ControlPointSpline::Point{2.0, 1.0, 0.0}));
    spline.updateActors();
    EXPECT_NE(spline.curveActor, nullptr);
}

TEST_F(Spline, ClearForgetsEverything)
{
    spline.clear();
    EXPECT_TRUE(spline.points.empty());
    EXPECT_TRUE(spline.curve.IsNull());
    EXPECT_EQ(spline.curveActor, nullptr);
    EXPECT_EQ(spline.pointActor, nullptr);
    EXPECT_EQ(view->overlayRenderer->GetViewProps()->GetNumberOfItems(), 0);
}
