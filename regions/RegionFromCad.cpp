#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include "app/MainWindowAccess.h"
#include "app/MyQVTKWidget.h"
#include "app/PreferencesDlg.h"
#include "platform/CadMesher.h"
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
#include <vtkDataSetMapper.h>
#include <vtkIdTypeArray.h>
#include <vtkPoints.h>
#include <vtkProperty.h>
#include <vtkStructuredGrid.h>
#include <vtkUnsignedCharArray.h>
#include <vtkUnstructuredGrid.h>

#include <iostream>
#include <vector>

namespace {

constexpr int edgeSamples = 50;
constexpr int gridSamples = 50;

// Samples every edge of the shape 50 times into region.edgePoints and builds region.edgeActor.
// An edge listed by fewer than two faces of the map (or with no map) takes the face-edge colour.
// Points, segments and colours are written in place: the edges of many thousand faces are built
// one after another.
void buildEdges(Region& region, const TopTools_IndexedDataMapOfShapeListOfShape* edgeFaces)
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
            const double t = j == edgeSamples - 1 ? edge.last : edge.first + j * (edge.last - edge.first) / (edgeSamples - 1);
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
    auto mapper = vtkSmartPointer<vtkDataSetMapper>::New();
    mapper->SetInputData(grid);
    region.edgeActor = vtkSmartPointer<vtkActor>::New();
    region.edgeActor->SetMapper(mapper);
    const QColor& faceEdge = dialog->nurbsFaceEdgeColor;
    region.edgeActor->GetProperty()->SetColor(faceEdge.redF(), faceEdge.greenF(), faceEdge.blueF());
    region.edgeActor->GetProperty()->SetLineWidth(dialog->cadFaceEdgeThickSpinBox->value());
}

void buildGrid(Region& region, const TopoDS_Face& face)
{
    double umin, umax, vmin, vmax;
    BRepTools::UVBounds(face, umin, umax, vmin, vmax);
    Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    if (surface.IsNull())
        return;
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

} // namespace

Region::Region(const TopoDS_Face& face)
{
    isCadFace = true;
    shape = face;
    CadMesher::tessellateAsProgram(shape);
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
    fillRegionFromFace(&edgeFaces);
    const float* next = MyQVTKWidget::nextPaletteColor();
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
    if (shape.IsNull() || shape.ShapeType() != TopAbs_FACE)
        return false;
    TopLoc_Location location;
    Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(TopoDS::Face(shape), location);
    if (triangulation.IsNull())
        return false;

    const gp_Trsf transform = location.Transformation();
    points = vtkSmartPointer<vtkPoints>::New();
    points->Allocate(triangulation->NbNodes());
    for (int i = 1; i <= triangulation->NbNodes(); ++i) {
        const gp_Pnt p = triangulation->Node(i).Transformed(transform);
        points->InsertNextPoint(p.X(), p.Y(), p.Z());
    }
    polys = vtkSmartPointer<vtkCellArray>::New();
    polys->AllocateExact(triangulation->NbTriangles(), 3 * triangulation->NbTriangles());
    for (int k = 1; k <= triangulation->NbTriangles(); ++k) {
        int a, b, c;
        triangulation->Triangle(k).Get(a, b, c);
        const vtkIdType cell[3] = {a - 1, b - 1, c - 1};
        polys->InsertNextCell(3, cell);
    }
    // Seams and poles give points twice; the triangles they close up are dropped, and so the
    // mesh is as clean as the actor wants it, without a cleaning filter per face.
    mergeDuplicatePoints();
    auto kept = vtkSmartPointer<vtkCellArray>::New();
    kept->AllocateExact(polys->GetNumberOfCells(), polys->GetNumberOfConnectivityIds());
    const vtkIdType* cell = nullptr;
    vtkIdType size = 0;
    for (polys->InitTraversal(); polys->GetNextCell(size, cell);)
        if (cell[0] != cell[1] && cell[1] != cell[2] && cell[2] != cell[0])
            kept->InsertNextCell(size, cell);
    polys = kept;
    removeUnusedPoints();
    buildRegionActor(true);
    return true;
}

void Region::fillRegionFromFace(const TopTools_IndexedDataMapOfShapeListOfShape* edgeFaces)
{
    if (!takeFaceTriangulation()) {
        // A face the mesher could not tessellate is still shown, by its edges.
        std::cerr << "face without triangles: " << name.toStdString() << "\n";
        buildEdges(*this, edgeFaces);
        return;
    }
    const TopoDS_Face& face = TopoDS::Face(shape);
    buildGrid(*this, face);
    buildEdges(*this, edgeFaces);
    BRepTools::Clean(face);
}

RegionGroup::RegionGroup(const TopoDS_Shape& solid)
{
    shape = solid;
    CadMesher::tessellateAsProgram(shape);
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
    int count = 0;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
        ++count;
        auto* region = new Region;
        region->isCadFace = true;
        region->name = QString("surface%1").arg(count);
        region->shape = it.Current();
        region->fillRegionFromFace(&edgeFaces);
        if (region->actor)
            regions.push_back(region);
        else
            delete region;
    }
    applyColor(MyQVTKWidget::paletteColor(int(cadDocument()->groups.size())));
}
