#include "volumes/DeformVolume.h"

#include "app/MainWindowAccess.h"
#include "regions/Region.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkIdTypeArray.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProp3DCollection.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>

namespace {

// Diameter of a control-point marker on screen in pixels, at any zoom.
constexpr double markerPixels = 8.0;

// Takes the assembly out of the main renderer and lets it go.
void dropAssembly(vtkSmartPointer<vtkAssembly>& assembly)
{
    if (assembly && sceneRenderer())
        sceneRenderer()->RemoveViewProp(assembly);
    assembly = nullptr;
}

void addAssembly(vtkAssembly* assembly)
{
    if (sceneRenderer())
        sceneRenderer()->AddViewProp(assembly);
}

// Cells of `size` points each, their point ids one cell after the other.
vtkSmartPointer<vtkCellArray> cellsOf(const std::vector<vtkIdType>& ids, int size)
{
    const vtkIdType count = static_cast<vtkIdType>(ids.size()) / size;
    auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
    offsets->SetNumberOfValues(count + 1);
    for (vtkIdType c = 0; c <= count; ++c)
        offsets->SetValue(c, c * size);
    auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
    connectivity->SetNumberOfValues(static_cast<vtkIdType>(ids.size()));
    std::copy(ids.begin(), ids.end(), connectivity->GetPointer(0));
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->SetData(offsets, connectivity);
    return cells;
}

// Round markers of one size on screen at the given points of the set. They are drawn as points,
// which the view's cell picker never hits: the view finds them by their place on screen
// (DeformVolume::controlPointAt).
vtkSmartPointer<vtkActor> markerActor(vtkPoints* points, const std::vector<vtkIdType>& ids, const double color[3])
{
    auto data = vtkSmartPointer<vtkPolyData>::New();
    data->SetPoints(points);
    data->SetVerts(cellsOf(ids, 1));
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(data);
    mapper->ScalarVisibilityOff();
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->PickableOff();
    vtkProperty* property = actor->GetProperty();
    property->SetColor(color[0], color[1], color[2]);
    applySurfaceLighting(actor);
    property->SetInterpolationToGouraud();
    property->SetPointSize(static_cast<float>(markerPixels));
    property->RenderPointsAsSpheresOn();
    return actor;
}

const double otherVolumeColor[3] = {0.0, 1.0, 1.0};

// True when b lies strictly inside the segment from a to c, off it by at most a millionth of
// its length: a to c then draws the same pixels as a to b and b to c.
bool liesBetween(const Point3D& a, const Point3D& b, const Point3D& c)
{
    const double ab[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const double ac[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    const double along = ab[0] * ac[0] + ab[1] * ac[1] + ab[2] * ac[2];
    const double length2 = ac[0] * ac[0] + ac[1] * ac[1] + ac[2] * ac[2];
    if (along <= 0.0 || along >= length2)
        return false;
    const double cross[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2],
                             ab[0] * ac[1] - ab[1] * ac[0]};
    return cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2] <= 1e-12 * length2 * length2;
}

} // namespace

void DeformVolume::removeDisplay()
{
    dropAssembly(pointActors);
    dropAssembly(latticeActors);
    dropAssembly(surfaceActors);
    displayPoints = nullptr;
    for (auto& lines : displayLines)
        lines = nullptr;
}

