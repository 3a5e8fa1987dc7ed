/*
 * Improves the mesh edge by edge: each edge is tried on a scratch patch of the cells round its two
 * ends, and a change that lowers the patch's cost is repeated on the mesh itself. The work goes in
 * sweeps over a shrinking list of candidate edges. Within a sweep the cell links stay as they were
 * at its start, so vertices near a change are marked as touched and edges ending at them wait for
 * the next sweep. Between sweeps the links and the cloud points of each cell are renewed. After
 * the last sweep the deleted cells and unused points are dropped and the region gets new points,
 * cells and actor.
 */
#include "fitting/MeshOptimizer.h"

#include "fitting/VertexOptimizer.h"
#include "regions/Region.h"
#include "volumes/DeformVolumeBinding.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCellLocator.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

#include <array>
#include <iostream>

namespace {

using Triangle = std::array<vtkIdType, 3>;

// Returns the ids by value, so callers can rewrite the cell while they still read its old
// vertices. The cell must have at least three vertices; further ones are ignored.
Triangle triangleAt(vtkCellArray* cells, vtkIdType c)
{
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    cells->GetCellAtId(c, size, ids);
    return {ids[0], ids[1], ids[2]};
}

// The cell must not be a deleted one, which has no vertices to read; callers take their ids from
// the live cells of a vertex.
Triangle triangleAt(vtkPolyData* polyData, vtkIdType c)
{
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    polyData->GetCellPoints(c, size, ids);
    return {ids[0], ids[1], ids[2]};
}

// The position k at which the triangle has a and b as its vertices k and k + 1 (in either
// order), -1 when it does not have the edge.
int edgePosition(const Triangle& cell, vtkIdType a, vtkIdType b)
{
    // The last step wraps round: for the cell {7, 4, 9} and the edge (9, 7) the result is 2, as
    // vertex 2 is 9 and the one after it is vertex 0.
    for (int k = 0; k < 3; ++k) {
        const vtkIdType u = cell[k], v = cell[(k + 1) % 3];
        if ((u == a && v == b) || (u == b && v == a))
            return k;
    }
    return -1;
}

// The vertices opposite the edge (a, b): t in the first cell that has the edge, u in the last.
template <typename CellAt>
std::pair<vtkIdType, vtkIdType> oppositeVertices(vtkIdType cellCount, CellAt cellAt, vtkIdType a, vtkIdType b)
{
    // Position k + 2 is the vertex that is not on the edge: in {7, 4, 9} the edge (4, 9) has k = 1
    // and the opposite vertex is cell[0] = 7. A border edge leaves u at -1, and an edge in no cell
    // leaves both at -1.
    vtkIdType t = -1, u = -1;
    for (vtkIdType c = 0; c < cellCount; ++c) {
        const Triangle cell = cellAt(c);
        const int k = edgePosition(cell, a, b);
        if (k >= 0)
            (t < 0 ? t : u) = cell[(k + 2) % 3];
    }
    return {t, u};
}

// Looks through the given cells alone, so on a patch it tells nothing of the rest of the mesh;
// isFlipSound covers that.
bool hasEdge(vtkCellArray* cells, vtkIdType a, vtkIdType b)
{
    for (vtkIdType c = 0; c < cells->GetNumberOfCells(); ++c) {
        if (edgePosition(triangleAt(cells, c), a, b) >= 0)
            return true;
    }
    return false;
}

// SetPoint does not raise the modification time by itself. Without the call to Modified, bounds
// cached for the points would still count as current.
void setPoint(vtkPoints* points, vtkIdType id, const double p[3])
{
    points->SetPoint(id, p);
    points->Modified();
}
}

// The price of 1e-5 per point makes the mesh sparing with vertices: with all else equal a collapse
// gains 1e-5, while a split has to earn that much before it pays. The locator is built anew on
// each call because the trials move points and change cells between calls.
double MeshOptimizer::patchCost(vtkPoints* points, int, int, vtkCellArray* cells, const double* cloudPoints,
                                int count, double weight, int flag)
{
    vtkNew<vtkPolyData> patch;
    patch->SetPoints(points);
    patch->SetPolys(cells);
    const double distances = Purple::sumOfSquaredDistances(Purple::buildCellLocator(patch, 5), cloudPoints, count);
    const double edges = Purple::sumOfSquaredEdges(points, cells);
    return (points->GetNumberOfPoints() - flag) * 1e-5 + distances + weight * edges;
}

