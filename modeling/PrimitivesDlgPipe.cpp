/*
 * Lets the user shape a path in the 3-D view and sweeps a round tube along it into a new CAD
 * region. The pipe button starts a two-point spline; mouse presses go through pickedMarker, which
 * leads to inserting a point, dragging one or opening its coordinates dialog. Creating the pipe
 * first compares the radius with the tightest bend, then builds the face and then looks for
 * self-intersection. The spline is shared with the interactor style and the coordinates dialogs,
 * so it must be removed through deleteMySpline.
 */
#include "modeling/PrimitivesDlg.h"

#include "app/InteractorStyleTovaline.h"
#include "app/MainWindowAccess.h"
#include "app/MyQVTKWidget.h"
#include "modeling/ControlPointSpline.h"
#include "modeling/ModelingHelpers.h"
#include "modeling/SetCPCoordsDlg.h"
#include "regions/CadDocWidget.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GCPnts_UniformAbscissa.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <GeomFill_Pipe.hxx>
#include <GeomLProp_CLProps.hxx>
#include <Geom_Surface.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Face.hxx>
#include <vtkAssembly.h>
#include <vtkCellPicker.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// The smallest radius of curvature of the curve, sampled along every span; infinite for a straight curve.
double smallestBendRadius(const Handle(Geom_BSplineCurve)& curve)
{
    constexpr int samplesPerSpan = 50;
    // Curvature needs second derivatives, hence the order 2.
    GeomLProp_CLProps properties(curve, 2, Precision::Confusion());
    double largestCurvature = 0.0;
    // Knot() gives distinct knots without their multiplicity, so no span has zero length. Each
    // span is sampled at 51 parameters, both ends included.
    for (int k = curve->FirstUKnotIndex(); k < curve->LastUKnotIndex(); ++k) {
        const double a = curve->Knot(k);
        const double b = curve->Knot(k + 1);
        for (int i = 0; i <= samplesPerSpan; ++i) {
            properties.SetParameter(a + (b - a) * i / samplesPerSpan);
            // Where the tangent is undefined there is no curvature to ask for, so the sample is
            // skipped.
            if (properties.IsTangentDefined())
                largestCurvature = std::max(largestCurvature, properties.Curvature());
        }
    }
    // A largest curvature of 4 gives a radius of 0.25. For a straight path the infinite result
    // lets every finite radius pass the caller's test.
    return largestCurvature > 0.0 ? 1.0 / largestCurvature : std::numeric_limits<double>::infinity();
}

// The face of a tube of the radius around the curve; null when it cannot be built.
TopoDS_Face pipeFace(const Handle(Geom_BSplineCurve)& path, double radius)
{
    try {
        GeomFill_Pipe pipe(path, radius);
        pipe.Perform(false, false);
        if (!pipe.IsDone() || pipe.Surface().IsNull())
            return TopoDS_Face();
        // The face covers the whole surface, which is the tube's wall only: the pipe has no end
        // caps.
        BRepBuilderAPI_MakeFace face(pipe.Surface(), 0.001);
        if (!face.IsDone() || !BRepCheck_Analyzer(face.Face()).IsValid())
            return TopoDS_Face();
        return face.Face();
    } catch (const Standard_Failure&) {
        return TopoDS_Face();
    }
}

