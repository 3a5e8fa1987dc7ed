/*
 * Turns mouse events in the 3-D view into camera moves, picks and drags. A press finds the
 * renderer under the pointer and, for the left button, starts what the mode asks for; the moves
 * that follow carry it on and the release ends it. The press stores the points that an orbit, a
 * rubber band or a control-point drag measures from, so it must come before the moves. Picks go to
 * the main widget, and control-point drags to the main window's current volume and its modify
 * dialog.
 */
#include "app/InteractorStyleTovaline.h"

#include "app/MyApplication.h"
#include "app/MyQVTKWidget.h"
#include "app/PolyPicker.h"
#include "app/setCuttingPlaneLocationDlg.h"
#include "app/vtkAxisHandleWidget.h"
#include "modeling/ControlPointSpline.h"
#include "modeling/PrimitivesDlg.h"
#include "regions/CadDocWidget.h"
#include "volumes/DeformVolume.h"
#include "volumes/ModifyVolumeDlg.h"

#include <vtkActor2D.h>
#include <vtkAreaPicker.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCommand.h>
#include <vtkObjectFactory.h>
#include <vtkPlanes.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkProp3DCollection.h>
#include <vtkProperty2D.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>

vtkStandardNewMacro(InteractorStyleTovaline);

namespace {

// Returns null unless the primitives dialog is flagged active and the window and CAD document
// exist. The pointer itself may still be null, so callers test it before offering it a click.
PrimitivesDlg* activePrimitivesDlg()
{
    if (!g_primitivesDlgActive || !g_mainWindow || !g_mainWindow->cadDoc)
        return nullptr;
    return g_mainWindow->cadDoc->primitivesDlg;
}

vtkAxisHandleWidget* cuttingPlaneWidget()
{
    return g_mainWidget ? g_mainWidget->cuttingPlaneWidget : nullptr;
}

// An angle of the trackball step: none for a value within 0.001 of a unit magnitude.
float trackballAngle(float value)
{
    // The caller passes sums of two squares of a unit vector, which rounding can push just above
    // 1, where acos gives NaN. The band around 1 catches that and also drops turns too small to
    // matter.
    const float magnitude = std::fabs(value);
    return magnitude >= 0.999f && magnitude <= 1.001f ? 0.0f : std::acos(value);
}

} // namespace

InteractorStyleTovaline::InteractorStyleTovaline() = default;

InteractorStyleTovaline::~InteractorStyleTovaline() = default;

void InteractorStyleTovaline::PrintSelf(ostream& os, vtkIndent indent)
{
    Superclass::PrintSelf(os, indent);
    os << indent << "MotionFactor: " << MotionFactor << "\n";
}

void InteractorStyleTovaline::SetMotionFactor(double factor)
{
    // Only a real change marks the object modified, so setting the same factor again does not
    // raise its modification time.
    if (MotionFactor != factor) {
        MotionFactor = factor;
        Modified();
    }
}

void InteractorStyleTovaline::OnLeftButtonDown()
{
    // Focus keeps the drag's events coming to this style until the release. Each path out of the
    // press leaves it held, because OnLeftButtonUp gives it back.
    GrabFocus(EventCallbackCommand);
    const int x = Interactor->GetEventPosition()[0];
    const int y = Interactor->GetEventPosition()[1];
    FindPokedRenderer(x, y);
    leftDown = true;
    // Kept because CurrentRenderer is looked up again at every move; endRubberBand must take the
    // rectangle out of the renderer it was added to.
    lastRenderer = CurrentRenderer;
    if (PrimitivesDlg* primitives = activePrimitivesDlg()) {
        // The primitives dialog has first claim on a click; when it takes one, the mode's own
        // action does not start.
        if (primitives->leftMouseButton_Pressed(x, y))
            return;
    }
    switch (mode) {
    case Orbit:
        startTrackball(x, y);
        break;
    case PickFocalPoint:
        pickFocalPoint(x, y);
        break;
    case ZoomToArea:
    case AreaSelect:
        startRubberBand();
        break;
    case TranslatePoints:
    case ScalePoints:
        startControlPointDrag(x, y);
        break;
    case Select:
        pickActor(x, y);
        break;
    default:
        break;
    }
}

