#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include "app/MainWindowAccess.h"
#include "platform/CadMesher.h"
#include "platform/ThreadHandOff.h"
#include "platform/Trace.h"
#include "regions/CadDocWidget.h"

#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkDataSetMapper.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataAlgorithm.h>
#include <vtkProperty.h>
#include <vtkStructuredGrid.h>
#include <vtkUnsignedCharArray.h>
#include <vtkUnstructuredGrid.h>

#include <vector>

namespace {

constexpr int edgeSamples = 50;
constexpr int gridSamples = 50;

// Samples every edge of the shape 50 times into region.edgePoints and region.edgeColors and
// returns the segments between the samples, coloured. An edge listed by fewer than two faces of
// the map (or with no map) takes the face-edge colour. Points, segments and colours are written
// in place.
vtkSmartPointer<vtkUnstructuredGrid> sampleEdges(Region& region,
                                                 const TopTools_IndexedDataMapOfShapeListOfShape* edgeFaces,
                                                 const RegionLook& look)
{
    struct Sampled
    {
        Handle(Geom_Curve) curve;
        double first, last;
        const QColor* color;
    };
    std::vector<Sampled> edges;
    for (TopExp_Explorer it(region.shape, TopAbs_EDGE); it.More(); it.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(it.Current());
        Sampled sampled;
        sampled.curve = BRep_Tool::Curve(edge, sampled.first, sampled.last);
        if (sampled.curve.IsNull())
            continue;
        const bool shared = edgeFaces && edgeFaces->Contains(edge) && edgeFaces->FindFromKey(edge).Extent() >= 2;
        sampled.color = shared ? &look.nurbsSharedEdgeColor : &look.nurbsFaceEdgeColor;
        edges.push_back(sampled);
    }

    const vtkIdType segments = vtkIdType(edges.size()) * (edgeSamples - 1);
    region.edgePoints = vtkSmartPointer<vtkPoints>::New();
    region.edgePoints->SetNumberOfPoints(vtkIdType(edges.size()) * edgeSamples);
    region.edgeColors = vtkSmartPointer<vtkUnsignedCharArray>::New();
    region.edgeColors->SetNumberOfComponents(3);
    region.edgeColors->SetNumberOfTuples(segments);
    auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
    offsets->SetNumberOfValues(segments + 1);
    auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
    connectivity->SetNumberOfValues(2 * segments);
    unsigned char* colors = region.edgeColors->GetPointer(0);
    vtkIdType point = 0;
    vtkIdType segment = 0;
    for (const Sampled& edge : edges) {
        for (int j = 0; j < edgeSamples; ++j, ++point) {
            const double t =
                j == edgeSamples - 1 ? edge.last : edge.first + j * (edge.last - edge.first) / (edgeSamples - 1);
            const gp_Pnt p = edge.curve->Value(t);
            region.edgePoints->SetPoint(point, p.X(), p.Y(), p.Z());
            if (j == 0)
                continue;
            offsets->SetValue(segment, 2 * segment);
            connectivity->SetValue(2 * segment, point - 1);
            connectivity->SetValue(2 * segment + 1, point);
            colors[3 * segment] = (unsigned char)edge.color->red();
            colors[3 * segment + 1] = (unsigned char)edge.color->green();
            colors[3 * segment + 2] = (unsigned char)edge.color->blue();
            ++segment;
        }
    }
    offsets->SetValue(segments, 2 * segments);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    lines->SetData(offsets, connectivity);
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    grid->SetPoints(region.edgePoints);
    grid->SetCells(VTK_LINE, lines);
    grid->GetCellData()->SetScalars(region.edgeColors);
    return grid;
}

// region.edgeActor, drawing the edge segments in their colours.
void buildEdgeActor(Region& region, vtkDataSet* edges, const RegionLook& look)
{
    auto mapper = vtkSmartPointer<vtkDataSetMapper>::New();
    mapper->SetInputData(edges);
    region.edgeActor = vtkSmartPointer<vtkActor>::New();
    region.edgeActor->SetMapper(mapper);
    const QColor& faceEdge = look.nurbsFaceEdgeColor;
    region.edgeActor->GetProperty()->SetColor(faceEdge.redF(), faceEdge.greenF(), faceEdge.blueF());
    region.edgeActor->GetProperty()->SetLineWidth(float(look.cadFaceEdgeThick));
}

void buildEdges(Region& region, const TopTools_IndexedDataMapOfShapeListOfShape* edgeFaces, const RegionLook& look)
{
    buildEdgeActor(region, sampleEdges(region, edgeFaces, look), look);
}

// Samples the face's untrimmed surface into region.gridPoints, returned as a 50 x 50 grid; null
// for a face without a surface.
vtkSmartPointer<vtkStructuredGrid> sampleGrid(Region& region, const TopoDS_Face& face)
{
    double umin, umax, vmin, vmax;
    BRepTools::UVBounds(face, umin, umax, vmin, vmax);
    Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    if (surface.IsNull())
        return nullptr;
    region.gridPoints = vtkSmartPointer<vtkPoints>::New();
    region.gridPoints->SetNumberOfPoints(gridSamples * gridSamples);
    // Written straight into the points' floats: 2,500 points of every face.
    float* xyz = vtkFloatArray::FastDownCast(region.gridPoints->GetData())->GetPointer(0);
    for (int k = 0; k < gridSamples; ++k) {
        const double v = vmin + k * (vmax - vmin) / (gridSamples - 1);
        for (int l = 0; l < gridSamples; ++l) {
            const double u = umin + l * (umax - umin) / (gridSamples - 1);
            const gp_Pnt p = surface->Value(u, v);
            *xyz++ = float(p.X());
            *xyz++ = float(p.Y());
            *xyz++ = float(p.Z());
        }
    }
    auto grid = vtkSmartPointer<vtkStructuredGrid>::New();
    grid->SetDimensions(gridSamples, gridSamples, 1);
    grid->SetPoints(region.gridPoints);
    return grid;
}

void buildGridActor(Region& region, vtkDataSet* grid)
{
    auto mapper = vtkSmartPointer<vtkDataSetMapper>::New();
    mapper->SetInputData(grid);
    region.gridActor = vtkSmartPointer<vtkActor>::New();
    region.gridActor->SetMapper(mapper);
    vtkProperty* property = region.gridActor->GetProperty();
    property->SetColor(0.4, 0.4, 1.0);
    property->SetOpacity(0.5);
    applySurfaceLighting(region.gridActor);
    property->SetInterpolationToGouraud();
    property->SetRepresentationToWireframe();
    region.gridActor->PickableOff();
}

// Copies the face's triangulation into the region's points and triangles, cleaned; false when
// the shape is no face or has no triangulation.
bool copyFaceTriangulation(Region& region)
{
    if (region.shape.IsNull() || region.shape.ShapeType() != TopAbs_FACE)
        return false;
    TopLoc_Location location;
    Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(TopoDS::Face(region.shape), location);
    if (triangulation.IsNull())
        return false;

    const gp_Trsf transform = location.Transformation();
    region.points = vtkSmartPointer<vtkPoints>::New();
    region.points->Allocate(triangulation->NbNodes());
    for (int i = 1; i <= triangulation->NbNodes(); ++i) {
        const gp_Pnt p = triangulation->Node(i).Transformed(transform);
        region.points->InsertNextPoint(p.X(), p.Y(), p.Z());
    }
    region.polys = vtkSmartPointer<vtkCellArray>::New();
    region.polys->AllocateExact(triangulation->NbTriangles(), 3 * triangulation->NbTriangles());
    for (int k = 1; k <= triangulation->NbTriangles(); ++k) {
        int a, b, c;
        triangulation->Triangle(k).Get(a, b, c);
        const vtkIdType cell[3] = {a - 1, b - 1, c - 1};
        region.polys->InsertNextCell(3, cell);
    }
    // Seams and poles give points twice; the triangles they close up are dropped, and so the
    // mesh is as clean as the actor wants it, without a cleaning filter per face.
    region.mergeDuplicatePoints();
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    kept->AllocateExact(region.polys->GetNumberOfCells(), region.polys->GetNumberOfConnectivityIds());
    const vtkIdType* cell = nullptr;
    vtkIdType size = 0;
    for (region.polys->InitTraversal(); region.polys->GetNextCell(size, cell);)
        if (cell[0] != cell[1] && cell[1] != cell[2] && cell[2] != cell[0])
            kept->InsertNextCell(size, cell);
    region.polys = kept;
    region.removeUnusedPoints();
    return true;
}

// Builds the face region's points, triangles, actors, grid and edges. It only reads the face and
// the look and makes VTK objects of the region's own, so the faces of a shape can be built side by
// side; the face keeps its triangulation, which dropTriangulation drops.
void buildFace(Region& region, const TopTools_IndexedDataMapOfShapeListOfShape* edgeFaces, const RegionLook& look)
{
    if (copyFaceTriangulation(region)) {
        const vtkSmartPointer<vtkPolyDataAlgorithm> surface = region.makeSurface();
        runSurface(surface);
        region.buildSurfaceActor(surface, look);
        if (const vtkSmartPointer<vtkStructuredGrid> grid = sampleGrid(region, TopoDS::Face(region.shape)))
            buildGridActor(region, grid);
    }
    buildEdges(region, edgeFaces, look);
}

// Drops a built face's triangulation, which the region's data now holds instead. Dropping it
// writes into the edges that the faces of a shape share, so it runs face after face.
void dropTriangulation(Region& region)
{
    if (!region.actor) {
        // A face the mesher could not tessellate is still shown, by its edges.
        trace() << "face without triangles: " << region.name.toStdString() << "\n";
        return;
    }
    BRepTools::Clean(TopoDS::Face(region.shape));
}

} // namespace