// Every point of a sound tube lies the radius away from its path. A point of the surface nearer
// to some part of the path than that shows the tube running through itself where the path
// comes back near itself. The path is sampled at a fifth of the radius, the surface at a
// quarter of it along the path and 24 times around.
bool tubeIntersectsItself(const TopoDS_Face& face, const Handle(Geom_BSplineCurve)& path, double radius)
{
    // The cap limits the work for a long, thin pipe; once it is reached, the samples lie further
    // apart than the fractions given above.
    constexpr int mostSamples = 20000;
    constexpr int around = 24;
    GeomAdaptor_Curve curve(path);
    const double length = GCPnts_AbscissaPoint::Length(curve);
    // The radius must be positive, as it is a divisor. A path of length 10 with radius 0.5 gives
    // 100 steps here and 80 along the surface, so 81 rings of 24 points are looked up.
    const int alongCount = std::clamp(static_cast<int>(std::ceil(length / (0.2 * radius))), 8, mostSamples);
    // This class takes a number of points, not of steps, and numbers them from 1.
    GCPnts_UniformAbscissa samples(curve, alongCount + 1);
    // When the path cannot be sampled, the answer is that no intersection was found.
    if (!samples.IsDone())
        return false;
    vtkNew<vtkPoints> pathPoints;
    // Must precede the first insertion; vtkPoints would otherwise store floats and round the
    // coordinates.
    pathPoints->SetDataTypeToDouble();
    for (int i = 1; i <= samples.NbPoints(); ++i) {
        const gp_Pnt p = path->Value(samples.Parameter(i));
        pathPoints->InsertNextPoint(p.X(), p.Y(), p.Z());
    }
    vtkNew<vtkPolyData> cloud;
    cloud->SetPoints(pathPoints);
    vtkNew<vtkStaticPointLocator> locator;
    locator->SetDataSet(cloud);
    locator->BuildLocator();

    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    double u0, u1, v0, v1;
    surface->Bounds(u0, u1, v0, v1);
    // The parameter whose iso-line at mid-span is the longer runs along the path.
    auto isoLength = [&](bool alongU) {
        // Adds up 32 chords along the middle of the face. For radius 0.1 and a path of length 10,
        // the line around the tube measures about 0.63 and the one along it about 10.
        double sum = 0.0;
        gp_Pnt previous;
        for (int k = 0; k <= 32; ++k) {
            const double t = k / 32.0;
            const gp_Pnt p = alongU ? surface->Value(u0 + t * (u1 - u0), 0.5 * (v0 + v1))
                                    : surface->Value(0.5 * (u0 + u1), v0 + t * (v1 - v0));
            if (k > 0)
                sum += p.Distance(previous);
            previous = p;
        }
        return sum;
    };
    const bool pathAlongU = isoLength(true) > isoLength(false);
    const int alongSurface = std::clamp(static_cast<int>(std::ceil(length / (0.25 * radius))), 8, mostSamples);
    // The slack of a tenth keeps small deviations of the surface from counting as a crossing: with
    // radius 0.5 a point must come within 0.45 of a path sample.
    const double nearest = 0.9 * radius;
    for (int i = 0; i <= alongSurface; ++i) {
        const double s = double(i) / alongSurface;
        // Stops short of t = 1, which is the same seam line as t = 0. The loop along the path
        // includes both of its ends.
        for (int j = 0; j < around; ++j) {
            const double t = double(j) / around;
            const gp_Pnt p = pathAlongU ? surface->Value(u0 + s * (u1 - u0), v0 + t * (v1 - v0))
                                        : surface->Value(u0 + t * (u1 - u0), v0 + s * (v1 - v0));
            const double x[3] = {p.X(), p.Y(), p.Z()};
            double squared = 0.0;
            if (locator->FindClosestPointWithinRadius(nearest, x, squared) >= 0)
                return true;
        }
    }
    return false;
}

} // namespace

void PrimitivesDlg::on_pipeButton_clicked()
{
    ui.stackedWidget->setCurrentIndex(6);
    // An earlier path is dropped first; otherwise the assignment below would lose the old spline
    // while it was still in the view.
    deleteMySpline();
    mySpline = new ControlPointSpline;
    // These numbers serve twice: as world coordinates in an empty document, and otherwise as view
    // coordinates, which ViewToWorld converts in place.
    double a[3] = {-0.75, 0.0, 0.5};
    double b[3] = {0.75, 0.0, 0.5};
    const CadDocWidget* cad = cadDocument();
    const PolyDocWidget* poly = polyDocument();
    if (cad->groups.size() + cad->regions.size() + poly->groups.size() + poly->regions.size() > 0) {
        // In a scene, the path starts across the middle of the view.
        vtkRenderer* overlay = g_mainWidget->overlayRenderer;
        overlay->ViewToWorld(a[0], a[1], a[2]);
        overlay->ViewToWorld(b[0], b[1], b[2]);
    }
    mySpline->points = {{a[0], a[1], a[2]}, {b[0], b[1], b[2]}};
    // The suggested radius is a tenth of the distance between the ends. In an empty document that
    // distance is 1.5, so the field shows 0.15.
    float squared = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float delta = static_cast<float>(b[k] - a[k]);
        squared += delta * delta;
    }
    ui.pipeRadiusEdit->setText(QString::number(0.1 * std::sqrt(squared), 'g', 6));
    mySpline->fitCurve();
    mySpline->updateActors();
    g_mainWidget->ResetCameraClippingRange();
    renderView();
}

