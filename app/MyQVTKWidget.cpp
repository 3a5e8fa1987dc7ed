/*
 * Sets up the 3-D view and connects it to the main window: rendering layers, axis triad, colour
 * table, interaction modes, picks and keys. The scene and the overlay share one camera, while the
 * triad has its own, which is turned to match whenever the clipping range is reset. Picks are
 * passed to whichever dialog or document the global mode flags select. The interactor style holds
 * the current mode, and the toolbar actions are brought in line with it after each change. Much of
 * the work goes through g_mainWindow, and only some methods check that it exists.
 */
#include "app/MyQVTKWidget.h"

#include "app/InteractorStyleTovaline.h"
#include "app/MyApplication.h"
#include "app/vtkMyAxisTriadCallback.h"
#include "regions/CadDocWidget.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "regions/UserDefinedRegionsDlg.h"
#include "volumes/DeformVolume.h"
#include "volumes/ModifyVolumeDlg.h"

#include <BRep_Tool.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCamera.h>
#include <vtkConeSource.h>
#include <vtkDataObject.h>
#include <vtkDistanceToCamera.h>
#include <vtkFollower.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkGlyph3D.h>
#include <vtkLineSource.h>
#include <vtkLookupTable.h>
#include <vtkPlane.h>
#include <vtkPlanes.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkScalarBarRepresentation.h>
#include <vtkScalarBarWidget.h>
#include <vtkSphereSource.h>
#include <vtkVectorText.h>

#include <cmath>
#include <iostream>

MyQVTKWidget* g_mainWidget = nullptr;
int g_paletteIndex = 0;

namespace {

// Red, green and blue from 0 to 1. The row count must match the modulus in paletteColor.
const float paletteTable[5][3] = {
    {0.0f, 0.537f, 0.808f},
    {0.373f, 0.6f, 0.5f},
    {0.5f, 0.5f, 0.5f},
    {0.122f, 0.6f, 0.5f},
    {0.137f, 0.5f, 0.5f},
};

// VTK marks bounds that hold nothing with a minimum above the maximum, as in 1 and -1, so testing
// the x pair is enough.
bool boundsEmpty(const double* bounds)
{
    return !bounds || bounds[1] < bounds[0];
}

// Lies outside VTK's own values, where flat is 0, Gouraud 1 and Phong 2, so it cannot be taken for
// a real shading.
const int keepInterpolation = -1;

// Sets how every region actor is drawn; the actors built later follow the main window's render-mode actions.
void showRegionsAs(int representation, int interpolation, double opacity)
{
    if (!g_mainWindow)
        return;
    for (Region* region : g_mainWindow->getRegionList()) {
        if (!region->actor)
            continue;
        vtkProperty* property = region->actor->GetProperty();
        property->SetRepresentation(representation);
        if (interpolation != keepInterpolation)
            property->SetInterpolation(interpolation);
        property->SetOpacity(opacity);
    }
}

// The main window's action of each interaction mode, in the order of the modes.
QAction* MyApplication::*const modeActions[InteractorStyleTovaline::PickFocalPoint + 1] = {
    &MyApplication::orbitAction,       &MyApplication::zoomToAreaAction, &MyApplication::selectAction,
    &MyApplication::areaSelectAction,  &MyApplication::translateCPAction, &MyApplication::scaleCPAction,
    &MyApplication::pickFocalPointAction,
};

} // namespace