// Run on the patch after a trial collapse. Every edge the collapse makes ends at the kept vertex,
// whose cells are all in the patch, so looking at the patch is enough for those edges.
bool MeshOptimizer::isCollapseValid(vtkPoints* points, vtkCellArray* cells)
{
    vtkNew<vtkPolyData> patch;
    patch->SetPoints(points);
    patch->SetPolys(cells);
    patch->BuildLinks();
    vtkNew<vtkIdList> neighbours;
    bool valid = true;
    for (vtkIdType c = 0; c < cells->GetNumberOfCells(); ++c) {
        const Triangle cell = triangleAt(cells, c);
        for (int k = 0; k < 3; ++k) {
            // The neighbours leave out the cell c itself: none means a border edge, one an
            // ordinary inner edge.
            patch->GetCellEdgeNeighbors(c, cell[k], cell[(k + 1) % 3], neighbours);
            // A third cell on an edge would leave the mesh non-manifold.
            if (neighbours->GetNumberOfIds() > 1) {
                std::cerr << "topChange rejected\n";
                valid = false;
            }
        }
    }
    return valid;
}

// The trials share the scratch data, so their order matters: the collapse puts b back before the
// others run, the flip works on a copy of the cells, and the split, being last, changes points and
// cells in place. The position is meaningful for Collapse and Split alone.
int MeshOptimizer::tryEdgeChange(vtkPoints* points, int a, int b, vtkCellArray* cells, const double* cloudPoints,
                                 int count, double weight, double position[3])
{
    // Measured before anything is moved, since all three trials are compared with it.
    const double c0 = patchCost(points, a, b, cells, cloudPoints, count, weight, 0);

    // Collapse: a goes into b, which is placed about the edge's midpoint.
    double pa[3], pb[3], middle[3];
    points->GetPoint(a, pa);
    points->GetPoint(b, pb);
    for (int axis = 0; axis < 3; ++axis)
        middle[axis] = 0.5 * (pa[axis] + pb[axis]);
    // The vertex has to stand at the midpoint before the search, because the displacement found
    // below is added to the midpoint.
    setPoint(points, b, middle);
    vtkNew<vtkCellArray> collapsed;
    int edgeCells = 0;
    // The cells on the edge would shrink to a line and are dropped; in the others a is renamed to
    // b. Their number also tells a border edge, with one cell, from an inner one.
    for (vtkIdType c = 0; c < cells->GetNumberOfCells(); ++c) {
        Triangle cell = triangleAt(cells, c);
        if (edgePosition(cell, a, b) >= 0) {
            ++edgeCells;
            continue;
        }
        for (vtkIdType& id : cell) {
            if (id == a)
                id = b;
        }
        collapsed->InsertNextCell(3, cell.data());
    }
    Vector<double> d = Purple::optimizeVertexDisplacement(points, b, collapsed, cloudPoints, count, weight);
    for (int axis = 0; axis < 3; ++axis)
        position[axis] = middle[axis] + d[axis];
    setPoint(points, b, position);
    // The vertex a is still among the scratch points although no cell uses it any more; the flag
    // of 1 takes its price off.
    const double c1 = patchCost(points, a, b, collapsed, cloudPoints, count, weight, 1);
    if (c1 < c0 && isCollapseValid(points, collapsed))
        return Collapse;
    // The collapse was refused, so b returns to its place; a was never moved.
    setPoint(points, b, pb);

    // A border edge is only ever collapsed.
    if (edgeCells < 2)
        return NoChange;

    // Flip: the edge is replaced by the one between the vertices opposite it. A new edge that the
    // patch already has, or one of no length, would fold the mesh onto itself.
    const auto [t, u] = oppositeVertices(
        cells->GetNumberOfCells(), [&](vtkIdType c) { return triangleAt(cells, c); }, a, b);
    if (t != u && !hasEdge(cells, t, u)) {
        vtkNew<vtkCellArray> flipped;
        flipped->DeepCopy(cells);
        bool firstWithEdge = true;
        for (vtkIdType c = 0; c < flipped->GetNumberOfCells(); ++c) {
            Triangle cell = triangleAt(flipped, c);
            const int k = edgePosition(cell, a, b);
            if (k < 0)
                continue;
            // Each cell gives up a different end of the edge when the two run along it in opposite
            // directions. With a = 1, b = 2 and the cells {1, 2, 3} and {2, 1, 4}, t is 3 and u is
            // 4; they become {1, 4, 3} and {2, 3, 4}, which cover the same four corners with the
            // same orientation.
            cell[(k + 1) % 3] = firstWithEdge ? u : t;
            firstWithEdge = false;
            flipped->ReplaceCellAtId(c, 3, cell.data());
        }
        const double c2 = patchCost(points, a, b, flipped, cloudPoints, count, weight, 0);
        // A flip must save more than 3% of the cost, where a collapse or split needs just any
        // saving: from c0 = 0.0100, a c2 of 0.0098 is refused and 0.0096 accepted. The price of
        // the points keeps c0 above zero, so the division is sound.
        if (c2 < c0 && (c0 - c2) / c0 > 0.03)
            return Flip;
    }

    // Split: a new vertex about the midpoint divides every cell of the edge in two.
    const vtkIdType n = points->InsertNextPoint(middle);
    // The count is taken before the loop, which appends cells that must not be divided again.
    const vtkIdType original = cells->GetNumberOfCells();
    for (vtkIdType c = 0; c < original; ++c) {
        Triangle cell = triangleAt(cells, c);
        const int k = edgePosition(cell, a, b);
        if (k < 0)
            continue;
        // Each half keeps one end of the edge and the cell's orientation: with n = 9, the cell {1,
        // 2, 3} on the edge (1, 2) becomes {1, 9, 3} and the added cell {9, 2, 3}.
        Triangle added = cell;
        added[k] = n;
        cells->InsertNextCell(3, added.data());
        cell[(k + 1) % 3] = n;
        cells->ReplaceCellAtId(c, 3, cell.data());
    }
    // The new vertex is placed with a fixed weight of 0.1, whatever the caller's weight; the cost
    // that decides on the split uses the caller's.
    d = Purple::optimizeVertexDisplacement(points, static_cast<int>(n), cells, cloudPoints, count, 0.1);
    for (int axis = 0; axis < 3; ++axis)
        position[axis] = middle[axis] + d[axis];
    setPoint(points, n, position);
    const double c3 = patchCost(points, a, b, cells, cloudPoints, count, weight, 0);
    return c3 < c0 ? Split : NoChange;
}

