#pragma once

#include "GeneratedRegions.h"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <queue>
#include <utility>
#include <vector>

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

// The shape as an STL file holds it: its faces tessellated, their points placed (written in
// another unit, or away from the origin) and rounded to single precision.
inline std::unique_ptr<Region> asStl(const TopoDS_Shape& shape, double deflection, double angle, const char* name,
                                     const gp_Trsf& placement = gp_Trsf())
{
    std::unique_ptr<Region> mesh = tessellated(shape, deflection, angle, name);
    for (vtkIdType i = 0; i < mesh->points->GetNumberOfPoints(); ++i) {
        double xyz[3];
        mesh->points->GetPoint(i, xyz);
        const gp_Pnt p = gp_Pnt(xyz[0], xyz[1], xyz[2]).Transformed(placement);
        mesh->points->SetPoint(i, float(p.X()), float(p.Y()), float(p.Z()));
    }
    return mesh;
}

// The shape as a CAD program that meshes each face on its own writes it to STL, in single
// precision and placed: no point is shared between two faces. Where faces meet, the later face
// has each rim point a rounding step further off than the earlier one has it, and every other side
// they share is halved in the earlier face, whose corner there lies on the later face's side.
inline std::unique_ptr<Region> facesMeshedApart(const TopoDS_Shape& shape, double deflection, double angle,
                                                const char* name, const gp_Trsf& placement = gp_Trsf())
{
    BRepMesh_IncrementalMesh mesher(shape, deflection, false, angle, false);
    using Key = std::array<float, 3>;
    // Each face's points as the file would have them without the rounding steps, and its
    // triangles oriented out.
    struct Face
    {
        std::vector<Key> points;
        std::vector<std::array<int, 3>> triangles;
    };
    std::vector<Face> faces;
    for (TopExp_Explorer explorer(shape, TopAbs_FACE); explorer.More(); explorer.Next()) {
        const TopoDS_Face& face = TopoDS::Face(explorer.Current());
        TopLoc_Location location;
        const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
        Face meshed;
        for (int i = 1; i <= triangulation->NbNodes(); ++i) {
            const gp_Pnt p = triangulation->Node(i).Transformed(location.Transformation()).Transformed(placement);
            meshed.points.push_back({float(p.X()), float(p.Y()), float(p.Z())});
        }
        for (int t = 1; t <= triangulation->NbTriangles(); ++t) {
            int a = 0, b = 0, c = 0;
            triangulation->Triangle(t).Get(a, b, c);
            if (face.Orientation() == TopAbs_REVERSED)
                std::swap(b, c);
            meshed.triangles.push_back({a - 1, b - 1, c - 1});
        }
        faces.push_back(std::move(meshed));
    }
    // The faces each point is met in, in turn, and the triangles (face, triangle, side) along each side.
    std::map<Key, std::vector<int>> facesAt;
    std::map<std::pair<Key, Key>, std::vector<std::array<int, 3>>> sides;
    for (int f = 0; f < int(faces.size()); ++f) {
        const Face& face = faces[size_t(f)];
        for (const Key& point : face.points) {
            std::vector<int>& at = facesAt[point];
            if (at.empty() || at.back() != f)
                at.push_back(f);
        }
        for (int t = 0; t < int(face.triangles.size()); ++t) {
            for (int k = 0; k < 3; ++k) {
                const Key& a = face.points[size_t(face.triangles[size_t(t)][size_t(k)])];
                const Key& b = face.points[size_t(face.triangles[size_t(t)][size_t((k + 1) % 3)])];
                sides[std::minmax(a, b)].push_back({f, t, k});
            }
        }
    }
    // The side of each triangle that is halved, at most one per triangle.
    std::map<std::pair<int, int>, int> halved;
    bool halve = false;
    for (const auto& [side, along] : sides) {
        if (along.size() != 2 || along[0][0] == along[1][0])
            continue;
        halve = !halve;
        const std::array<int, 3>& earlier = along[0][0] < along[1][0] ? along[0] : along[1];
        if (halve)
            halved.emplace(std::make_pair(earlier[0], earlier[1]), earlier[2]);
    }
    auto region = emptyRegion(name);
    for (int f = 0; f < int(faces.size()); ++f) {
        Face& face = faces[size_t(f)];
        const vtkIdType first = region->points->GetNumberOfPoints();
        for (Key point : face.points) {
            // The largest coordinate rounds furthest.
            const size_t axis = size_t(std::max_element(point.begin(), point.end(),
                                                        [](float a, float b) { return std::abs(a) < std::abs(b); })
                                       - point.begin());
            const std::vector<int>& at = facesAt[point];
            for (auto steps = std::find(at.begin(), at.end(), f) - at.begin(); steps > 0; --steps)
                point[axis] = std::nextafter(point[axis], std::numeric_limits<float>::infinity());
            region->points->InsertNextPoint(point[0], point[1], point[2]);
        }
        for (int t = 0; t < int(face.triangles.size()); ++t) {
            const std::array<int, 3>& corners = face.triangles[size_t(t)];
            const auto side = halved.find({f, t});
            if (side == halved.end()) {
                const vtkIdType cell[3] = {first + corners[0], first + corners[1], first + corners[2]};
                region->polys->InsertNextCell(3, cell);
                continue;
            }
            const vtkIdType a = first + corners[size_t(side->second)], b = first + corners[size_t((side->second + 1) % 3)],
                            c = first + corners[size_t((side->second + 2) % 3)];
            double pa[3], pb[3];
            region->points->GetPoint(a, pa);
            region->points->GetPoint(b, pb);
            const vtkIdType middle = region->points->InsertNextPoint(float(0.5 * (pa[0] + pb[0])), float(0.5 * (pa[1] + pb[1])),
                                                                     float(0.5 * (pa[2] + pb[2])));
            const vtkIdType before[3] = {a, middle, c}, after[3] = {middle, b, c};
            region->polys->InsertNextCell(3, before);
            region->polys->InsertNextCell(3, after);
        }
    }
    return region;
}