// The order matters: the renderers exist before the triad and the interactor style use them, and
// the lookup table is built before the scalar bar takes it.
MyQVTKWidget::MyQVTKWidget(QWidget* parent)
    : QVTKOpenGLNativeWidget(parent)
{
    auto window = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    setRenderWindow(window);

    mainRenderer = vtkSmartPointer<vtkRenderer>::New();
    mainRenderer->GradientBackgroundOn();
    mainRenderer->SetLayer(0);
    mainRenderer->SetBackground(0.1, 0.2, 0.4);
    mainRenderer->SetBackground2(0.0, 0.0, 0.0);
    overlayRenderer = vtkSmartPointer<vtkRenderer>::New();
    overlayRenderer->SetLayer(1);
    // With a shared camera, one camera move turns the scene and the overlay together.
    overlayRenderer->SetActiveCamera(mainRenderer->GetActiveCamera());
    axesRenderer = vtkSmartPointer<vtkRenderer>::New();
    axesRenderer->SetLayer(2);
    axesRenderer->SetViewport(0.0, 0.0, 0.15, 0.15);
    // With erasing off, this renderer clears neither the background nor the depth buffer before it
    // draws.
    axesRenderer->EraseOff();

    // A render window has one layer by default; the overlay and the triad, on layers 1 and 2, need
    // three.
    window->SetNumberOfLayers(3);
    window->AddRenderer(mainRenderer);
    window->AddRenderer(overlayRenderer);
    window->AddRenderer(axesRenderer);
    mainRenderer->ResetCamera();

    buildAxisTriad();

    interactorStyle = vtkSmartPointer<InteractorStyleTovaline>::New();
    interactorStyle->SetDefaultRenderer(mainRenderer);
    interactorStyle->SetCurrentRenderer(mainRenderer);
    interactor()->SetInteractorStyle(interactorStyle);

    // The renderer keeps its own reference to the callback, so the local pointer may go. The event
    // reaches it each time the clipping range is reset, which is how the triad follows the camera.
    auto triadCallback = vtkSmartPointer<vtkMyAxisTriadCallback>::New();
    triadCallback->view = this;
    mainRenderer->AddObserver(vtkCommand::ResetCameraClippingRangeEvent, triadCallback, 0.0f);

    buildLookupTable();

    scalarBar = vtkSmartPointer<vtkScalarBarWidget>::New();
    scalarBar->SetInteractor(interactor());
    scalarBar->SetDefaultRenderer(mainRenderer);
    scalarBar->GetScalarBarActor()->SetLookupTable(lookupTable);
    // Position is the lower-left corner as a fraction of the view, and Position2 the size from
    // there: the bar spans 0.9 to 0.995 across and 0.095 to 0.895 up.
    scalarBar->GetScalarBarRepresentation()->SetPosition(0.9, 0.095);
    scalarBar->GetScalarBarRepresentation()->SetPosition2(0.095, 0.8);
}

// The renderer name can be asked for only while an OpenGL context is current, as it is here but
// not in the constructor.
void MyQVTKWidget::initializeGL()
{
    QVTKOpenGLNativeWidget::initializeGL();
    // A software rasteriser (Mesa's, in virtual machines and remote sessions) pays for every
    // sample of every fragment on the processor: with multisampling a frame of a large lattice
    // took two to three times as long. A graphics card keeps its smoother edges.
    const auto* name = reinterpret_cast<const char*>(context()->functions()->glGetString(GL_RENDERER));
    // glGetString may return null, which becomes an empty name that matches nothing and leaves
    // multisampling as it was.
    const QString renderer = QString::fromLatin1(name ? name : "");
    for (const char* software : {"llvmpipe", "softpipe", "software"})
        if (renderer.contains(QLatin1String(software), Qt::CaseInsensitive))
            renderWindow()->SetMultiSamples(0);
}

// The bar is switched off while its interactor and renderer still exist, before the members are
// released.
MyQVTKWidget::~MyQVTKWidget()
{
    scalarBar->SetEnabled(0);
}