void InteractorStyleTovaline::OnMouseMove()
{
    const int x = Interactor->GetEventPosition()[0];
    const int y = Interactor->GetEventPosition()[1];
    FindPokedRenderer(x, y);
    if (!CurrentRenderer)
        return;
    // Left alone follows the mode, middle or left with right dollies, and right alone pans.
    // Pressing right during a left drag therefore switches to dolly without ending the drag.
    if (leftDown && !rightDown) {
        // A spline point being dragged takes the moves whatever the mode is.
        if (draggedSpline) {
            dragSplinePoint(x, y);
            return;
        }
        switch (mode) {
        case Orbit:
            trackballRotate(x, y);
            break;
        case ZoomToArea:
        case AreaSelect:
            updateRubberBand();
            break;
        case TranslatePoints:
        case ScalePoints:
            dragControlPoints(x, y);
            break;
        default:
            break;
        }
    } else if (middleDown || (leftDown && rightDown)) {
        Dolly();
    } else if (rightDown) {
        Pan();
    }
}

void InteractorStyleTovaline::OnLeftButtonUp()
{
    leftDown = false;
    ReleaseFocus();
    // Ends the spline drag before the mode is looked at, so that releasing a spline point never
    // also ends a mode's action. Index -1 means that no point is selected.
    if (draggedSpline) {
        draggedSpline->selectedIndex = -1;
        draggedSpline->updateActors();
        draggedSpline = nullptr;
        Interactor->Render();
        return;
    }
    if (mode == Orbit) {
        // The handle is fitted to the camera once, after the orbit, not at every move; Dolly does
        // it at each step.
        if (vtkAxisHandleWidget* widget = cuttingPlaneWidget()) {
            widget->ScaleToCamera();
            Interactor->Render();
        }
    } else if (mode == ZoomToArea || mode == AreaSelect) {
        endRubberBand();
    } else if (mode == TranslatePoints || mode == ScalePoints) {
        // One snapshot is pushed for the whole drag, at its release, not one for each move.
        if (g_mainWindow && g_mainWindow->currentVolume)
            g_mainWindow->currentVolume->pushSnapshot();
    }
}

void InteractorStyleTovaline::OnMiddleButtonDown()
{
    GrabFocus(EventCallbackCommand);
    FindPokedRenderer(Interactor->GetEventPosition()[0], Interactor->GetEventPosition()[1]);
    middleDown = true;
}

void InteractorStyleTovaline::OnMiddleButtonUp()
{
    middleDown = false;
    ReleaseFocus();
}

void InteractorStyleTovaline::OnRightButtonDown()
{
    GrabFocus(EventCallbackCommand);
    const int x = Interactor->GetEventPosition()[0];
    const int y = Interactor->GetEventPosition()[1];
    FindPokedRenderer(x, y);
    if (PrimitivesDlg* primitives = activePrimitivesDlg()) {
        if (primitives->rightMouseButton_Pressed(x, y))
            return;
    }
    if (vtkAxisHandleWidget* widget = cuttingPlaneWidget()) {
        // A right click on the cutting plane's handle opens its location dialog instead of
        // starting a pan.
        if (widget->pickHandle(x, y)) {
            setCuttingPlaneLocationDlg dialog(g_mainWidget->parentWidget());
            dialog.exec();
            // The modal dialog runs its own event loop and may take the button's release, so the
            // release is done by hand here. Otherwise this style could keep the focus.
            OnRightButtonUp();
            return;
        }
    }
    // Set last, so a click taken by the primitives dialog or the handle never starts a pan.
    rightDown = true;
}

void InteractorStyleTovaline::OnRightButtonUp()
{
    rightDown = false;
    ReleaseFocus();
}

// Zooms by one wheel notch, 1 for in and -1 for out. With MotionFactor 10 and VTK's default wheel
// factor of 1, a notch in is 1.1^2 = 1.21, so a distance of 100 becomes about 82.6; a notch out
// gives 121. The two are reciprocal, so in and out cancel.
void InteractorStyleTovaline::wheelStep(double direction)
{
    FindPokedRenderer(Interactor->GetEventPosition()[0], Interactor->GetEventPosition()[1]);
    if (!CurrentRenderer)
        return;
    lastRenderer = CurrentRenderer;
    GrabFocus(EventCallbackCommand);
    Dolly(std::pow(1.1, direction * 0.2 * MotionFactor * MouseWheelMotionFactor));
    ReleaseFocus();
    Interactor->Render();
}