void MeshOptimizer::triangulateMesh()
{
    bool triangles = true;
    forEachLiveCell([&](vtkIdType, vtkIdType size, const vtkIdType*) { triangles = triangles && size == 3; });
    if (triangles)
        return;
    // Each polygon becomes the fan of triangles about its first vertex; cells of fewer than three
    // vertices have no area to fit and are left out.
    auto fans = vtkSmartPointer<vtkCellArray>::New();
    // A quad {5, 6, 7, 8} gives {5, 6, 7} and {5, 7, 8}.
    forEachLiveCell([&](vtkIdType, vtkIdType size, const vtkIdType* ids) {
        for (vtkIdType k = 1; k + 1 < size; ++k) {
            const vtkIdType triangle[3] = {ids[0], ids[k], ids[k + 1]};
            fans->InsertNextCell(3, triangle);
        }
    });
    // The region and its polygon data must hold the same cell array. The cells are numbered anew,
    // so the links are rebuilt here, and the cloud points per cell fit again after the next
    // assignCloudPoints.
    mesh->polys = fans;
    mesh->polyData->SetPolys(fans);
    mesh->polyData->BuildLinks();
}

// Lists each edge once, with the smaller id first, and relies on current links. An edge (3, 8)
// shared by two cells is met twice at vertex 3, where noted drops the repeat, and is passed over
// at vertex 8 because 3 is not greater.
std::vector<std::pair<vtkIdType, vtkIdType>> MeshOptimizer::listEdges() const
{
    std::vector<std::pair<vtkIdType, vtkIdType>> edges;
    const vtkIdType n = mesh->points->GetNumberOfPoints();
    for (vtkIdType j = 0; j < n; ++j) {
        std::vector<vtkIdType> noted;
        for (vtkIdType c : cellsOf(j)) {
            vtkIdType size = 0;
            const vtkIdType* ids = nullptr;
            mesh->polyData->GetCellPoints(c, size, ids);
            for (vtkIdType k = 0; k < size; ++k) {
                const vtkIdType u = ids[k], v = ids[(k + 1) % size];
                const vtkIdType other = u == j ? v : v == j ? u : -1;
                if (other > j && std::find(noted.begin(), noted.end(), other) == noted.end())
                    noted.push_back(other);
            }
        }
        for (vtkIdType k : noted)
            edges.emplace_back(j, k);
    }
    return edges;
}