// Builds an arrow and a letter for each axis in the corner renderer. Each direction vector also
// serves as position and colour, so X is red, Y green and Z blue.
void MyQVTKWidget::buildAxisTriad()
{
    struct Axis {
        double direction[3];
        double turnZ;
        double turnY;
        const char* label;
    };
    // A VTK cone points along +x. Turning it 90 degrees about z aims it at +y, and -90 degrees
    // about y aims it at +z.
    const Axis axes[3] = {
        {{1, 0, 0}, 0, 0, "X"},
        {{0, 1, 0}, 90, 0, "Y"},
        {{0, 0, 1}, 0, -90, "Z"},
    };

    // One cone source and mapper serve all three actors, which differ only in placement and
    // colour. The cone is centred on its position, so on the unit axis it reaches from 0.85 to
    // 1.15.
    auto cone = vtkSmartPointer<vtkConeSource>::New();
    cone->SetResolution(10);
    cone->SetHeight(0.3);
    cone->SetRadius(0.1);
    auto coneMapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    coneMapper->SetInputConnection(cone->GetOutputPort());

    for (const Axis& axis : axes) {
        const double* d = axis.direction;
        auto coneActor = vtkSmartPointer<vtkActor>::New();
        coneActor->SetMapper(coneMapper);
        coneActor->GetProperty()->SetColor(d[0], d[1], d[2]);
        coneActor->GetProperty()->SetAmbient(1.0);
        coneActor->SetPosition(d[0], d[1], d[2]);
        coneActor->RotateZ(axis.turnZ);
        coneActor->RotateY(axis.turnY);
        axesRenderer->AddActor(coneActor);

        auto line = vtkSmartPointer<vtkLineSource>::New();
        line->SetPoint1(0, 0, 0);
        line->SetPoint2(d[0], d[1], d[2]);
        auto lineMapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        lineMapper->SetInputConnection(line->GetOutputPort());
        auto lineActor = vtkSmartPointer<vtkActor>::New();
        lineActor->SetMapper(lineMapper);
        lineActor->GetProperty()->SetColor(d[0], d[1], d[2]);
        axesRenderer->AddActor(lineActor);

        auto text = vtkSmartPointer<vtkVectorText>::New();
        text->SetText(axis.label);
        auto textMapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        textMapper->SetInputConnection(text->GetOutputPort());
        auto label = vtkSmartPointer<vtkFollower>::New();
        label->SetMapper(textMapper);
        label->SetScale(0.3, 0.3, 0.3);
        label->SetPosition(1.1 * d[0], 1.1 * d[1], 1.1 * d[2]);
        label->GetProperty()->SetColor(d[0], d[1], d[2]);
        // A follower turns to face the camera it is given; this must be the triad's camera, not
        // the scene's.
        label->SetCamera(axesRenderer->GetActiveCamera());
        axesRenderer->AddActor(label);
    }

    vtkCamera* camera = axesRenderer->GetActiveCamera();
    camera->SetViewUp(0, 1, 0);
    camera->SetFocalPoint(0, 0, 0);
    // The distance of 6 is the one syncAxisTriadCamera keeps, so the triad does not change size on
    // the first camera move.
    camera->SetPosition(0, 0, 6);
}

// VTK's default table runs red to blue; the view shows low values blue and high values red.
void MyQVTKWidget::buildLookupTable()
{
    lookupTable = vtkSmartPointer<vtkLookupTable>::New();
    lookupTable->SetNumberOfTableValues(256);
    lookupTable->Build();
    auto reversed = vtkSmartPointer<vtkLookupTable>::New();
    reversed->SetNumberOfTableValues(256);
    reversed->Build();
    // Entry 0 takes the old entry 255 and entry 255 the old entry 0. The second table is needed
    // because reversing in place would overwrite colours still to be read.
    for (int i = 0; i < 256; ++i)
        reversed->SetTableValue(i, lookupTable->GetTableValue(255 - i));
    // The array is reference counted, so it outlives the temporary table it came from.
    lookupTable->SetTable(reversed->GetTable());
}

// Copies only the view direction and the up vector, not the distance, so zooming and panning leave
// the triad alone. A scene camera at (0, 0, 10) looking at the origin gives the direction (0, 0,
// -1) and puts the triad's camera at (0, 0, 6).
void MyQVTKWidget::syncAxisTriadCamera()
{
    vtkCamera* main = mainRenderer->GetActiveCamera();
    double p[3], f[3], up[3];
    main->GetPosition(p);
    main->GetFocalPoint(f);
    main->GetViewUp(up);
    float d[3] = {float(f[0] - p[0]), float(f[1] - p[1]), float(f[2] - p[2])};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // If the camera sits on its focal point the direction is zero, and dividing by its length is
    // skipped.
    if (length > 0.0f)
        for (float& c : d)
            c /= length;
    vtkCamera* axes = axesRenderer->GetActiveCamera();
    axes->SetViewUp(up);
    axes->SetFocalPoint(0, 0, 0);
    axes->SetPosition(-6.0 * d[0], -6.0 * d[1], -6.0 * d[2]);
}

// Returns the box around everything visible in the scene and the overlay. The array belongs to one
// of the renderers and is overwritten when its bounds are next computed, so callers must not free
// it or keep it for long.
double* MyQVTKWidget::getSceneBoundingBox()
{
    double* main = mainRenderer->ComputeVisiblePropBounds();
    double* overlay = overlayRenderer->ComputeVisiblePropBounds();
    if (boundsEmpty(overlay))
        return main;
    if (boundsEmpty(main))
        return overlay;
    // The union is written into the scene renderer's array. Scene x from 0 to 2 and overlay x from
    // -1 to 1 give -1 to 2.
    for (int axis = 0; axis < 3; ++axis) {
        main[2 * axis] = std::min(main[2 * axis], overlay[2 * axis]);
        main[2 * axis + 1] = std::max(main[2 * axis + 1], overlay[2 * axis + 1]);
    }
    return main;
}