void InteractorStyleTovaline::OnMouseWheelForward()
{
    wheelStep(1.0);
}

void InteractorStyleTovaline::OnMouseWheelBackward()
{
    wheelStep(-1.0);
}

// Changes the camera only and does not render, so each caller renders once when it is done.
void InteractorStyleTovaline::Dolly(double factor)
{
    if (!CurrentRenderer)
        return;
    vtkCamera* camera = CurrentRenderer->GetActiveCamera();
    camera->Dolly(factor);
    // Parallel projection ignores the camera's distance, so its scale, half the view's height in
    // world units, is derived from it: a distance of 100 gives 26. Without this the zoom would
    // show in perspective only.
    camera->SetParallelScale(0.26 * camera->GetDistance());
    // The scene's depth from the camera has changed, and clipping planes left as they were could
    // cut into it.
    if (AutoAdjustCameraClippingRange && g_mainWidget)
        g_mainWidget->ResetCameraClippingRange();
    if (Interactor->GetLightFollowCamera())
        CurrentRenderer->UpdateLightsGeometryToFollowCamera();
    if (vtkAxisHandleWidget* widget = cuttingPlaneWidget())
        widget->ScaleToCamera();
}

// Zooms by the vertical move since the last event, relative to the view's centre height: with
// MotionFactor 10, 40 pixels up and a centre at 400 give 1.1^1, so the camera comes about 9%
// closer. Needs a current renderer, which OnMouseMove checks first.
void InteractorStyleTovaline::Dolly()
{
    const double dy = Interactor->GetEventPosition()[1] - Interactor->GetLastEventPosition()[1];
    const double centreY = CurrentRenderer->GetCenter()[1];
    Dolly(std::pow(1.1, MotionFactor * dy / centreY));
    Interactor->Render();
}

void InteractorStyleTovaline::Pan()
{
    if (!CurrentRenderer)
        return;
    vtkCamera* camera = CurrentRenderer->GetActiveCamera();
    double focal[3], position[3], display[3], now[4], before[4];
    camera->GetFocalPoint(focal);
    camera->GetPosition(position);
    // The focal point's display depth is used for both pointer positions below, so the scene at
    // that depth follows the pointer exactly, in perspective too.
    ComputeWorldToDisplay(focal[0], focal[1], focal[2], display);
    const int* event = Interactor->GetEventPosition();
    const int* last = Interactor->GetLastEventPosition();
    ComputeDisplayToWorld(event[0], event[1], display[2], now);
    ComputeDisplayToWorld(last[0], last[1], display[2], before);
    for (int k = 0; k < 3; ++k) {
        // Previous minus current, because the camera must move against the pointer for the scene
        // to move with it. Focal point and position get the same shift, which keeps the view
        // direction and distance.
        const double motion = before[k] - now[k];
        focal[k] += motion;
        position[k] += motion;
    }
    camera->SetFocalPoint(focal);
    camera->SetPosition(position);
    if (Interactor->GetLightFollowCamera())
        CurrentRenderer->UpdateLightsGeometryToFollowCamera();
    Interactor->Render();
}

// View coordinates run from -1 to 1 across the renderer, so the trackball fills it whatever its
// size in pixels. Needs a current renderer.
void InteractorStyleTovaline::viewPoint(int x, int y, float view[2]) const
{
    CurrentRenderer->SetDisplayPoint(x, y, 0.0);
    CurrentRenderer->DisplayToView();
    const double* v = CurrentRenderer->GetViewPoint();
    view[0] = static_cast<float>(v[0]);
    view[1] = static_cast<float>(v[1]);
}

// Lifts a view point onto the unit sphere facing the viewer: (0.6, 0) gets z = 0.8. The corner (1,
// 1) lies outside and becomes (0.707, 0.707, 0).
void InteractorStyleTovaline::spherePoint(const float view[2], float sphere[3]) const
{
    const float r2 = view[0] * view[0] + view[1] * view[1];
    if (r2 <= 1.0f) {
        sphere[0] = view[0];
        sphere[1] = view[1];
        sphere[2] = std::sqrt(1.0f - r2);
    } else {
        // Outside the unit circle the pointer turns as if on its rim.
        const float r = std::sqrt(r2);
        sphere[0] = view[0] / r;
        sphere[1] = view[1] / r;
        sphere[2] = 0.0f;
    }
}

