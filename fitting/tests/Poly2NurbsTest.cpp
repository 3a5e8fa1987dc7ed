/*
 * Checks that poly2Nurbs rebuilds OpenCASCADE faces and wires from the sample points a Region
 * holds. A test builds a small shape, lets Region sample it, moves or removes samples, and then
 * examines the type, topology and distance of the rebuilt shape. Edge samples lie in one array, 50
 * to an edge, and many tests address an edge by that offset. The fallback paths are recognised by
 * text captured from stderr and by the warning box, which an answerer created beforehand closes.
 */
#include "fitting/Poly2Nurbs.h"

#include "regions/Region.h"
#include "support/MainWindowTest.h"
#include "support/ModalAnswerer.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_PointsToBSplineSurface.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Curve.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <vtkPoints.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using Deformation = std::function<gp_Pnt(const gp_Pnt&)>;

// Counts visits, not distinct shapes: the explorer comes to a vertex shared by two edges once for
// each edge.
int count(const TopoDS_Shape& shape, TopAbs_ShapeEnum type)
{
    int n = 0;
    for (TopExp_Explorer e(shape, type); e.More(); e.Next())
        ++n;
    return n;
}

void deform(vtkPoints* points, const Deformation& move)
{
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        // The pointer leads into VTK's storage, so the coordinates are copied into a gp_Pnt before
        // the point is overwritten.
        const double* p = points->GetPoint(i);
        const gp_Pnt moved = move(gp_Pnt(p[0], p[1], p[2]));
        points->SetPoint(i, moved.X(), moved.Y(), moved.Z());
    }
}

// Shifts along y and lifts by the square of x, so a flat face becomes a curved one: (2, 0, 0) goes
// to (2, 0.5, 0.8).
gp_Pnt bend(const gp_Pnt& p)
{
    return gp_Pnt(p.X(), p.Y() + 0.5, p.Z() + 0.2 * p.X() * p.X());
}

// The largest distance from the samples to the face's surface.
double largestDistance(vtkPoints* samples, const TopoDS_Face& face)
{
    // This is the surface without its trimming, so a sample inside a hole or beyond the boundary
    // still counts as near.
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    double largest = 0.0;
    for (vtkIdType i = 0; i < samples->GetNumberOfPoints(); ++i) {
        const double* p = samples->GetPoint(i);
        GeomAPI_ProjectPointOnSurf projection(gp_Pnt(p[0], p[1], p[2]), surface);
        // A sample without any projection counts as very far away, so it fails the caller's limit
        // instead of being skipped.
        largest = std::max(largest, projection.NbPoints() ? projection.LowerDistance() : 1e9);
    }
    return largest;
}

// A wavy B-spline face over [0, 2] × [0, 1].
TopoDS_Face wavyFace()
{
    TColgp_Array2OfPnt points(1, 9, 1, 5);
    // The array's indices start at 1, hence the subtraction: i from 1 to 9 gives x from 0 to 2.
    for (int i = 1; i <= 9; ++i)
        for (int j = 1; j <= 5; ++j)
            points(i, j) = gp_Pnt(0.25 * (i - 1), 0.25 * (j - 1), 0.1 * std::sin(0.8 * i) * std::cos(0.6 * j));
    GeomAPI_PointsToBSplineSurface fit(points);
    return BRepBuilderAPI_MakeFace(fit.Surface(), 1e-7).Face();
}

// A disc of radius 2 in the xy plane with a square hole of side 1.
TopoDS_Face discWithSquareHole()
{
    const TopoDS_Edge circle = BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 2.0));
    BRepBuilderAPI_MakeFace makeFace(gp_Pln(), BRepBuilderAPI_MakeWire(circle).Wire());
    // The corners run clockwise seen from above, against the circle's direction, as a hole's wire
    // must. The last argument closes the square. The face thus has five edges, the circle and four
    // sides.
    BRepBuilderAPI_MakePolygon square(gp_Pnt(-0.5, -0.5, 0), gp_Pnt(-0.5, 0.5, 0), gp_Pnt(0.5, 0.5, 0),
                                      gp_Pnt(0.5, -0.5, 0), Standard_True);
    makeFace.Add(square.Wire());
    return makeFace.Face();
}