// The range has to cover the overlay as well, because both layers draw through the same camera.
// The event is the one the constructor's triad callback listens for.
void MyQVTKWidget::ResetCameraClippingRange()
{
    mainRenderer->ResetCameraClippingRange(getSceneBoundingBox());
    mainRenderer->InvokeEvent(vtkCommand::ResetCameraClippingRangeEvent, this);
}

// Index 7 gives row 2. The pointer leads into the static table, so it stays valid and is not to be
// freed.
const float* MyQVTKWidget::paletteColor(int index)
{
    return paletteTable[index % 5];
}

const float* MyQVTKWidget::nextPaletteColor()
{
    return paletteColor(g_paletteIndex++);
}

// Coloured regions are skipped but still counted, so a region's colour depends on its place and
// not on how many were new. Counting restarts for each group, the sixth region gets row 0 again,
// and g_paletteIndex is not touched.
void MyQVTKWidget::colorNewRegions()
{
    if (!g_mainWindow)
        return;
    auto colorList = [](const std::vector<Region*>& list) {
        for (std::size_t j = 0; j < list.size(); ++j)
            if (!list[j]->hasColor())
                list[j]->applyColor(paletteColor(int(j)));
    };
    for (const RegionGroup* group : g_mainWindow->polyDoc->groups)
        colorList(group->regions);
    colorList(g_mainWindow->polyDoc->regions);
}

// Needs a main window. New regions get their colours before the actors are refreshed, and the
// camera moves last.
void MyQVTKWidget::refreshAfterImport()
{
    colorNewRegions();
    g_mainWindow->polyDoc->refreshActors();
    onFrontView();
}

void MyQVTKWidget::refreshVolumes()
{
    for (DeformVolume* volume : g_mainWindow->volumes)
        volume->updateDisplay();
}

// The flag is stored even without a main window. With one, the setting is passed on to the lattice
// actors that exist now.
void MyQVTKWidget::setLatticePickable(bool on)
{
    latticePickable = on;
    if (!g_mainWindow)
        return;
    for (DeformVolume* volume : g_mainWindow->volumes) {
        if (!volume->latticeActors)
            continue;
        auto actors = vtkSmartPointer<vtkPropCollection>::New();
        volume->latticeActors->GetActors(actors);
        // GetNextProp walks from the collection's internal position, which must be reset before
        // the loop.
        actors->InitTraversal();
        while (vtkProp* actor = actors->GetNextProp())
            actor->SetPickable(on);
    }
}

