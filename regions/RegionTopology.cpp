/*
 * Derives per-cell tables from a region's points and polygons, and cleans that geometry.
 * Neighbours and duplicate cells are found through a temporary linked mesh, while the two point
 * clean-ups each work out an old-to-new index map and share one routine that applies it to points,
 * colours and cells. The clean-ups put new arrays in place of the old ones instead of editing
 * them. Neighbour and normal tables are indexed by cell number, so they must be rebuilt after
 * cells are removed.
 */
#include "regions/Region.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkImplicitFunction.h>
#include <vtkIncrementalOctreePointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolygon.h>

#include <algorithm>
#include <cfloat>

namespace {

// Absolute distance, in the units of the coordinates, within which two points count as one.
constexpr double mergeTolerance = 1e-11;

// The region's cells with their point-to-cell links, so that searches touch only
// the cells around one point.
vtkSmartPointer<vtkPolyData> linkedCells(vtkPoints* points, vtkCellArray* polys)
{
    // The mesh shares both arrays with the caller. It holds polygons only, so its cell ids equal
    // the positions in polys, which the callers rely on when they mix the two.
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    mesh->BuildLinks();
    return mesh;
}

bool containsAll(vtkIdList* cell, vtkIdList* other)
{
    for (vtkIdType k = 0; k < cell->GetNumberOfIds(); ++k)
        if (other->IsId(cell->GetId(k)) < 0)
            return false;
    return true;
}

// Same number of points and the same point indices, in any order or orientation.
bool sameCell(vtkIdList* a, vtkIdList* b)
{
    // Containment is tested both ways because a cell may repeat a point: (1,1,2) lies wholly
    // within (1,2,3) and has the same size, but 3 is missing the other way round.
    return a->GetNumberOfIds() == b->GetNumberOfIds() && containsAll(a, b) && containsAll(b, a);
}

// Cell order and count are kept, even where merged points make a cell repeat an index: with the
// map 0,1,0,2 the cell (0,2,3) becomes (0,0,2). Each index a cell uses needs a valid entry in the
// map.
vtkSmartPointer<vtkCellArray> renumberedCells(vtkCellArray* cells, const std::vector<vtkIdType>& newIndex)
{
    auto renumbered = vtkSmartPointer<vtkCellArray>::New();
    renumbered->AllocateExact(cells->GetNumberOfCells(), cells->GetNumberOfConnectivityIds());
    auto cell = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < cells->GetNumberOfCells(); ++c) {
        cells->GetCellAtId(c, cell);
        for (vtkIdType k = 0; k < cell->GetNumberOfIds(); ++k)
            cell->SetId(k, newIndex[cell->GetId(k)]);
        renumbered->InsertNextCell(cell);
    }
    return renumbered;
}

// Keeps the points listed in kept (old indices, in new order) with their colours, and
// renumbers the cells through newIndex (old index to new).
void keepPoints(Region& region, const std::vector<vtkIdType>& kept, const std::vector<vtkIdType>& newIndex)
{
    vtkPoints* old = region.points;
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(old->GetDataType());
    points->SetNumberOfPoints(static_cast<vtkIdType>(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i)
        points->SetPoint(static_cast<vtkIdType>(i), old->GetPoint(kept[i]));

    // Per-point colours stay with their points.
    vtkDataArray* oldColors = region.pointColors;
    // Colours whose count differs from the old point count cannot be matched to points and are
    // left as they are.
    if (oldColors && oldColors->GetNumberOfTuples() == old->GetNumberOfPoints()) {
        auto colors = vtkSmartPointer<vtkDataArray>::Take(oldColors->NewInstance());
        colors->SetName(oldColors->GetName());
        colors->SetNumberOfComponents(oldColors->GetNumberOfComponents());
        colors->SetNumberOfTuples(static_cast<vtkIdType>(kept.size()));
        for (size_t i = 0; i < kept.size(); ++i)
            colors->SetTuple(static_cast<vtkIdType>(i), kept[i], oldColors);
        region.pointColors = colors;
    }

    // This may release the old points, so it has to follow the last read through the raw pointer.
    // Without polys, as in a point cloud, only points and colours change.
    region.points = points;
    if (region.polys)
        region.polys = renumberedCells(region.polys, newIndex);
}

} // namespace

