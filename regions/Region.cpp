/*
 * Turns a region's points and cells into the VTK actor that draws it, and copies a region into a
 * new polygonal one. The presence of polys picks the path: with cells, the mesh is cleaned unless
 * already clean, then makeSurface supplies a normals filter that buildSurfaceActor connects to a
 * mapper; without them, each point is drawn as a vertex. A rebuild replaces polyData and actor and
 * takes the old actor out of the scene, but does not add the new one, so the caller has to do
 * that.
 */
#include "regions/Region.h"

#include "app/MainWindowAccess.h"
#include "regions/RegionNormals.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCellLocator.h>
#include <vtkCleanPolyData.h>
#include <vtkDataArray.h>
#include <vtkDataSetMapper.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkUnsignedCharArray.h>

namespace {

// Starts from an opaque surface and lets later modes override earlier ones: with flat and
// transparent both set, the interpolation ends as Phong and the opacity as 0.5.
void applyRenderMode(vtkProperty* property, const RenderModes& modes)
{
    property->SetOpacity(1.0);
    property->SetRepresentationToSurface();
    if (modes.wireframe)
        property->SetRepresentationToWireframe();
    if (modes.flat)
        property->SetInterpolationToFlat();
    if (modes.smooth)
        property->SetInterpolationToGouraud();
    if (modes.transparent) {
        property->SetInterpolationToPhong();
        property->SetOpacity(0.5);
    }
    if (modes.silhouette)
        property->SetRepresentationToWireframe();
}

// Sets only the colour, scaling 0-255 channels to VTK's 0-1; whether edges show is not decided
// here.
void applyEdgeColor(vtkProperty* property, bool cadFace, const RegionLook& look)
{
    const QColor& c = cadFace ? look.nurbsEdgeColor : look.polyEdgeColor;
    property->SetEdgeColor(c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0);
}

} // namespace

void applySurfaceLighting(vtkActor* actor)
{
    vtkProperty* property = actor->GetProperty();
    property->SetDiffuse(0.6);
    property->SetSpecular(0.75);
    property->SetSpecularPower(40);
    property->SetAmbient(0.6);
}

Region::Region() = default;

// Owners take the actors out of the renderer first; the smart pointers release the rest.
Region::~Region() = default;

void Region::buildRegionActor(bool meshIsClean)
{
    buildRegionActor(regionLook(), meshIsClean);
}

void Region::buildRegionActor(const RegionLook& look, bool meshIsClean)
{
    // Without points nothing changes: an earlier polyData and actor stay in place.
    if (!points)
        return;
    if (polys) {
        // Cleaning renumbers the points, so points and polys must be replaced together; point ids
        // kept from before this call no longer hold.
        if (!meshIsClean) {
            auto raw = vtkSmartPointer<vtkPolyData>::New();
            raw->SetPoints(points);
            raw->SetPolys(polys);
            auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
            clean->SetInputData(raw);
            clean->Update();
            vtkPolyData* cleaned = clean->GetOutput();
            // The filter's output may carry no points; an empty set keeps points non-null for
            // later code.
            points = cleaned->GetPoints() ? cleaned->GetPoints() : vtkSmartPointer<vtkPoints>::New().GetPointer();
            polys = cleaned->GetPolys();
        }

        buildSurfaceActor(makeSurface(), look);
        return;
    }

    polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    auto vertices = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType count = points->GetNumberOfPoints();
    // One cell and one id per point: 5 points need room for 5 cells and 5 ids.
    vertices->AllocateExact(count, count);
    for (vtkIdType i = 0; i < count; ++i)
        vertices->InsertNextCell(1, &i);
    polyData->SetVerts(vertices);
    // By default the mapper colours by these scalars rather than by the property colour set below.
    if (pointColors)
        polyData->GetPointData()->SetScalars(pointColors);

    // Must come before actor is reassigned, while the old actor can still be reached.
    removeFromScene(actor);
    auto mapper = vtkSmartPointer<vtkDataSetMapper>::New();
    mapper->SetInputData(polyData);
    actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    vtkProperty* property = actor->GetProperty();
    property->SetRepresentationToPoints();
    property->SetPointSize(4.0f);
    if (selected)
        property->SetColor(1, 1, 0);
    else
        property->SetColor(color[0], color[1], color[2]);
}

vtkSmartPointer<vtkPolyDataAlgorithm> Region::makeSurface()
{
    polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetPolys(polys);
    auto normals = vtkSmartPointer<RegionNormals>::New();
    normals->SetInputData(polyData);
    return normals;
}

// Runs the surface's normals and fills what the first frame and the scene box of the camera
// flight would otherwise work out region after region on the main thread: the bounds of the drawn
// data set and the ranges of its points, which their vertex buffer is shifted and scaled by.
void runSurface(vtkPolyDataAlgorithm* surface)
{
    surface->Update();
    vtkPolyData* drawn = surface->GetOutput();
    // Both results are discarded; the calls are made so that VTK caches the values.
    drawn->GetBounds();
    double range[2];
    drawn->GetPoints()->GetData()->GetRange(range, 0);
}

void Region::buildSurfaceActor(vtkPolyDataAlgorithm* surface, const RegionLook& look)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    // Connecting the port, not the data, keeps the filter alive and lets the mapper run it on
    // demand if runSurface has not.
    mapper->SetInputConnection(surface->GetOutputPort());

    removeFromScene(actor);
    actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    vtkProperty* property = actor->GetProperty();
    applyRenderMode(property, look.renderModes);
    // Yellow goes to the actor alone; color keeps the region's own colour for when the selection
    // ends.
    if (selected)
        property->SetColor(1, 1, 0);
    else
        property->SetColor(color[0], color[1], color[2]);
    applyEdgeColor(property, isCadFace, look);
    applySurfaceLighting(actor);
}

void Region::applyColor(const float newColor[3])
{
    // A negative red marks "no colour": (-1, -1, -1) takes the new colour, while a region at (0,
    // 0, 0) keeps its black.
    if (!hasColor()) {
        color[0] = newColor[0];
        color[1] = newColor[1];
        color[2] = newColor[2];
    }
    if (actor) {
        actor->GetProperty()->SetColor(color[0], color[1], color[2]);
        applySurfaceLighting(actor);
    } else if (edgeActor) {
        edgeActor->GetProperty()->SetColor(color[0], color[1], color[2]);
    }
}

Region* Region::createPolygonalCopy() const
{
    auto* copy = new Region;
    copy->color[0] = color[0];
    copy->color[1] = color[1];
    copy->color[2] = color[2];
    copy->name = name;

    copy->points = vtkSmartPointer<vtkPoints>::New();
    const vtkIdType pointCount = points ? points->GetNumberOfPoints() : 0;
    copy->points->Allocate(pointCount, 1000);
    for (vtkIdType i = 0; i < pointCount; ++i)
        copy->points->InsertNextPoint(points->GetPoint(i));

    // Created even when the source has no cells, so the copy never counts as a point cloud.
    copy->polys = vtkSmartPointer<vtkCellArray>::New();
    if (polys) {
        copy->polys->AllocateEstimate(polys->GetNumberOfCells(), 3);
        const vtkIdType cellCount = polys->GetNumberOfCells();
        for (vtkIdType c = 0; c < cellCount; ++c) {
            vtkIdType size = 0;
            const vtkIdType* ids = nullptr;
            polys->GetCellAtId(c, size, ids);
            // The ids need no shift, since the points were copied in the same order from index 0.
            copy->polys->InsertNextCell(size, ids);
        }
    }
    // Cleans the copy's mesh, so it can end with fewer points than its source.
    copy->buildRegionActor();
    return copy;
}