// Replaces the region's control point spheres. The old actor goes first, so repeated calls do not
// stack actors, and a call with show false ends after the removal.
void MyQVTKWidget::showControlPoints(Region* region, bool show)
{
    if (region->controlPointActor) {
        mainRenderer->RemoveActor(region->controlPointActor);
        region->controlPointActor = nullptr;
    }
    if (!show || region->shape.IsNull() || region->shape.ShapeType() != TopAbs_FACE)
        return;
    // BRep_Tool applies the face's location to the surface, so the poles come out where the face
    // stands in the scene.
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(TopoDS::Face(region->shape));
    // Only an exact B-spline surface passes. A plane, a cylinder or a trimmed surface wrapped
    // around a spline has another type and shows no points.
    if (surface.IsNull() || surface->DynamicType() != STANDARD_TYPE(Geom_BSplineSurface))
        return;
    const Handle(Geom_BSplineSurface) spline = Handle(Geom_BSplineSurface)::DownCast(surface);
    const int nu = spline->NbUPoles();
    const int nv = spline->NbVPoles();
    std::cerr << "numUCps = " << nu << ", numVcps = " << nv << std::endl;

    auto poles = vtkSmartPointer<vtkPoints>::New();
    // Open CASCADE numbers poles from 1, hence the inclusive limits. A surface of 4 by 3 poles
    // gives 12 points.
    for (int i = 1; i <= nu; ++i)
        for (int j = 1; j <= nv; ++j) {
            const gp_Pnt pole = spline->Pole(i, j);
            poles->InsertNextPoint(pole.X(), pole.Y(), pole.Z());
        }
    auto polesData = vtkSmartPointer<vtkPolyData>::New();
    polesData->SetPoints(poles);

    // Scaled by the distance to the camera, every sphere keeps its size on screen at any zoom.
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(4);
    auto distance = vtkSmartPointer<vtkDistanceToCamera>::New();
    distance->SetInputData(polesData);
    // At this setting one unit of the sphere covers about one pixel, so a radius of 4 shows as
    // roughly 8 pixels across.
    distance->SetScreenSize(1);
    distance->SetRenderer(mainRenderer);
    auto glyphs = vtkSmartPointer<vtkGlyph3D>::New();
    glyphs->SetInputConnection(distance->GetOutputPort());
    glyphs->SetSourceConnection(sphere->GetOutputPort());
    glyphs->SetScaleModeToScaleByScalar();
    // The glyph filter scales by this array, which vtkDistanceToCamera writes under exactly this
    // name.
    glyphs->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, "DistanceToCamera");
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(glyphs->GetOutputPort());
    // Otherwise the mapper could colour the spheres by their scalars and hide the red set below.
    mapper->ScalarVisibilityOff();

    region->controlPointActor = vtkSmartPointer<vtkActor>::New();
    region->controlPointActor->SetMapper(mapper);
    vtkProperty* property = region->controlPointActor->GetProperty();
    property->SetColor(1, 0, 0);
    property->SetAmbient(0.6);
    property->SetDiffuse(0.6);
    property->SetSpecular(0.75);
    property->SetSpecularPower(40);
    property->SetInterpolationToGouraud();
    mainRenderer->AddActor(region->controlPointActor);
}

// The modes are tried in a fixed order: dividing regions, then editing a volume, then plain
// selection in both documents. A mode that is on takes the pick even if its dialog does not exist,
// so nothing gets selected by accident.
void MyQVTKWidget::areaPicked(vtkPlanes* frustum)
{
    if (g_divideRegionsMode) {
        if (g_mainWindow->polyDoc->userDefinedRegionsDlg)
            g_mainWindow->polyDoc->userDefinedRegionsDlg->splitSelectedByArea(frustum);
        return;
    }
    if (g_volumeEditMode) {
        if (g_mainWindow->modifyVolume)
            g_mainWindow->modifyVolume->selectPointsInArea(frustum);
        return;
    }
    g_mainWindow->polyDoc->selectRegionsInArea(frustum);
    g_mainWindow->cadDoc->selectRegionsInArea(frustum);
}

// The polygonal document is asked first; the CAD document gets the actor only if the first does
// not claim it.
void MyQVTKWidget::actorPicked(vtkProp* actor, double x, double y, double z)
{
    if (!g_mainWindow->polyDoc->selectActorItem(actor, x, y, z))
        g_mainWindow->cadDoc->selectActorItem(vtkProp3D::SafeDownCast(actor));
}

void MyQVTKWidget::assemblyPicked(vtkProp* assembly, double x, double y, double z)
{
    DeformVolume* volume = g_mainWindow->currentVolume;
    ModifyVolumeDlg* editor = g_mainWindow->modifyVolume;
    if (!volume || !assembly || !editor)
        return;
    // A control point is picked only in volume edit mode, while a pick on the lattice goes to the
    // editor in any mode. Whether that inserts a plane is left to the editor.
    if (assembly == volume->pointActors.GetPointer() && g_volumeEditMode)
        editor->selectNearestControlPoint(x, y, z);
    if (assembly == volume->latticeActors.GetPointer())
        editor->insertPlaneAtPick(x, y, z);
}

// The mode slots run after their checkable action toggled: the mode while it is checked, else orbit.
void MyQVTKWidget::setModeOfAction(int mode)
{
    // The mode number indexes modeActions, so that table must keep the order of the enumeration.
    // If the user clicks the select action while it is on, it arrives here unchecked and the view
    // returns to orbit.
    interactorStyle->mode = (g_mainWindow->*modeActions[mode])->isChecked() ? InteractorStyleTovaline::Mode(mode)
                                                                            : InteractorStyleTovaline::Orbit;
    syncToolActions();
}