void PrimitivesDlg::on_createPipeButton_clicked()
{
    const double radius = fieldValue(ui.pipeRadiusEdit);
    // Without a fitted curve there is nothing to sweep, and the press is ignored.
    if (!mySpline || mySpline->curve.IsNull())
        return;
    // A tube wider than a bend of its path folds through itself there.
    const double bend = smallestBendRadius(mySpline->curve);
    if (radius >= bend) {
        showErrorBox(QString("The pipe radius must be smaller than the smallest bend radius of its path (%1).")
                                   .arg(bend, 0, 'g', 4));
        return;
    }
    // A zero or negative radius passes the bend test but gives a null face here, so it ends in the
    // general message below and never reaches the division in tubeIntersectsItself.
    const TopoDS_Face face = radius > 0.0 ? pipeFace(mySpline->curve, radius) : TopoDS_Face();
    if (!face.IsNull() && tubeIntersectsItself(face, mySpline->curve, radius)) {
        showErrorBox("The pipe would run through itself: its path comes back nearer to itself than the pipe's diameter.");
        return;
    }
    // The region stays owned here until it is known to have an actor, so a failed one is destroyed
    // on return.
    std::unique_ptr<Region> region;
    if (!face.IsNull())
        region = std::make_unique<Region>(face);
    if (!region || !region->actor) {
        showErrorBox("The pipe cannot be made along this path with this radius.");
        return;
    }
    // Unlike the solids, the pipe becomes a single region, not a group, and its name is used as
    // typed even if it is taken. The spline stays, so another pipe can be made from it.
    region->name = ui.pipeNameEdit->text();
    cadDocument()->regions.push_back(region.release());
    refreshCadDocument();
    g_mainWidget->ResetCameraClippingRange();
    renderView();
}

int PrimitivesDlg::pickedMarker(int x, int y, double position[3], bool insertOnCurve)
{
    if (!mySpline || !g_mainWidget)
        return -1;
    vtkNew<vtkCellPicker> picker;
    // The tolerance is a fraction of the render window's diagonal, so the reach of a press grows
    // with the window.
    picker->SetTolerance(0.002);
    if (!picker->Pick(x, y, 0.0, g_mainWidget->overlayRenderer))
        return -1;
    // The position is written only on a hit; after a miss the caller's array is still
    // uninitialised.
    picker->GetPickPosition(position);
    // A hit on the curve inserts a point and then normally falls through to -1, because the curve
    // is not part of the marker assembly.
    if (insertOnCurve && mySpline->curveActor && picker->GetActor() == mySpline->curveActor.Get())
        insertNewSplinePoint(position);
    if (!mySpline->pointActor || picker->GetAssembly() != mySpline->pointActor.Get())
        return -1;
    // The picker names the assembly as a whole, so the marker meant is found as the point nearest
    // to the hit.
    return nearestPoint(mySpline->points, position);
}

bool PrimitivesDlg::leftMouseButton_Pressed(int x, int y)
{
    double position[3];
    // May insert a point even though the result is -1 and the press is reported as not taken.
    const int index = pickedMarker(x, y, position, true);
    if (index < 0)
        return false;
    // The selection is set before the actors are updated, so that the redraw can take it into
    // account.
    mySpline->selectedIndex = index;
    g_mainWidget->interactorStyle->draggedSpline = mySpline;
    mySpline->updateActors();
    renderView();
    return true;
}

void PrimitivesDlg::insertNewSplinePoint(double* xyz)
{
    // A negative result means that no point was inserted, so there is nothing to redraw.
    if (!mySpline || mySpline->insertPoint({xyz[0], xyz[1], xyz[2]}) < 0)
        return;
    mySpline->updateActors();
    renderView();
}

bool PrimitivesDlg::rightMouseButton_Pressed(int x, int y)
{
    double position[3];
    // Insertion is switched off, so a right press on the curve changes nothing.
    const int index = pickedMarker(x, y, position, false);
    if (index < 0)
        return false;
    auto* dialog = new SetCPCoordsDlg(g_mainWidget->parentWidget(), mySpline, index);
    // The dialog deletes itself when closed, which turns its QPointer in coordsDialogs null. The
    // next line clears out such entries, so the list does not grow with every dialog opened.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    coordsDialogs.erase(std::remove(coordsDialogs.begin(), coordsDialogs.end(), nullptr), coordsDialogs.end());
    coordsDialogs.emplace_back(dialog);
    dialog->show();
    // The dialog was given its index when it was made, so clearing the selection does not affect
    // which point it edits.
    mySpline->selectedIndex = -1;
    return true;
}