void InteractorStyleTovaline::startTrackball(int x, int y)
{
    if (!CurrentRenderer)
        return;
    viewPoint(x, y, prevViewPoint);
    spherePoint(prevViewPoint, prevSpherePoint);
}

// Turns the camera by the step from the previous pointer position to this one. The axis comes from
// the two sphere points and the amount from the distance moved in the view. A drag from the centre
// to view point (0.1, 0) has travel 9 and axis (0, 1, 0), so only ay is not zero: acos(0) * 9,
// about 14.1, which becomes an azimuth of -14.1 degrees.
void InteractorStyleTovaline::trackballRotate(int x, int y)
{
    float view[2], c[3];
    viewPoint(x, y, view);
    spherePoint(view, c);
    const float* p = prevSpherePoint;
    const float travel = std::sqrt((view[0] - prevViewPoint[0]) * (view[0] - prevViewPoint[0])
                                   + (view[1] - prevViewPoint[1]) * (view[1] - prevViewPoint[1]))
        * 90.0f;
    // The cross product of the old and new sphere points, with its z component negated; the sign
    // tests for Roll below count on that.
    float a[3] = {p[1] * c[2] - p[2] * c[1], p[2] * c[0] - p[0] * c[2], -(p[0] * c[1] - p[1] * c[0])};
    const float length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    // The length is zero when both sphere points are the same, as for a pointer that did not move
    // or moved straight outwards beyond the rim. There is no axis then, and dividing would give
    // NaN.
    if (length > 0.0f) {
        for (float& component : a)
            component /= length;
        // As the axis has unit length, the sum of two squares is 1 minus the square of the third
        // component: an axis with no x part gives 1 here and so no elevation.
        const float ax = trackballAngle(a[1] * a[1] + a[2] * a[2]) * travel;
        const float ay = trackballAngle(a[0] * a[0] + a[2] * a[2]) * travel;
        const float az = trackballAngle(a[0] * a[0] + a[1] * a[1]) * travel;
        vtkCamera* camera = CurrentRenderer->GetActiveCamera();
        camera->Azimuth(a[1] < 0.0f ? ay : -ay);
        camera->Elevation(a[0] < 0.0f ? -ax : ax);
        camera->Roll(a[2] < 0.0f ? az : -az);
        // Elevation leaves the view-up vector no longer perpendicular to the view direction;
        // repeated steps could make the two parallel, where the camera has no defined orientation.
        camera->OrthogonalizeViewUp();
        if (g_mainWidget)
            g_mainWidget->ResetCameraClippingRange();
        Interactor->Render();
    }
    // Stored even when nothing was turned, so that each move is measured from the one before it
    // and not from the press.
    std::copy(c, c + 3, prevSpherePoint);
    std::copy(view, view + 2, prevViewPoint);
}

void InteractorStyleTovaline::startRubberBand()
{
    if (!Interactor || !CurrentRenderer)
        return;
    rubberBandActive = true;
    const int* position = Interactor->GetEventPosition();
    rubberBandStart[0] = rubberBandEnd[0] = position[0];
    rubberBandStart[1] = rubberBandEnd[1] = position[1];
    // The actor and its points are built at the first rubber band and reused by later ones, which
    // only move the corners.
    if (!rubberBand) {
        rubberBandPoints = vtkSmartPointer<vtkPoints>::New();
        rubberBandPoints->SetNumberOfPoints(4);
        vtkNew<vtkCellArray> outline;
        // The first corner is repeated at the end to close the outline.
        const vtkIdType ids[5] = {0, 1, 2, 3, 0};
        outline->InsertNextCell(5, ids);
        vtkNew<vtkPolyData> rectangle;
        rectangle->SetPoints(rubberBandPoints);
        rectangle->SetLines(outline);
        vtkNew<vtkPolyDataMapper2D> mapper;
        mapper->SetInputData(rectangle);
        rubberBand = vtkSmartPointer<vtkActor2D>::New();
        rubberBand->SetMapper(mapper);
        rubberBand->GetProperty()->SetColor(1.0, 1.0, 1.0);
        // The rectangle lies over the scene and must not answer picks itself.
        rubberBand->PickableOff();
    }
    drawRubberBand();
    CurrentRenderer->AddActor2D(rubberBand);
}

