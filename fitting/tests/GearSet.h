#pragma once

#include "GeneratedParts.h"

#include <GeomAPI_Interpolate.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <gp_Trsf.hxx>

#include <vector>

// The outline of a spur gear of module 1 in the plane z = 0: `teeth` teeth, each between two
// flanks and a tip arc, whose flanks run radially up to the base circle and on as involutes of it
// (a pressure angle of 20°); the teeth joined by root fillets tangent to the flanks, as a hob
// cuts them.
inline TopoDS_Wire gearOutline(int teeth)
{
    const double pitchRadius = 0.5 * teeth, tip = pitchRadius + 0.8, root = pitchRadius - 1.1,
                 base = pitchRadius * std::cos(20.0 * M_PI / 180.0);
    // The polar angle of the involute of the base circle where it reaches the radius (0 inside).
    auto involute = [base](double radius) {
        const double pressure = std::acos(std::min(1.0, base / radius));
        return std::tan(pressure) - pressure;
    };
    auto at = [](double radius, double angle) { return gp_Pnt(radius * std::cos(angle), radius * std::sin(angle), 0.0); };
    auto arcThrough = [](const gp_Pnt& from, const gp_Pnt& through, const gp_Pnt& to) {
        return BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(from, through, to).Value()).Edge();
    };
    auto arc = [&](double radius, double from, double to) {
        return arcThrough(at(radius, from), at(radius, 0.5 * (from + to)), at(radius, to));
    };
    const double pitch = 2.0 * M_PI / teeth;
    // Where each flank's involute starts on the base circle: the tooth is half a pitch wide on
    // the pitch circle.
    const double halfWidth = 0.25 * pitch + involute(pitchRadius);
    // A fillet is the circle touching both flanks of a gap, where they are still radial, and the
    // root circle (or one inside it); the flanks start where it touches them.
    const double gap = pitch - 2.0 * halfWidth, depth = (1.0 - std::sin(0.5 * gap)) / std::cos(0.5 * gap);
    const double foot = std::min(base, root / depth);
    // The flank through the angle `centre` ± the involute at each radius, from its foot to the tip.
    auto flank = [&](double centre, double side) {
        constexpr int samples = 12;
        Handle(TColgp_HArray1OfPnt) points = new TColgp_HArray1OfPnt(1, samples);
        for (int i = 0; i < samples; ++i) {
            const double radius = foot + (tip - foot) * i / (samples - 1);
            points->SetValue(i + 1, at(radius, centre + side * involute(radius)));
        }
        GeomAPI_Interpolate interpolation(points, false, 1e-9);
        interpolation.Perform();
        return BRepBuilderAPI_MakeEdge(interpolation.Curve()).Edge();
    };
    BRepBuilderAPI_MakeWire outline;
    for (int k = 0; k < teeth; ++k) {
        const double a = k * pitch, rising = a - halfWidth, falling = a + halfWidth;
        outline.Add(flank(rising, 1.0));
        outline.Add(arc(tip, rising + involute(tip), falling - involute(tip)));
        outline.Add(TopoDS::Edge(flank(falling, -1.0).Reversed()));
        const double next = a + pitch - halfWidth;
        outline.Add(arcThrough(at(foot, falling), at(foot * depth, 0.5 * (falling + next)), at(foot, next)));
    }
    return outline.Wire();
}

// The gear of the outline, `thickness` thick from z = 0 up.
inline TopoDS_Shape gearBody(int teeth, double thickness)
{
    const TopoDS_Face outline = BRepBuilderAPI_MakeFace(gearOutline(teeth), true).Face();
    return BRepPrimAPI_MakePrism(outline, gp_Vec(0.0, 0.0, thickness)).Shape();
}

// The shape's closed circular edges round the z axis closer to it than the radius, chamfered.
inline TopoDS_Shape withChamferedBore(const TopoDS_Shape& shape, double within, double chamfer)
{
    BRepFilletAPI_MakeChamfer chamfered(shape);
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    for (int i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
        const gp_Pnt start = BRep_Tool::Pnt(TopExp::FirstVertex(edge));
        if (TopExp::FirstVertex(edge).IsSame(TopExp::LastVertex(edge)) && std::hypot(start.X(), start.Y()) < within)
            chamfered.Add(chamfer, edge);
    }
    return chamfered.Shape();
}

// A pinion of 12 teeth, 4 thick, with a hub 3 high on top and a bore chamfered at both ends.
inline TopoDS_Shape hubbedPinion()
{
    const TopoDS_Shape hub = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0.0, 0.0, 4.0), gp::DZ()), 3.0, 3.0).Shape();
    const TopoDS_Shape body = BRepAlgoAPI_Fuse(gearBody(12, 4.0), hub).Shape();
    return withChamferedBore(BRepAlgoAPI_Cut(body, throughHole(0.0, 0.0, 1.5)).Shape(), 2.0, 0.3);
}

// A wheel of 19 teeth, 3 thick, with four lightening holes and a bore with a keyway.
inline TopoDS_Shape lightenedWheel()
{
    TopoDS_Shape wheel = BRepAlgoAPI_Cut(gearBody(19, 3.0), throughHole(0.0, 0.0, 2.0)).Shape();
    const TopoDS_Shape keyway = BRepPrimAPI_MakeBox(gp_Pnt(1.0, -0.6, -1.0), gp_Pnt(2.7, 0.6, 4.0)).Shape();
    wheel = BRepAlgoAPI_Cut(wheel, keyway).Shape();
    for (int k = 0; k < 4; ++k) {
        const double angle = M_PI / 4.0 + k * M_PI / 2.0;
        wheel = BRepAlgoAPI_Cut(wheel, throughHole(4.8 * std::cos(angle), 4.8 * std::sin(angle), 1.3)).Shape();
    }
    return wheel;
}

// The pinion and the wheel side by side, apart.
inline std::vector<TopoDS_Shape> gearSet()
{
    gp_Trsf beside;
    beside.SetTranslation(gp_Vec(19.0, 3.0, 0.0));
    return {hubbedPinion(), lightenedWheel().Moved(TopLoc_Location(beside))};
}
