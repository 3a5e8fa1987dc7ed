/*
 * Places a movable cutting plane in the 3-D view and keeps two vtkPlane objects in step with it.
 * onCreateCuttingPlane sets up or tears down the widget and clipPlane. updateCuttingPlane reads
 * the widget's matrix and writes the result to clipPlane, which the region mappers clip by, and to
 * cutPlane, which also drives the wireframe previews. The mappers hold the plane objects
 * themselves, so moving a plane takes effect without adding it again.
 */
#include "app/MyQVTKWidget.h"

#include "app/MyApplication.h"
#include "app/vtkAxisHandleWidget.h"
#include "regions/CadDocWidget.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkClipPolyData.h>
#include <vtkMapper.h>
#include <vtkMatrix4x4.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <vector>

namespace {

// The mappers that the cutting plane clips: every region's surface, and the edges of CAD regions.
std::vector<vtkMapper*> clippedMappers()
{
    // The pointers are borrowed from the actors, so the list is for immediate use, not for
    // keeping. Grouped regions and the documents' own regions sit in separate lists, and both are
    // walked.
    std::vector<vtkMapper*> mappers;
    auto add = [&mappers](vtkActor* actor) {
        if (actor && actor->GetMapper())
            mappers.push_back(actor->GetMapper());
    };
    PolyDocWidget* polyDoc = g_mainWindow->polyDoc;
    for (RegionGroup* group : polyDoc->groups)
        for (Region* region : group->regions)
            add(region->actor);
    for (Region* region : polyDoc->regions)
        add(region->actor);
    CadDocWidget* cadDoc = g_mainWindow->cadDoc;
    for (RegionGroup* group : cadDoc->groups)
        for (Region* region : group->regions) {
            add(region->actor);
            add(region->edgeActor);
        }
    for (Region* region : cadDoc->regions) {
        add(region->actor);
        add(region->edgeActor);
    }
    return mappers;
}

// A plane collection accepts the same plane twice, hence the check. The collection is null until
// the mapper gets its first plane.
void addClippingPlaneOnce(vtkMapper* mapper, vtkPlane* plane)
{
    vtkPlaneCollection* planes = mapper->GetClippingPlanes();
    if (!planes || !planes->IsItemPresent(plane))
        mapper->AddClippingPlane(plane);
}

} // namespace

void MyQVTKWidget::clipByViewPlanes(vtkActor* actor)
{
    vtkMapper* mapper = actor ? actor->GetMapper() : nullptr;
    if (!mapper)
        return;
    for (vtkPlane* plane : {clipPlane.Get(), cutPlane.Get()})
        if (plane)
            addClippingPlaneOnce(mapper, plane);
}

// Takes out this one plane and leaves others in place, unlike switching the cutting plane off,
// which clears them all.
void MyQVTKWidget::removeClippingPlane(vtkPlane* plane)
{
    for (vtkMapper* mapper : clippedMappers()) {
        vtkPlaneCollection* planes = mapper->GetClippingPlanes();
        if (planes && planes->IsItemPresent(plane))
            mapper->RemoveClippingPlane(plane);
    }
}

