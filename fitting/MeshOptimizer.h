#pragma once

#include <QString>
#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <functional>
#include <vector>

class QProgressBar;
class Region;
class vtkActor;
class vtkCellArray;
class vtkPoints;

// Fits a polygonal region (the mesh) to a point-cloud region (the cloud): the vertex pass moves
// the mesh's vertices towards the cloud while keeping the edges short, the topology pass
// collapses, flips and splits edges. One engine serves one run: setRegions, any passes (each
// vertex pass after an assignCloudPoints), restoreScale.
//
// The passes work in one frame for both regions: the common bounding box is centred on the
// origin and its largest extent scaled to 1, so the mesh keeps its place relative to the
// cloud and restoreScale puts both back exactly.
class MeshOptimizer
{
public:
    // The kinds of change tryEdgeChange proposes.
    enum Change { NoChange = 0, Collapse = 1, Flip = 2, Split = 3 };

    MeshOptimizer();
    ~MeshOptimizer();
    MeshOptimizer(const MeshOptimizer&) = delete;
    MeshOptimizer& operator=(const MeshOptimizer&) = delete;

    // Takes both regions into the common frame; false, with the reason in refusal, when the mesh
    // has no polygons or the points give no frame (all of them coincide).
    bool setRegions(Region* cloud, Region* mesh);
    // Assigns every cloud point to its closest mesh cell; the sum of the squared distances.
    double assignCloudPoints();
    // One pass over the vertices; progress may be null.
    void optimizeVertices(double springWeight, QProgressBar* progress);
    // Edge by edge, the first of collapse, flip and split that lowers the patch cost. A mesh with
    // cells other than triangles is triangulated first.
    void optimizeTopology(double weight);
    // Vertex and topology passes with falling weights, ending with restoreScale.
    void runAutomatic();
    void restoreScale();

    // The change for the edge (a, b) of the patch and, for a collapse or a split, the new
    // position. points and cells are scratch copies: the trials leave them changed.
    int tryEdgeChange(vtkPoints* points, int a, int b, vtkCellArray* cells, const double* cloudPoints, int count,
                      double weight, double position[3]);
    // Cloud distances, weighted edge lengths and 1e-5 for each point less flag.
    double patchCost(vtkPoints* points, int a, int b, vtkCellArray* cells, const double* cloudPoints, int count,
                     double weight, int flag);
    // False when an edge of the patch lies in more than two of its cells.
    bool isCollapseValid(vtkPoints* points, vtkCellArray* cells);
    // Compacts the mesh's points and cells and builds its actor again; actorReplaced hears of it.
    void rebuildMesh(Region* region);

    Region* pointCloud = nullptr;
    Region* mesh = nullptr;
    // Per mesh cell the cloud points whose closest cell it is, in increasing id order.
    std::vector<std::vector<int>> cellPointLists;
    int cellCount = 0;
    // Minimum x, y, z and maximum x, y, z of both regions before the normalisation.
    double frameBounds[6] = {0, 0, 0, 0, 0, 0};
    // Why the last setRegions refused its regions, for the caller to show.
    QString refusal;
    // How whoever shows the mesh hears of its changes; either may be empty. After every sweep of
    // a topology pass, whose changes the mesh's own polygon data hold:
    std::function<void()> sweepFinished;
    // After rebuildMesh gave the mesh a new actor (null when no cell is left), with the one it
    // replaced:
    std::function<void(vtkActor* replaced, vtkActor* actor)> actorReplaced;

private:
    // A private copy of the mesh cells of a selection: points renumbered in order of first
    // appearance, the cells rewritten with them, and the cloud points of the cells.
    struct Patch
    {
        vtkSmartPointer<vtkPoints> points;
        vtkSmartPointer<vtkCellArray> cells;
        std::vector<double> cloudPoints;
        std::vector<vtkIdType> meshIds;
        int cloudPointCount() const { return static_cast<int>(cloudPoints.size() / 3); }
        // The patch number of a mesh vertex, -1 when the patch does not use it.
        int patchId(vtkIdType meshId) const;
    };

    Patch buildPatch(const std::vector<vtkIdType>& selection) const;
    // Hands every cell of the mesh that no collapse deleted to the visitor, in id order.
    void forEachLiveCell(const std::function<void(vtkIdType cell, vtkIdType size, const vtkIdType* ids)>& visit) const;
    // The live cells that use the vertex, in link order.
    std::vector<vtkIdType> cellsOf(vtkIdType vertex) const;
    void triangulateMesh();
    std::vector<std::pair<vtkIdType, vtkIdType>> listEdges() const;
    void applyChange(int kind, vtkIdType first, vtkIdType second, const double position[3],
                     const std::vector<vtkIdType>& selection, std::vector<std::pair<vtkIdType, vtkIdType>>& candidates);
    // Whether the edge a flip of (first, second) makes is new to the whole mesh, so the flip
    // cannot fold it; vertices touched in this sweep count as unsure.
    bool isFlipSound(vtkIdType first, vtkIdType second, const std::vector<vtkIdType>& selection,
                     const std::vector<char>& touched) const;
    void sumStep(const char* text);
};
