#pragma once

#include "GeneratedRegions.h"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>

// The shape's faces as a CAD program exports them to STL: each face's triangulation by the
// mesher, oriented out, with the points the faces share merged.
inline std::unique_ptr<Region> tessellated(const TopoDS_Shape& shape, double deflection, double angle, const char* name)
{
    BRepMesh_IncrementalMesh mesher(shape, deflection, false, angle, false);
    auto region = emptyRegion(name);
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
        const TopoDS_Face& face = TopoDS::Face(faces.Current());
        TopLoc_Location location;
        const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
        const vtkIdType first = region->points->GetNumberOfPoints();
        for (int i = 1; i <= triangulation->NbNodes(); ++i) {
            const gp_Pnt p = triangulation->Node(i).Transformed(location.Transformation());
            region->points->InsertNextPoint(p.X(), p.Y(), p.Z());
        }
        for (int t = 1; t <= triangulation->NbTriangles(); ++t) {
            int a = 0, b = 0, c = 0;
            triangulation->Triangle(t).Get(a, b, c);
            if (face.Orientation() == TopAbs_REVERSED)
                std::swap(b, c);
            const vtkIdType cell[3] = {first + a - 1, first + b - 1, first + c - 1};
            region->polys->InsertNextCell(3, cell);
        }
    }
    region->mergeDuplicatePoints();
    return region;
}

// Adds to the fillet the shape's edges that the test takes by their end points, at the radius.
inline void addFillets(BRepFilletAPI_MakeFillet& fillet, const TopoDS_Shape& shape, double radius,
                       const std::function<bool(const gp_Pnt&, const gp_Pnt&)>& take)
{
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    for (int i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
        if (take(BRep_Tool::Pnt(TopExp::FirstVertex(edge)), BRep_Tool::Pnt(TopExp::LastVertex(edge))))
            fillet.Add(radius, edge);
    }
}

// Whether an edge between the points runs up, as a box's side edges do.
inline bool upright(const gp_Pnt& first, const gp_Pnt& last)
{
    return std::abs(last.Z() - first.Z()) > 1.0;
}

// An 80 × 50 × 10 plate as a machine shop makes it: two counterbored through holes (a wide shallow
// bore over a narrow one) and a rounded 30 × 20 pocket, 4 deep, whose floor meets its walls in fillets.
inline TopoDS_Shape machinedPlate()
{
    TopoDS_Shape plate = BRepPrimAPI_MakeBox(80.0, 50.0, 10.0).Shape();
    for (const double y : {14.0, 36.0}) {
        const TopoDS_Shape bore = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(16, y, -1), gp::DZ()), 2.5, 12.0).Shape();
        const TopoDS_Shape counterbore = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(16, y, 7), gp::DZ()), 5.0, 4.0).Shape();
        plate = BRepAlgoAPI_Cut(BRepAlgoAPI_Cut(plate, bore).Shape(), counterbore).Shape();
    }
    const TopoDS_Shape cutter = BRepPrimAPI_MakeBox(gp_Pnt(38, 15, 6), gp_Pnt(68, 35, 12)).Shape();
    BRepFilletAPI_MakeFillet rounded(cutter);
    addFillets(rounded, cutter, 4.0, upright);
    BRepFilletAPI_MakeFillet tool(rounded.Shape());
    addFillets(tool, rounded.Shape(), 1.5, [](const gp_Pnt& a, const gp_Pnt& b) { return a.Z() < 6.5 && b.Z() < 6.5; });
    return BRepAlgoAPI_Cut(plate, tool.Shape()).Shape();
}

// A 40 × 30 × 10 block with its four upright edges filleted and a cylindrical boss on top.
inline TopoDS_Shape bossedBlock()
{
    const TopoDS_Shape block = BRepPrimAPI_MakeBox(40.0, 30.0, 10.0).Shape();
    BRepFilletAPI_MakeFillet fillet(block);
    addFillets(fillet, block, 3.0, upright);
    const TopoDS_Shape boss = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(20, 15, 10), gp::DZ()), 6.0, 8.0).Shape();
    return BRepAlgoAPI_Fuse(fillet.Shape(), boss).Shape();
}