// Repeats on the mesh, in mesh numbers, what the trial did on the patch. The links are not updated
// here, so the caller must already have marked the patch's vertices as touched.
void MeshOptimizer::applyChange(int kind, vtkIdType first, vtkIdType second, const double position[3],
                                const std::vector<vtkIdType>& selection,
                                std::vector<std::pair<vtkIdType, vtkIdType>>& candidates)
{
    vtkPolyData* polyData = mesh->polyData;
    if (kind == Collapse) {
        setPoint(mesh->points, second, position);
        for (vtkIdType c : selection) {
            const Triangle cell = triangleAt(polyData, c);
            // The cell is merely marked as deleted, so the other cells keep their numbers, on
            // which the links and the cloud point lists depend during the sweep.
            if (edgePosition(cell, first, second) >= 0)
                polyData->DeleteCell(c);
            else if (std::find(cell.begin(), cell.end(), first) != cell.end())
                polyData->ReplaceCellPoint(c, first, second);
        }
        // Edges still waiting follow the vertex that was merged away. This can make two candidates
        // equal or give one the same vertex twice; optimizeTopology passes over the latter.
        for (auto& candidate : candidates) {
            if (candidate.first == first)
                candidate.first = second;
            if (candidate.second == first)
                candidate.second = second;
        }
    } else if (kind == Flip) {
        // Both opposite vertices are found before the loop, which changes the very cells they are
        // read from.
        const auto [t, u] = oppositeVertices(
            selection.size(), [&](vtkIdType k) { return triangleAt(polyData, selection[k]); }, first, second);
        bool firstWithEdge = true;
        for (vtkIdType c : selection) {
            const Triangle cell = triangleAt(polyData, c);
            const int k = edgePosition(cell, first, second);
            if (k < 0)
                continue;
            polyData->ReplaceCellPoint(c, cell[(k + 1) % 3], firstWithEdge ? u : t);
            firstWithEdge = false;
        }
    } else if (kind == Split) {
        const vtkIdType n = mesh->points->InsertNextPoint(position);
        mesh->points->Modified();
        for (vtkIdType c : selection) {
            const Triangle cell = triangleAt(polyData, c);
            const int k = edgePosition(cell, first, second);
            if (k < 0)
                continue;
            Triangle added = cell;
            added[k] = n;
            polyData->InsertNextCell(VTK_TRIANGLE, 3, added.data());
            polyData->ReplaceCellPoint(c, cell[(k + 1) % 3], n);
        }
    }
}