// Writes the corners in order around the rectangle, as the outline's point ids expect. Start and
// end may lie in any direction from each other.
void InteractorStyleTovaline::drawRubberBand()
{
    const double x0 = rubberBandStart[0], y0 = rubberBandStart[1];
    const double x1 = rubberBandEnd[0], y1 = rubberBandEnd[1];
    rubberBandPoints->SetPoint(0, x0, y0, 0.0);
    rubberBandPoints->SetPoint(1, x1, y0, 0.0);
    rubberBandPoints->SetPoint(2, x1, y1, 0.0);
    rubberBandPoints->SetPoint(3, x0, y1, 0.0);
    // SetPoint does not mark the points as changed; without this the mapper would go on drawing
    // the old rectangle.
    rubberBandPoints->Modified();
}

void InteractorStyleTovaline::updateRubberBand()
{
    if (!rubberBandActive)
        return;
    const int* size = Interactor->GetRenderWindow()->GetSize();
    const int* position = Interactor->GetEventPosition();
    // A pointer dragged off the window leaves the corner on its border: in a window 800 wide, x
    // stays within 0 to 799.
    rubberBandEnd[0] = std::clamp(position[0], 0, size[0] - 1);
    rubberBandEnd[1] = std::clamp(position[1], 0, size[1] - 1);
    drawRubberBand();
    Interactor->Render();
}

void InteractorStyleTovaline::endRubberBand()
{
    if (!rubberBandActive)
        return;
    // Taken out before the zoom or pick, both of which render, so the rectangle does not appear in
    // their picture.
    if (lastRenderer)
        lastRenderer->RemoveActor2D(rubberBand);
    // A click without a drag does nothing. One side may still be zero here, but not both, and
    // zoomToRubberBand relies on that for its division.
    if (rubberBandEnd[0] != rubberBandStart[0] || rubberBandEnd[1] != rubberBandStart[1]) {
        if (mode == ZoomToArea) {
            zoomToRubberBand();
            if (g_mainWidget)
                g_mainWidget->setOrbitMode();
        } else if (mode == AreaSelect) {
            areaPick();
        }
    }
    rubberBandActive = false;
    Interactor->Render();
}

void InteractorStyleTovaline::zoomToRubberBand()
{
    const int xmin = std::min(rubberBandStart[0], rubberBandEnd[0]);
    const int ymin = std::min(rubberBandStart[1], rubberBandEnd[1]);
    const int w = std::abs(rubberBandEnd[0] - rubberBandStart[0]);
    const int h = std::abs(rubberBandEnd[1] - rubberBandStart[1]);
    const int* origin = CurrentRenderer->GetOrigin();
    const int* size = CurrentRenderer->GetSize();
    double rectangleCentre[4], windowCentre[4];
    // Both centres are taken at the same display depth, so their difference is a shift across the
    // view. Moving position and focal point by it keeps the view direction.
    ComputeDisplayToWorld(xmin + w / 2.0, ymin + h / 2.0, 0.0, rectangleCentre);
    ComputeDisplayToWorld(origin[0] + size[0] / 2.0, origin[1] + size[1] / 2.0, 0.0, windowCentre);
    vtkCamera* camera = CurrentRenderer->GetActiveCamera();
    double position[3], focal[3];
    camera->GetPosition(position);
    camera->GetFocalPoint(focal);
    for (int k = 0; k < 3; ++k) {
        const double shift = rectangleCentre[k] - windowCentre[k];
        position[k] += shift;
        focal[k] += shift;
    }
    camera->SetPosition(position);
    camera->SetFocalPoint(focal);
    // The longer side of the rectangle sets the zoom: 200 by 100 in a view of 800 by 600 gives 800
    // / 200 = 4. The divisor is not zero, since the caller excludes a rectangle with both sides
    // zero.
    const double factor = w > h ? double(size[0]) / w : double(size[1]) / h;
    if (camera->GetParallelProjection()) {
        camera->Zoom(factor);
    } else {
        const double before = camera->GetDistance();
        camera->Dolly(factor);
        const double change = before - camera->GetDistance();
        double range[2];
        camera->GetClippingRange(range);
        // The camera came closer by this change, so both planes move by it to stay where they were
        // in the scene. Going from distance 100 to 25 turns a range of 50 to 200 into -25 to 125.
        range[0] -= change;
        range[1] -= change;
        // The planes must lie in front of the camera, and near must not be too small against far
        // or depth precision is lost. In the example above, near is raised from -25 to 0.125.
        if (range[1] <= 0.0)
            range[1] = 0.001;
        if (range[0] < 0.001 * range[1])
            range[0] = 0.001 * range[1];
        camera->SetClippingRange(range);
    }
    Interactor->Render();
}

