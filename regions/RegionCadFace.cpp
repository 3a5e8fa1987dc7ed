/*
 * Turns one CAD face into the data a region shows: a triangle mesh, a grid of points on its
 * surface and points along its edges. The constructor creates the four arrays first and then hands
 * them to three helpers, which append to them in turn. The mesh helper numbers its corners from
 * zero, so it needs a point array that is still empty. An actor is built only when the mesh has at
 * least one triangle.
 */
#include "regions/Region.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom_Curve.hxx>
#include <Poly_Triangulation.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <cmath>

namespace {

constexpr int samplesPerSide = 50;

void tessellate(const TopoDS_Face& face, vtkPoints* points, vtkCellArray* polys)
{
    Bnd_Box box;
    BRepBndLib::Add(face, box);
    const double size = std::sqrt(box.SquareExtent());
    // The allowed distance between mesh and surface follows the face's size: a box diagonal of 200
    // allows 0.2. The angle limit of 0.08 is in radians.
    BRepMesh_IncrementalMesh mesh(face, 0.001 * size, false, 0.08);
    TopLoc_Location location;
    const Handle(Poly_Triangulation) triangles = BRep_Tool::Triangulation(face, location);
    if (triangles.IsNull())
        return;
    for (int i = 1; i <= triangles->NbNodes(); ++i) {
        const gp_Pnt p = triangles->Node(i).Transformed(location.Transformation());
        points->InsertNextPoint(p.X(), p.Y(), p.Z());
    }
    // Node numbers start at 1 and point numbers at 0. A reversed face also swaps the last two
    // corners, so triangle (1, 2, 3) becomes (0, 2, 1).
    const bool reversed = face.Orientation() == TopAbs_REVERSED;
    for (int t = 1; t <= triangles->NbTriangles(); ++t) {
        int a = 0, b = 0, c = 0;
        triangles->Triangle(t).Get(a, b, c);
        const vtkIdType cell[3] = {a - 1, reversed ? c - 1 : b - 1, reversed ? b - 1 : c - 1};
        polys->InsertNextCell(3, cell);
    }
}

// Point k * 50 + l is column l along u in row k along v. The grid covers the whole parameter
// rectangle, so some points can lie in holes or beyond the trimmed outline.
void sampleSurface(const TopoDS_Face& face, vtkPoints* grid)
{
    double umin = 0, umax = 0, vmin = 0, vmax = 0;
    BRepTools::UVBounds(face, umin, umax, vmin, vmax);
    const BRepAdaptor_Surface surface(face, false);
    const int last = samplesPerSide - 1;
    for (int k = 0; k < samplesPerSide; ++k) {
        for (int l = 0; l < samplesPerSide; ++l) {
            const gp_Pnt p = surface.Value(umin + l * (umax - umin) / last, vmin + k * (vmax - vmin) / last);
            grid->InsertNextPoint(p.X(), p.Y(), p.Z());
        }
    }
}

void sampleEdges(const TopoDS_Face& face, vtkPoints* samples)
{
    const int last = samplesPerSide - 1;
    for (TopExp_Explorer wires(face.Oriented(TopAbs_FORWARD), TopAbs_WIRE); wires.More(); wires.Next()) {
        for (TopExp_Explorer edges(wires.Current(), TopAbs_EDGE); edges.More(); edges.Next()) {
            double first = 0, lastParameter = 0;
            const Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(edges.Current()), first, lastParameter);
            // Some edges have no 3D curve, such as the degenerate one at a sphere's pole.
            if (curve.IsNull())
                continue;
            for (int i = 0; i < samplesPerSide; ++i) {
                // The end is taken as it is, so rounding cannot push the last sample past the
                // curve's range.
                const double t = i == last ? lastParameter : first + i * (lastParameter - first) / last;
                const gp_Pnt p = curve->Value(t);
                samples->InsertNextPoint(p.X(), p.Y(), p.Z());
            }
        }
    }
}

} // namespace

Region::Region(const TopoDS_Face& face)
{
    isCadFace = true;
    shape = face;
    points = vtkSmartPointer<vtkPoints>::New();
    polys = vtkSmartPointer<vtkCellArray>::New();
    gridPoints = vtkSmartPointer<vtkPoints>::New();
    edgePoints = vtkSmartPointer<vtkPoints>::New();
    // A geometry failure ends the remaining steps but not the construction; the arrays keep what
    // was added before it.
    try {
        tessellate(face, points, polys);
        sampleSurface(face, gridPoints);
        sampleEdges(face, edgePoints);
    } catch (const Standard_Failure&) {
    }
    if (polys->GetNumberOfCells() > 0)
        buildRegionActor();
}