// The shape as a 3-D scanner meshes it: triangles with sides of at most about the length all over,
// whatever its faces, every point moved along its normal by a scanner's noise of the amplitude.
// The faces' triangulations are refined by halving the longest side, each new point put back on
// the surfaces of the faces beside it.
inline std::unique_ptr<Region> scanned(const TopoDS_Shape& shape, double length, double noise, const char* name)
{
    BRepMesh_IncrementalMesh mesher(shape, 0.2 * length, false, 1.0, false);
    std::vector<gp_XYZ> points;
    std::vector<Handle(Geom_Surface)> surfaces;
    // Each triangle's corners, out, and the face it lies on.
    std::vector<std::array<int, 4>> triangles;
    for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
        const TopoDS_Face& face = TopoDS::Face(faces.Current());
        TopLoc_Location location;
        const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
        const int first = int(points.size()), surface = int(surfaces.size());
        surfaces.push_back(BRep_Tool::Surface(face));
        for (int i = 1; i <= triangulation->NbNodes(); ++i)
            points.push_back(triangulation->Node(i).Transformed(location.Transformation()).XYZ());
        for (int t = 1; t <= triangulation->NbTriangles(); ++t) {
            int a = 0, b = 0, c = 0;
            triangulation->Triangle(t).Get(a, b, c);
            if (face.Orientation() == TopAbs_REVERSED)
                std::swap(b, c);
            triangles.push_back({first + a - 1, first + b - 1, first + c - 1, surface});
        }
    }
    // The faces' shared points merged, so that a side between two faces is halved for both.
    {
        std::map<std::array<double, 3>, int> ids;
        std::vector<int> renumbered(points.size());
        std::vector<gp_XYZ> kept;
        for (size_t i = 0; i < points.size(); ++i) {
            const std::array<double, 3> key = {points[i].X(), points[i].Y(), points[i].Z()};
            const auto found = ids.emplace(key, int(kept.size()));
            if (found.second)
                kept.push_back(points[i]);
            renumbered[i] = found.first->second;
        }
        for (auto& triangle : triangles)
            for (int k = 0; k < 3; ++k)
                triangle[size_t(k)] = renumbered[size_t(triangle[size_t(k)])];
        points = std::move(kept);
    }
    std::map<std::pair<int, int>, std::vector<int>> sides;
    std::priority_queue<std::pair<double, std::pair<int, int>>> longest;
    auto addSide = [&](int a, int b, int triangle) {
        const auto key = std::minmax(a, b);
        std::vector<int>& owners = sides[key];
        owners.push_back(triangle);
        const double side = (points[size_t(a)] - points[size_t(b)]).Modulus();
        if (owners.size() == 1 && side > length)
            longest.push({side, key});
    };
    auto dropSide = [&](int a, int b, int triangle) {
        std::vector<int>& owners = sides[std::minmax(a, b)];
        owners.erase(std::find(owners.begin(), owners.end(), triangle));
    };
    for (size_t t = 0; t < triangles.size(); ++t)
        for (int k = 0; k < 3; ++k)
            addSide(triangles[t][size_t(k)], triangles[t][size_t((k + 1) % 3)], int(t));
    // The triangle turned so that the side runs from its first corner to its second.
    auto turnedTo = [&](int owner, int a, int b) {
        std::array<int, 4> triangle = triangles[size_t(owner)];
        while (std::minmax(triangle[0], triangle[1]) != std::minmax(a, b))
            triangle = {triangle[1], triangle[2], triangle[0], triangle[3]};
        return triangle;
    };
    auto replace = [&](int owner, const std::array<int, 4>& triangle) {
        const std::array<int, 4>& old = triangles[size_t(owner)];
        for (int k = 0; k < 3; ++k)
            dropSide(old[size_t(k)], old[size_t((k + 1) % 3)], owner);
        triangles[size_t(owner)] = triangle;
        for (int k = 0; k < 3; ++k)
            addSide(triangle[size_t(k)], triangle[size_t((k + 1) % 3)], owner);
    };
    auto add = [&](const std::array<int, 4>& triangle) {
        triangles.push_back(triangle);
        for (int k = 0; k < 3; ++k)
            addSide(triangle[size_t(k)], triangle[size_t((k + 1) % 3)], int(triangles.size()) - 1);
    };
    auto angleAt = [&](int corner, int a, int b) {
        const gp_XYZ u = points[size_t(a)] - points[size_t(corner)], v = points[size_t(b)] - points[size_t(corner)];
        return std::atan2(u.Crossed(v).Modulus(), u.Dot(v));
    };
    auto normalOf = [&](int a, int b, int c) {
        const gp_XYZ n = (points[size_t(b)] - points[size_t(a)]).Crossed(points[size_t(c)] - points[size_t(a)]);
        return n.Modulus() > 0.0 ? n / n.Modulus() : n;
    };
    // A side within a face turned to the other diagonal of its two triangles where the angles
    // facing it sum to more than a half turn, and the sides round them checked in turn, so
    // that the triangles stay well shaped as they are halved.
    auto flipWithin = [&](std::vector<std::pair<int, int>> pending) {
        for (int flips = 0; !pending.empty() && flips < 100000; ) {
            const auto [a, b] = pending.back();
            pending.pop_back();
            const std::vector<int> owners = sides[std::minmax(a, b)];
            if (owners.size() != 2 || triangles[size_t(owners[0])][3] != triangles[size_t(owners[1])][3])
                continue;
            const auto [p, q, c, face] = turnedTo(owners[0], a, b);
            const int d = turnedTo(owners[1], a, b)[2];
            // Curved faces' quads are not flat: the turn must make the angles facing the side
            // smaller, or it would be turned back, and the new triangles must face as the old
            // ones do, or it would fold the surface.
            const double facing = angleAt(c, p, q) + angleAt(d, p, q);
            const gp_XYZ before = normalOf(p, q, c) + normalOf(q, p, d);
            if (c == d || !sides[std::minmax(c, d)].empty() || facing < M_PI + 1e-6
                || angleAt(p, c, d) + angleAt(q, c, d) > facing - 1e-6
                || normalOf(p, d, c).Dot(before) < 1.9 || normalOf(d, q, c).Dot(before) < 1.9)
                continue;
            replace(owners[0], {p, d, c, face});
            replace(owners[1], {d, q, c, face});
            pending.insert(pending.end(), {{p, d}, {d, q}, {q, c}, {c, p}});
            ++flips;
        }
    };
    {
        std::vector<std::pair<int, int>> all;
        for (const auto& side : sides)
            all.push_back(side.first);
        flipWithin(all);
    }
    while (!longest.empty()) {
        const auto [a, b] = longest.top().second;
        longest.pop();
        const std::vector<int> owners = sides[{a, b}];
        if (owners.empty())
            continue;
        // The middle, moved back onto the surfaces of the faces beside the side in turn.
        gp_XYZ middle = 0.5 * (points[size_t(a)] + points[size_t(b)]);
        for (int pass = 0; pass < 6; ++pass) {
            for (const int owner : owners) {
                GeomAPI_ProjectPointOnSurf onSurface(middle, surfaces[size_t(triangles[size_t(owner)][3])]);
                if (onSurface.NbPoints() > 0)
                    middle = onSurface.NearestPoint().XYZ();
            }
        }
        const int m = int(points.size());
        points.push_back(middle);
        std::vector<std::pair<int, int>> around;
        for (const int owner : owners) {
            const auto [from, to, opposite, face] = turnedTo(owner, a, b);
            replace(owner, {from, m, opposite, face});
            add({m, to, opposite, face});
            around.insert(around.end(), {{from, opposite}, {opposite, to}});
        }
        flipWithin(around);
    }
    // Each point's normal, the sum of its triangles' area vectors.
    std::vector<gp_XYZ> normals(points.size(), gp_XYZ(0.0, 0.0, 0.0));
    for (const auto& t : triangles) {
        const gp_XYZ area = (points[size_t(t[1])] - points[size_t(t[0])]).Crossed(points[size_t(t[2])] - points[size_t(t[0])]);
        for (int k = 0; k < 3; ++k)
            normals[size_t(t[size_t(k)])] += area;
    }
    auto region = emptyRegion(name);
    for (size_t i = 0; i < points.size(); ++i) {
        const gp_XYZ& p = points[i];
        const gp_XYZ moved = p + normals[i].Normalized() * (noise * noiseAt(p.X() + 3.1 * p.Z(), p.Y() - 1.7 * p.Z()));
        region->points->InsertNextPoint(moved.X(), moved.Y(), moved.Z());
    }
    for (const auto& t : triangles) {
        const vtkIdType cell[3] = {t[0], t[1], t[2]};
        region->polys->InsertNextCell(3, cell);
    }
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