TopoDS_Face halfConeSide()
{
    // The top radius of 0 shrinks the upper edge to the apex at (0, 0, 2), which OpenCASCADE
    // represents by a degenerated edge. The angle of M_PI gives half a turn.
    BRepPrimAPI_MakeCone cone(1.0, 0.0, 2.0, M_PI);
    return cone.Cone().LateralFace();
}

// A wire region of the open polyline through the corners.
std::unique_ptr<Region> polylineRegion(const std::vector<gp_Pnt>& corners)
{
    // The polygon is left open, so n corners give n - 1 edges.
    BRepBuilderAPI_MakePolygon polygon;
    for (const gp_Pnt& p : corners)
        polygon.Add(p);
    auto region = std::make_unique<Region>(TopoDS_Shape(polygon.Wire()));
    region->name = "polyline";
    return region;
}

bool hasDegeneratedEdge(const TopoDS_Shape& shape)
{
    for (TopExp_Explorer e(shape, TopAbs_EDGE); e.More(); e.Next())
        if (BRep_Tool::Degenerated(TopoDS::Edge(e.Current())))
            return true;
    return false;
}

} // namespace

using Poly2Nurbs = MainWindowTest;

TEST_F(Poly2Nurbs, UndeformedFaceIsRebuiltInPlace)
{
    // The reversed face shows whether the orientation is carried over, and the disc whether an
    // inner wire survives.
    for (const TopoDS_Face& stored : {wavyFace(), TopoDS::Face(wavyFace().Reversed()), discWithSquareHole()}) {
        Region region(stored);
        ASSERT_EQ(region.gridPoints->GetNumberOfPoints(), 2500);
        const TopoDS_Shape rebuilt = poly2Nurbs(&region);
        ASSERT_FALSE(rebuilt.IsNull());
        ASSERT_EQ(rebuilt.ShapeType(), TopAbs_FACE);
        EXPECT_EQ(rebuilt.Orientation(), stored.Orientation());
        EXPECT_EQ(count(rebuilt, TopAbs_WIRE), count(stored, TopAbs_WIRE));
        EXPECT_EQ(count(rebuilt, TopAbs_EDGE), count(stored, TopAbs_EDGE));
        EXPECT_LT(largestDistance(region.points, TopoDS::Face(rebuilt)), 1e-3);
        // The rebuilt shape is only returned; the region still holds the one it was made from.
        EXPECT_TRUE(region.shape.IsSame(stored));
    }
}

TEST_F(Poly2Nurbs, DeformedFaceFollowsItsMovedSamples)
{
    Region region(discWithSquareHole());
    // The surface samples, the edge samples and the polygon points get the same move. Edges moved
    // differently from the surface would no longer lie on it.
    deform(region.gridPoints, bend);
    deform(region.edgePoints, bend);
    deform(region.points, bend);
    const TopoDS_Shape rebuilt = poly2Nurbs(&region);
    ASSERT_EQ(rebuilt.ShapeType(), TopAbs_FACE);
    const TopoDS_Face face = TopoDS::Face(rebuilt);
    EXPECT_EQ(count(face, TopAbs_WIRE), 2);
    EXPECT_LT(largestDistance(region.points, face), 4e-3);
    EXPECT_TRUE(BRepCheck_Analyzer(face).IsValid());
    // Every vertex of the new boundary lies on a moved corner of the hole.
    for (TopExp_Explorer e(face, TopAbs_VERTEX); e.More(); e.Next()) {
        const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(e.Current()));
        // The circle's only vertex starts at (2, 0, 0). It gets a looser limit than the corners
        // and is not one of them.
        if (p.Distance(bend(gp_Pnt(2, 0, 0))) < 1e-3)
            continue;
        // Finds the corner by undoing the shift of 0.5 in y and rounding: a vertex at (0.5, 0,
        // 0.05) gives x = 0.5 and y = round(-1) + 0.5 = -0.5. Bending that corner again yields the
        // place where the vertex should be.
        const gp_Pnt hole(std::round(p.X() - 0.5) + 0.5, std::round(p.Y() - 1.0) + 0.5, 0.0);
        EXPECT_LT(p.Distance(bend(hole)), 1e-6) << p.X() << " " << p.Y() << " " << p.Z();
    }
}

