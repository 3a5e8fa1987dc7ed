#pragma once

#include <QString>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS_Shape.hxx>
#include <vtkSmartPointer.h>

#include <vector>

class DeformVolume;
class vtkActor;
class vtkCellArray;
class vtkCellLocator;
class vtkDataArray;
class vtkFloatArray;
class vtkPoints;
class vtkPolyData;
class vtkUnsignedCharArray;
class TopoDS_Face;

// One named piece of geometry: a polygonal surface, a point cloud, a tessellated
// CAD face or a CAD wire, with the VTK objects that draw it.
// The VTK members are smart pointers: each holds the one reference the region owns,
// so assign them from vtkSmartPointer<T>::New() or vtkNew, never from a raw T::New().
class Region
{
public:
    Region();
    // A CAD face region: tessellated, with its surface grid, its edges and the next palette colour.
    explicit Region(const TopoDS_Face& face);
    // A wire region (any shape with edges): only its edges are drawn.
    explicit Region(const TopoDS_Shape& edges);
    ~Region();
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

    // (Re)builds polyData and actor from points and polys (one vertex cell per point for a cloud).
    void buildRegionActor();
    // Takes the colour only when the region has none yet, then reapplies colour and lighting.
    void applyColor(const float color[3]);
    // A new polygonal region with this region's name, colour, points and cells; owned by the caller.
    Region* createPolygonalCopy() const;
    // Builds points, triangles, actor, grid and edges from the face's triangulation, then drops
    // the triangulation from the face. The map lists each edge's faces (may be null).
    void fillRegionFromFace(const TopTools_IndexedDataMapOfShapeListOfShape* edgeFaces);

    bool isPointCloud() const { return polys == nullptr; }
    bool hasColor() const { return color[0] >= 0.0f; }

    QString name;
    bool selected = false;
    bool visible = true;
    bool isCadFace = false;
    float color[3] = {-1.0f, -1.0f, -1.0f};
    vtkSmartPointer<vtkDataArray> pointColors;
    vtkSmartPointer<vtkPoints> points;
    vtkSmartPointer<vtkPoints> gridPoints;
    vtkSmartPointer<vtkPoints> edgePoints;
    vtkSmartPointer<vtkPoints> undeformedPoints;
    vtkSmartPointer<vtkPoints> undeformedGridPoints;
    vtkSmartPointer<vtkPoints> undeformedEdgePoints;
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

// The lighting every surface actor gets.
void applySurfaceLighting(vtkActor* actor);
