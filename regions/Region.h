#pragma once

#include <QString>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS_Shape.hxx>
#include <vtkSmartPointer.h>

#include <functional>
#include <vector>

class DeformVolume;
class RegionGroup;
struct RegionLook;
class vtkActor;
class vtkCellArray;
class vtkCellLocator;
class vtkDataArray;
class vtkFloatArray;
class vtkImplicitFunction;
class vtkPoints;
class vtkPolyData;
class vtkPolyDataAlgorithm;
class vtkUnsignedCharArray;
class TopoDS_Face;

// One named piece of geometry: a polygonal surface, a point cloud, a tessellated
// CAD face or a CAD wire, with the VTK objects that draw it.
// The operations that build actors draw them as a RegionLook says. Those given none read the
// window's look (regionLook), so they run on the GUI thread; work handed to other threads gives
// the look it was handed.
// The VTK members are smart pointers: each holds the one reference the region owns,
// so assign them from vtkSmartPointer<T>::New() or vtkNew, never from a raw T::New().
class Region
{
public:
    Region();
    // A CAD face region: tessellated, with its surface grid and its edges; not coloured yet.
    Region(const TopoDS_Face& face, const RegionLook& look);
    // The same, in the window's look, with the next palette colour.
    explicit Region(const TopoDS_Face& face);
    // A wire region (any shape with edges): only its edges are drawn.
    explicit Region(const TopoDS_Shape& edges);
    ~Region();
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

    // (Re)builds polyData and actor from points and polys (one vertex cell per point for a cloud).
    // A surface is cleaned first (equal points merged, unused points and collapsed cells dropped)
    // unless its creator has cleaned it that way already.
    void buildRegionActor(bool meshIsClean = false);
    void buildRegionActor(const RegionLook& look, bool meshIsClean = false);
    // A surface's polyData, made anew from points and polys, and the filter that gives it the
    // normals it is drawn with (not run yet). Touches only this region's own data, so regions
    // can make theirs, and run them, side by side.
    vtkSmartPointer<vtkPolyDataAlgorithm> makeSurface();
    // The surface actor drawing the filter's output, in place of actor.
    void buildSurfaceActor(vtkPolyDataAlgorithm* surface, const RegionLook& look);
    // Takes the colour only when the region has none yet, then reapplies colour and lighting.
    void applyColor(const float color[3]);
    // A new polygonal region with this region's name, colour, points and cells; owned by the caller.
    Region* createPolygonalCopy() const;
    // Builds points, triangles, actor, grid and edges from the face's triangulation, then drops
    // the triangulation from the face. The map lists each edge's faces (may be null).
    void fillRegionFromFace(const TopTools_IndexedDataMapOfShapeListOfShape* edgeFaces, const RegionLook& look);
    // Copies the face's current triangulation into points and polys (duplicates merged) and
    // rebuilds the actor; false, changing nothing, when the shape is no face or has no triangulation.
    bool takeFaceTriangulation();

    // Mesh clean-up and cell topology. None of these rebuilds the actor: a caller that
    // changes points or polys through them runs buildRegionActor when the region is drawn.
    // A point cloud has no cells: the cell operations leave it as it is.
    // Fills cellNeighbors from polys: across each edge the lowest-numbered other cell using
    // both of its points, or -1.
    void buildCellNeighbors();
    // Fills cellNormals with each cell's unit normal by the right-hand rule; (0, 0, 0) for a
    // cell of fewer than three points.
    void computeCellNormals();
    // True when the function is negative at some point.
    bool hasPointInside(vtkImplicitFunction* function) const;
    // Drops every copy of each cell that occurs more than once (in any order or orientation),
    // and every cell repeating a cell of second, which may be null and is not changed.
    void removeDuplicateCells(vtkCellArray* second = nullptr);
    // Merges points closer than 1e-11 into their first occurrence and renumbers polys.
    // Per-point colours stay with their points here and in removeUnusedPoints.
    void mergeDuplicatePoints();
    // Drops the points no cell uses and renumbers polys.
    void removeUnusedPoints();

