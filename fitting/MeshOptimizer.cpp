/*
 * Fits a mesh to a point cloud by moving one vertex at a time. setRegions shifts and scales both
 * regions in place into a common unit frame and builds the links from vertices to cells;
 * assignCloudPoints then gives each cloud point to its nearest live cell; optimizeVertices solves
 * a small patch around each vertex with those points; restoreScale undoes the scaling. The order
 * matters, since the patches read the lists of the last assignment and the cell lookup needs the
 * links.
 */
#include "fitting/MeshOptimizer.h"

#include "fitting/VertexOptimizer.h"
#include "regions/Region.h"

#include <QProgressBar>
#include <vtkCellArray.h>
#include <vtkCellLocator.h>
#include <vtkGenericCell.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <unordered_map>

namespace {

// The layout is three minima followed by three maxima, not the alternating pairs VTK uses. The
// bounds are widened, so calls for several point sets add up.
void growBounds(vtkPoints* points, double bounds[6])
{
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        const double* p = points->GetPoint(i);
        for (int axis = 0; axis < 3; ++axis) {
            bounds[axis] = std::min(bounds[axis], p[axis]);
            bounds[axis + 3] = std::max(bounds[axis + 3], p[axis]);
        }
    }
}

double largestExtent(const double bounds[6])
{
    return std::max({bounds[3] - bounds[0], bounds[4] - bounds[1], bounds[5] - bounds[2]});
}

// Every point p becomes p × scale + offset.
void transformPoints(vtkPoints* points, double scale, const double offset[3])
{
    // The pointer from GetPoint may refer to a buffer that the next GetPoint reuses, so each point
    // is written back before the next is read.
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        const double* p = points->GetPoint(i);
        points->SetPoint(i, p[0] * scale + offset[0], p[1] * scale + offset[1], p[2] * scale + offset[2]);
    }
    points->Modified();
}

}

MeshOptimizer::MeshOptimizer() = default;

MeshOptimizer::~MeshOptimizer()
{
    // The links belong to the region's poly data, which outlives the optimizer, so they are
    // dropped here.
    if (mesh && mesh->polyData)
        mesh->polyData->DeleteLinks();
}

bool MeshOptimizer::setRegions(Region* cloud, Region* meshRegion)
{
    if (!meshRegion->polys || meshRegion->polys->GetNumberOfCells() == 0 || !meshRegion->points) {
        refusal = "Mesh to optimize doesn't have any polygons.";
        return false;
    }
    // The points are already in the unit frame; scaling them again would lose the way back, as
    // frameBounds would then describe the scaled points.
    if (meshRegion == mesh)
        return true;

    // The bounds start inside out, so the first point replaces both ends. If there are no points
    // at all the extent stays negative and is refused below.
    double bounds[6] = {3.402823466e38, 3.402823466e38, 3.402823466e38,
                        -3.402823466e38, -3.402823466e38, -3.402823466e38};
    if (cloud->points)
        growBounds(cloud->points, bounds);
    growBounds(meshRegion->points, bounds);
    const double extent = largestExtent(bounds);
    // Written as a negation so that NaN is refused too. Nothing has been moved or stored yet, so a
    // refusal leaves both regions as they were.
    if (!(extent > 0.0) || !std::isfinite(extent)) {
        refusal = "The points of the mesh and the point cloud all coincide: there is nothing to optimize.";
        return false;
    }

    pointCloud = cloud;
    mesh = meshRegion;
    std::copy(bounds, bounds + 6, frameBounds);
    // The centre goes to the origin and the largest extent becomes 1: for x from 2 to 6 the scale
    // is 0.25 and the offset −1, so 2 becomes −0.5 and 6 becomes 0.5.
    const double scale = 1.0 / extent;
    const double offset[3] = {-0.5 * (bounds[0] + bounds[3]) * scale, -0.5 * (bounds[1] + bounds[4]) * scale,
                              -0.5 * (bounds[2] + bounds[5]) * scale};
    if (pointCloud->points)
        transformPoints(pointCloud->points, scale, offset);
    transformPoints(mesh->points, scale, offset);
    if (!mesh->polyData)
        mesh->buildRegionActor();
    // GetPointCells in cellsOf works from these links, so they must exist before any vertex is
    // visited.
    mesh->polyData->BuildLinks();
    return true;
}