// A 40 × 30 × 12 body whose four upright edges are rounded to radius 5 and whose top rim is
// bevelled by 2: its wall is one closed band of flats and quarter cylinders, its bevel another
// of flats and quarter cones.
inline TopoDS_Shape roundedBox()
{
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(40.0, 30.0, 12.0).Shape();
    BRepFilletAPI_MakeFillet fillet(box);
    addFillets(fillet, box, 5.0, upright);
    const TopoDS_Shape rounded = fillet.Shape();
    BRepFilletAPI_MakeChamfer bevel(rounded);
    for (TopExp_Explorer edges(rounded, TopAbs_EDGE); edges.More(); edges.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
        const double first = BRep_Tool::Pnt(TopExp::FirstVertex(edge)).Z();
        if (first == 12.0 && BRep_Tool::Pnt(TopExp::LastVertex(edge)).Z() == 12.0)
            bevel.Add(2.0, edge);
    }
    return bevel.Shape();
}

// A hole along z through everything between z = -10 and 20.
inline TopoDS_Shape throughHole(double x, double y, double radius)
{
    return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, -10.0), gp::DZ()), radius, 30.0).Shape();
}

// A 60 × 40 × 15 slab, its upright edges rounded to radius 6 and its top rim to 2.
inline TopoDS_Shape roundedSlab()
{
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(-30, -20, 0), gp_Pnt(30, 20, 15)).Shape();
    BRepFilletAPI_MakeFillet corners(box);
    addFillets(corners, box, 6.0, upright);
    const TopoDS_Shape cornered = corners.Shape();
    BRepFilletAPI_MakeFillet rim(cornered);
    addFillets(rim, cornered, 2.0, [](const gp_Pnt& a, const gp_Pnt& b) { return a.Z() > 14.9 && b.Z() > 14.9; });
    return rim.Shape();
}