// The trial sees the patch alone, yet t and u may already be joined by a cell outside it. A
// refused flip is not put back among the waiting edges, so the edge is done with for this pass.
bool MeshOptimizer::isFlipSound(vtkIdType first, vtkIdType second, const std::vector<vtkIdType>& selection,
                                const std::vector<char>& touched) const
{
    vtkPolyData* polyData = mesh->polyData;
    const auto [t, u] = oppositeVertices(
        selection.size(), [&](vtkIdType k) { return triangleAt(polyData, selection[k]); }, first, second);
    // The links are those of the sweep's start: they tell all the cells of a vertex only while no
    // change of this sweep has touched it.
    if (t < 0 || u < 0 || touched[t] || touched[u])
        return false;
    // Two vertices of one triangle always share an edge, so a cell with both t and u already has
    // the new edge.
    for (vtkIdType c : cellsOf(t)) {
        const Triangle cell = triangleAt(polyData, c);
        if (std::find(cell.begin(), cell.end(), u) != cell.end())
            return false;
    }
    return true;
}

void MeshOptimizer::optimizeTopology(double weight)
{
    if (!mesh)
        return;
    // The pass renumbers the mesh's points: no volume may keep its old numbers.
    unbindFromVolumes(mesh);
    // The edge code reads three vertices per cell and the edge list needs links, so this comes
    // before both.
    triangulateMesh();
    std::vector<std::pair<vtkIdType, vtkIdType>> candidates = listEdges();
    vtkPolyData* polyData = mesh->polyData;
    while (!candidates.empty()) {
        // Sized anew for each sweep, as splits add points.
        std::vector<char> touched(mesh->points->GetNumberOfPoints(), 0);
        // The call inside the trace is needed work: it gives each cell its cloud points after the
        // previous sweep changed the cells. It must stay even if the message goes.
        std::cerr << "sumDist = " << assignCloudPoints() << "\n";
        std::vector<bool> waiting(candidates.size(), false);
        for (size_t i = 0; i < candidates.size(); ++i) {
            const vtkIdType first = candidates[i].first, second = candidates[i].second;
            if (touched[first] || touched[second]) {
                waiting[i] = true;
                continue;
            }
            // The selection is the union of the cells at both ends, each once; a cell found at
            // both ends shows that the edge still exists.
            std::vector<vtkIdType> selection = cellsOf(first);
            const std::vector<vtkIdType> secondCells = cellsOf(second);
            bool shared = false;
            for (vtkIdType c : secondCells) {
                if (std::find(selection.begin(), selection.end(), c) == selection.end())
                    selection.push_back(c);
                else
                    shared = true;
            }
            // An edge that earlier changes of the pass removed or shrank to a point is left alone.
            if (!shared || first == second)
                continue;
            Patch patch = buildPatch(selection);
            double position[3];
            const int kind = tryEdgeChange(patch.points, patch.patchId(first), patch.patchId(second), patch.cells,
                                           patch.cloudPoints.data(), patch.cloudPointCount(), weight, position);
            if (kind == NoChange || (kind == Flip && !isFlipSound(first, second, selection, touched)))
                continue;
            // All vertices of the patch are marked, not just the two ends, because the links and
            // cloud points of the cells round them may no longer hold.
            for (vtkIdType id : patch.meshIds)
                touched[id] = 1;
            applyChange(kind, first, second, position, selection, candidates);
        }
        std::vector<std::pair<vtkIdType, vtkIdType>> left;
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (waiting[i])
                left.push_back(candidates[i]);
        }
        // The first candidate of a sweep is never touched and so never waits; the list therefore
        // shrinks with each sweep and the loop ends. Edges made by flips and splits are not added
        // to it.
        candidates.swap(left);
        std::cerr << "candidateList size = " << candidates.size() << "\n";
        polyData->BuildLinks();
        if (sweepFinished)
            sweepFinished();
    }
    // Removing the cells renumbers those that remain, so it waits until no sweep needs the old
    // numbers.
    polyData->RemoveDeletedCells();
    rebuildMesh(mesh);
}