    // Splitting into new regions. Each new region is appended to the group, or to the polygonal
    // document's loose regions when the group is null; the region itself stays where it is.
    // The region's actor must have been built.
    // One region per edge-connected piece, the first named as this one, then name(2), name(3) ...
    // A point cloud is not split: it is appended itself to the loose regions.
    void splitRegionIntoPieces(RegionGroup* group);
    void splitRegionIntoPieces(RegionGroup* group, const RegionLook& look);
    // One region per piece reached without crossing an edge sharper than the dihedral angle
    // (degrees); mode 1 also keeps every piece within 0.9 radians of its seed's normal.
    void splitRegionByFeatureAngle(RegionGroup* group, int mode, double dihedralAngle);
    // The same pieces, each handed to take as it is made (in order; take owns it), drawn as the
    // look says and with its surface run, so that the split can run on another thread. Under a ThreadStop it asks the
    // stop between pieces and every few thousand cells of a flood, and ends early when told:
    // the pieces handed over by then are only part of the split.
    void splitRegionByFeatureAngle(int mode, double dihedralAngle, const RegionLook& look,
                                   const std::function<void(Region* piece)>& take);
    // Flat pieces name(1), name(2) ..., then the rest split by feature angle.
    void splitRegionByCurvature(RegionGroup* group, double dihedralAngle);
    // Moves the cells with a point inside the function into a new region name-New.
    void splitOffSelectedFacets(vtkImplicitFunction* function, RegionGroup* group);
    // Moves the part on the negative side of the view's cut plane into a new region name-New
    // (for a cloud, the points at or beyond the plane).
    void clipRegionByPlane(RegionGroup* group);

    bool isPointCloud() const { return polys == nullptr; }
    bool hasColor() const { return color[0] >= 0.0f; }
    // Where a point set rests: its rest copy once a thaw moved it, otherwise its undeformed copy.
    static vtkPoints* resting(vtkPoints* rest, vtkPoints* undeformed) { return rest ? rest : undeformed; }

    QString name;
    bool selected = false;
    bool visible = true;
    bool isCadFace = false;
    float color[3] = {-1.0f, -1.0f, -1.0f};
    vtkSmartPointer<vtkDataArray> pointColors;
    vtkSmartPointer<vtkPoints> points;
    vtkSmartPointer<vtkPoints> gridPoints;
    vtkSmartPointer<vtkPoints> edgePoints;
    // The point sets as imported, copied at the first binding to a volume: what the deformation
    // is measured against (colour by deformation).
    vtkSmartPointer<vtkPoints> undeformedPoints;
    vtkSmartPointer<vtkPoints> undeformedGridPoints;
    vtkSmartPointer<vtkPoints> undeformedEdgePoints;
    // Where the points rest while no frozen volume moves them: the undeformed copies with the
    // displacement of thawed volumes in them. Null while no thaw has moved the set.
    vtkSmartPointer<vtkPoints> restPoints;
    vtkSmartPointer<vtkPoints> restGridPoints;
    vtkSmartPointer<vtkPoints> restEdgePoints;
    vtkSmartPointer<vtkCellArray> polys;
    vtkSmartPointer<vtkPolyData> polyData;
    vtkSmartPointer<vtkActor> actor;
    vtkSmartPointer<vtkActor> gridActor;
    vtkSmartPointer<vtkActor> edgeActor;
    vtkSmartPointer<vtkActor> clipActor;
    vtkSmartPointer<vtkActor> controlPointActor;
    vtkSmartPointer<vtkUnsignedCharArray> edgeColors;
    // Three doubles per cell; empty until computed.
    std::vector<double> cellNormals;
    // Per cell: the number of edges, then the cell across each edge or -1; empty until built.
    std::vector<std::vector<int>> cellNeighbors;
    // A mesh reader's scratch cells: per cell the point count, then the file's point numbers.
    std::vector<int> pendingCells;
    int pendingCellCount = 0;
    int pendingCellLength = 0;
    int id = -1;
    TopoDS_Shape shape;
    vtkSmartPointer<vtkFloatArray> pickMarks;
    vtkSmartPointer<vtkCellLocator> pickLocator;
    std::vector<DeformVolume*> volumes;
};

// Runs a surface's normals (makeSurface) and fills the bounds and point ranges that the first
// frame would otherwise work out on the main thread.
void runSurface(vtkPolyDataAlgorithm* surface);

// The lighting every surface actor gets.
void applySurfaceLighting(vtkActor* actor);