// Unchecks the mode actions that no longer match the mode; never checks one but orbit.
void MyQVTKWidget::syncToolActions()
{
    if (!g_mainWindow)
        return;
    const InteractorStyleTovaline::Mode mode = interactorStyle->mode;
    g_mainWindow->orbitAction->setChecked(mode == InteractorStyleTovaline::Orbit);
    // Starts after orbit, which was set just above, and relies on the mode values being
    // consecutive.
    for (int m = InteractorStyleTovaline::ZoomToArea; m <= InteractorStyleTovaline::PickFocalPoint; ++m) {
        QAction* action = g_mainWindow->*modeActions[m];
        if (action->isChecked() && mode != m)
            action->setChecked(false);
    }
}

// Sets the mode directly instead of reading an action, so it works whatever is checked; F1 uses
// it.
void MyQVTKWidget::setOrbitMode()
{
    interactorStyle->mode = InteractorStyleTovaline::Orbit;
    if (!g_mainWindow)
        return;
    g_mainWindow->orbitAction->setChecked(true);
    for (int m = InteractorStyleTovaline::ZoomToArea; m <= InteractorStyleTovaline::PickFocalPoint; ++m)
        (g_mainWindow->*modeActions[m])->setChecked(false);
}

// Both outcomes lead to orbit, so clicking the orbit action while it is on only gets it checked
// again.
void MyQVTKWidget::onOrbit()
{
    setModeOfAction(InteractorStyleTovaline::Orbit);
}

void MyQVTKWidget::onZoomToArea()
{
    setModeOfAction(InteractorStyleTovaline::ZoomToArea);
}

void MyQVTKWidget::onSelectPressed()
{
    setModeOfAction(InteractorStyleTovaline::Select);
}

void MyQVTKWidget::onAreaSelectPressed()
{
    setModeOfAction(InteractorStyleTovaline::AreaSelect);
}

void MyQVTKWidget::onTranslatePressed()
{
    setModeOfAction(InteractorStyleTovaline::TranslatePoints);
}

void MyQVTKWidget::onScalePressed()
{
    setModeOfAction(InteractorStyleTovaline::ScalePoints);
}

void MyQVTKWidget::onPickFocalPnt()
{
    setModeOfAction(InteractorStyleTovaline::PickFocalPoint);
}


// Leaves the shading as it was. The opacity is passed in full by every mode but the transparent
// one, which undoes an earlier transparent view.
void MyQVTKWidget::onWireframe()
{
    showRegionsAs(VTK_WIREFRAME, keepInterpolation, 1.0);
    renderWindow()->Render();
}

void MyQVTKWidget::onSilhouette()
{
    onWireframe();
}

void MyQVTKWidget::onFlat()
{
    showRegionsAs(VTK_SURFACE, VTK_FLAT, 1.0);
    renderWindow()->Render();
}

void MyQVTKWidget::onSmooth()
{
    showRegionsAs(VTK_SURFACE, VTK_GOURAUD, 1.0);
    renderWindow()->Render();
}

// Half opacity stays on the region actors until another render mode sets it back to 1.
void MyQVTKWidget::onTransparent()
{
    showRegionsAs(VTK_SURFACE, VTK_PHONG, 0.5);
    renderWindow()->Render();
}

// The VTK widget hands key events to VTK's interactor before the widget's own handlers;
// here they skip VTK, so its built-in key bindings never act and the main window gets them.
bool MyQVTKWidget::event(QEvent* event)
{
    // QOpenGLWidget is the base class of the VTK widget, so calling it steps over VTK's handling
    // and still reaches the two key handlers below.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        return QOpenGLWidget::event(event);
    return QVTKOpenGLNativeWidget::event(event);
}

// Hands the key press to the main window's keyPressEvent, so shortcuts such as F1 work while the
// view has the focus.
void MyQVTKWidget::keyPressEvent(QKeyEvent* event)
{
    if (g_mainWindow)
        QCoreApplication::sendEvent(g_mainWindow, event);
    // Handled once: the event must not travel on up to the main window again.
    event->accept();
}

// Calls QWidget's handler, which ignores the event, so Qt passes a key release on to the parent
// widget. VTK's interactor does not see it.
void MyQVTKWidget::keyReleaseEvent(QKeyEvent* event)
{
    QWidget::keyReleaseEvent(event);
}