// The rounded slab as a scanned part brings it: a boss 16 across rising 8 out of its top with a
// fillet of radius 1.5 round its foot, a bore 8 across through both and two through holes 5
// across, their rims sharp.
inline TopoDS_Shape roundedBlock()
{
    const TopoDS_Shape boss = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 15), gp::DZ()), 8.0, 8.0).Shape();
    const TopoDS_Shape joined = BRepAlgoAPI_Fuse(roundedSlab(), boss).Shape();
    BRepFilletAPI_MakeFillet foot(joined);
    addFillets(foot, joined, 1.5, [](const gp_Pnt& a, const gp_Pnt& b) {
        return std::abs(a.Z() - 15.0) < 1e-6 && std::abs(b.Z() - 15.0) < 1e-6 && std::hypot(a.X(), a.Y()) < 8.5;
    });
    TopoDS_Shape part = foot.Shape();
    for (const auto& [x, radius] : {std::pair(0.0, 4.0), std::pair(-20.0, 2.5), std::pair(20.0, 2.5)})
        part = BRepAlgoAPI_Cut(part, throughHole(x, 0.0, radius)).Shape();
    return part;
}

// An 11 × 11 × 3 plate away from the origin with one through hole of radius 1.3.
inline std::vector<TopoDS_Shape> holedPlate()
{
    const TopoDS_Shape plate = BRepPrimAPI_MakeBox(gp_Pnt(17.0, 1.0, 0.0), gp_Pnt(28.0, 12.0, 3.0)).Shape();
    return {BRepAlgoAPI_Cut(plate, throughHole(22.394, 6.394, 1.3)).Shape()};
}