void InteractorStyleTovaline::areaPick()
{
    const int* size = Interactor->GetRenderWindow()->GetSize();
    // Used after negative values are raised to 0: in a window 800 wide, an x of 800 or more
    // becomes 798.
    auto limit = [](int value, int extent) { return value >= extent ? extent - 2 : value; };
    const int xmin = limit(std::max(std::min(rubberBandStart[0], rubberBandEnd[0]), 0), size[0]);
    const int ymin = limit(std::max(std::min(rubberBandStart[1], rubberBandEnd[1]), 0), size[1]);
    const int xmax = limit(std::max(std::max(rubberBandStart[0], rubberBandEnd[0]), 0), size[0]);
    const int ymax = limit(std::max(std::max(rubberBandStart[1], rubberBandEnd[1]), 0), size[1]);
    vtkNew<vtkAreaPicker> picker;
    picker->AreaPick(xmin, ymin, xmax, ymax, CurrentRenderer);
    // The frustum belongs to the local picker, so a receiver that keeps it beyond this call needs
    // its own reference.
    if (g_mainWidget)
        g_mainWidget->areaPicked(picker->GetFrustum());
    Interactor->Render();
}

// Writes the outputs only for a hit, so callers set both pointers to null first and read position
// only after true. Either pointer may still be null after a hit.
bool InteractorStyleTovaline::pickProps(int x, int y, vtkProp** actor, vtkProp** assembly,
                                        double position[3]) const
{
    if (!g_mainWidget)
        return false;
    vtkRenderer* renderer = g_mainWidget->mainRenderer;
    vtkNew<PolyPicker> picker;
    picker->SetTolerance(0.002);
    const bool hit = picker->Pick(x, y, 0.0, renderer) != 0;
    if (hit) {
        *actor = picker->GetActor();
        *assembly = picker->GetAssembly();
        picker->GetPickPosition(position);
    }
    // Control points are drawn as markers that the cell picker does not hit: one under the pointer
    // wins when its front is nearer the camera than what the picker hit.
    double nearest = VTK_DOUBLE_MAX;
    if (hit) {
        vtkCamera* camera = renderer->GetActiveCamera();
        const double* from = camera->GetPosition();
        const double* direction = camera->GetDirectionOfProjection();
        // The depth of the hit along the view direction, not its straight distance from the
        // camera; controlPointAt's depth is compared with it below.
        nearest = (position[0] - from[0]) * direction[0] + (position[1] - from[1]) * direction[1]
                  + (position[2] - from[2]) * direction[2];
    }
    bool marker = false;
    const std::vector<DeformVolume*> none;
    for (DeformVolume* volume : g_mainWindow ? g_mainWindow->volumes : none) {
        double depth = 0.0;
        const int point = volume->controlPointAt(renderer, x, y, &depth);
        // Each marker taken lowers the limit for the next volume. With a surface at depth 50 and
        // markers at 40 and 45, the first wins and the second is passed over; at equal depth the
        // later one wins.
        if (point < 0 || depth > nearest)
            continue;
        nearest = depth;
        marker = true;
        *assembly = volume->pointActors;
        *actor = volume->pointActors->GetParts()->GetLastProp();
        // The position given is the control point's own, replacing the one picked on the surface.
        volume->getControlPoint(point, &position[0], &position[1], &position[2]);
    }
    return hit || marker;
}

void InteractorStyleTovaline::pickActor(int x, int y)
{
    vtkProp* actor = nullptr;
    vtkProp* assembly = nullptr;
    double position[3];
    if (!pickProps(x, y, &actor, &assembly, position))
        return;
    // A hit may give both an actor and an assembly, and then both are reported, the actor first.
    // The main widget exists here, since pickProps fails without it.
    if (actor)
        g_mainWidget->actorPicked(actor, position[0], position[1], position[2]);
    if (assembly)
        g_mainWidget->assemblyPicked(assembly, position[0], position[1], position[2]);
}

