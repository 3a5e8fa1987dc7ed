#pragma once

#include "volumes/FrozenNode.h"
#include "volumes/Point3D.h"

#include "regions/ControlNet.h"

#include <QString>
#include <TopoDS_Shape.hxx>
#include <vtkAssembly.h>
#include <vtkSmartPointer.h>

#include <vector>

class BezierVolume;
class vtkPoints;
class vtkPolyData;
class vtkRenderer;
class Region;
struct VolumePlane;
struct VolumeSnapshot;

// A clamped uniform knot vector on [0, 1] for n control points of the given order,
// without the outermost knot at either end: n + order - 2 values (array new, the
// caller owns it), the count written to *count.
double* makeKnotVector(int n, int order, int* count);

// A trivariate B-spline lattice of control points (an "Orvex Volume") that deforms
// the regions bound to it. Control point (u, v, w) is element u + nu * (v + nv * w).
// Directions are numbered 1, 2, 3 for S (u), T (v) and U (w).
class DeformVolume
{
public:
    // Largest number of control points a lattice may have.
    static constexpr long long maxControlPoints = 100000;

    // True when a lattice of these counts may be built: at least 2 points in each
    // direction and at most maxControlPoints in all. Callers taking counts from the
    // user or from a file check this first and report the refusal themselves.
    static bool validCounts(long long nu, long long nv, long long nw);
    // The refusal shown when a lattice would grow beyond maxControlPoints.
    static QString controlPointLimitText();

    // The lattice at the integer grid: point (u, v, w) at (u, v, w).
    // Throws std::invalid_argument for counts that validCounts refuses.
    DeformVolume(int nu, int nv, int nw);
    ~DeformVolume();
    DeformVolume(const DeformVolume&) = delete;
    DeformVolume& operator=(const DeformVolume&) = delete;

    int pointCount() const { return static_cast<int>(controlPoints.size()); }

    // Indices outside the lattice are ignored.
    void getControlPoint(int index, double* x, double* y, double* z) const;
    void setControlPoint(int index, double x, double y, double z);
    void saveBasePositions();
    // Minimum x, y, z then maximum x, y, z (array new, the caller frees it).
    double* controlPointBounds() const;

    void buildPlanes();
    // Inserts a plane before index (0 ... n) in a direction: outside the lattice
    // one spacing beyond the end plane, inside at fraction between the planes
    // index - 1 and index. A direction or index out of range, or a lattice that
    // would grow beyond maxControlPoints, changes nothing and gives false.
    bool insertPlane(char direction, int index, float fraction);
    // Removes plane index (0 ... n - 1); never below two planes in a direction.
    void removePlane(char direction, int index);

    // Cuts the lattice into one Bezier volume per knot span and marks them valid.
    void buildBezierSpans();
    // Converts the local B-spline points of span (su, sv, sw), four doubles each,
    // in place to the Bezier form of the span by knot insertion.
    void convertSpanToBezier(int su, int sv, int sw, double* points) const;
    // Finds the span and its parameters of a world point. Needs built spans; a span
    // without a sample locator gets one here.
    bool locatePoint(double x, double y, double z, int* span, double* u, double* v, double* w);

    VolumeSnapshot* makeSnapshot() const;
    // Records the lattice unless no point moved by 1e-6 of the bounding-box diagonal
    // since the current step; drops the redo steps and keeps at most ten.
    void pushSnapshot();
    void restoreSnapshot(const VolumeSnapshot* snapshot);
    void undo();
    void redo();

    // Cuts the CAD model at the lattice's boundary under a cancellable progress dialog and
    // binds the model's points. False when cancelled or when the cutting failed; the volume
    // is then thawed.
    bool freeze();
    // Unbinds the model's points; they keep their current positions, which become where they
    // rest (the undeformed copies stay as imported), so no later update takes this lattice's
    // displacement back.
    void thaw();
    // Unbinds the points of CAD face regions; polygonal bindings stay.
    void clearCadFrozenNodes();
    // Drops every binding of the region's points (before the region goes or is renumbered).
    void forgetRegion(Region* region);
    // Binds the region's points: those inside the lattice, or every one that can be located
    // when mapAllPoints is set; surface-grid and edge samples always by nearest span. Points
    // are located where they rest; the undeformed copies are taken at the first binding.
    void addFrozenNodes(Region* region, bool mapAllPoints);
    // Adds to every bound point the displacement the lattice has given it since it was bound.
    void deformFrozenNodes();

    // The lattice points of one boundary face each, w = 1.
    ControlNet boundaryNetW0() const;
    ControlNet boundaryNetVMax() const;
    ControlNet boundaryNetWMax() const;
    ControlNet boundaryNetV0() const;
    ControlNet boundaryNetU0() const;
    ControlNet boundaryNetUMax() const;
    // The six nets in the order above.
    std::vector<ControlNet> boundaryNets() const;
    // The shell of the B-spline surface of one boundary net.
    static TopoDS_Shape makeBoundaryShell(const ControlNet& net);
    // The closed solid bounded by the six boundary faces; throws Standard_Failure when the
    // faces do not sew into one shell.
    TopoDS_Shape buildBoundarySolid() const;

    // Shows the lattice in the main renderer: the control-point, lattice-line and boundary-surface
    // assemblies are built again when the dimensions or the current volume changed; otherwise the
    // moved points are written into the display in place, the lattice lines take their straight
    // runs again and only the surfaces through the moved points are made again.
    void updateDisplay();
    // Replaces the control-point assembly: unselected and selected points as round markers.
    void buildControlPointActors();
    void buildLatticeActors();
    // Removes the boundary-surface assembly; rebuilds it while the surfaces are shown.
    void buildSurfaceActors();
    // The control point whose marker covers the display point (x, y) of the renderer and lies
    // nearest the camera, and in *depth the distance of the marker's front along the view
    // direction from the camera; -1 (depth untouched) when no marker is there or none is shown.
    int controlPointAt(vtkRenderer* renderer, double x, double y, double* depth) const;