// axis must be 0, 1 or 2. The widget pointer is overwritten here, so an earlier widget has to be
// deleted first, as onCreateCuttingPlane does when its action is unchecked.
void MyQVTKWidget::placeCuttingPlaneWidget(int axis)
{
    const float axes[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const float* normal = axes[axis];
    cuttingPlaneWidget = vtkAxisHandleWidget::New();
    cuttingPlaneWidget->SetInteractor(interactor());
    double bounds[6];
    mainRenderer->ComputeVisiblePropBounds(bounds);
    for (int k = 0; k < 3; ++k)
        cuttingPlaneWidget->origin[k] = static_cast<float>((bounds[2 * k] + bounds[2 * k + 1]) / 2.0);
    cuttingPlaneWidget->AddTranslateHandle(normal[0], normal[1], normal[2]);
    // The plane turns about the two other axes, in order.
    for (int k = 0; k < 3; ++k) {
        if (k != axis)
            cuttingPlaneWidget->AddRotateHandle(axes[k][0], axes[k][1], axes[k][2]);
    }
    cuttingPlaneWidget->CreatePlaneOutline(normal[0], normal[1], normal[2]);
    cuttingPlaneWidget->SetEnabled(1);
    cuttingPlaneWidget->ScaleToCamera();
    // Origin and normal are kept in the widget's own coordinates; updateCuttingPlane carries them
    // into the scene with the widget's matrix.
    for (int k = 0; k < 3; ++k) {
        planeOrigin[k] = 0.0f;
        planeNormal[k] = normal[k];
    }
}

void MyQVTKWidget::onCreateCuttingPlane()
{
    if (g_mainWindow->cuttingPlaneAction->isChecked()) {
        placeCuttingPlaneWidget(0);
        clipPlane = vtkSmartPointer<vtkPlane>::New();
        // clipPlane has to exist by now, since updateCuttingPlane fills only a plane that is set.
        // The mappers get it afterwards, already in position.
        updateCuttingPlane();
        for (vtkMapper* mapper : clippedMappers())
            addClippingPlaneOnce(mapper, clipPlane);
    } else {
        if (clipPlane) {
            // Drops the dividing dialog's cut plane too, wherever it was added.
            for (vtkMapper* mapper : clippedMappers())
                mapper->RemoveAllClippingPlanes();
            clipPlane = nullptr;
        }
        if (cuttingPlaneWidget) {
            cuttingPlaneWidget->SetEnabled(0);
            cuttingPlaneWidget->Delete();
            cuttingPlaneWidget = nullptr;
        }
    }
    mainRenderer->ResetCameraClippingRange();
    renderWindow()->Render();
}

void MyQVTKWidget::updateCuttingPlane()
{
    if (!cuttingPlaneWidget || !cuttingPlaneWidget->axesActor)
        return;
    vtkSmartPointer<vtkMatrix4x4> m = cuttingPlaneWidget->unscaledMatrix();
    const double base[4] = {planeOrigin[0], planeOrigin[1], planeOrigin[2], 1.0};
    // Subtracting two transformed points cancels the translation out of the normal. Moved by (5,
    // 0, 0), the base (0, 0, 0) and tip (1, 0, 0) become (5, 0, 0) and (6, 0, 0), which leaves (1,
    // 0, 0).
    const double tip[4] = {planeOrigin[0] + planeNormal[0], planeOrigin[1] + planeNormal[1],
                           planeOrigin[2] + planeNormal[2], 1.0};
    double o[4], q[4];
    m->MultiplyPoint(base, o);
    m->MultiplyPoint(tip, q);
    double origin[3], normal[3];
    for (int k = 0; k < 3; ++k) {
        origin[k] = static_cast<float>(o[k]);
        normal[k] = static_cast<float>(q[k]) - static_cast<float>(o[k]);
    }
    if (clipPlane) {
        // A mapper keeps the side its plane's normal points to, so negating the normal swaps the
        // visible half. cutPlane below then gets the negated normal too.
        if (flipPlaneNormal)
            for (double& c : normal)
                c = -c;
        clipPlane->SetOrigin(origin);
        clipPlane->SetNormal(normal);
    }
    if (!cutPlane)
        return;
    cutPlane->SetOrigin(origin);
    cutPlane->SetNormal(normal);

    // Selected polygonal regions preview the part the plane cuts away.
    auto preview = [this](Region* region, bool selected) {
        // The old preview goes first in every case, so a region that is no longer selected loses
        // it and a selected one does not collect several.
        if (region->clipActor) {
            mainRenderer->RemoveActor(region->clipActor);
            region->clipActor = nullptr;
        }
        if (!selected || !region->polys || region->polys->GetNumberOfCells() == 0 || !region->polyData)
            return;
        vtkNew<vtkClipPolyData> clipper;
        clipper->SetInputData(region->polyData);
        clipper->SetClipFunction(cutPlane);
        clipper->GenerateClippedOutputOn();
        vtkNew<vtkPolyDataMapper> mapper;
        // The clipped output holds what lies on the side away from the normal, and is filled only
        // because GenerateClippedOutputOn was called.
        mapper->SetInputConnection(clipper->GetClippedOutputPort());
        mapper->ScalarVisibilityOff();
        region->clipActor = vtkSmartPointer<vtkActor>::New();
        region->clipActor->SetMapper(mapper);
        region->clipActor->GetProperty()->SetRepresentationToWireframe();
        mainRenderer->AddActor(region->clipActor);
    };
    PolyDocWidget* polyDoc = g_mainWindow->polyDoc;
    for (RegionGroup* group : polyDoc->groups)
        for (Region* region : group->regions)
            preview(region, region->selected || group->selected);
    for (Region* region : polyDoc->regions)
        preview(region, region->selected);
}