// Row i holds the cell's edge count n, then one entry per edge. For the triangle (4,7,9), row[1]
// is the cell across 4-7, row[2] across 7-9 and row[3] across the closing edge 9-4. An open edge
// gives -1; where several cells share the edge, only the first one reported is stored.
void Region::buildCellNeighbors()
{
    cellNeighbors.clear();
    if (!polys || !points)
        return;
    vtkSmartPointer<vtkPolyData> mesh = linkedCells(points, polys);
    const vtkIdType count = polys->GetNumberOfCells();
    cellNeighbors.resize(static_cast<size_t>(count));
    auto cell = vtkSmartPointer<vtkIdList>::New();
    auto across = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType i = 0; i < count; ++i) {
        polys->GetCellAtId(i, cell);
        const vtkIdType n = cell->GetNumberOfIds();
        std::vector<int>& row = cellNeighbors[static_cast<size_t>(i)];
        row.resize(static_cast<size_t>(n) + 1);
        row[0] = static_cast<int>(n);
        for (vtkIdType j = 0; j < n; ++j) {
            mesh->GetCellEdgeNeighbors(i, cell->GetId(j), cell->GetId((j + 1) % n), across);
            row[static_cast<size_t>(j) + 1] = across->GetNumberOfIds() > 0 ? static_cast<int>(across->GetId(0)) : -1;
        }
    }
}

void Region::computeCellNormals()
{
    cellNormals.clear();
    if (!polys || !points)
        return;
    const vtkIdType count = polys->GetNumberOfCells();
    // Three doubles per cell, so cell 4 has entries 12 to 14. Cells with fewer than three points
    // keep the zero vector, which holds the later cells at their places.
    cellNormals.assign(3 * static_cast<size_t>(count), 0.0);
    auto cell = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType i = 0; i < count; ++i) {
        polys->GetCellAtId(i, cell);
        if (cell->GetNumberOfIds() >= 3)
            vtkPolygon::ComputeNormal(points, static_cast<int>(cell->GetNumberOfIds()), cell->GetPointer(0),
                                      &cellNormals[3 * static_cast<size_t>(i)]);
    }
}

// Inside means strictly negative, so a point exactly on the function's surface does not count.
// Points that no cell uses are tested too.
bool Region::hasPointInside(vtkImplicitFunction* function) const
{
    if (!points)
        return false;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
        if (function->EvaluateFunction(points->GetPoint(i)) < 0.0)
            return true;
    return false;
}

// Drops cells in two passes: first those that occur more than once in polys, with no copy left
// behind, then those that also occur in second. The cells of second must use this region's point
// numbering; second itself is not changed.
void Region::removeDuplicateCells(vtkCellArray* second)
{
    if (!polys || !points)
        return;
    vtkSmartPointer<vtkPolyData> mesh = linkedCells(points, polys);
    const vtkIdType count = polys->GetNumberOfCells();
    std::vector<unsigned char> kept(static_cast<size_t>(count), 1);
    bool dropped = false;
    auto cell = vtkSmartPointer<vtkIdList>::New();
    auto other = vtkSmartPointer<vtkIdList>::New();
    auto sharing = vtkSmartPointer<vtkIdList>::New();

    // Copies share every edge, so the cells across the first edge hold them all.
    for (vtkIdType i = 0; i < count; ++i) {
        if (!kept[i])
            continue;
        polys->GetCellAtId(i, cell);
        const vtkIdType n = cell->GetNumberOfIds();
        if (n == 0)
            continue;
        mesh->GetCellEdgeNeighbors(i, cell->GetId(0), cell->GetId(1 % n), sharing);
        // Candidates already dropped still count as matches. With three copies 0, 1 and 2, cell 0
        // drops itself and one other, and the last still finds a copy and goes as well.
        for (vtkIdType k = 0; k < sharing->GetNumberOfIds(); ++k) {
            const vtkIdType candidate = sharing->GetId(k);
            polys->GetCellAtId(candidate, other);
            if (sameCell(cell, other)) {
                kept[i] = 0;
                kept[candidate] = 0;
                dropped = true;
                break;
            }
        }
    }

    if (second) {
        const vtkIdType pointCount = points->GetNumberOfPoints();
        for (vtkIdType c = 0; c < second->GetNumberOfCells(); ++c) {
            second->GetCellAtId(c, cell);
            // Only the first index is used for a lookup and needs the range check; the others are
            // merely compared.
            if (cell->GetNumberOfIds() == 0 || cell->GetId(0) < 0 || cell->GetId(0) >= pointCount)
                continue;
            mesh->GetPointCells(cell->GetId(0), sharing);
            for (vtkIdType k = 0; k < sharing->GetNumberOfIds(); ++k) {
                const vtkIdType candidate = sharing->GetId(k);
                if (!kept[candidate])
                    continue;
                polys->GetCellAtId(candidate, other);
                if (sameCell(cell, other)) {
                    kept[candidate] = 0;
                    dropped = true;
                }
            }
        }
    }

    // With nothing dropped, polys stays the same array.
    if (!dropped)
        return;
    auto remaining = vtkSmartPointer<vtkCellArray>::New();
    remaining->AllocateEstimate(count, 3);
    for (vtkIdType i = 0; i < count; ++i) {
        if (!kept[i])
            continue;
        polys->GetCellAtId(i, cell);
        remaining->InsertNextCell(cell);
    }
    polys = remaining;
}