void MeshOptimizer::restoreScale()
{
    if (!mesh)
        return;
    const double extent = largestExtent(frameBounds);
    // The inverse of the transform in setRegions: with x from 2 to 6, −0.5 × 4 + 4 gives 2 again.
    // It must run once for each scaling, since a second call would enlarge the points again.
    const double offset[3] = {0.5 * (frameBounds[0] + frameBounds[3]), 0.5 * (frameBounds[1] + frameBounds[4]),
                              0.5 * (frameBounds[2] + frameBounds[5])};
    if (pointCloud->points)
        transformPoints(pointCloud->points, extent, offset);
    transformPoints(mesh->points, extent, offset);
}

// Returns the sum of squared distances from the cloud points to the mesh, in the current frame,
// and rebuilds the lists of cloud points per cell. With no regions or no locator the sum is 0 and
// no point is assigned.
double MeshOptimizer::assignCloudPoints()
{
    cellPointLists.clear();
    cellCount = 0;
    if (!pointCloud || !mesh) {
        std::cerr << "Error:  input regions not set\n";
        return 0.0;
    }
    // The search runs over the live cells only: cells a collapse deleted get no cloud point.
    vtkNew<vtkPolyData> live;
    vtkNew<vtkCellArray> liveCells;
    // The locator numbers live cells without gaps, while the lists use the mesh's cell numbers. If
    // cell 1 of 0, 1, 2 is deleted, locator cell 1 stands for mesh cell 2.
    std::vector<vtkIdType> meshCell;
    forEachLiveCell([&](vtkIdType c, vtkIdType size, const vtkIdType* ids) {
        liveCells->InsertNextCell(size, ids);
        meshCell.push_back(c);
    });
    live->SetPoints(mesh->points);
    live->SetPolys(liveCells);
    cellCount = static_cast<int>(mesh->polyData->GetNumberOfCells());
    cellPointLists.assign(cellCount, {});
    vtkSmartPointer<vtkCellLocator> locator = Purple::buildCellLocator(live, 10);
    if (!locator)
        return 0.0;
    double sum = 0.0;
    vtkPoints* cloudPoints = pointCloud->points;
    const vtkIdType cloudCount = cloudPoints ? cloudPoints->GetNumberOfPoints() : 0;
    vtkNew<vtkGenericCell> cell;
    for (vtkIdType i = 0; i < cloudCount; ++i) {
        double closest[3];
        vtkIdType cellId = -1;
        int subId = 0;
        double distance2 = 0.0;
        locator->FindClosestPoint(cloudPoints->GetPoint(i), closest, cell, cellId, subId, distance2);
        // No cell was found for this point, so it joins no list and adds nothing to the sum.
        if (cellId < 0)
            continue;
        cellPointLists[meshCell[cellId]].push_back(static_cast<int>(i));
        sum += distance2;
    }
    return sum;
}

// The position in meshIds is the patch number, as buildPatch appends to meshIds and points
// together. A vertex outside the patch gives −1.
int MeshOptimizer::Patch::patchId(vtkIdType meshId) const
{
    const auto at = std::find(meshIds.begin(), meshIds.end(), meshId);
    return at == meshIds.end() ? -1 : static_cast<int>(at - meshIds.begin());
}