void InteractorStyleTovaline::pickFocalPoint(int x, int y)
{
    vtkProp* actor = nullptr;
    vtkProp* assembly = nullptr;
    double position[3];
    if (!pickProps(x, y, &actor, &assembly, position) || (!actor && !assembly))
        return;
    // Only the focal point moves, so the camera turns towards the picked point from where it
    // stands.
    g_mainWidget->mainRenderer->GetActiveCamera()->SetFocalPoint(position);
    Interactor->Render();
}

void InteractorStyleTovaline::worldAtDepth(vtkRenderer* renderer, int x, int y, double world[3]) const
{
    double homogeneous[4];
    renderer->SetDisplayPoint(x, y, 0.99);
    renderer->DisplayToWorld();
    renderer->GetWorldPoint(homogeneous);
    // Guards the division below against a zero fourth coordinate.
    const double w = homogeneous[3] != 0.0 ? homogeneous[3] : 1.0;
    for (int k = 0; k < 3; ++k)
        world[k] = homogeneous[k] / w;
}

void InteractorStyleTovaline::startControlPointDrag(int x, int y)
{
    DeformVolume* volume = g_mainWindow ? g_mainWindow->currentVolume : nullptr;
    if (!volume || !CurrentRenderer)
        return;
    double w[3];
    worldAtDepth(CurrentRenderer, x, y, w);
    // Scaling measures the pointer in view coordinates, translating in world coordinates, so
    // dragStartPoint holds one or the other according to the mode. dragControlPoints must read it
    // in the same mode.
    if (mode == ScalePoints) {
        vtkRenderer* mainRenderer = g_mainWidget->mainRenderer;
        mainRenderer->SetWorldPoint(w[0], w[1], w[2], 1.0);
        mainRenderer->WorldToView();
        mainRenderer->GetViewPoint(w);
    }
    for (int k = 0; k < 3; ++k)
        dragStartPoint[k] = static_cast<float>(w[k]);
    // The moves report their whole offset since the press, not the last step, so the positions at
    // the press are saved before the first of them.
    volume->saveBasePositions();
    if (g_volumeEditMode && g_mainWindow->modifyVolume)
        g_mainWindow->modifyVolume->calcCenterOfCPs();
}

// Acts only in volume edit mode with the modify dialog present. Passes the total translation or
// scale since the press, so a missed move event loses nothing.
void InteractorStyleTovaline::dragControlPoints(int x, int y)
{
    if (!g_volumeEditMode || !g_mainWindow || !g_mainWindow->modifyVolume)
        return;
    double w[3];
    worldAtDepth(CurrentRenderer, x, y, w);
    if (mode == TranslatePoints) {
        g_mainWindow->modifyVolume->mouseTranslate(static_cast<float>(w[0]) - dragStartPoint[0],
                                                   static_cast<float>(w[1]) - dragStartPoint[1],
                                                   static_cast<float>(w[2]) - dragStartPoint[2]);
    } else {
        vtkRenderer* mainRenderer = g_mainWidget->mainRenderer;
        mainRenderer->SetWorldPoint(w[0], w[1], w[2], 1.0);
        mainRenderer->WorldToView();
        const double* v = mainRenderer->GetViewPoint();
        // Moving up by half the view's height doubles the distances from the centre.
        g_mainWindow->modifyVolume->mouseScale(1.0f - (dragStartPoint[1] - static_cast<float>(v[1])));
    }
}

// Moves the selected spline point by the step since the last event. Unlike a control-point drag it
// adds up small steps, as the point itself holds the running position.
void InteractorStyleTovaline::dragSplinePoint(int x, int y)
{
    const int index = draggedSpline->selectedIndex;
    // The index may be -1 for no selection, or lie past the end if the points have changed.
    if (index < 0 || index >= static_cast<int>(draggedSpline->points.size()))
        return;
    const int* last = Interactor->GetLastEventPosition();
    double now[3], before[3];
    worldAtDepth(CurrentRenderer, x, y, now);
    worldAtDepth(CurrentRenderer, last[0], last[1], before);
    for (int k = 0; k < 3; ++k)
        draggedSpline->points[static_cast<size_t>(index)][static_cast<size_t>(k)] += now[k] - before[k];
    // The curve is fitted to the moved point first, and then the actors are brought up to date.
    draggedSpline->fitCurve();
    draggedSpline->updateActors();
    if (g_mainWidget)
        g_mainWidget->ResetCameraClippingRange();
    Interactor->Render();
}