void DeformVolume::updateDisplay()
{
    const bool sameLattice = displayPoints && latticeActors && displayPoints->GetNumberOfPoints() == pointCount()
                             && displayedCounts[0] == nu && displayedCounts[1] == nv && displayedCounts[2] == nw
                             && displayedCurrent == (currentVolume() == this);
    if (!sameLattice) {
        displayPoints = nullptr;
        buildControlPointActors();
        buildLatticeActors();
        buildSurfaceActors();
        return;
    }
    // The same lattice, perhaps with points moved: the markers and lines share one point set,
    // which takes the moved points in place; only the boundary surfaces through them are made again.
    bool faces[6];
    const bool moved = refreshDisplayPoints(faces);
    if (!showSurfaces || !surfaceActors) {
        buildSurfaceActors();
        return;
    }
    if (!moved)
        return;
    const std::vector<ControlNet> nets = boundaryNets();
    vtkProp3DCollection* parts = surfaceActors->GetParts();
    parts->InitTraversal();
    for (int k = 0; k < 6; ++k) {
        auto* part = vtkActor::SafeDownCast(parts->GetNextProp3D());
        if (part && faces[k])
            part->SetMapper(nets[k].createSurfaceActor()->GetMapper());
    }
}

bool DeformVolume::refreshDisplayPoints(bool faces[6])
{
    std::fill(faces, faces + 6, false);
    bool moved = false;
    for (int i = 0; i < pointCount(); ++i) {
        const Point3D& p = controlPoints[i];
        double shown[3];
        displayPoints->GetPoint(i, shown);
        // The set holds single precision, as it is drawn.
        if (shown[0] == double(float(p.x)) && shown[1] == double(float(p.y)) && shown[2] == double(float(p.z)))
            continue;
        displayPoints->SetPoint(i, p.x, p.y, p.z);
        moved = true;
        const int u = i % nu;
        const int v = (i / nu) % nv;
        const int w = i / (nu * nv);
        // The nets in the order of boundaryNets: w = 0, v last, w last, v = 0, u = 0, u last.
        faces[0] = faces[0] || w == 0;
        faces[1] = faces[1] || v == nv - 1;
        faces[2] = faces[2] || w == nw - 1;
        faces[3] = faces[3] || v == 0;
        faces[4] = faces[4] || u == 0;
        faces[5] = faces[5] || u == nu - 1;
    }
    if (!moved)
        return false;
    displayPoints->Modified();
    for (int axis = 0; axis < 3; ++axis)
        if (displayLines[axis])
            displayLines[axis]->SetLines(cellsOf(latticeLineEnds(axis), 2));
    return true;
}

std::vector<vtkIdType> DeformVolume::latticeLineEnds(int axis) const
{
    const int counts[3] = {nu, nv, nw};
    const int steps[3] = {1, nu, nu * nv};
    // The lines start where the index along the axis is 0; the other two run w outer, then v, then u.
    const int starts[3] = {axis == 0 ? 1 : nu, axis == 1 ? 1 : nv, axis == 2 ? 1 : nw};
    std::vector<vtkIdType> ends;
    for (int w = 0; w < starts[2]; ++w)
        for (int v = 0; v < starts[1]; ++v)
            for (int u = 0; u < starts[0]; ++u) {
                vtkIdType runStart = index(u, v, w);
                for (int k = 1; k < counts[axis]; ++k) {
                    const vtkIdType point = index(u, v, w) + vtkIdType(k) * steps[axis];
                    if (k + 1 < counts[axis]
                        && liesBetween(controlPoints[runStart], controlPoints[point], controlPoints[point + steps[axis]]))
                        continue;
                    ends.push_back(runStart);
                    ends.push_back(point);
                    runStart = point;
                }
            }
    return ends;
}

vtkPoints* DeformVolume::sharedDisplayPoints()
{
    if (displayPoints && displayPoints->GetNumberOfPoints() == pointCount()) {
        bool faces[6];
        refreshDisplayPoints(faces);
        return displayPoints;
    }
    displayPoints = vtkSmartPointer<vtkPoints>::New();
    displayPoints->SetNumberOfPoints(pointCount());
    for (int i = 0; i < pointCount(); ++i)
        displayPoints->SetPoint(i, controlPoints[i].x, controlPoints[i].y, controlPoints[i].z);
    return displayPoints;
}