TEST_F(Poly2Nurbs, SnappingClosesALoopWhoseEndsMovedApartAndLeavesAClosedEdgeAlone)
{
    Region region(discWithSquareHole());
    // Five edges with 50 samples each: the circle has 0 to 49, the sides of the hole 50 to 249.
    ASSERT_EQ(region.edgePoints->GetNumberOfPoints(), 250);
    auto before = vtkSmartPointer<vtkPoints>::New();
    // Pull the end of the hole's first edge away from the start of its second.
    double end[3];
    region.edgePoints->GetPoint(99, end);
    region.edgePoints->SetPoint(99, end[0] + 0.01, end[1] - 0.01, end[2] + 0.01);
    // Copied after the pull, so the comparison shows only what the rebuild itself changes in the
    // samples.
    before->DeepCopy(region.edgePoints);
    const TopoDS_Shape rebuilt = poly2Nurbs(&region);
    EXPECT_EQ(count(rebuilt, TopAbs_WIRE), 2);
    for (vtkIdType i = 0; i < 250; ++i) {
        // The first and last sample of each side may be snapped, such as 50, 99 and 100. Samples 0
        // and 49 are not exempt: the circle closes on itself and has no neighbour to meet.
        const bool endSample = i >= 50 && (i % 50 == 0 || i % 50 == 49);
        if (endSample)
            continue;
        const double* was = before->GetPoint(i);
        const double* is = region.edgePoints->GetPoint(i);
        EXPECT_TRUE(was[0] == is[0] && was[1] == is[1] && was[2] == is[2]) << i;
    }
    // Consecutive edges of the hole share their meeting samples exactly.
    for (vtkIdType j = 0; j < 4; ++j) {
        const vtkIdType a = 50 + 50 * j, b = a + 49;
        // The remainder leads from the last side back to the first: for j = 3 the samples 200 and
        // 249 are compared with 50 and 99.
        const vtkIdType c = 50 + 50 * ((j + 1) % 4), d = c + 49;
        const double* pb = region.edgePoints->GetPoint(b);
        double pa[3], pc[3], pd[3];
        region.edgePoints->GetPoint(a, pa);
        region.edgePoints->GetPoint(c, pc);
        region.edgePoints->GetPoint(d, pd);
        auto same = [](const double* x, const double* y) { return x[0] == y[0] && x[1] == y[1] && x[2] == y[2]; };
        // An edge's samples may run either way along the loop, so any pairing of the ends counts
        // as a meeting.
        EXPECT_TRUE(same(pa, pc) || same(pa, pd) || same(pb, pc) || same(pb, pd)) << j;
    }
}

TEST_F(Poly2Nurbs, FullCircleEdgeStaysPeriodic)
{
    Region region(discWithSquareHole());
    testing::internal::CaptureStderr();
    const TopoDS_Shape rebuilt = poly2Nurbs(&region);
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("newCurve is Periodic\n"), std::string::npos);
    bool periodic = false;
    for (TopExp_Explorer e(rebuilt, TopAbs_EDGE); e.More(); e.Next()) {
        double first = 0, last = 0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(TopoDS::Edge(e.Current()), first, last);
        // The sides of the hole are straight, so a periodic curve can come only from the circle.
        // An edge without a 3D curve gives a null handle and is passed over.
        periodic = periodic || (!curve.IsNull() && curve->IsPeriodic());
    }
    EXPECT_TRUE(periodic);
}

