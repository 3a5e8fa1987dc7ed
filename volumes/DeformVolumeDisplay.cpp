#include "volumes/DeformVolume.h"

#include "app/MainWindowAccess.h"
#include "app/MyQVTKWidget.h"
#include "regions/Region.h"

#include <vtkActor.h>
#include <vtkDataSetMapper.h>
#include <vtkDistanceToCamera.h>
#include <vtkGlyph3D.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkUnstructuredGrid.h>

namespace {

vtkRenderer* mainRenderer()
{
    return g_mainWidget ? g_mainWidget->mainRenderer.Get() : nullptr;
}

// Takes the assembly out of the main renderer and lets it go.
void dropAssembly(vtkSmartPointer<vtkAssembly>& assembly)
{
    if (assembly && mainRenderer())
        mainRenderer()->RemoveViewProp(assembly);
    assembly = nullptr;
}

void addAssembly(vtkAssembly* assembly)
{
    if (mainRenderer())
        mainRenderer()->AddViewProp(assembly);
}

// Spheres at the points, scaled by their distance to the camera so that they keep one size on screen.
vtkSmartPointer<vtkActor> glyphActor(vtkPoints* points, const double color[3])
{
    auto data = vtkSmartPointer<vtkPolyData>::New();
    data->SetPoints(points);
    auto distance = vtkSmartPointer<vtkDistanceToCamera>::New();
    distance->SetInputData(data);
    distance->SetRenderer(mainRenderer());
    distance->SetScreenSize(1.0);
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(4.0);
    auto glyph = vtkSmartPointer<vtkGlyph3D>::New();
    glyph->SetSourceConnection(sphere->GetOutputPort());
    glyph->SetInputConnection(distance->GetOutputPort());
    glyph->SetScaleModeToScaleByScalar();
    glyph->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, "DistanceToCamera");
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(glyph->GetOutputPort());
    mapper->ScalarVisibilityOff();
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(color[0], color[1], color[2]);
    applySurfaceLighting(actor);
    actor->GetProperty()->SetInterpolationToGouraud();
    return actor;
}

const double otherVolumeColor[3] = {0.0, 1.0, 1.0};

} // namespace

void DeformVolume::removeDisplay()
{
    dropAssembly(pointActors);
    dropAssembly(latticeActors);
    dropAssembly(surfaceActors);
}

void DeformVolume::updateDisplay()
{
    buildControlPointActors();
    buildLatticeActors();
    buildSurfaceActors();
}

void DeformVolume::buildControlPointActors()
{
    dropAssembly(pointActors);
    pointActors = vtkSmartPointer<vtkAssembly>::New();
    const bool current = currentVolume() == this;
    auto unselected = vtkSmartPointer<vtkPoints>::New();
    auto chosen = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < pointCount(); ++i)
        (selected[i] ? chosen : unselected)->InsertNextPoint(controlPoints[i].x, controlPoints[i].y, controlPoints[i].z);
    const double green[3] = {0.0, 1.0, 0.0};
    const double yellow[3] = {1.0, 1.0, 0.0};
    pointActors->AddPart(glyphActor(unselected, current ? green : otherVolumeColor));
    if (chosen->GetNumberOfPoints() > 0)
        pointActors->AddPart(glyphActor(chosen, current ? yellow : otherVolumeColor));
    addAssembly(pointActors);
}

void DeformVolume::buildLatticeActors()
{
    dropAssembly(latticeActors);
    latticeActors = vtkSmartPointer<vtkAssembly>::New();
    const bool current = currentVolume() == this;
    const bool pickable = g_mainWidget && g_mainWidget->latticePickable;
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const Point3D& p : controlPoints)
        points->InsertNextPoint(p.x, p.y, p.z);

    // Lines from each point to its neighbour one step further along a direction.
    const int steps[3] = {1, nu, nu * nv};
    const double colors[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    for (int axis = 0; axis < 3; ++axis) {
        const int ends[3] = {nu - (axis == 0), nv - (axis == 1), nw - (axis == 2)};
        auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
        grid->Allocate(static_cast<vtkIdType>(nu) * nv * nw, 5);
        for (int w = 0; w < ends[2]; ++w)
            for (int v = 0; v < ends[1]; ++v)
                for (int u = 0; u < ends[0]; ++u) {
                    const vtkIdType from = index(u, v, w);
                    const vtkIdType line[2] = {from, from + steps[axis]};
                    grid->InsertNextCell(VTK_LINE, 2, line);
                }
        grid->SetPoints(points);
        auto mapper = vtkSmartPointer<vtkDataSetMapper>::New();
        mapper->SetInputData(grid);
        auto actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(mapper);
        actor->SetPickable(pickable);
        const double* color = current ? colors[axis] : otherVolumeColor;
        actor->GetProperty()->SetColor(color[0], color[1], color[2]);
        latticeActors->AddPart(actor);
    }
    addAssembly(latticeActors);
}

void DeformVolume::buildSurfaceActors()
{
    dropAssembly(surfaceActors);
    if (!showSurfaces)
        return;
    surfaceActors = vtkSmartPointer<vtkAssembly>::New();
    for (const ControlNet& net : boundaryNets())
        surfaceActors->AddPart(net.createSurfaceActor());
    addAssembly(surfaceActors);
}