    int nu;
    int nv;
    int nw;
    double* knotsU = nullptr;
    double* knotsV = nullptr;
    double* knotsW = nullptr;
    int knotCountU = 0;
    int knotCountV = 0;
    int knotCountW = 0;
    int degreeU = 0;
    int degreeV = 0;
    int degreeW = 0;
    int orderU = 0;
    int orderV = 0;
    int orderW = 0;
    // One flag per control point, 0 = not selected (array new).
    unsigned char* selected = nullptr;
    // x, y, z per control point at the start of a relative move (array new).
    double* basePositions = nullptr;
    // S planes, then T planes, then U planes.
    std::vector<VolumePlane*> planes;
    QString name;
    bool frozen = false;
    bool insideOnly = true;
    bool showSurfaces = true;
    // The control points when the first point was bound since the last thaw: every node's
    // parameters refer to this lattice. Empty while nothing is bound.
    std::vector<Point3D> bindingLattice;
    // A lattice as it bound CAD and as it was thawed, in the order of the thaws: CAD cut again
    // from its undeformed shapes takes the displacement of earlier freezes back from these.
    struct EarlierFreeze
    {
        long long order;
        int nu;
        int nv;
        int nw;
        std::vector<Point3D> bound;
        std::vector<Point3D> thawed;
    };
    std::vector<EarlierFreeze> earlierFreezes;
    // Gives a CAD region that has no undeformed copy yet (a piece just cut from the undeformed
    // shapes) the displacement that the earlier freezes of its source's volumes gave the source.
    static void restoreEarlierFreezes(Region* region, const std::vector<DeformVolume*>& sourceVolumes);
    FrozenNode* heads[3] = {nullptr, nullptr, nullptr};
    FrozenNode* tails[3] = {nullptr, nullptr, nullptr};
    int nodeCounts[3] = {0, 0, 0};
    // One span per knot span, u fastest (array new); null until built.
    BezierVolume* spans = nullptr;
    int spanCount = 0;
    bool spansValid = false;
    // Oldest first; history[historyIndex - 1] holds the current lattice.
    std::vector<VolumeSnapshot*> history;
    int historyIndex = 0;
    vtkSmartPointer<vtkAssembly> pointActors;
    vtkSmartPointer<vtkAssembly> latticeActors;
    vtkSmartPointer<vtkAssembly> surfaceActors;
    std::vector<Point3D> controlPoints;

private:
    int index(int u, int v, int w) const { return u + nu * (v + nv * w); }
    // Orders, degrees and knot vectors for the current counts.
    void setupKnots();
    void releaseSpans();
    // Takes the three assemblies out of the main renderer and lets them go.
    void removeDisplay();
    // The point set that the markers and lines show, made from the control points when there is
    // none of their number.
    vtkPoints* sharedDisplayPoints();
    // Writes the control points that differ from the shown ones into the shared point set and
    // marks in faces the boundary nets (in the order of boundaryNets) through them; false when
    // none moved.
    bool refreshDisplayPoints(bool faces[6]);
    vtkSmartPointer<vtkPoints> displayPoints;
    // Point ids of the drawn lattice lines along one direction (0 u, 1 v, 2 w), two per segment:
    // each line cut into its straight runs, so an unbent line is one segment.
    std::vector<vtkIdType> latticeLineEnds(int axis) const;
    // The U, V and W lines over the shared point set, whose runs follow the moved points.
    vtkSmartPointer<vtkPolyData> displayLines[3];
    // The dimensions and the current-volume state that the lattice lines were built for.
    int displayedCounts[3] = {0, 0, 0};
    bool displayedCurrent = false;
    // Frees every node and forgets the binding lattice; the points stay as they are.
    void releaseNodes();
    // Spans built, each with its sample tree, ready for parallel point location.
    void prepareLocation();
    // The nodes of one region and list, consecutive in boundNodes.
    struct BoundRun
    {
        Region* region;
        int list;
        size_t begin;
        size_t end;
    };
    // Flat copies of the three lists in runs, made again after a list changes.
    void collectRuns();
    // Adds the lattice's displacement to the point set of each run that pointSet gives.
    void applyDisplacement(vtkPoints* (*pointSet)(Region*, int));
    std::vector<BoundRun> boundRuns;
    std::vector<FrozenNode> boundNodes;
    // Takes over new dimensions and points: knots and planes follow, spans go stale.
    void setDimensions(int nuCount, int nvCount, int nwCount, std::vector<Point3D>&& points);
    // Every selection flag cleared, base positions at the current points.
    void resetSelection();
    // Squared distance to the nearest sample of span i, its parameters into u, v, w.
    double nearestSample(int i, double x, double y, double z, double* u, double* v,
                         double* w);
    // Boundary net of the face where coordinate `axis` (0 = u, 1 = v, 2 = w) is at its first
    // or last plane, indexed by the other two directions, the lower one fastest.
    ControlNet boundaryNet(int axis, bool last) const;
    // Appends a node to list (0 = region points, 1 = grid samples, 2 = edge samples).
    void appendNode(int list, FrozenNode* node);
    // Binds every point of the set, located at its resting position, into the list.
    void bindPoints(int list, Region* region, vtkPoints* resting);
    // Unlinks and frees the nodes of the list for which drop is true.
    template <typename Predicate> void dropNodes(int list, Predicate drop);
    // Coarse search and inversion in span i from (u, v, w).
    bool refine(int i, double x, double y, double z, double* u, double* v, double* w,
                double size, int levels) const;
};