// A turned and drilled sensor housing: a flange 60 across and 4 thick with four bolt holes, a
// body 36 across rising to 24 out of it and bevelled at its top rim, bored through its axis,
// and a boss on its top, bevelled too, with a bore down through the whole part.
inline TopoDS_Shape sensorHousing()
{
    const TopoDS_Shape flange = BRepPrimAPI_MakeCylinder(gp_Ax2(gp::Origin(), gp::DZ()), 30.0, 4.0).Shape();
    const TopoDS_Shape body = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 4), gp::DZ()), 18.0, 20.0).Shape();
    const TopoDS_Shape boss = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 0, 24), gp::DZ()), 4.5, 5.0).Shape();
    const TopoDS_Shape joined = BRepAlgoAPI_Fuse(BRepAlgoAPI_Fuse(flange, body).Shape(), boss).Shape();
    // The top rims of the body and of the boss.
    BRepFilletAPI_MakeChamfer bevels(joined);
    for (TopExp_Explorer edges(joined, TopAbs_EDGE); edges.More(); edges.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
        const gp_Pnt start = BRep_Tool::Pnt(TopExp::FirstVertex(edge));
        if (start.Z() == 24.0 && std::hypot(start.X(), start.Y()) == 18.0)
            bevels.Add(2.0, edge);
        else if (start.Z() == 29.0)
            bevels.Add(1.0, edge);
    }
    TopoDS_Shape housing = bevels.Shape();
    auto drill = [&housing](double x, double y, double radius) {
        const TopoDS_Shape bore = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x, y, -1), gp::DZ()), radius, 32.0).Shape();
        housing = BRepAlgoAPI_Cut(housing, bore).Shape();
    };
    drill(0.0, 0.0, 4.0);
    drill(10.0, 0.0, 2.0);
    for (int k = 0; k < 4; ++k)
        drill(25.0 * std::cos(k * M_PI / 2.0 + M_PI / 4.0), 25.0 * std::sin(k * M_PI / 2.0 + M_PI / 4.0), 2.0);
    return housing;
}

