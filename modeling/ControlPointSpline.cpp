/*
 * Keeps a B-spline curve in step with an editable list of points and shows both in the overlay.
 * fitCurve turns the points into a curve and remembers the list it succeeded with, so that a
 * failed fit can go back to it; insertPoint extends the points, the remembered list and the curve
 * together, without a fit. updateActors only reads the points, the curve and selectedIndex, so it
 * has to come after fitCurve, or the polyline still shows the previous curve beside the moved
 * markers.
 */
#include "modeling/ControlPointSpline.h"

#include "app/MyQVTKWidget.h"
#include "regions/ActorHelpers.h"
#include "regions/Region.h"

#include <GeomAPI_PointsToBSpline.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <vtkActor.h>
#include <vtkAssembly.h>
#include <vtkDistanceToCamera.h>
#include <vtkGlyph3D.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include <algorithm>

namespace {

// Null without a main widget, which lets the destructor and clear run when there is no view.
vtkRenderer* overlayRenderer()
{
    return g_mainWidget ? g_mainWidget->overlayRenderer.Get() : nullptr;
}

// One group of markers: spheres scaled by their distance to the camera, so that they keep one
// size on the screen, in colour (1, green, 0).
vtkSmartPointer<vtkActor> markerGroup(const std::vector<ControlPointSpline::Point>& group, vtkSphereSource* sphere,
                                      double green)
{
    vtkNew<vtkPoints> points;
    for (const ControlPointSpline::Point& p : group)
        points->InsertNextPoint(p.data());
    vtkNew<vtkPolyData> data;
    data->SetPoints(points);
    // With a screen size of 1 the filter gives each point the world length of about one pixel
    // there. The sphere of radius 4 built in updateActors is multiplied by it and so covers about
    // 4 pixels in radius at every depth.
    vtkNew<vtkDistanceToCamera> distance;
    distance->SetInputData(data);
    distance->SetScreenSize(1.0);
    distance->SetRenderer(g_mainWidget->mainRenderer);
    vtkNew<vtkGlyph3D> glyph;
    glyph->SetSourceConnection(sphere->GetOutputPort());
    glyph->SetInputConnection(distance->GetOutputPort());
    glyph->SetScaleMode(VTK_SCALE_BY_SCALAR);
    // The array is chosen by name, so that the scale comes from the camera distance and not from
    // whatever scalars are active.
    glyph->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, "DistanceToCamera");
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(glyph->GetOutputPort());
    // The scale values travel on with the glyphs; mapped as scalars they would override the colour
    // set on the actor.
    mapper->ScalarVisibilityOff();
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(1.0, green, 0.0);
    applySurfaceLighting(actor);
    actor->GetProperty()->SetInterpolationToGouraud();
    return actor;
}

} // namespace

ControlPointSpline::ControlPointSpline() = default;

ControlPointSpline::~ControlPointSpline()
{
    removeActors();
}

bool ControlPointSpline::fitCurve()
{
    // Stays null on every way of failing (too few points, a fit that is not done, an exception),
    // so one test below covers them all.
    Handle(Geom_BSplineCurve) fitted;
    const int n = static_cast<int>(points.size());
    if (n >= 2) {
        // OpenCASCADE arrays run from 1 to n here, hence the i + 1 below.
        TColgp_Array1OfPnt poles(1, n);
        for (int i = 0; i < n; ++i)
            poles.SetValue(i + 1, gp_Pnt(points[i][0], points[i][1], points[i][2]));
        try {
            GeomAPI_PointsToBSpline fit(poles, 3, 8, GeomAbs_C2, 0.001);
            if (fit.IsDone())
                fitted = fit.Curve();
        } catch (const Standard_Failure&) {
            fitted.Nullify();
        }
    }
    if (fitted.IsNull()) {
        // Without an earlier curve there is nothing to go back to and the points stay, so a path
        // can be started with a single point although this returns false.
        if (!curve.IsNull()) {
            points = fittedPoints;
            // The restored list may be shorter. If a fourth point made the fit fail, three come
            // back, and a selected index 3 would point past the end.
            if (selectedIndex >= static_cast<int>(points.size()))
                selectedIndex = -1;
        }
        return false;
    }
    curve = fitted;
    // Must change together with the curve: the rollback above relies on this list belonging to the
    // curve that is kept.
    fittedPoints = points;
    return true;
}

namespace {

// The parameter of the curve's point nearest to the place.
double nearestParameter(const Handle(Geom_BSplineCurve)& curve, const ControlPointSpline::Point& place)
{
    const gp_Pnt p(place[0], place[1], place[2]);
    // Finds the feet of the perpendiculars from the place to the curve; of several, the nearest
    // one counts.
    GeomAPI_ProjectPointOnCurve projection(p, curve);
    if (projection.NbPoints() > 0)
        return projection.LowerDistanceParameter();
    // Beyond the curve's ends no perpendicular foot exists: the nearer end is nearest.
    return p.SquareDistance(curve->StartPoint()) <= p.SquareDistance(curve->EndPoint()) ? curve->FirstParameter()
                                                                                          : curve->LastParameter();
}

} // namespace