TEST_F(Poly2Nurbs, DegeneratedEdgeIsMappedOntoTheNewSurface)
{
    const TopoDS_Face side = halfConeSide();
    // Guards the test's own input: without such an edge the loop below would check nothing.
    ASSERT_TRUE(hasDegeneratedEdge(side));
    Region region(side);
    const TopoDS_Shape rebuilt = poly2Nurbs(&region);
    ASSERT_EQ(rebuilt.ShapeType(), TopAbs_FACE);
    const TopoDS_Face face = TopoDS::Face(rebuilt);
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    for (TopExp_Explorer e(side, TopAbs_EDGE); e.More(); e.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
        if (!BRep_Tool::Degenerated(edge))
            continue;
        const TopoDS_Edge mapped = rebuildDegeneratedEdge(edge, side, surface);
        ASSERT_FALSE(mapped.IsNull());
        EXPECT_TRUE(BRep_Tool::Degenerated(mapped));
        double first = 0, last = 0;
        // The curve is looked up on the rebuilt face, so it is found only if the mapped edge
        // refers to that face's surface.
        const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(mapped, face, first, last);
        ASSERT_FALSE(pcurve.IsNull());
        // The apex row of the original face maps onto a boundary row of the new surface.
        double u1 = 0, u2 = 0, v1 = 0, v2 = 0;
        surface->Bounds(u1, u2, v1, v2);
        const gp_Pnt2d start = pcurve->Value(first), end = pcurve->Value(last);
        EXPECT_NEAR(start.Y(), end.Y(), 1e-9);
        EXPECT_TRUE(std::abs(start.Y() - v1) < 1e-9 || std::abs(start.Y() - v2) < 1e-9);
        // The edge has no length in space but spans the whole u range; the next check finds its
        // start at the apex.
        EXPECT_NEAR(std::abs(end.X() - start.X()), u2 - u1, 1e-9);
        EXPECT_NEAR(surface->Value(start.X(), start.Y()).Distance(gp_Pnt(0, 0, 2)), 0.0, 1e-3);
    }
    EXPECT_TRUE(hasDegeneratedEdge(face));
}

TEST_F(Poly2Nurbs, WireIsRebuiltFromItsMovedSamples)
{
    const std::unique_ptr<Region> wire = polylineRegion({gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0), gp_Pnt(2, 1, 1)});
    // A wire has no surface, so moving the edge samples is enough.
    deform(wire->edgePoints, bend);
    const TopoDS_Shape rebuilt = poly2Nurbs(wire.get());
    ASSERT_FALSE(rebuilt.IsNull());
    ASSERT_EQ(rebuilt.ShapeType(), TopAbs_WIRE);
    EXPECT_EQ(count(rebuilt, TopAbs_EDGE), 3);
    for (TopExp_Explorer e(rebuilt, TopAbs_VERTEX); e.More(); e.Next()) {
        const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(e.Current()));
        double nearest = 1e9;
        for (const gp_Pnt& corner : {gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0), gp_Pnt(2, 1, 1)})
            nearest = std::min(nearest, p.Distance(bend(corner)));
        // Compares with the bent corners, such as (2, 1.5, 1.8) for (2, 1, 1). The ends of
        // neighbouring edges must meet there, not merely come close.
        EXPECT_LT(nearest, 1e-6);
    }
}