// The flange, 4 thick, with a round body of the radius rising to the height out of its middle, a
// fillet of radius 3 round the body's foot, bored through its axis. Sharp Edges leaves the
// flange's top, the fillet and the body's wall one region.
inline TopoDS_Shape filletedBody(const TopoDS_Shape& flange, double radius, double height)
{
    const TopoDS_Shape body = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 4), gp::DZ()), radius, height - 4.0).Shape();
    const TopoDS_Shape joined = BRepAlgoAPI_Fuse(flange, body).Shape();
    BRepFilletAPI_MakeFillet fillet(joined);
    addFillets(fillet, joined, 3.0, [radius](const gp_Pnt& a, const gp_Pnt& b) {
        const bool onTop = std::abs(a.Z() - 4.0) < 1e-6 && std::abs(b.Z() - 4.0) < 1e-6;
        return onTop && std::abs(std::hypot(a.X(), a.Y()) - radius) < 1e-6;
    });
    const TopoDS_Shape bore = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -1), gp::DZ()), 5.0, height + 2.0).Shape();
    return BRepAlgoAPI_Cut(fillet.Shape(), bore).Shape();
}

// A turned flange 60 across with a body 30 across rising to 24.
inline TopoDS_Shape filletedFlange()
{
    return filletedBody(BRepPrimAPI_MakeCylinder(gp_Ax2(gp::Origin(), gp::DZ()), 30.0, 4.0).Shape(), 15.0, 24.0);
}

// A 60 × 40 base plate with a short boss 24 across rising to 12: the boss's rim lies over the
// plate's top, well inside its outline.
inline TopoDS_Shape filletedBase()
{
    return filletedBody(BRepPrimAPI_MakeBox(gp_Pnt(-30, -20, 0), gp_Pnt(30, 20, 4)).Shape(), 12.0, 12.0);
}

// A gear blank 0.2 thick with `teeth` teeth between radius 1 and 1.1, each of two bulging flanks,
// a tip on the outer circle and a root on the inner one, round a bore of radius 0.3 chamfered
// at both ends.
inline TopoDS_Shape gearBlank(int teeth)
{
    constexpr double root = 1.0, tip = 1.1, thickness = 0.2, bore = 0.3, chamfer = 0.02;
    const double pitch = 2.0 * M_PI / teeth;
    auto at = [](double radius, double angle) { return gp_Pnt(radius * std::cos(angle), radius * std::sin(angle), 0.0); };
    auto arc = [](const gp_Pnt& from, const gp_Pnt& through, const gp_Pnt& to) {
        return BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(from, through, to).Value()).Edge();
    };
    // The flank bulges out of the chord between its ends by a tenth of its length.
    auto flank = [&](const gp_Pnt& from, const gp_Pnt& to, double side) {
        const gp_Vec chord(from, to);
        const gp_Vec out = gp_Vec(0.0, 0.0, side).Crossed(chord) * 0.1;
        return arc(from, gp_Pnt(0.5 * (from.XYZ() + to.XYZ())).Translated(out), to);
    };
    BRepBuilderAPI_MakeWire outline;
    for (int k = 0; k < teeth; ++k) {
        const double a = k * pitch;
        const gp_Pnt foot = at(root, a), rise = at(tip, a + 0.15 * pitch), fall = at(tip, a + 0.4 * pitch),
                     back = at(root, a + 0.55 * pitch), next = at(root, a + pitch);
        outline.Add(flank(foot, rise, -1.0));
        outline.Add(arc(rise, at(tip, a + 0.275 * pitch), fall));
        outline.Add(flank(fall, back, -1.0));
        outline.Add(arc(back, at(root, a + 0.775 * pitch), next));
    }
    const TopoDS_Shape blank
        = BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(outline.Wire(), true).Face(), gp_Vec(0.0, 0.0, thickness)).Shape();
    const TopoDS_Shape hole
        = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0.0, 0.0, -1.0), gp::DZ()), bore, thickness + 2.0).Shape();
    const TopoDS_Shape bored = BRepAlgoAPI_Cut(blank, hole).Shape();
    BRepFilletAPI_MakeChamfer chamfered(bored);
    for (TopExp_Explorer edges(bored, TopAbs_EDGE); edges.More(); edges.Next()) {
        // The bore's rims: closed edges at its radius (its seam runs between two vertices).
        const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
        const gp_Pnt start = BRep_Tool::Pnt(TopExp::FirstVertex(edge));
        if (TopExp::FirstVertex(edge).IsSame(TopExp::LastVertex(edge)) && std::hypot(start.X(), start.Y()) < 0.5 * root)
            chamfered.Add(chamfer, edge);
    }
    return chamfered.Shape();
}

