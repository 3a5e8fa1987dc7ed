/*
 * Takes the six outer layers of the control lattice as nets of points and turns them into B-spline
 * faces, which are sewn into a closed solid. The face index k ties the steps together:
 * boundaryNets fixes the order, and both the solid and the display refresh rely on it. Nothing is
 * cached, so each call reads the control points as they are now.
 */
#include "volumes/DeformVolume.h"

#include <BRepBuilderAPI_MakeShell.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include <algorithm>

namespace {

// Clamped uniform knots 0, 1, ... for a direction of n poles and degree d.
void clampedKnots(int n, int d, TColStd_Array1OfReal& knots, TColStd_Array1OfInteger& multiplicities)
{
    // The multiplicities must add up to n + d + 1. Six poles of degree 3 give knots 0, 1, 2, 3
    // with multiplicities 4, 1, 1, 4, ten in all. With two to four poles only the two end knots
    // remain, which fits because callers lower the degree to n - 1.
    const int count = std::max(n - 2, 2);
    knots.Resize(1, count, false);
    multiplicities.Resize(1, count, false);
    for (int k = 1; k <= count; ++k) {
        knots(k) = k - 1;
        multiplicities(k) = k == 1 || k == count ? d + 1 : 1;
    }
}

} // namespace

ControlNet DeformVolume::boundaryNet(int axis, bool last) const
{
    const int counts[3] = {nu, nv, nw};
    const int first = axis == 0 ? 1 : 0;
    const int second = axis == 2 ? 1 : 2;
    ControlNet net;
    net.nu = counts[first];
    net.nv = counts[second];
    net.points.reserve(static_cast<size_t>(net.nu) * net.nv);
    int at[3];
    // The fixed coordinate stays put while the other two run. With 3 x 4 x 2 points, axis 1 and
    // last set, at[1] is 3 and the net takes elements 9, 10, 11, 21, 22, 23.
    at[axis] = last ? counts[axis] - 1 : 0;
    for (at[second] = 0; at[second] < counts[second]; ++at[second])
        for (at[first] = 0; at[first] < counts[first]; ++at[first]) {
            const Point3D& p = controlPoints[index(at[0], at[1], at[2])];
            net.points.push_back({p.x, p.y, p.z, 1.0});
        }
    return net;
}

ControlNet DeformVolume::boundaryNetW0() const { return boundaryNet(2, false); }
ControlNet DeformVolume::boundaryNetVMax() const { return boundaryNet(1, true); }
ControlNet DeformVolume::boundaryNetWMax() const { return boundaryNet(2, true); }
ControlNet DeformVolume::boundaryNetV0() const { return boundaryNet(1, false); }
ControlNet DeformVolume::boundaryNetU0() const { return boundaryNet(0, false); }
ControlNet DeformVolume::boundaryNetUMax() const { return boundaryNet(0, true); }

std::vector<ControlNet> DeformVolume::boundaryNets() const
{
    return {boundaryNetW0(), boundaryNetVMax(), boundaryNetWMax(),
            boundaryNetV0(), boundaryNetU0(),   boundaryNetUMax()};
}

TopoDS_Shape DeformVolume::makeBoundaryShell(const ControlNet& net)
{
    const int a = net.nu;
    const int b = net.nv;
    // Rows follow the net's second direction, so the surface's U runs along b and its V along a;
    // degrees and knots below must be paired the same way.
    TColgp_Array2OfPnt poles(1, b, 1, a);
    for (int r = 0; r < b; ++r)
        for (int c = 0; c < a; ++c) {
            const auto& p = net.points[static_cast<size_t>(c) + static_cast<size_t>(a) * r];
            poles(r + 1, c + 1) = gp_Pnt(p[0], p[1], p[2]);
        }
    const int degreeRows = std::min(b - 1, 3);
    const int degreeColumns = std::min(a - 1, 3);
    TColStd_Array1OfReal knotsU(1, 2);
    TColStd_Array1OfInteger multiplicitiesU(1, 2);
    TColStd_Array1OfReal knotsV(1, 2);
    TColStd_Array1OfInteger multiplicitiesV(1, 2);
    clampedKnots(b, degreeRows, knotsU, multiplicitiesU);
    clampedKnots(a, degreeColumns, knotsV, multiplicitiesV);
    Handle(Geom_BSplineSurface) surface = new Geom_BSplineSurface(
        poles, knotsU, knotsV, multiplicitiesU, multiplicitiesV, degreeRows, degreeColumns, false, false);
    return BRepBuilderAPI_MakeShell(surface, false).Shell();
}

TopoDS_Shape DeformVolume::buildBoundarySolid() const
{
    // Neighbouring faces share their edge control points, degree and knots, so their edges
    // coincide well within this tolerance.
    BRepBuilderAPI_Sewing sewing(1e-6);
    const std::vector<ControlNet> nets = boundaryNets();
    for (size_t k = 0; k < nets.size(); ++k) {
        TopoDS_Shape shell = makeBoundaryShell(nets[k]);
        // The far faces face inwards as built.
        if (k == 1 || k == 2 || k == 5)
            shell.Reverse();
        sewing.Add(shell);
    }
    sewing.Perform();
    const TopoDS_Shape sewed = sewing.SewedShape();
    // Sewing may return a compound when faces stay apart, and the cast to a shell below needs a
    // real shell.
    if (sewed.IsNull() || sewed.ShapeType() != TopAbs_SHELL)
        throw Standard_Failure("the boundary faces of the volume do not form one shell");
    BRepBuilderAPI_MakeSolid maker(TopoDS::Shell(sewed));
    if (!maker.IsDone())
        throw Standard_Failure("no solid could be made of the volume's boundary");
    TopoDS_Shape solid = maker.Solid();
    GProp_GProps properties;
    BRepGProp::VolumeProperties(solid, properties);
    // A negative volume means the solid is inside out.
    if (properties.Mass() < 0.0)
        solid.Reverse();
    return solid;
}
