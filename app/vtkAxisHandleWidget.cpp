/*
 * Draws a set of drag handles over the 3-D view and turns mouse input on them into moves and turns
 * of a cutting plane. Handles, origin and outline are set first; enabling then builds the actors
 * and starts listening to the interactor. A press picks a handle and records where the pointer is,
 * moves are measured against that record, and a release ends the drag. Drags and direct calls both
 * end in Translate or Rotate, which apply one change to all the actors alike and then have the
 * view recompute its plane. The orientation searches try angles on the axes actor alone before
 * applying the best one to the whole widget.
 */
#include "app/vtkAxisHandleWidget.h"

#include "app/MyQVTKWidget.h"
#include "regions/ActorHelpers.h"
#include "regions/VectorHelpers.h"

#include <vtkAppendPolyData.h>
#include <vtkArcSource.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkConeSource.h>
#include <vtkDataSetMapper.h>
#include <vtkLineSource.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPoints.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkTubeFilter.h>
#include <vtkUnstructuredGrid.h>

#include <algorithm>
#include <cmath>
#include <limits>

vtkStandardNewMacro(vtkAxisHandleWidget);

namespace {

const double headGrey[3] = {0.5, 0.5, 0.5};
const double headHighlight[3] = {0.6, 0.6, 0.0};
const double shaftHighlight[3] = {1.0, 1.0, 0.0};
// Below this a drag vector or axis has no direction to project on.
constexpr double tinyLength = 1e-9;

// The local filter and mapper may go out of scope here because the VTK pipeline is reference
// counted: the actor holds the mapper, which holds the tube filter, which holds the path source.
vtkSmartPointer<vtkActor> tubeActor(vtkAlgorithm* path)
{
    vtkNew<vtkTubeFilter> tube;
    tube->SetInputConnection(path->GetOutputPort());
    tube->SetRadius(0.04);
    tube->SetNumberOfSides(15);
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(tube->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetInterpolationToGouraud();
    return actor;
}

vtkSmartPointer<vtkConeSource> cone(const double centre[3], const double direction[3])
{
    auto source = vtkSmartPointer<vtkConeSource>::New();
    source->SetRadius(0.08);
    source->SetHeight(0.2);
    source->SetResolution(15);
    source->SetCenter(centre[0], centre[1], centre[2]);
    source->SetDirection(direction[0], direction[1], direction[2]);
    return source;
}

vtkSmartPointer<vtkActor> headActor(vtkAlgorithm* cones)
{
    // Supplies the point normals that Gouraud shading interpolates.
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputConnection(cones->GetOutputPort());
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(normals->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetInterpolationToGouraud();
    actor->GetProperty()->SetColor(headGrey[0], headGrey[1], headGrey[2]);
    return actor;
}

// Uses w = 1, so the matrix's translation and scale act on p as well as its rotation. A caller
// that passes a direction needs a matrix that only rotates. The result is not divided by w, which
// stays 1 for an actor's affine matrix.
void transformPoint(vtkMatrix4x4* m, const float p[3], float out[3])
{
    const double in[4] = {p[0], p[1], p[2], 1.0};
    double result[4];
    m->MultiplyPoint(in, result);
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<float>(result[k]);
}

} // namespace

vtkAxisHandleWidget::vtkAxisHandleWidget()
{
    // The base class creates this command with the widget as its client data, which is the pointer
    // ProcessEvents casts back.
    EventCallbackCommand->SetCallback(vtkAxisHandleWidget::ProcessEvents);
}

vtkAxisHandleWidget::~vtkAxisHandleWidget()
{
    // The interactor must not keep calling a released widget.
    if (Enabled && Interactor)
        SetEnabled(0);
}

void vtkAxisHandleWidget::PrintSelf(ostream&, vtkIndent) {}

// The base class requires this method, but bounds play no part here: the widget is placed by its
// origin and by its moves.
void vtkAxisHandleWidget::PlaceWidget(double*) {}

void vtkAxisHandleWidget::AddTranslateHandle(float x, float y, float z)
{
    // Only the description is stored; the actors are built when the widget is enabled. Each handle
    // is allocated on its own, so its address, which currentHandle may hold, survives growth of
    // the vector.
    auto handle = std::make_unique<AxisHandle>();
    handle->type = AxisHandle::Translate;
    handle->axis[0] = x;
    handle->axis[1] = y;
    handle->axis[2] = z;
    handles.push_back(std::move(handle));
}

void vtkAxisHandleWidget::AddRotateHandle(float x, float y, float z)
{
    AddTranslateHandle(x, y, z);
    handles.back()->type = AxisHandle::Rotate;
}

void vtkAxisHandleWidget::CreatePlaneOutline(float nx, float ny, float nz)
{
    float square[12];
    // Z is tested first, then Y, then X. A normal of (1, 0, 1) therefore gives the square in the
    // XY plane.
    if (nz != 0.0f) {
        const float points[12] = {-3, -3, 0, 3, -3, 0, 3, 3, 0, -3, 3, 0};
        std::copy(points, points + 12, square);
    } else if (ny != 0.0f) {
        const float points[12] = {-3, 0, -3, 3, 0, -3, 3, 0, 3, -3, 0, 3};
        std::copy(points, points + 12, square);
    } else if (nx != 0.0f) {
        const float points[12] = {0, -3, -3, 0, 3, -3, 0, 3, 3, 0, -3, 3};
        std::copy(points, points + 12, square);
    } else {
        return;
    }
    outlineActor = createPolygonActor(4, square);
    outlineActor->GetProperty()->SetColor(1.0, 1.0, 1.0);
    outlineActor->GetProperty()->SetRepresentationToWireframe();
    // Keeps picks made in the main renderer from landing on the outline instead of on what lies
    // behind it.
    outlineActor->PickableOff();
    outlineActor->SetPosition(origin[0], origin[1], origin[2]);
}

// Puts the handle's offset from the widget origin into the geometry and gives every actor the same
// position. Rotating or scaling an actor then swings or moves its handle about the widget origin,
// which is what lets Rotate and ScaleToCamera treat all the actors alike.
void vtkAxisHandleWidget::buildHandleActors(AxisHandle* handle)
{
    const float* a = handle->axis;
    if (handle->type == AxisHandle::Translate) {
        double dir[3] = {0.0, 0.0, 0.0};
        // Picks one unit direction, testing X, then Z, then falling back to Y. For an axis of (0,
        // 0, 2) the shaft runs from z = 1.8 to 2.2 and the cones are centred at 2.3 and 1.7. Each
        // cone is 0.2 high, so its base meets the end of the shaft.
        dir[a[0] != 0.0f ? 0 : a[2] != 0.0f ? 2 : 1] = 1.0;
        vtkNew<vtkLineSource> line;
        line->SetPoint1(a[0] - 0.2 * dir[0], a[1] - 0.2 * dir[1], a[2] - 0.2 * dir[2]);
        line->SetPoint2(a[0] + 0.2 * dir[0], a[1] + 0.2 * dir[1], a[2] + 0.2 * dir[2]);
        handle->shaft = tubeActor(line);
        const double front[3] = {a[0] + 0.3 * dir[0], a[1] + 0.3 * dir[1], a[2] + 0.3 * dir[2]};
        const double back[3] = {a[0] - 0.3 * dir[0], a[1] - 0.3 * dir[1], a[2] - 0.3 * dir[2]};
        const double backward[3] = {-dir[0], -dir[1], -dir[2]};
        vtkNew<vtkAppendPolyData> cones;
        cones->AddInputConnection(cone(front, dir)->GetOutputPort());
        cones->AddInputConnection(cone(back, backward)->GetOutputPort());
        handle->head = headActor(cones);
    } else {
        // These defaults suit a handle on the Z axis, and the branches below change only the
        // components that differ for X and Y. For a Y axis the arc runs from (0, 0, -0.18) to
        // (0.18, 0, 0) about the handle's centre, and the cone sits at (0.1, 0, -0.18), so that
        // its base is at the arc's first end.
        double p1[3] = {0.0, 0.18, 0.0};
        double p2[3] = {0.18, 0.0, 0.0};
        double centre[3] = {0.1, 0.18, 0.0};
        double direction[3] = {1.0, 0.0, 0.0};
        if (a[0] != 0.0f) {
            p2[0] = 0.0;
            p2[2] = -0.18;
            centre[0] = 0.0;
            centre[2] = -0.1;
            direction[0] = 0.0;
            direction[2] = -1.0;
        }
        if (a[1] != 0.0f) {
            p1[1] = 0.0;
            p1[2] = -0.18;
            centre[1] = 0.0;
            centre[2] = -0.18;
        }
        for (int k = 0; k < 3; ++k) {
            p1[k] += a[k];
            p2[k] += a[k];
            centre[k] += a[k];
        }
        vtkNew<vtkArcSource> arc;
        arc->SetCenter(a[0], a[1], a[2]);
        arc->SetPoint1(p1);
        arc->SetPoint2(p2);
        arc->SetResolution(15);
        // Takes the long way round between the two ends, 270 degrees instead of 90, which makes
        // the curved arrow.
        arc->NegativeOn();
        handle->shaft = tubeActor(arc);
        handle->head = headActor(cone(centre, direction));
    }
    for (vtkActor* actor : {handle->shaft.Get(), handle->head.Get()}) {
        actor->GetProperty()->SetAmbient(0.4);
        actor->SetPosition(origin[0], origin[1], origin[2]);
    }
}

// Both directions return early when the widget is already in the requested state, so observers are
// not added twice. Enabling makes new axes and handle actors each time, so it must come after the
// handles have been added.
void vtkAxisHandleWidget::SetEnabled(int enabling)
{
    if (!Interactor) {
        vtkErrorMacro(<< "The interactor must be set prior to enabling/disabling widget");
        return;
    }
    vtkRenderer* mainRenderer = g_mainWidget ? g_mainWidget->mainRenderer : nullptr;
    if (enabling) {
        if (Enabled)
            return;
        // Disabling clears the current renderer, so each later enabling comes back to this default
        // unless a renderer has been set in between.
        if (!CurrentRenderer && g_mainWidget)
            SetCurrentRenderer(g_mainWidget->overlayRenderer);
        if (!CurrentRenderer)
            return;
        Enabled = 1;
        for (unsigned long event : {vtkCommand::MouseMoveEvent, vtkCommand::LeftButtonPressEvent,
                                    vtkCommand::LeftButtonReleaseEvent})
            Interactor->AddObserver(event, EventCallbackCommand, Priority);

        handlePoints = vtkSmartPointer<vtkPoints>::New();
        handleLines = vtkSmartPointer<vtkUnstructuredGrid>::New();
        handleLines->SetPoints(handlePoints);
        for (const auto& handle : handles) {
            vtkIdType ids[2];
            ids[0] = handlePoints->InsertNextPoint(0.0, 0.0, 0.0);
            ids[1] = handlePoints->InsertNextPoint(handle->axis[0], handle->axis[1], handle->axis[2]);
            handleLines->InsertNextCell(VTK_LINE, 2, ids);
        }
        vtkNew<vtkDataSetMapper> mapper;
        mapper->SetInputData(handleLines);
        axesActor = vtkSmartPointer<vtkActor>::New();
        axesActor->SetMapper(mapper);
        axesActor->GetProperty()->SetColor(1.0, 1.0, 1.0);
        axesActor->SetPosition(origin[0], origin[1], origin[2]);
        CurrentRenderer->AddActor(axesActor);

        for (const auto& handle : handles) {
            buildHandleActors(handle.get());
            CurrentRenderer->AddActor(handle->shaft);
            CurrentRenderer->AddActor(handle->head);
            // The outline is shown only if there is at least one translate handle. With several,
            // the same actor is passed again, and the renderer skips a prop it already holds.
            if (handle->type == AxisHandle::Translate && outlineActor && mainRenderer)
                mainRenderer->AddActor(outlineActor);
        }
        InvokeEvent(vtkCommand::EnableEvent, nullptr);
    } else {
        if (!Enabled)
            return;
        Enabled = 0;
        // Removes the command from all three events at once.
        Interactor->RemoveObserver(EventCallbackCommand);
        CurrentRenderer->RemoveActor(axesActor);
        if (outlineActor && mainRenderer)
            mainRenderer->RemoveActor(outlineActor);
        for (const auto& handle : handles) {
            CurrentRenderer->RemoveActor(handle->shaft);
            CurrentRenderer->RemoveActor(handle->head);
        }
        // Sent before the renderer is cleared, so that an observer of the event can still ask the
        // widget for it.
        InvokeEvent(vtkCommand::DisableEvent, nullptr);
        SetCurrentRenderer(nullptr);
    }
}

void vtkAxisHandleWidget::ProcessEvents(vtkObject*, unsigned long event, void* clientData, void*)
{
    auto* self = static_cast<vtkAxisHandleWidget*>(clientData);
    switch (event) {
    case vtkCommand::LeftButtonPressEvent:
        self->OnLeftButtonDown();
        break;
    case vtkCommand::LeftButtonReleaseEvent:
        self->OnLeftButtonUp();
        break;
    case vtkCommand::MouseMoveEvent:
        self->OnMouseMove();
        break;
    default:
        break;
    }
}

AxisHandle* vtkAxisHandleWidget::handleOfActor(vtkProp* actor)
{
    // Handles have null actors until the widget is first enabled, so without this test a null
    // argument would match the first of them.
    if (!actor)
        return nullptr;
    for (const auto& handle : handles) {
        if (handle->head == actor || handle->shaft == actor)
            return handle.get();
    }
    return nullptr;
}

AxisHandle* vtkAxisHandleWidget::pickHandle(int x, int y)
{
    if (!g_mainWidget)
        return nullptr;
    vtkNew<vtkCellPicker> picker;
    picker->SetTolerance(0.002);
    // Picks in the overlay renderer alone, so geometry in the main renderer cannot hide a handle.
    // A miss gives a null actor, which handleOfActor turns into a null handle.
    picker->Pick(x, y, 0.0, g_mainWidget->overlayRenderer);
    return handleOfActor(picker->GetActor());
}

void vtkAxisHandleWidget::worldAtDepth(int x, int y, double world[4]) const
{
    // The press and the moves are converted at the same depth, so the difference between two such
    // points runs parallel to the screen.
    CurrentRenderer->SetDisplayPoint(x, y, 0.99);
    CurrentRenderer->DisplayToWorld();
    CurrentRenderer->GetWorldPoint(world);
    // Converts from homogeneous coordinates: (2, 4, 6, 2) becomes (1, 2, 3, 1). A zero w cannot be
    // divided by and the point is left as it is.
    if (world[3] != 0.0) {
        for (int k = 0; k < 3; ++k)
            world[k] /= world[3];
        world[3] = 1.0;
    }
}

// Expects the handle actors to exist. The event handlers meet this because the observers are
// attached only while the widget is enabled.
void vtkAxisHandleWidget::restoreHandleColours()
{
    for (const auto& handle : handles) {
        handle->head->GetProperty()->SetColor(headGrey[0], headGrey[1], headGrey[2]);
        handle->shaft->GetProperty()->SetColor(1.0, 1.0, 1.0);
    }
}

void vtkAxisHandleWidget::OnLeftButtonDown()
{
    const int* position = Interactor->GetEventPosition();
    currentHandle = pickHandle(position[0], position[1]);
    // Returning before the abort flag is set lets a press that misses the handles go on to other
    // observers, such as the interactor style.
    if (!currentHandle)
        return;
    state = 1;
    // Records both drag references: worldPoint for sliding, and lastPoint, in the main renderer's
    // view coordinates, for turning. OnMouseMove converts the pointer in the same way, so the two
    // can be subtracted.
    worldAtDepth(position[0], position[1], worldPoint);
    vtkRenderer* mainRenderer = g_mainWidget->mainRenderer;
    mainRenderer->SetWorldPoint(worldPoint);
    mainRenderer->WorldToView();
    mainRenderer->GetViewPoint(lastPoint);
    // Stops the interactor from passing this press to observers of lower priority, which would
    // otherwise act on the same drag.
    EventCallbackCommand->SetAbortFlag(1);
    StartInteraction();
    InvokeEvent(vtkCommand::StartInteractionEvent, nullptr);
}

// Projects the pointer's movement on the handle's axis in world space and slides the widget by
// that part only. For a handle at (2, 0, 0) on an unrotated widget, a movement of (0.5, 0.5, 0)
// has length 0.707 at 45 degrees to the axis. The projection is 0.5, along is 0.5 / 2 = 0.25, and
// the slide is 0.25 * 2 = 0.5 in X.
void vtkAxisHandleWidget::dragTranslate(const double w[4])
{
    // The scale is left out because it would lengthen the axis and so the slide. Subtracting the
    // transformed origin from the transformed tip cancels the translation, which leaves the
    // rotated axis.
    vtkSmartPointer<vtkMatrix4x4> m = unscaledMatrix();
    const float tip[3] = {origin[0] + currentHandle->axis[0], origin[1] + currentHandle->axis[1],
                          origin[2] + currentHandle->axis[2]};
    float worldTip[3], worldOrigin[3];
    transformPoint(m, tip, worldTip);
    transformPoint(m, origin, worldOrigin);
    double axis[3], d[3];
    for (int k = 0; k < 3; ++k) {
        axis[k] = static_cast<double>(worldTip[k] - worldOrigin[k]);
        d[k] = static_cast<double>(static_cast<float>(w[k] - worldPoint[k]));
    }
    const double dLength = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double axisLength = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    // A pointer that has not moved, or a degenerate axis, has no component to slide by.
    if (dLength < tinyLength || axisLength < tinyLength)
        return;
    double theta;
    angleBetweenVectors(axis, d, theta);
    const float* handleAxis = currentHandle->axis;
    const double along = dLength * std::cos(theta)
        / std::sqrt(double(handleAxis[0]) * handleAxis[0] + double(handleAxis[1]) * handleAxis[1]
                    + double(handleAxis[2]) * handleAxis[2]);
    Translate(along * axis[0], along * axis[1], along * axis[2]);
    // The next move is measured from here. The early return above does not reach this, so
    // movements too small to use add up until they count.
    for (int k = 0; k < 4; ++k)
        worldPoint[k] = w[k];
}

void vtkAxisHandleWidget::OnMouseMove()
{
    const int* position = Interactor->GetEventPosition();
    if (state == 0) {
        // Clears the highlight before picking, so a handle the pointer has just left goes back to
        // its normal colours.
        restoreHandleColours();
        if (AxisHandle* hovered = pickHandle(position[0], position[1])) {
            hovered->head->GetProperty()->SetColor(headHighlight[0], headHighlight[1], headHighlight[2]);
            hovered->shaft->GetProperty()->SetColor(shaftHighlight[0], shaftHighlight[1], shaftHighlight[2]);
        }
    } else if (currentHandle) {
        double w[4];
        worldAtDepth(position[0], position[1], w);
        if (currentHandle->type == AxisHandle::Translate) {
            dragTranslate(w);
        } else {
            vtkRenderer* mainRenderer = g_mainWidget->mainRenderer;
            mainRenderer->SetWorldPoint(w);
            mainRenderer->WorldToView();
            double v[3];
            mainRenderer->GetViewPoint(v);
            // Only horizontal movement turns the widget. View coordinates run from -1 to 1, so a
            // move of 0.1, a twentieth of the view's width, gives 10 degrees.
            const float turn = static_cast<float>((v[0] - lastPoint[0]) * 100.0);
            const float* a = currentHandle->axis;
            if (a[2] != 0.0f)
                Rotate(0.0, 0.0, turn);
            else if (a[0] != 0.0f)
                Rotate(turn, 0.0, 0.0);
            else if (a[1] != 0.0f)
                Rotate(0.0, turn, 0.0);
            lastPoint[0] = v[0];
        }
        EventCallbackCommand->SetAbortFlag(1);
        InvokeEvent(vtkCommand::InteractionEvent, nullptr);
    }
    Interactor->Render();
}

void vtkAxisHandleWidget::OnLeftButtonUp()
{
    restoreHandleColours();
    // Ends the drag. currentHandle keeps its value until the next press, but OnMouseMove does not
    // use it while state is 0.
    state = 0;
    EventCallbackCommand->SetAbortFlag(1);
    EndInteraction();
    InvokeEvent(vtkCommand::EndInteractionEvent, nullptr);
    Interactor->Render();
}

// The null tests allow for a widget that has not been enabled yet or has no outline. The pointers
// are borrowed; the widget's smart pointers keep the actors alive.
std::vector<vtkActor*> vtkAxisHandleWidget::movingActors() const
{
    std::vector<vtkActor*> actors;
    if (axesActor)
        actors.push_back(axesActor);
    if (outlineActor)
        actors.push_back(outlineActor);
    for (const auto& handle : handles) {
        if (handle->head)
            actors.push_back(handle->head);
        if (handle->shaft)
            actors.push_back(handle->shaft);
    }
    return actors;
}

void vtkAxisHandleWidget::Translate(double dx, double dy, double dz)
{
    for (vtkActor* actor : movingActors())
        actor->AddPosition(dx, dy, dz);
    // Runs after the loop so that the view reads the axes actor in its final place. Rotate keeps
    // the same order.
    if (g_mainWidget)
        g_mainWidget->updateCuttingPlane();
}

void vtkAxisHandleWidget::Rotate(double ax, double ay, double az)
{
    // The turns build on each other, with each axis already carried along by the turn before it,
    // so their order matters. OrientToNormal searches in this same Y then Z order.
    for (vtkActor* actor : movingActors()) {
        actor->RotateX(ax);
        actor->RotateY(ay);
        actor->RotateZ(az);
    }
    if (g_mainWidget)
        g_mainWidget->updateCuttingPlane();
}

// Does not update the cutting plane itself; OrientToNormal gets that from the Rotate call it ends
// with.
void vtkAxisHandleWidget::ResetTransforms()
{
    for (vtkActor* actor : movingActors()) {
        actor->SetPosition(0.0, 0.0, 0.0);
        actor->SetScale(1.0);
        actor->SetOrientation(0.0, 0.0, 0.0);
        actor->SetUserMatrix(nullptr);
    }
}

// Moves by the difference from the plane origin the view currently holds, so that value must be up
// to date. With a plane origin of (1, 0, 0), a target of (3, 0, 0) translates by 2 in X.
void vtkAxisHandleWidget::MoveOriginTo(double x, double y, double z)
{
    const float* planeOrigin = g_mainWidget->planeOrigin;
    Translate(x - planeOrigin[0], y - planeOrigin[1], z - planeOrigin[2]);
}

void vtkAxisHandleWidget::ScaleToCamera()
{
    vtkCamera* camera = g_mainWidget->mainRenderer->GetActiveCamera();
    float s;
    // A parallel camera's view size depends on its parallel scale and not on its distance, so each
    // projection has its own measure. A parallel scale of 10 gives 1.4; a perspective camera 25
    // units from origin gives 1.0.
    if (camera->GetParallelProjection()) {
        s = static_cast<float>(camera->GetParallelScale() * 0.14);
    } else {
        const double* position = camera->GetPosition();
        const double d[3] = {position[0] - origin[0], position[1] - origin[1], position[2] - origin[2]};
        s = static_cast<float>(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) * 0.04);
    }
    for (vtkActor* actor : movingActors())
        actor->SetScale(s, s, s);
}

// Sets the axes actor's scale to 1 just long enough to copy its matrix, then puts it back. The
// caller gets a matrix of its own, which later moves do not change. The axes actor must exist, so
// the widget has to have been enabled.
vtkSmartPointer<vtkMatrix4x4> vtkAxisHandleWidget::unscaledMatrix()
{
    double scale[3];
    axesActor->GetScale(scale);
    axesActor->SetScale(1.0, 1.0, 1.0);
    auto m = vtkSmartPointer<vtkMatrix4x4>::New();
    axesActor->GetMatrix(m);
    axesActor->SetScale(scale);
    return m;
}

// Tries 180 * 360 whole-degree combinations of a turn about Y followed by one about Z and keeps
// the one that brings the plane normal closest to the target. With a plane normal of (1, 0, 0) and
// a target of (0, 0, -1), the match is at 90 degrees about Y and 0 about Z. The reset comes first
// because the comparison needs a matrix without position or scale.
void vtkAxisHandleWidget::OrientToNormal(double nx, double ny, double nz)
{
    ResetTransforms();
    double t[3] = {nx, ny, nz};
    const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    int bi = 0;
    int bj = 0;
    // A zero direction matches every orientation equally: keep the reset one.
    if (length > 0.0) {
        for (double& c : t)
            c /= length;
        const float* planeNormal = g_mainWidget->planeNormal;
        vtkNew<vtkMatrix4x4> m;
        float best = std::numeric_limits<float>::max();
        for (int i = 0; i < 180; ++i) {
            for (int j = 0; j < 360; ++j) {
                axesActor->GetMatrix(m);
                float p[3];
                transformPoint(m, planeNormal, p);
                const float e = float((p[0] - t[0]) * (p[0] - t[0]) + (p[1] - t[1]) * (p[1] - t[1])
                                      + (p[2] - t[2]) * (p[2] - t[2]));
                if (e < best) {
                    best = e;
                    bi = i;
                    bj = j;
                }
                // After 360 of these steps the Z turn is back where it started, so the RotateY
                // that follows adds one degree to a pure Y turn.
                axesActor->RotateZ(1.0);
            }
            axesActor->RotateY(1.0);
        }
        // Undoes the search, which moved the axes actor alone. All the actors then start from the
        // same orientation when Rotate applies the result.
        axesActor->SetOrientation(0.0, 0.0, 0.0);
    }
    Rotate(0.0, bi, bj);
}

void vtkAxisHandleWidget::AlignUpVector(double x, double y, double z)
{
    const double length = std::sqrt(x * x + y * y + z * z);
    const double t[3] = {length > 0.0 ? x / length : 0.0, length > 0.0 ? y / length : 0.0,
                         length > 0.0 ? z / length : 0.0};
    double saved[3];
    axesActor->GetOrientation(saved);
    const float* planeNormal = g_mainWidget->planeNormal;
    // The reference is an axis at right angles to the plane normal: Y when the normal has an X
    // part or lies along Z, and X otherwise.
    const float reference[3] = {planeNormal[0] != 0.0f || planeNormal[1] == 0.0f ? 0.0f : 1.0f,
                                planeNormal[0] != 0.0f || planeNormal[1] == 0.0f ? 1.0f : 0.0f,
                                0.0f};
    vtkNew<vtkMatrix4x4> m;
    float best = std::numeric_limits<float>::max();
    int bi = 0;
    // Turns in whole degrees from the present orientation, so bi is an extra turn and not an
    // absolute angle. For an unrotated widget at the world origin, at scale 1 and with a normal
    // along Z, an up direction of (-1, 0, 0) gives 90.
    for (int i = 0; i < 360; ++i) {
        axesActor->GetMatrix(m);
        float p[3];
        transformPoint(m, reference, p);
        const float e = float((p[0] - t[0]) * (p[0] - t[0]) + (p[1] - t[1]) * (p[1] - t[1])
                              + (p[2] - t[2]) * (p[2] - t[2]));
        if (e < best) {
            best = e;
            bi = i;
        }
        if (planeNormal[0] != 0.0f)
            axesActor->RotateX(1.0);
        else if (planeNormal[1] == 0.0f)
            axesActor->RotateZ(1.0);
        else
            axesActor->RotateY(1.0);
    }
    // Puts the axes actor back in step with the others before they are all turned together. The
    // axis chosen below has to be the one used in the search, or bi would not apply to it.
    axesActor->SetOrientation(saved);
    if (planeNormal[0] != 0.0f)
        Rotate(bi, 0.0, 0.0);
    else if (planeNormal[1] != 0.0f)
        Rotate(0.0, bi, 0.0);
    else
        Rotate(0.0, 0.0, bi);
}