void MeshOptimizer::rebuildMesh(Region* region)
{
    region->polyData->DeleteLinks();
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    // A copy, so the renumbering below does not write into the array the old polygon data still
    // hold.
    cells->DeepCopy(region->polyData->GetPolys());
    // Here -1 stands for a point no cell uses and 0 for one in use, until the second loop puts in
    // the new number. If the cells use points 1, 3 and 4 of five, the result is {-1, 0, -1, 1, 2},
    // which keeps the points' order.
    std::vector<vtkIdType> newId(region->points->GetNumberOfPoints(), -1);
    for (vtkIdType c = 0; c < cells->GetNumberOfCells(); ++c) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCellAtId(c, size, ids);
        for (vtkIdType k = 0; k < size; ++k)
            newId[ids[k]] = 0;
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (vtkIdType i = 0; i < static_cast<vtkIdType>(newId.size()); ++i) {
        if (newId[i] == 0)
            newId[i] = points->InsertNextPoint(region->points->GetPoint(i));
    }
    std::cerr << "newNumNodes = " << points->GetNumberOfPoints() << "\n";
    std::vector<vtkIdType> renumbered;
    for (vtkIdType c = 0; c < cells->GetNumberOfCells(); ++c) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCellAtId(c, size, ids);
        // The ids are copied first because they may lie in the storage that ReplaceCellAtId
        // overwrites.
        renumbered.assign(ids, ids + size);
        for (vtkIdType& id : renumbered)
            id = newId[id];
        cells->ReplaceCellAtId(c, size, renumbered.data());
    }

    // The new actor is shown as the old one was.
    const bool shown = region->actor ? region->actor->GetVisibility() != 0 : region->visible;
    const bool edges = region->actor && region->actor->GetProperty()->GetEdgeVisibility();
    // Holds the old actor alive after the region lets go of it, so that actorReplaced can still be
    // handed it.
    const vtkSmartPointer<vtkActor> replaced = region->actor;
    region->points = points;
    region->polys = cells;
    region->polyData = nullptr;
    region->actor = nullptr;
    std::cerr << "newFacelistcount = " << cells->GetNumberOfCells() << "\n";
    region->buildRegionActor();
    if (region->actor) {
        region->actor->SetVisibility(shown);
        region->actor->GetProperty()->SetEdgeVisibility(edges);
    }
    // The new polygon data start without links, which later passes need to find the cells of a
    // vertex.
    if (region->polyData)
        region->polyData->BuildLinks();
    if (actorReplaced)
        actorReplaced(replaced, region->actor);
}

// More than a message: the assignment it makes is the one each vertex pass of runAutomatic needs
// beforehand.
void MeshOptimizer::sumStep(const char* text)
{
    const double sum = assignCloudPoints();
    std::cerr << text << sum << "\n";
}

// Each vertex pass directly follows a sumStep, since a topology pass leaves the cells renumbered
// and their cloud points out of date. The falling weights let edge length count for less and less:
// squared edges summing to 0.02 cost 2e-5 at a weight of 0.001, twice the price of a point, but
// 2e-9 at 0.0000001. The last topology pass goes back up to 0.0005.
void MeshOptimizer::runAutomatic()
{
    std::cerr << "\n";
    sumStep("initial sum of Dist^2s = ");
    optimizeVertices(0.1, nullptr);
    sumStep("after vertex opt, sum of Dist^2s = ");
    optimizeVertices(0.01, nullptr);
    sumStep("after vertex opt2, sum of Dist^2s = ");
    optimizeTopology(0.001);
    optimizeTopology(0.0005);
    sumStep("initial sum of Dist^2s = ");
    optimizeVertices(0.01, nullptr);
    optimizeTopology(0.0001);
    optimizeTopology(0.00005);
    sumStep("initial sum of Dist^2s = ");
    optimizeVertices(0.001, nullptr);
    optimizeTopology(0.00001);
    optimizeTopology(0.000001);
    sumStep("initial sum of Dist^2s = ");
    optimizeVertices(0.001, nullptr);
    optimizeTopology(0.0000001);
    sumStep("initial sum of Dist^2s = ");
    optimizeVertices(0.001, nullptr);
    optimizeTopology(0.0005);
    sumStep("0.0005 sum of Dist^2s = ");
    optimizeVertices(0.001, nullptr);
    sumStep("final sum of Dist^2s = ");
    restoreScale();
}