// Works in curve parameters: the place is projected to a parameter, which is then ranked among
// those of the inner points to find the list position.
int ControlPointSpline::insertPoint(const Point& place)
{
    const int n = static_cast<int>(points.size());
    if (curve.IsNull() || n < 2)
        return -1;
    const double u = nearestParameter(curve, place);
    // Starts from the slot before the last point, and the loop looks at inner points only, so the
    // ends of the path keep their places. With four points whose inner ones lie at 0.3 and 0.7, u
    // = 0.5 gives index 2, u = 0.1 gives 1, and u = 0.9 passes both and keeps 3.
    int index = n - 1;
    for (int k = 1; k <= n - 2; ++k) {
        // The curve only approximates its points and no parameters are stored for them, so each
        // inner point is projected as well.
        if (u < nearestParameter(curve, points[static_cast<size_t>(k)])) {
            index = k;
            break;
        }
    }
    // A refit through the new point would move the whole curve; the knot only lets the point's
    // later drag bend the curve there. The curve may be held elsewhere (a pipe made along it):
    // the knot goes into a copy.
    Handle(Geom_BSplineCurve) refined = Handle(Geom_BSplineCurve)::DownCast(curve->Copy());
    // With false as the last argument, a knot already present within the tolerance is not made
    // multiple, which would lower the smoothness there.
    refined->InsertKnot(u, 1, Precision::PConfusion(), false);
    const gp_Pnt onCurve = refined->Value(u);
    points.insert(points.begin() + index, {onCurve.X(), onCurve.Y(), onCurve.Z()});
    curve = refined;
    // The new point lies on the curve, so the longer list counts as fitted; a fit that fails later
    // keeps this point.
    fittedPoints = points;
    return index;
}

std::vector<ControlPointSpline::Point> ControlPointSpline::samplePoints(int n) const
{
    std::vector<Point> samples;
    // Besides a missing curve this stops n = 1, which would divide by zero in the step.
    if (curve.IsNull() || n < 2)
        return samples;
    const double first = curve->FirstParameter();
    const double range = curve->LastParameter() - first;
    const double step = 1.0 / (n - 1);
    double t = 0.0;
    for (int i = 0; i < n; ++i, t += step) {
        // Adding up the step can round to slightly more than 1, which would evaluate past the
        // curve's end. For n = 5 the step is 0.25 and t runs 0, 0.25, 0.5, 0.75, 1.
        const gp_Pnt p = curve->Value(first + range * std::min(t, 1.0));
        samples.push_back({p.X(), p.Y(), p.Z()});
    }
    return samples;
}

void ControlPointSpline::removeActors()
{
    if (vtkRenderer* overlay = overlayRenderer()) {
        if (curveActor)
            overlay->RemoveActor(curveActor);
        if (pointActor)
            overlay->RemoveActor(pointActor);
    }
    // Released even when there is no overlay, so repeated calls do no harm.
    curveActor = nullptr;
    pointActor = nullptr;
}

void ControlPointSpline::updateActors()
{
    removeActors();
    vtkRenderer* overlay = overlayRenderer();
    if (!overlay)
        return;
    // Three points give 30 samples. Without a curve the list is empty, and the markers alone are
    // drawn.
    const std::vector<Point> samples = samplePoints(10 * static_cast<int>(points.size()));
    if (!samples.empty()) {
        std::vector<double> xyz;
        for (const Point& p : samples)
            xyz.insert(xyz.end(), p.begin(), p.end());
        curveActor = createPolylineActor(static_cast<int>(samples.size()), xyz.data());
        curveActor->GetProperty()->SetColor(1.0, 1.0, 0.0);
        overlay->AddActor(curveActor);
    }
    vtkNew<vtkSphereSource> sphere;
    sphere->SetRadius(4.0);
    // Colour belongs to an actor, not to a single glyph, so the selected point needs a group of
    // its own.
    std::vector<Point> unselected;
    for (size_t i = 0; i < points.size(); ++i)
        if (static_cast<int>(i) != selectedIndex)
            unselected.push_back(points[i]);
    pointActor = vtkSmartPointer<vtkAssembly>::New();
    pointActor->AddPart(markerGroup(unselected, sphere, 0.5));
    // selectedIndex is public and may be out of step with the points, so its range is checked
    // before it is used.
    if (selectedIndex >= 0 && selectedIndex < static_cast<int>(points.size()))
        pointActor->AddPart(markerGroup({points[static_cast<size_t>(selectedIndex)]}, sphere, 1.0));
    overlay->AddActor(pointActor);
}

void ControlPointSpline::clear()
{
    removeActors();
    // Swapping with an empty vector also gives back the memory, which clear() on the vector need
    // not do.
    std::vector<Point>().swap(points);
    std::vector<Point>().swap(fittedPoints);
    curve.Nullify();
    selectedIndex = -1;
}