TEST_F(Poly2Nurbs, ClosedCircleWireStaysPeriodic)
{
    // A single edge that closes on itself, so the wire has no joints between edges to snap.
    Region circle(TopoDS_Shape(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(), 2.0))).Wire()));
    testing::internal::CaptureStderr();
    const TopoDS_Shape rebuilt = rebuildWireFromSamples(&circle);
    const std::string trace = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(rebuilt.IsNull());
    EXPECT_EQ(count(rebuilt, TopAbs_EDGE), 1);
    EXPECT_NE(trace.find("orig edge periodic\n"), std::string::npos);
    EXPECT_NE(trace.find("newCurve is Periodic\n"), std::string::npos);
}

TEST_F(Poly2Nurbs, MissingEdgeSamplesGiveTheUntrimmedSurfaceAndAWarning)
{
    // The hole's last edge has no samples: it cannot be rebuilt, and nothing is read past the end.
    Region region(discWithSquareHole());
    region.name = "holed";
    // 200 samples cover the circle and three sides; those of the fourth, 200 to 249, are gone.
    region.edgePoints->Resize(200);
    region.edgePoints->SetNumberOfPoints(200);
    // Must exist before the rebuild, which shows its warning in a modal box and waits for the
    // answer.
    ModalAnswerer answerer(ModalAnswerer::pressButton(QMessageBox::Ok));
    testing::internal::CaptureStderr();
    const TopoDS_Shape rebuilt = poly2Nurbs(&region);
    const std::string trace = testing::internal::GetCapturedStderr();
    ASSERT_EQ(rebuilt.ShapeType(), TopAbs_FACE);
    // One wire of four edges is the natural boundary of the fitted surface, where the trimmed face
    // would have two wires and five edges.
    EXPECT_EQ(count(rebuilt, TopAbs_WIRE), 1);
    EXPECT_EQ(count(rebuilt, TopAbs_EDGE), 4);
    EXPECT_NE(trace.find("mw is NOT done!\n"), std::string::npos);
    EXPECT_NE(trace.find("MakeWire FAILED!!\n"), std::string::npos);
    ASSERT_TRUE(answerer.answered());
    EXPECT_TRUE(answerer.text.contains("\"holed\"")) << answerer.text.toStdString();
}

TEST_F(Poly2Nurbs, WireThatFallsApartKeepsItsStoredShape)
{
    const std::unique_ptr<Region> wire = polylineRegion({gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0)});
    // Lifts the second edge by 5 as a whole. Its start is then 5 away from the end of the first
    // edge, too far for the two to be joined into a wire.
    for (vtkIdType i = 50; i < 100; ++i) {
        double p[3];
        wire->edgePoints->GetPoint(i, p);
        wire->edgePoints->SetPoint(i, p[0], p[1], p[2] + 5.0);
    }
    ModalAnswerer answerer(ModalAnswerer::pressButton(QMessageBox::Ok));
    testing::internal::CaptureStderr();
    const TopoDS_Shape rebuilt = poly2Nurbs(wire.get());
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("makewire not done!\n"), std::string::npos);
    EXPECT_TRUE(rebuilt.IsSame(wire->shape));
    ASSERT_TRUE(answerer.answered());
    EXPECT_TRUE(answerer.text.contains("\"polyline\""));
}

TEST_F(Poly2Nurbs, FaceWhoseSurfaceCannotBeFittedComesFromItsPolygons)
{
    Region region(wavyFace());
    region.name = "wavy";
    // Leaves 100 of the 2500 grid samples, too few for the surface fit, while the polygon points
    // stay complete.
    region.gridPoints->SetNumberOfPoints(100);
    testing::internal::CaptureStderr();
    const TopoDS_Shape rebuilt = poly2Nurbs(&region);
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_NE(trace.find("poly2Nurbs for Region: wavy\n"), std::string::npos);
    ASSERT_FALSE(rebuilt.IsNull());
    ASSERT_EQ(rebuilt.ShapeType(), TopAbs_FACE);
    // The limit is ten times that of the undeformed fit above, as this face comes from the
    // polygons instead of the grid.
    EXPECT_LT(largestDistance(region.points, TopoDS::Face(rebuilt)), 1e-2);
}