Region::Region(const TopoDS_Face& face, const RegionLook& look)
{
    isCadFace = true;
    shape = face;
    CadMesher::tessellateAsProgram(shape);
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
    fillRegionFromFace(&edgeFaces, look);
}

Region::Region(const TopoDS_Face& face)
    : Region(face, regionLook())
{
    const float* next = nextRegionPaletteColor();
    std::copy(next, next + 3, color);
}

Region::Region(const TopoDS_Shape& edges)
{
    color[0] = color[1] = color[2] = 1.0f;
    shape = edges;
    buildEdges(*this, nullptr, regionLook());
}

bool Region::takeFaceTriangulation()
{
    if (!copyFaceTriangulation(*this))
        return false;
    buildRegionActor(true);
    return true;
}

void Region::fillRegionFromFace(const TopTools_IndexedDataMapOfShapeListOfShape* edgeFaces, const RegionLook& look)
{
    buildFace(*this, edgeFaces, look);
    dropTriangulation(*this);
}

namespace {

// A CAD group while its face regions are made: one per face of its shape, numbered from 1.
struct GroupFaces
{
    RegionGroup* group = nullptr;
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
    std::vector<Region*> faces;
};

// Tessellates the group's shape and makes its face regions, not built yet.
void prepareFaces(GroupFaces& made)
{
    CadMesher::tessellateAsProgram(made.group->shape);
    TopExp::MapShapesAndAncestors(made.group->shape, TopAbs_EDGE, TopAbs_FACE, made.edgeFaces);
    for (TopExp_Explorer it(made.group->shape, TopAbs_FACE); it.More(); it.Next()) {
        auto* region = new Region;
        region->isCadFace = true;
        region->name = QString("surface%1").arg(made.faces.size() + 1);
        region->shape = it.Current();
        made.faces.push_back(region);
    }
}

// Builds the faces of all the groups side by side in the window's look, then gives each group, in
// order, its faces that got an actor.
void buildGroupFaces(std::vector<GroupFaces>& groups)
{
    std::vector<std::pair<Region*, const TopTools_IndexedDataMapOfShapeListOfShape*>> faces;
    for (const GroupFaces& made : groups)
        for (Region* face : made.faces)
            faces.emplace_back(face, &made.edgeFaces);
    const RegionLook look = regionLook();
    parallelFor(0, int(faces.size()),
                [&faces, &look](int i) { buildFace(*faces[size_t(i)].first, faces[size_t(i)].second, look); });
    for (const GroupFaces& made : groups)
        for (Region* face : made.faces) {
            dropTriangulation(*face);
            if (face->actor)
                made.group->regions.push_back(face);
            else
                delete face;
        }
}

} // namespace

RegionGroup::RegionGroup(const TopoDS_Shape& solid)
{
    shape = solid;
    std::vector<GroupFaces> made(1);
    made.front().group = this;
    prepareFaces(made.front());
    buildGroupFaces(made);
    applyColor(regionPaletteColor(int(cadDocument()->groups.size())));
}

std::vector<RegionGroup*> RegionGroup::uncoloredGroups(const std::vector<TopoDS_Shape>& solids)
{
    std::vector<GroupFaces> made(solids.size());
    std::vector<RegionGroup*> groups;
    for (size_t i = 0; i < solids.size(); ++i) {
        groups.push_back(new RegionGroup);
        groups.back()->shape = solids[i];
        made[i].group = groups.back();
        prepareFaces(made[i]);
    }
    buildGroupFaces(made);
    return groups;
}