// Copies the selected cells into a small mesh with its own numbering, along with the coordinates
// of their cloud points. The mesh itself is not changed.
MeshOptimizer::Patch MeshOptimizer::buildPatch(const std::vector<vtkIdType>& selection) const
{
    Patch patch;
    patch.points = vtkSmartPointer<vtkPoints>::New();
    patch.cells = vtkSmartPointer<vtkCellArray>::New();
    vtkPoints* cloudPoints = pointCloud->points;
    std::unordered_map<vtkIdType, vtkIdType> number;
    std::vector<vtkIdType> renumbered;
    for (vtkIdType c : selection) {
        // Cells beyond the last assignment have no list, so they contribute their shape but no
        // cloud points.
        if (c < static_cast<vtkIdType>(cellPointLists.size())) {
            for (int id : cellPointLists[c]) {
                const double* p = cloudPoints->GetPoint(id);
                patch.cloudPoints.insert(patch.cloudPoints.end(), p, p + 3);
            }
        }
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        mesh->polyData->GetCellPoints(c, size, ids);
        renumbered.assign(ids, ids + size);
        for (vtkIdType& id : renumbered) {
            // emplace inserts only at the first meeting, so a shared vertex keeps one number:
            // cells (7, 3, 9) and (3, 7, 4) become (0, 1, 2) and (1, 0, 3), with meshIds 7, 3, 9,
            // 4.
            const auto found = number.emplace(id, static_cast<vtkIdType>(patch.meshIds.size()));
            if (found.second) {
                patch.meshIds.push_back(id);
                patch.points->InsertNextPoint(mesh->points->GetPoint(id));
            }
            id = found.first->second;
        }
        patch.cells->InsertNextCell(size, renumbered.data());
    }
    return patch;
}

void MeshOptimizer::forEachLiveCell(
    const std::function<void(vtkIdType cell, vtkIdType size, const vtkIdType* ids)>& visit) const
{
    vtkPolyData* polyData = mesh->polyData;
    for (vtkIdType c = 0; c < polyData->GetNumberOfCells(); ++c) {
        // Deleted cells keep their number and are only marked empty, so the count includes them
        // and they must be passed over.
        if (polyData->GetCellType(c) == VTK_EMPTY_CELL)
            continue;
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        polyData->GetCellPoints(c, size, ids);
        visit(c, size, ids);
    }
}

// The links can still name deleted cells, hence the filter. A vertex without live cells gives an
// empty list.
std::vector<vtkIdType> MeshOptimizer::cellsOf(vtkIdType vertex) const
{
    vtkPolyData* polyData = mesh->polyData;
    vtkIdType count = 0;
    vtkIdType* cells = nullptr;
    polyData->GetPointCells(vertex, count, cells);
    std::vector<vtkIdType> live;
    for (vtkIdType k = 0; k < count; ++k) {
        if (polyData->GetCellType(cells[k]) != VTK_EMPTY_CELL)
            live.push_back(cells[k]);
    }
    return live;
}

// One sweep over the vertices. Each move is written at once, so later vertices see the new places
// of earlier ones, while the assignment of cloud points stays as it was before the sweep.
void MeshOptimizer::optimizeVertices(double springWeight, QProgressBar* progress)
{
    const vtkIdType n = mesh->points->GetNumberOfPoints();
    for (vtkIdType i = 0; i < n; ++i) {
        const std::vector<vtkIdType> fan = cellsOf(i);
        // A vertex no cell uses has no fan to be judged by.
        if (!fan.empty()) {
            double p[3];
            // The coordinates are copied because buildPatch calls GetPoint on the same points,
            // which may overwrite a shared buffer.
            mesh->points->GetPoint(i, p);
            Patch patch = buildPatch(fan);
            // The fan is not empty, so the vertex belongs to the patch and patchId finds it. The
            // result is a displacement, not a position.
            const Vector<double> d = Purple::optimizeVertexDisplacement(
                patch.points, patch.patchId(i), patch.cells, patch.cloudPoints.data(), patch.cloudPointCount(),
                springWeight);
            mesh->points->SetPoint(i, p[0] + d[0], p[1] + d[1], p[2] + d[2]);
        }
        // Vertex 50 of 200 shows 25. The last vertex stays below 100, so the full value is set
        // after the loop.
        if (progress)
            progress->setValue(static_cast<int>(static_cast<float>(i) / static_cast<float>(n) * 100));
    }
    mesh->points->Modified();
    if (progress)
        progress->setValue(100);
}
