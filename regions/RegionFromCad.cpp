#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include "app/MainWindowAccess.h"
#include "app/PreferencesDlg.h"
#include "platform/CadMesher.h"
#include "regions/CadDocWidget.h"

#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <OSD_Parallel.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataSetMapper.h>
#include <vtkGarbageCollector.h>
#include <vtkIdTypeArray.h>
#include <vtkPolyData.h>
#include <vtkPolyDataAlgorithm.h>
#include <vtkPoints.h>
#include <vtkProperty.h>
#include <vtkStructuredGrid.h>
#include <vtkTrivialProducer.h>
#include <vtkUnsignedCharArray.h>
#include <vtkUnstructuredGrid.h>

#include <iostream>
#include <vector>

namespace {

constexpr int edgeSamples = 50;
constexpr int gridSamples = 50;

// Samples every edge of the shape 50 times into region.edgePoints and region.edgeColors and
// returns the segments between the samples, coloured. An edge listed by fewer than two faces of
// the map (or with no map) takes the face-edge colour. Points, segments and colours are written
// in place.
vtkSmartPointer<vtkUnstructuredGrid> sampleEdges(Region& region,
                                                 const TopTools_IndexedDataMapOfShapeListOfShape* edgeFaces)
{
    const PreferencesDlg* dialog = preferences();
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
        sampled.color = shared ? &dialog->nurbsSharedEdgeColor : &dialog->nurbsFaceEdgeColor;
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

// The data set as the output of a producer of its own, as a mapper given it would make one: the
// producer and its pipeline can so be made on the thread that made the data set.
vtkSmartPointer<vtkTrivialProducer> producing(vtkDataObject* data)
{
    if (!data)
        return nullptr;
    auto producer = vtkSmartPointer<vtkTrivialProducer>::New();
    producer->SetOutput(data);
    return producer;
}

// region.edgeActor, drawing the edge segments in their colours.
void buildEdgeActor(Region& region, vtkAlgorithm* edges)
{
    const PreferencesDlg* dialog = preferences();
    auto mapper = vtkSmartPointer<vtkDataSetMapper>::New();
    mapper->SetInputConnection(edges->GetOutputPort());
    region.edgeActor = vtkSmartPointer<vtkActor>::New();
    region.edgeActor->SetMapper(mapper);
    const QColor& faceEdge = dialog->nurbsFaceEdgeColor;
    region.edgeActor->GetProperty()->SetColor(faceEdge.redF(), faceEdge.greenF(), faceEdge.blueF());
    region.edgeActor->GetProperty()->SetLineWidth(dialog->cadFaceEdgeThickSpinBox->value());
}

void buildEdges(Region& region, const TopTools_IndexedDataMapOfShapeListOfShape* edgeFaces)
{
    buildEdgeActor(region, producing(sampleEdges(region, edgeFaces)));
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
    for (int k = 0; k < gridSamples; ++k) {
        const double v = vmin + k * (vmax - vmin) / (gridSamples - 1);
        for (int l = 0; l < gridSamples; ++l) {
            const double u = umin + l * (umax - umin) / (gridSamples - 1);
            const gp_Pnt p = surface->Value(u, v);
            region.gridPoints->SetPoint(k * gridSamples + l, p.X(), p.Y(), p.Z());
        }
    }
    auto grid = vtkSmartPointer<vtkStructuredGrid>::New();
    grid->SetDimensions(gridSamples, gridSamples, 1);
    grid->SetPoints(region.gridPoints);
    return grid;
}

void buildGridActor(Region& region, vtkAlgorithm* grid)
{
    auto mapper = vtkSmartPointer<vtkDataSetMapper>::New();
    mapper->SetInputConnection(grid->GetOutputPort());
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

// Runs the surface's normals and fills the bounds of the drawn data set, which the first frame
// and the scene box of the camera flight would otherwise work out face after face on the main
// thread.
void runSurface(vtkPolyDataAlgorithm* surface)
{
    surface->Update();
    vtkPolyData* drawn = surface->GetOutput();
    drawn->GetBounds();
}

// What fillRegionFromFace takes from the face before it makes the mappers and actors. Sampling
// only reads the face and makes data objects and filters of its own region, so the faces of a
// shape can be sampled side by side.
struct FaceSamples
{
    vtkSmartPointer<vtkPolyDataAlgorithm> surface;
    vtkSmartPointer<vtkTrivialProducer> grid;
    vtkSmartPointer<vtkTrivialProducer> edges;
};

FaceSamples sampleFace(Region& region, const TopTools_IndexedDataMapOfShapeListOfShape* edgeFaces)
{
    FaceSamples samples;
    if (copyFaceTriangulation(region)) {
        samples.surface = region.makeSurface();
        runSurface(samples.surface);
        samples.grid = producing(sampleGrid(region, TopoDS::Face(region.shape)));
    }
    samples.edges = producing(sampleEdges(region, edgeFaces));
    return samples;
}

// The drawing objects of a sampled face; then the face's triangulation is dropped.
void drawFace(Region& region, const FaceSamples& samples)
{
    if (!samples.surface) {
        // A face the mesher could not tessellate is still shown, by its edges.
        std::cerr << "face without triangles: " << region.name.toStdString() << "\n";
        buildEdgeActor(region, samples.edges);
        return;
    }
    region.buildSurfaceActor(samples.surface);
    if (samples.grid)
        buildGridActor(region, samples.grid);
    buildEdgeActor(region, samples.edges);
    BRepTools::Clean(TopoDS::Face(region.shape));
}

} // namespace

Region::Region(const TopoDS_Face& face)
{
    isCadFace = true;
    shape = face;
    CadMesher::tessellateAsProgram(shape);
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
    fillRegionFromFace(&edgeFaces);
    const float* next = nextRegionPaletteColor();
    std::copy(next, next + 3, color);
}

Region::Region(const TopoDS_Shape& edges)
{
    color[0] = color[1] = color[2] = 1.0f;
    shape = edges;
    buildEdges(*this, nullptr);
}

bool Region::takeFaceTriangulation()
{
    if (!copyFaceTriangulation(*this))
        return false;
    buildRegionActor(true);
    return true;
}

void Region::fillRegionFromFace(const TopTools_IndexedDataMapOfShapeListOfShape* edgeFaces)
{
    drawFace(*this, sampleFace(*this, edgeFaces));
}

RegionGroup::RegionGroup(const TopoDS_Shape& solid)
{
    shape = solid;
    CadMesher::tessellateAsProgram(shape);
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
    std::vector<Region*> faces;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
        auto* region = new Region;
        region->isCadFace = true;
        region->name = QString("surface%1").arg(faces.size() + 1);
        region->shape = it.Current();
        faces.push_back(region);
    }
    std::vector<FaceSamples> samples(faces.size());
    OSD_Parallel::For(0, int(faces.size()),
                      [&](int i) { samples[size_t(i)] = sampleFace(*faces[size_t(i)], &edgeFaces); });
    // Every reference the drawing lets go of would otherwise have the garbage collector walk the
    // pipeline it belongs to there and then; deferred, it checks them all once at the end. Only
    // this thread works on VTK objects meanwhile.
    vtkGarbageCollector::DeferredCollectionPush();
    for (size_t i = 0; i < faces.size(); ++i) {
        drawFace(*faces[i], samples[i]);
        if (faces[i]->actor)
            regions.push_back(faces[i]);
        else
            delete faces[i];
    }
    samples.clear();
    vtkGarbageCollector::DeferredCollectionPop();
    applyColor(regionPaletteColor(int(cadDocument()->groups.size())));
}