// The closed surface of a 40 × 30 slab, 5 high, whose top carries the bumps `top`(x, y) on a
// grid of 2 × 40 × 30 triangles; walls and bottom of long thin triangles, all facing out.
inline std::unique_ptr<Region> bumpySlab(const std::function<double(double, double)>& top)
{
    constexpr double length = 40.0, width = 30.0, height = 5.0;
    auto region = emptyRegion("slab");
    const gp_XYZ centre(0.5 * length, 0.5 * width, 0.5 * height);
    auto triangle = [&](const gp_XYZ& a, const gp_XYZ& b, const gp_XYZ& c) {
        const vtkIdType first = region->points->GetNumberOfPoints();
        for (const gp_XYZ& p : {a, b, c})
            region->points->InsertNextPoint(p.X(), p.Y(), p.Z());
        const bool out = (b - a).Crossed(c - a).Dot((a + b + c) / 3.0 - centre) > 0.0;
        const vtkIdType cell[3] = {first, out ? first + 1 : first + 2, out ? first + 2 : first + 1};
        region->polys->InsertNextCell(3, cell);
    };
    // Quads of the patch point(i / nu, j / nv), 0 ≤ i < nu, 0 ≤ j < nv.
    auto patch = [&](const std::function<gp_XYZ(double, double)>& point, int nu, int nv) {
        for (int i = 0; i < nu; ++i) {
            for (int j = 0; j < nv; ++j) {
                const double u0 = double(i) / nu, u1 = double(i + 1) / nu, v0 = double(j) / nv, v1 = double(j + 1) / nv;
                triangle(point(u0, v0), point(u1, v0), point(u1, v1));
                triangle(point(u0, v0), point(u1, v1), point(u0, v1));
            }
        }
    };
    auto surface = [&](double x, double y) { return gp_XYZ(x, y, height + top(x, y)); };
    patch([&](double u, double v) { return surface(u * length, v * width); }, 40, 30);
    patch([&](double u, double v) { return gp_XYZ(u * length, v * width, 0.0); }, 1, 1);
    // The walls from the bottom up to the top's edge, y = 0 and y = width, then x = 0 and x = length.
    for (double y : {0.0, width})
        patch([&](double u, double v) { return gp_XYZ(u * length, y, v * surface(u * length, y).Z()); }, 40, 1);
    for (double x : {0.0, length})
        patch([&](double u, double v) { return gp_XYZ(x, u * width, v * surface(x, u * width).Z()); }, 30, 1);
    region->mergeDuplicatePoints();
    return region;
}