void Region::mergeDuplicatePoints()
{
    if (!points || points->GetNumberOfPoints() == 0)
        return;
    const vtkIdType count = points->GetNumberOfPoints();
    // The locator needs bounds that enclose every point before insertion starts.
    double bounds[6] = {FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX};
    for (vtkIdType i = 0; i < count; ++i) {
        const double* p = points->GetPoint(i);
        for (int axis = 0; axis < 3; ++axis) {
            bounds[2 * axis] = std::min(bounds[2 * axis], p[axis]);
            bounds[2 * axis + 1] = std::max(bounds[2 * axis + 1], p[axis]);
        }
    }

    auto scratch = vtkSmartPointer<vtkPoints>::New();
    // Double precision keeps the tolerance meaningful: near 100, neighbouring floats are about
    // 7.6e-6 apart.
    scratch->SetDataTypeToDouble();
    auto locator = vtkSmartPointer<vtkIncrementalOctreePointLocator>::New();
    locator->SetTolerance(mergeTolerance);
    locator->InitPointInsertion(scratch, bounds, count);
    std::vector<vtkIdType> newIndex(static_cast<size_t>(count));
    std::vector<vtkIdType> firstOccurrences;
    for (vtkIdType i = 0; i < count; ++i) {
        // New ids are handed out in insertion order, so they match positions in firstOccurrences.
        // Points A, B, A, C give newIndex 0,1,0,2 and firstOccurrences 0,1,3.
        if (locator->InsertUniquePoint(points->GetPoint(i), newIndex[i]))
            firstOccurrences.push_back(i);
    }
    keepPoints(*this, firstOccurrences, newIndex);
}

void Region::removeUnusedPoints()
{
    if (!points || !polys)
        return;
    // Starts as a mark, -1 for unused and 0 for used, and becomes the index map below. With five
    // points and one triangle (1,3,4) it goes from -1,0,-1,0,0 to -1,0,-1,1,2, and used is 1,3,4.
    // No cell refers to an entry left at -1.
    std::vector<vtkIdType> newIndex(static_cast<size_t>(points->GetNumberOfPoints()), -1);
    auto cell = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c) {
        polys->GetCellAtId(c, cell);
        for (vtkIdType k = 0; k < cell->GetNumberOfIds(); ++k)
            newIndex[cell->GetId(k)] = 0;
    }
    std::vector<vtkIdType> used;
    for (size_t i = 0; i < newIndex.size(); ++i) {
        if (newIndex[i] < 0)
            continue;
        newIndex[i] = static_cast<vtkIdType>(used.size());
        used.push_back(static_cast<vtkIdType>(i));
    }
    keepPoints(*this, used, newIndex);
}