void DeformVolume::buildControlPointActors()
{
    dropAssembly(pointActors);
    pointActors = vtkSmartPointer<vtkAssembly>::New();
    const bool current = currentVolume() == this;
    std::vector<vtkIdType> unselected;
    std::vector<vtkIdType> chosen;
    unselected.reserve(controlPoints.size());
    for (int i = 0; i < pointCount(); ++i)
        (selected[i] ? chosen : unselected).push_back(i);
    const double green[3] = {0.0, 1.0, 0.0};
    const double yellow[3] = {1.0, 1.0, 0.0};
    vtkPoints* points = sharedDisplayPoints();
    pointActors->AddPart(markerActor(points, unselected, current ? green : otherVolumeColor));
    if (!chosen.empty())
        pointActors->AddPart(markerActor(points, chosen, current ? yellow : otherVolumeColor));
    addAssembly(pointActors);
}

void DeformVolume::buildLatticeActors()
{
    dropAssembly(latticeActors);
    latticeActors = vtkSmartPointer<vtkAssembly>::New();
    const bool current = currentVolume() == this;
    const bool pickable = latticeLinesPickable();
    vtkPoints* points = sharedDisplayPoints();
    displayedCounts[0] = nu;
    displayedCounts[1] = nv;
    displayedCounts[2] = nw;
    displayedCurrent = current;

    // Each line along a direction joins the points one step apart; the software rasteriser's
    // cost is per segment, and an unbent lattice line is drawn as one.
    const double colors[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    for (int axis = 0; axis < 3; ++axis) {
        // Poly data, drawn as it is: a grid of cells would pass through a surface filter again
        // at every move of a point.
        displayLines[axis] = vtkSmartPointer<vtkPolyData>::New();
        displayLines[axis]->SetPoints(points);
        displayLines[axis]->SetLines(cellsOf(latticeLineEnds(axis), 2));
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputData(displayLines[axis]);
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

int DeformVolume::controlPointAt(vtkRenderer* renderer, double x, double y, double* depth) const
{
    if (!pointActors || !renderer)
        return -1;
    vtkCamera* camera = renderer->GetActiveCamera();
    const int* size = renderer->GetSize();
    const int* origin = renderer->GetOrigin();
    if (size[0] <= 0 || size[1] <= 0)
        return -1;
    vtkMatrix4x4* projection = camera->GetCompositeProjectionTransformMatrix(renderer->GetTiledAspectRatio(), -1, 1);
    double position[3], direction[3];
    camera->GetPosition(position);
    camera->GetDirectionOfProjection(direction);
    // World size of one pixel at a distance along the view (parallel: everywhere the same).
    const double pixelAtUnit = 2.0 * std::tan(camera->GetViewAngle() * M_PI / 360.0) / size[1];
    const double pixelParallel = 2.0 * camera->GetParallelScale() / size[1];
    const double radius = markerPixels / 2.0;
    int found = -1;
    for (int i = 0; i < pointCount(); ++i) {
        const double p[4] = {controlPoints[i].x, controlPoints[i].y, controlPoints[i].z, 1.0};
        double clip[4];
        projection->MultiplyPoint(p, clip);
        if (clip[3] <= 0.0)
            continue;
        const double sx = origin[0] + (clip[0] / clip[3] + 1.0) * size[0] / 2.0;
        const double sy = origin[1] + (clip[1] / clip[3] + 1.0) * size[1] / 2.0;
        if ((sx - x) * (sx - x) + (sy - y) * (sy - y) > radius * radius || std::fabs(clip[2] / clip[3]) > 1.0)
            continue;
        const double along = (p[0] - position[0]) * direction[0] + (p[1] - position[1]) * direction[1]
                             + (p[2] - position[2]) * direction[2];
        // The front of the round marker, half its diameter nearer than its centre.
        const double front = along - radius * (camera->GetParallelProjection() ? pixelParallel : along * pixelAtUnit);
        if (found < 0 || front < *depth) {
            found = i;
            *depth = front;
        }
    }
    return found;
}
