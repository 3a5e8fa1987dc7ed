#include "fitting/BorderChains.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepGProp.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <TColgp_HArray1OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Vec.hxx>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace {

// The closed loop round the unit square from (x, 0), four points a side.
std::vector<Point3D> squareLoop(double x)
{
    const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<Point3D> loop;
    for (int side = 0; side < 4; ++side) {
        const double* a = corners[side];
        const double* b = corners[(side + 1) % 4];
        for (int k = 0; k < 4; ++k)
            loop.push_back({x + a[0] + (b[0] - a[0]) * k / 4.0, a[1] + (b[1] - a[1]) * k / 4.0, 0.0});
    }
    return loop;
}

// Fits one straight edge from end to end, or one from each point to the next.
BorderChains::Fit straightFit(bool segmentBySegment)
{
    return [segmentBySegment](const std::vector<Point3D>& polyline, bool) {
        std::vector<TopoDS_Edge> edges;
        const size_t step = segmentBySegment ? 1 : polyline.size() - 1;
        for (size_t i = 0; i + step < polyline.size(); i += step) {
            const Point3D& a = polyline[i];
            const Point3D& b = polyline[i + step];
            edges.push_back(BRepBuilderAPI_MakeEdge(gp_Pnt(a.x, a.y, a.z), gp_Pnt(b.x, b.y, b.z)));
        }
        return edges;
    };
}

// One edge from corner to corner, a corner being a point where the polyline turns by more than
// 30° (a closed one's first point too), as the boundary fit splits a loop; the edge is made of the
// points from one corner to the next.
std::vector<TopoDS_Edge> cornerToCornerEdges(const std::vector<Point3D>& polyline, bool closed,
                                             const std::function<TopoDS_Edge(const std::vector<gp_Pnt>&)>& edgeThrough)
{
    const size_t n = polyline.size();
    auto pnt = [&](size_t i) { return gp_Pnt(polyline[i % n].x, polyline[i % n].y, polyline[i % n].z); };
    std::vector<TopoDS_Edge> edges;
    size_t from = 0;
    for (size_t i = 1; i <= (closed ? n : n - 1); ++i) {
        const bool end = i == (closed ? n : n - 1);
        if (!end && gp_Vec(pnt(i - 1), pnt(i)).Angle(gp_Vec(pnt(i), pnt(i + 1))) <= M_PI / 6.0)
            continue;
        std::vector<gp_Pnt> run;
        for (size_t k = from; k <= i; ++k)
            run.push_back(pnt(k));
        edges.push_back(edgeThrough(run));
        from = i;
    }
    return edges;
}

// Straight edges from corner to corner: a border that bends gently becomes one edge off its
// middle points.
std::vector<TopoDS_Edge> cornerToCornerFit(const std::vector<Point3D>& polyline, bool closed)
{
    return cornerToCornerEdges(polyline, closed, [](const std::vector<gp_Pnt>& run) {
        return BRepBuilderAPI_MakeEdge(run.front(), run.back()).Edge();
    });
}

// Edges from corner to corner, each a curve through the points between: a border that bends
// gently becomes one curve through its points.
std::vector<TopoDS_Edge> cornerToCornerCurves(const std::vector<Point3D>& polyline, bool closed)
{
    return cornerToCornerEdges(polyline, closed, [](const std::vector<gp_Pnt>& run) {
        Handle(TColgp_HArray1OfPnt) points = new TColgp_HArray1OfPnt(1, int(run.size()));
        for (size_t k = 0; k < run.size(); ++k)
            points->SetValue(int(k) + 1, run[k]);
        GeomAPI_Interpolate curve(points, Standard_False, 1e-9);
        curve.Perform();
        return BRepBuilderAPI_MakeEdge(curve.Curve()).Edge();
    });
}

// The edges follow each other, each beginning within the gap of where the one before ends, each
// longer than the shortest length.
void expectChainedEdges(const std::vector<TopoDS_Edge>& edges, double shortest, double gap)
{
    const auto ends = [](const TopoDS_Edge& edge) {
        const BRepAdaptor_Curve curve(edge);
        const bool reversed = edge.Orientation() == TopAbs_REVERSED;
        return std::make_pair(curve.Value(reversed ? curve.LastParameter() : curve.FirstParameter()),
                              curve.Value(reversed ? curve.FirstParameter() : curve.LastParameter()));
    };
    for (size_t i = 0; i < edges.size(); ++i) {
        const auto [start, end] = ends(edges[i]);
        EXPECT_GT(start.Distance(end), shortest) << "edge " << i;
        EXPECT_LT(end.Distance(ends(edges[(i + 1) % edges.size()]).first), gap) << "after edge " << i;
    }
}

// The loops of two unit squares side by side whose shared border bends out gently at its middle,
// to (1.02, 0.5), the left one from the origin, the right one from (1, 0).
std::pair<std::vector<Point3D>, std::vector<Point3D>> bentBorderSquares()
{
    return {{{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}, {1.02, 0.5, 0}, {1, 1, 0}, {0.5, 1, 0}, {0, 1, 0}, {0, 0.5, 0}},
            {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1.02, 0.5, 0}}};
}

// The face on the plane of the edges, bounded by them.
TopoDS_Face planarFace(const std::vector<TopoDS_Edge>& edges)
{
    BRepBuilderAPI_MakeWire wire;
    for (const TopoDS_Edge& edge : edges)
        wire.Add(edge);
    return BRepBuilderAPI_MakeFace(wire.Wire(), true);
}

// A face of a loop of the region, with the number of edges and the area it should have.
struct Face
{
    std::vector<Point3D> loop;
    int region;
    size_t edges;
    double area;
};

// Each loop's edges follow each other, each longer than the shortest length, and bound a valid
// planar face of its area; together the faces have the whole area.
void expectFacesCover(BorderChains& borders, const std::vector<Face>& faces, double shortest, double whole)
{
    double covered = 0.0;
    for (const Face& face : faces) {
        const std::vector<TopoDS_Edge> edges = borders.loopEdges(face.loop, cornerToCornerFit, borders.newTaker(face.region));
        ASSERT_EQ(edges.size(), face.edges) << face.area;
        expectChainedEdges(edges, shortest, 1e-9);
        const TopoDS_Face made = planarFace(edges);
        ASSERT_FALSE(made.IsNull()) << face.area;
        EXPECT_TRUE(BRepCheck_Analyzer(made).IsValid()) << face.area;
        GProp_GProps properties;
        BRepGProp::SurfaceProperties(made, properties);
        EXPECT_NEAR(properties.Mass(), face.area, 1e-9);
        covered += properties.Mass();
    }
    EXPECT_NEAR(covered, whole, 1e-9);
}

} // namespace

TEST(BorderChains, BordersOnlyOneFaceTookAreFittedAgainForItAndTheFacesAfterGetTheNewEdges)
{
    // Two squares side by side: each has its own border of three sides and shares the fourth.
    const std::vector<Point3D> left = squareLoop(0.0), right = squareLoop(1.0);
    BorderChains borders({{left}, {right}});
    const int leftFace = borders.newTaker(0), rightFace = borders.newTaker(1);
    const BorderChains::Fit whole = straightFit(false), segments = straightFit(true);
    EXPECT_EQ(borders.loopEdges(left, whole, leftFace).size(), 2u);

    // Taken by the left face alone: both its borders are fitted again, segment by segment.
    borders.refitUntaken(left, segments, leftFace);
    EXPECT_EQ(borders.loopEdges(left, whole, leftFace).size(), 16u);
    // The right face gets the shared border as the left one has it.
    EXPECT_EQ(borders.loopEdges(right, whole, rightFace).size(), 1u + 4u);
    // Now both took the shared border: only the right one's own border is fitted again.
    borders.refitUntaken(right, segments, rightFace);
    EXPECT_EQ(borders.loopEdges(right, whole, rightFace).size(), 12u + 4u);
    EXPECT_EQ(borders.loopEdges(left, whole, leftFace).size(), 16u);
}

TEST(BorderChains, CutEndingOnABorderCurveOffItsPolylineStaysOneEdgeWithoutASliver)
{
    // Two squares side by side whose shared border bends out gently at its middle: its edge runs
    // straight, 0.02 from the middle point. A cut across the left square ends at that point, its
    // last but one point a hundred-thousandth before it, as a clip through a mesh vertex leaves it.
    const auto [left, right] = bentBorderSquares();
    BorderChains borders({{left}, {right}});
    const BorderChains::Fit fit = cornerToCornerFit;
    const std::vector<Point3D> lower = {{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}, {1.02, 0.5, 0}, {1.01999, 0.5, 0}, {0.5, 0.5, 0}, {0, 0.5, 0}};
    const std::vector<Point3D> upper = {{0, 0.5, 0}, {0.5, 0.5, 0}, {1.01999, 0.5, 0}, {1.02, 0.5, 0}, {1, 1, 0}, {0.5, 1, 0}, {0, 1, 0}};
    borders.addCuts({{lower}, {upper}}, 0);

    // Each piece: the side, the bottom (or top), the part of the shared border's edge, and the cut
    // as one edge from where it meets that edge, every edge beginning where the one before ends.
    for (const std::vector<Point3D>& piece : {lower, upper}) {
        const std::vector<TopoDS_Edge> edges = borders.loopEdges(piece, fit, borders.newTaker(0));
        ASSERT_EQ(edges.size(), 4u);
        expectChainedEdges(edges, 0.4, 1e-9);
    }
}

TEST(BorderChains, BorderWhoseEdgeStraysFurtherThanARegionAllowsRunsStraightBetweenItsPointsForBothFaces)
{
    // Two squares whose shared border bends out gently at its middle: the fit makes it one
    // straight edge from end to end, 0.02 from the middle point. Each square's own border is three
    // edges round its corners.
    const auto [left, right] = bentBorderSquares();
    const gp_Pnt middle(1.02, 0.5, 0);
    struct Limit
    {
        double straying;
        size_t sharedEdges;
    };
    // No limit, or one the edge keeps: the fit's edge. A tighter one: an edge to the middle point
    // and one on, the same for both faces.
    for (const Limit& limit : {Limit{0.0, 1}, Limit{0.03, 1}, Limit{0.01, 2}}) {
        BorderChains borders({{left}, {right}}, {0.0, limit.straying});
        int region = 0;
        for (const std::vector<Point3D>& loop : {left, right}) {
            const std::vector<TopoDS_Edge> edges = borders.loopEdges(loop, cornerToCornerFit, borders.newTaker(region++));
            ASSERT_EQ(edges.size(), 3u + limit.sharedEdges) << limit.straying;
            expectChainedEdges(edges, 0.4, 1e-9);
            double nearest = 1.0;
            for (const TopoDS_Edge& edge : edges) {
                const BRepAdaptor_Curve curve(edge);
                for (const double end : {curve.FirstParameter(), curve.LastParameter()})
                    nearest = std::min(nearest, curve.Value(end).Distance(middle));
            }
            EXPECT_EQ(nearest < 1e-12, limit.sharedEdges == 2) << limit.straying;
        }
    }
}

TEST(BorderChains, TriangleMeetingABorderAtACornerAloneHasItWhereTheTrianglesAlongTheBorderDo)
{
    // Two squares whose shared border bends out gently at its middle: its edge runs straight,
    // 0.02 from the middle point. Triangles of the left square, as a face per triangle takes
    // them: one along the border up to the middle point, and two that meet the border there at a
    // corner alone, one of them along the square's own border too.
    const auto [left, right] = bentBorderSquares();
    BorderChains borders({{left}, {right}});
    const Point3D middle{1.02, 0.5, 0};
    // The end of the triangle's edges nearest the middle point.
    auto cornerAtMiddle = [&](const std::vector<Point3D>& triangle) {
        gp_Pnt nearest;
        double distance = 1.0;
        for (const TopoDS_Edge& edge : borders.loopEdges(triangle, cornerToCornerFit, borders.newTaker(0))) {
            const BRepAdaptor_Curve curve(edge);
            for (const double end : {curve.FirstParameter(), curve.LastParameter()}) {
                const gp_Pnt at = curve.Value(end);
                if (at.Distance(gp_Pnt(middle.x, middle.y, middle.z)) < distance) {
                    distance = at.Distance(gp_Pnt(middle.x, middle.y, middle.z));
                    nearest = at;
                }
            }
        }
        return nearest;
    };
    const gp_Pnt onBorder = cornerAtMiddle({{0.5, 0, 0}, {1, 0, 0}, middle});
    EXPECT_LT(onBorder.Distance(gp_Pnt(1, 0.5, 0)), 1e-9);
    for (const std::vector<Point3D>& triangle : {std::vector<Point3D>{{0, 0, 0}, {0.5, 0, 0}, middle},
                                                 std::vector<Point3D>{{0.5, 0, 0}, middle, {0.5, 0.5, 0}}})
        EXPECT_LT(cornerAtMiddle(triangle).Distance(onBorder), 1e-9);
}

TEST(BorderChains, LoopSteppingForNoLengthBesideACutsEndHasEdgesAllRound)
{
    // Two squares sharing a straight border; a cut across the left one ends in the middle of it.
    // The upper piece's loop steps a hair from the cut's end to a point beside it, as the clip
    // leaves two points there, before it runs on along the border: back along its own cut, or
    // ahead along the right square's cut that begins at the same point (the right square cut
    // first, as a bore's wall and its bevel are cut through one axis). Far from the origin the
    // points are in single precision, as an STL holds them, and the hair is a rounding step
    // there (2^-11 at 5,000).
    struct Step
    {
        const char* along;
        double away;
        // How far the point beside lies off the cut's end, along x and y.
        double dx, dy;
        bool rightCutFirst;
    };
    const double roundingStep = std::ldexp(1.0, -11);
    for (const Step& step :
         {Step{"its own cut", 0.0, -1e-9, 0.0, false}, Step{"the right square's cut", 0.0, 5e-8, 5e-8, true},
          Step{"its own cut far out", 5000.0, -roundingStep, 0.0, false},
          Step{"the right square's cut far out", 5000.0, roundingStep, roundingStep, true}}) {
        const auto at = [&step](double x, double y) {
            const double px = x + step.away, py = y + 0.6 * step.away, pz = 0.3 * step.away;
            return step.away > 0.0 ? Point3D{float(px), float(py), float(pz)} : Point3D{px, py, pz};
        };
        const Point3D end = at(1, 0.5);
        const Point3D beside = {end.x + step.dx, end.y + step.dy, end.z};
        BorderChains borders({{{at(0, 0), at(1, 0), at(1, 1), at(0, 1)}}, {{at(1, 0), at(2, 0), at(2, 1), at(1, 1)}}});
        if (step.rightCutFirst) {
            borders.addCuts({{{at(1, 0), at(2, 0), at(2, 0.5), at(1.5, 0.5), end}},
                             {{end, at(1.5, 0.5), at(2, 0.5), at(2, 1), at(1, 1)}}},
                            1);
        }
        const std::vector<Point3D> lower = {at(0, 0), at(1, 0), end, at(0.5, 0.5), at(0, 0.5)};
        const std::vector<Point3D> upper = {at(0, 0.5), at(0.5, 0.5), end, beside, at(1, 1), at(0, 1)};
        borders.addCuts({{lower}, {upper}}, 0);

        // The cut, the border up from it, the top and the side down to the cut, meeting where the
        // step begins.
        const std::vector<TopoDS_Edge> edges = borders.loopEdges(upper, cornerToCornerFit, borders.newTaker(0));
        ASSERT_EQ(edges.size(), 4u) << step.along;
        expectChainedEdges(edges, 0.4, 1e-9);
    }
}

TEST(BorderChains, FaceMadeBeforeACutEndedOnItsBorderIsSplitWhereTheCutEnds)
{
    // Two squares sharing a straight border. The right face is made first; then a cut across
    // the left square ends in the middle of the border, where the pieces' edges end.
    const std::vector<Point3D> right = {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}};
    BorderChains borders({{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}, {right}});
    const TopoDS_Face before = planarFace(borders.loopEdges(right, cornerToCornerFit, borders.newTaker(1)));
    EXPECT_TRUE(borders.withCutEnds(before).IsNull());
    const std::vector<Point3D> lower = {{0, 0, 0}, {1, 0, 0}, {1, 0.5, 0}, {0.5, 0.5, 0}, {0, 0.5, 0}};
    const std::vector<Point3D> upper = {{0, 0.5, 0}, {0.5, 0.5, 0}, {1, 0.5, 0}, {1, 1, 0}, {0, 1, 0}};
    borders.addCuts({{lower}, {upper}}, 0);
    EXPECT_EQ(borders.loopEdges(lower, cornerToCornerFit, borders.newTaker(0)).size(), 4u);

    const TopoDS_Face split = borders.withCutEnds(before);
    ASSERT_FALSE(split.IsNull());
    EXPECT_TRUE(BRepCheck_Analyzer(split).IsValid());
    std::vector<TopoDS_Edge> edges;
    for (BRepTools_WireExplorer edge(BRepTools::OuterWire(split)); edge.More(); edge.Next())
        edges.push_back(edge.Current());
    ASSERT_EQ(edges.size(), 5u);
    expectChainedEdges(edges, 0.4, 1e-9);
    int atCutEnd = 0;
    for (TopExp_Explorer vertex(split, TopAbs_VERTEX); vertex.More(); vertex.Next())
        atCutEnd += BRep_Tool::Pnt(TopoDS::Vertex(vertex.Current())).Distance(gp_Pnt(1, 0.5, 0)) < 1e-12;
    EXPECT_GT(atCutEnd, 0);
}

TEST(BorderChains, StretchAcrossTheSeamOfALoopOfOnePeriodicCurveIsOneEdgeAndTheSeamGoes)
{
    // A disc in a square, their shared rim one periodic curve from its leftmost point round, and
    // a cut across the disc just above that point: the lower piece's stretch of rim runs across
    // the curve's seam, a twentieth beside the cut's end. The square's face is made before the
    // cut.
    constexpr int sides = 16;
    std::vector<Point3D> rim;
    for (int k = 0; k < sides; ++k)
        rim.push_back({std::cos(2.0 * M_PI * k / sides), std::sin(2.0 * M_PI * k / sides), 0.0});
    const std::vector<Point3D> hole(rim.rbegin(), rim.rend());
    BorderChains borders({{rim}, {{{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}}, hole}});
    const BorderChains::Fit fit = [](const std::vector<Point3D>& polyline, bool closed) {
        if (!closed)
            return cornerToCornerFit(polyline, closed);
        Handle(TColgp_HArray1OfPnt) points = new TColgp_HArray1OfPnt(1, int(polyline.size()));
        for (size_t i = 0; i < polyline.size(); ++i)
            points->SetValue(int(i) + 1, gp_Pnt(polyline[i].x, polyline[i].y, polyline[i].z));
        GeomAPI_Interpolate loop(points, Standard_True, 1e-9);
        loop.Perform();
        return std::vector<TopoDS_Edge>{BRepBuilderAPI_MakeEdge(loop.Curve()).Edge()};
    };
    // Where the cut y = 0.05 crosses the rim's segments beside (1, 0) and (-1, 0).
    const auto crossing = [&](int from, int to) {
        const double t = (0.05 - rim[from].y) / (rim[to].y - rim[from].y);
        return Point3D{rim[from].x + t * (rim[to].x - rim[from].x), 0.05, 0.0};
    };
    const Point3D right = crossing(0, 1), left = crossing(sides / 2, sides / 2 - 1);
    std::vector<Point3D> upper = {right};
    for (int k = 1; k < sides / 2; ++k)
        upper.push_back(rim[k]);
    upper.push_back(left);
    std::vector<Point3D> lower = {left};
    for (int k = sides / 2; k <= sides; ++k)
        lower.push_back(rim[k % sides]);
    lower.push_back(right);
    const std::vector<Point3D> outside = {{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}};
    const int squareFace = borders.newTaker(1);
    BRepBuilderAPI_MakeFace square(planarFace(borders.loopEdges(outside, cornerToCornerFit, squareFace)));
    const std::vector<TopoDS_Edge> holeEdges = borders.loopEdges(hole, fit, squareFace);
    ASSERT_EQ(holeEdges.size(), 1u);
    square.Add(BRepBuilderAPI_MakeWire(holeEdges.front()).Wire());
    borders.addCuts({{upper}, {lower}}, 0);

    // The cut and the rim below it.
    const std::vector<TopoDS_Edge> edges = borders.loopEdges(lower, fit, borders.newTaker(0));
    ASSERT_EQ(edges.size(), 2u);
    expectChainedEdges(edges, 1.9, 1e-7);

    // The square's rim is split where the cut ends and nowhere else: a vertex left at the seam
    // would bound a sliver a twentieth long beside the cut's end.
    const TopoDS_Face split = borders.withCutEnds(square.Face());
    ASSERT_FALSE(split.IsNull());
    EXPECT_TRUE(BRepCheck_Analyzer(split).IsValid());
    std::vector<TopoDS_Edge> rimEdges;
    for (TopExp_Explorer wire(split, TopAbs_WIRE); wire.More(); wire.Next()) {
        if (wire.Current().IsSame(BRepTools::OuterWire(split)))
            continue;
        for (BRepTools_WireExplorer edge(TopoDS::Wire(wire.Current())); edge.More(); edge.Next())
            rimEdges.push_back(edge.Current());
    }
    ASSERT_EQ(rimEdges.size(), 2u);
    expectChainedEdges(rimEdges, 1.9, 1e-7);
}

TEST(BorderChains, CutEndingOnASlantedBorderFarFromTheOriginSplitsTheFaceMadeBeforeIt)
{
    // Two strips sharing a short slanted border; the right face is made first, then a cut across
    // the left one ends where the clip crossed the border. Every point is rounded to single
    // precision as an STL holds it: far from the origin that moves the cut's end off the border
    // by some 1.5e-5, five times the hundred-thousandth of the border's length.
    for (const double away : {0.0, 300.0}) {
        const auto placed = [away](double x, double y) {
            return Point3D{float(x + away), float(y + 0.6 * away), float(0.3 * away)};
        };
        const double share = 0.41;
        const Point3D bottom = placed(1.0, 0.0), top = placed(1.04, 0.3), end = placed(1.0 + 0.04 * share, 0.3 * share);
        const std::vector<Point3D> right = {bottom, placed(2, 0), placed(2, 0.3), top};
        BorderChains borders({{{placed(0, 0), bottom, top, placed(0, 0.3)}}, {right}});
        const TopoDS_Face before = planarFace(borders.loopEdges(right, cornerToCornerFit, borders.newTaker(1)));
        const Point3D cutMiddle = placed(0.5, 0.3 * share), side = placed(0, 0.3 * share);
        const std::vector<Point3D> lower = {placed(0, 0), bottom, end, cutMiddle, side};
        const std::vector<Point3D> upper = {side, cutMiddle, end, top, placed(0, 0.3)};
        borders.addCuts({{lower}, {upper}}, 0);
        EXPECT_EQ(borders.loopEdges(lower, cornerToCornerFit, borders.newTaker(0)).size(), 4u) << away;

        // The right face's border split where the cut ends.
        const TopoDS_Face split = borders.withCutEnds(before);
        ASSERT_FALSE(split.IsNull()) << away;
        EXPECT_TRUE(BRepCheck_Analyzer(split).IsValid()) << away;
        std::vector<TopoDS_Edge> edges;
        for (BRepTools_WireExplorer edge(BRepTools::OuterWire(split)); edge.More(); edge.Next())
            edges.push_back(edge.Current());
        EXPECT_EQ(edges.size(), 5u) << away;
        expectChainedEdges(edges, 0.1, 1e-9);
        int atCutEnd = 0;
        for (TopExp_Explorer vertex(split, TopAbs_VERTEX); vertex.More(); vertex.Next())
            atCutEnd += BRep_Tool::Pnt(TopoDS::Vertex(vertex.Current())).Distance(gp_Pnt(end.x, end.y, end.z)) < 1e-4;
        EXPECT_GT(atCutEnd, 0) << away;
    }
}

TEST(BorderChains, CutsEndingOnABorderFromEitherSideWithinTheJoinsReachEndAtOnePoint)
{
    // Two squares sharing a straight border, each cut across; the cuts end on the border from
    // either side 0.015 apart, beyond the healing's precision (0.01 for this size) but within
    // the tolerances that healing may give the vertices of noisy faces, which would merge the two
    // vertices in one face only. The left square comes first: its cut's end is where both end,
    // in whatever order the pieces ask.
    const std::vector<Point3D> left = {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0}};
    const std::vector<Point3D> right = {{5, 0, 0}, {10, 0, 0}, {10, 5, 0}, {5, 5, 0}};
    const double y = 2.515;
    const std::vector<std::vector<Point3D>> pieces = {
        {{0, 0, 0}, {5, 0, 0}, {5, 2.5, 0}, {2.5, 2.5, 0}, {0, 2.5, 0}},
        {{0, 2.5, 0}, {2.5, 2.5, 0}, {5, 2.5, 0}, {5, 5, 0}, {0, 5, 0}},
        {{5, 0, 0}, {10, 0, 0}, {10, y, 0}, {7.5, y, 0}, {5, y, 0}},
        {{5, y, 0}, {7.5, y, 0}, {10, y, 0}, {10, 5, 0}, {5, 5, 0}}};
    struct Asking
    {
        const char* order;
        // The right square cut first, then the pieces in this order.
        bool rightCutFirst;
        std::vector<size_t> pieces;
    };
    for (const Asking& asking : {Asking{"region order", false, {0, 1, 2, 3}},
                                 Asking{"right square first", true, {2, 3, 0, 1}},
                                 Asking{"backwards", true, {3, 2, 1, 0}}}) {
        BorderChains borders({{left}, {right}});
        for (const int region : asking.rightCutFirst ? std::vector<int>{1, 0} : std::vector<int>{0, 1})
            borders.addCuts({{pieces[size_t(2 * region)]}, {pieces[size_t(2 * region + 1)]}}, region);
        std::vector<gp_Pnt> onBorder;
        for (const size_t i : asking.pieces) {
            const std::vector<TopoDS_Edge> edges
                = borders.loopEdges(pieces[i], cornerToCornerFit, borders.newTaker(i < 2 ? 0 : 1));
            EXPECT_EQ(edges.size(), 4u) << asking.order << ", piece " << i;
            expectChainedEdges(edges, 2.0, 1e-9);
            for (const TopoDS_Edge& edge : edges) {
                for (TopExp_Explorer vertex(edge, TopAbs_VERTEX); vertex.More(); vertex.Next()) {
                    const gp_Pnt point = BRep_Tool::Pnt(TopoDS::Vertex(vertex.Current()));
                    if (std::abs(point.X() - 5.0) < 0.05 && point.Y() > 0.5 && point.Y() < 4.5)
                        onBorder.push_back(point);
                }
            }
        }
        ASSERT_FALSE(onBorder.empty()) << asking.order;
        for (const gp_Pnt& point : onBorder)
            EXPECT_LT(point.Distance(gp_Pnt(5, 2.5, 0)), 1e-9) << asking.order << ": " << point.X() << " " << point.Y();
    }
}

TEST(BorderChains, CutThroughPointsNearerThanTheJoinsReachGetsNoEdgeBetweenThem)
{
    // A clip across a cell near its corner leaves two points 0.015 apart: beyond the healing's
    // precision (0.01 for this size), within the tolerances that healing may give the vertices of
    // noisy faces, so one face alone would shrink an edge between them to nothing.
    const std::vector<Point3D> left = {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0}};
    const std::vector<Point3D> right = {{5, 0, 0}, {10, 0, 0}, {10, 5, 0}, {5, 5, 0}};
    BorderChains borders({{left}, {right}});
    const std::vector<Point3D> lower = {{0, 0, 0}, {5, 0, 0}, {5, 2.5, 0}, {2.5, 2.5, 0}, {2.485, 2.5, 0}, {0, 2.5, 0}};
    const std::vector<Point3D> upper = {{0, 2.5, 0}, {2.485, 2.5, 0}, {2.5, 2.5, 0}, {5, 2.5, 0}, {5, 5, 0}, {0, 5, 0}};
    borders.addCuts({{lower}, {upper}}, 0);
    const BorderChains::Fit segments = straightFit(true);
    expectChainedEdges(borders.loopEdges(lower, segments, borders.newTaker(0)), 2.0, 1e-9);
    expectChainedEdges(borders.loopEdges(upper, segments, borders.newTaker(0)), 2.0, 1e-9);
}

TEST(BorderChains, CutShorterThanTheJoinsReachBetweenTwoChainsIsThePointItsEndsJoinAt)
{
    // A square cut across at y = 2.5, its lower piece cut again at the corner where the first cut
    // meets the side: from (0, 2.49) on the side to (0.01, 2.5) on the first cut, shorter than the
    // join's reach (0.02 for this size). Both ends join the first cut's end, and the second cut is
    // that point: the piece beside it has edges all round, meeting there, and with the piece above
    // covers the square.
    const std::vector<Point3D> square = {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0}};
    const std::vector<Point3D> lower = {{0, 0, 0}, {5, 0, 0}, {5, 2.5, 0}, {2.5, 2.5, 0}, {0, 2.5, 0}};
    const std::vector<Point3D> upper = {{0, 2.5, 0}, {2.5, 2.5, 0}, {5, 2.5, 0}, {5, 5, 0}, {0, 5, 0}};
    const std::vector<Point3D> rest = {{0, 0, 0}, {5, 0, 0}, {5, 2.5, 0}, {2.5, 2.5, 0}, {0.01, 2.5, 0}, {0, 2.49, 0}};
    const std::vector<Point3D> sliver = {{0, 2.49, 0}, {0.01, 2.5, 0}, {0, 2.5, 0}};
    BorderChains borders({{square}});
    borders.addCuts({{lower}, {upper}}, 0);
    borders.addCuts({{rest}, {sliver}}, 0);
    double area = 0.0;
    for (const std::vector<Point3D>& piece : {upper, rest}) {
        bool onePoint = true;
        const std::vector<TopoDS_Edge> edges
            = borders.loopEdges(piece, cornerToCornerFit, borders.newTaker(0), {}, &onePoint);
        ASSERT_EQ(edges.size(), 4u);
        EXPECT_FALSE(onePoint);
        expectChainedEdges(edges, 2.0, 1e-9);
        const TopoDS_Face face = planarFace(edges);
        ASSERT_FALSE(face.IsNull());
        EXPECT_TRUE(BRepCheck_Analyzer(face).IsValid());
        GProp_GProps properties;
        BRepGProp::SurfaceProperties(face, properties);
        EXPECT_NEAR(properties.Mass(), 12.5, 0.05);
        area += properties.Mass();
    }
    EXPECT_NEAR(area, 25.0, 1e-9);
}

TEST(BorderChains, ScansBorderZigzaggingForLessThanTheHealingsPrecisionGetsNoEdgeThere)
{
    // A scan's border steps aside and back by 0.0015 between sharp corners, less than the
    // healing's precision (0.01 for this size): an edge there would shrink away in one face's
    // healing and stay in the other's. A machined part's faces keep such a small side, and a
    // border that bends by more keeps its corners.
    struct Zigzag
    {
        double aside;
        bool scans;
        size_t sharedEdges;
    };
    for (const Zigzag& zigzag : {Zigzag{0.0015, true, 2}, Zigzag{0.0015, false, 4}, Zigzag{0.5, true, 4}}) {
        const double x = 5.0 + zigzag.aside;
        const std::vector<Point3D> left = {{0, 0, 0}, {5, 0, 0}, {5, 2.5, 0}, {x, 2.5 + zigzag.aside, 0},
                                           {5, 2.5 + 2.0 * zigzag.aside, 0}, {5, 5, 0}, {0, 5, 0}};
        const std::vector<Point3D> right = {{5, 0, 0}, {10, 0, 0}, {10, 5, 0}, {5, 5, 0},
                                            {5, 2.5 + 2.0 * zigzag.aside, 0}, {x, 2.5 + zigzag.aside, 0}, {5, 2.5, 0}};
        BorderChains borders({{left}, {right}}, {}, {zigzag.scans, zigzag.scans});
        int region = 0;
        for (const std::vector<Point3D>& loop : {left, right}) {
            const std::vector<TopoDS_Edge> edges
                = borders.loopEdges(loop, straightFit(true), borders.newTaker(region++));
            EXPECT_EQ(edges.size(), 3u + zigzag.sharedEdges) << zigzag.aside << " " << zigzag.scans;
            expectChainedEdges(edges, zigzag.sharedEdges == 2 ? 0.5 : 1e-3, 1e-9);
        }
    }
}

TEST(BorderChains, CutEndingBesideACornerOfASmallRegionStaysWhereItEndsBesideAFarOffLargeOne)
{
    // A small square far from a large one: the box of both makes the join's reach 0.02, twenty
    // times the small square's own. A cut across the small square ends a tenth of its side
    // beside a corner: moved to the corner, its pieces would stop a tenth short of their points.
    const double side = 0.01;
    const std::vector<Point3D> small = {{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}};
    const std::vector<Point3D> large = {{100, 0, 0}, {110, 0, 0}, {110, 10, 0}, {100, 10, 0}};
    const double y = 0.1 * side;
    const std::vector<Point3D> lower = {{0, 0, 0}, {side, 0, 0}, {side, y, 0}, {0.5 * side, y, 0}, {0, y, 0}};
    const std::vector<Point3D> upper = {{0, y, 0}, {0.5 * side, y, 0}, {side, y, 0}, {side, side, 0}, {0, side, 0}};
    for (const bool withLarge : {false, true}) {
        const std::vector<BorderChains::Loops> regions
            = withLarge ? std::vector<BorderChains::Loops>{{small}, {large}} : std::vector<BorderChains::Loops>{{small}};
        BorderChains borders(regions);
        borders.addCuts({{lower}, {upper}}, 0);
        for (const std::vector<Point3D>& piece : {lower, upper}) {
            const std::vector<TopoDS_Edge> edges = borders.loopEdges(piece, cornerToCornerFit, borders.newTaker(0));
            ASSERT_EQ(edges.size(), 4u) << withLarge;
            expectChainedEdges(edges, 0.05 * side, 1e-12);
            int atCutEnds = 0;
            for (const TopoDS_Edge& edge : edges) {
                for (TopExp_Explorer vertex(edge, TopAbs_VERTEX); vertex.More(); vertex.Next()) {
                    const gp_Pnt point = BRep_Tool::Pnt(TopoDS::Vertex(vertex.Current()));
                    atCutEnds += point.Distance(gp_Pnt(0, y, 0)) < 1e-12 || point.Distance(gp_Pnt(side, y, 0)) < 1e-12;
                }
            }
            EXPECT_EQ(atCutEnds, 4) << withLarge;
        }
    }
}

TEST(BorderChains, BordersTheRegionGivenFirstFitsAgainAreItsWhicheverFaceAsksFirst)
{
    // Two squares side by side sharing a border. The left face fits its borders again segment by
    // segment, the right one end to end: one after another the left face has the shared border
    // first, so both faces get its segments, whichever face asks first.
    const std::vector<Point3D> left = squareLoop(0.0), right = squareLoop(1.0);
    const BorderChains::Fit whole = straightFit(false), segments = straightFit(true);
    // The ends of each edge of the left and the right loop.
    using Ends = std::vector<std::array<double, 6>>;
    const auto endsOf = [](const std::vector<TopoDS_Edge>& edges) {
        Ends ends;
        for (const TopoDS_Edge& edge : edges) {
            const BRepAdaptor_Curve curve(edge);
            const gp_Pnt a = curve.Value(curve.FirstParameter()), b = curve.Value(curve.LastParameter());
            ends.push_back({a.X(), a.Y(), a.Z(), b.X(), b.Y(), b.Z()});
        }
        return ends;
    };
    std::vector<std::pair<Ends, Ends>> runs;
    for (const bool leftFirst : {true, false}) {
        BorderChains borders({{left}, {right}});
        const int leftFace = borders.newTaker(0), rightFace = borders.newTaker(1);
        for (const bool leftNow : {leftFirst, !leftFirst}) {
            const std::vector<Point3D>& loop = leftNow ? left : right;
            const int face = leftNow ? leftFace : rightFace;
            EXPECT_FALSE(borders.loopEdges(loop, whole, face).empty());
            borders.refitUntaken(loop, leftNow ? segments : whole, face);
        }
        runs.emplace_back(endsOf(borders.loopEdges(left, whole, leftFace)),
                          endsOf(borders.loopEdges(right, whole, rightFace)));
    }
    EXPECT_EQ(runs[0].first.size(), 16u);
    EXPECT_EQ(runs[0].second.size(), 1u + 4u);
    EXPECT_EQ(runs[1].first, runs[0].first);
    EXPECT_EQ(runs[1].second, runs[0].second);
}

TEST(BorderChains, PieceTouchingAOneTriangleHoleAtOnePointHasTheHolesEdgesAllRound)
{
    // A unit square with a hole of one triangle, a region of its own, and a cut across the square
    // through the triangle's lowest corner: the upper piece's loop comes to that corner along the
    // cut, passes round the hole back to it and runs on along the cut, as a scan's cut through a
    // hole's vertex leaves it.
    const Point3D corner{0.5, 0.5, 0}, right{0.6, 0.7, 0}, left{0.4, 0.7, 0};
    const std::vector<Point3D> square = {{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}, {1, 0.5, 0},
                                         {1, 1, 0}, {0.5, 1, 0}, {0, 1, 0}, {0, 0.5, 0}};
    const std::vector<Point3D> hole = {corner, left, right}, triangle = {corner, right, left};
    BorderChains borders({{square, hole}, {triangle}});
    const std::vector<Point3D> lower = {{0, 0, 0}, {0.5, 0, 0}, {1, 0, 0}, {1, 0.5, 0}, corner, {0, 0.5, 0}};
    const std::vector<Point3D> upper = {{0, 0.5, 0}, corner, left, right, corner, {1, 0.5, 0},
                                        {1, 1, 0}, {0.5, 1, 0}, {0, 1, 0}};
    borders.addCuts({{lower}, {upper}}, 0);

    // The two parts of the cut, the hole's three sides, and the square's three sides above the
    // cut; the pieces and the triangle's face cover the square.
    expectFacesCover(borders, {{upper, 0, 8, 0.48}, {lower, 0, 4, 0.5}, {triangle, 1, 3, 0.02}}, 0.19, 1.0);
}

TEST(BorderChains, CutsEndingOnBothSidesOfANarrowTipOfARegionStayApart)
{
    // A square of side 5 with a hole of one triangle, a region of its own, whose tip pokes just
    // above a cut across the square: the cut meets the tip's sides 0.018 apart, within the join's
    // reach (0.02 for this size), but 0.1 apart along the triangle's border. Joined, the lower
    // piece would pass round the whole triangle and the upper one leave the tip out.
    const Point3D bottomLeft{2.4, 2, 0}, bottomRight{2.6, 2, 0}, tip{2.5, 2.55, 0};
    const double half = 0.1 * 0.05 / 0.55;
    const Point3D onLeft{2.5 - half, 2.5, 0}, onRight{2.5 + half, 2.5, 0};
    const std::vector<Point3D> square = {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0}};
    const std::vector<Point3D> hole = {bottomLeft, tip, bottomRight}, triangle = {bottomLeft, bottomRight, tip};
    BorderChains borders({{square, hole}, {triangle}});
    const std::vector<Point3D> lower = {{0, 0, 0}, {5, 0, 0}, {5, 2.5, 0}, onRight,
                                        bottomRight, bottomLeft, onLeft, {0, 2.5, 0}};
    const std::vector<Point3D> upper = {{0, 2.5, 0}, onLeft, tip, onRight, {5, 2.5, 0}, {5, 5, 0}, {0, 5, 0}};
    borders.addCuts({{lower}, {upper}}, 0);

    const double tipArea = 0.5 * 2.0 * half * 0.05, triangleArea = 0.5 * 0.2 * 0.55;
    expectFacesCover(borders,
                     {{lower, 0, 8, 12.5 - triangleArea + tipArea}, {upper, 0, 7, 12.5 - tipArea}, {triangle, 1, 3, triangleArea}},
                     0.015, 25.0);
}

TEST(BorderChains, PieceBetweenTwoCutsEndingOnOneSegmentOfABorderHasTheBordersCurveThereAsTheFaceBeyond)
{
    // Two squares whose shared border bends out at its middle, to (1.1, 0.5): the fit makes it one
    // curve through its three points. Two cuts across the left square end on the border's first
    // segment, at y = 0.2 and 0.3: the piece between them meets the border only between the two
    // points the clip made on that segment. The right face, made first, is split where the cuts end.
    const Point3D bend{1.1, 0.5, 0}, low{1.04, 0.2, 0}, high{1.06, 0.3, 0};
    const std::vector<Point3D> left = {{0, 0, 0}, {1, 0, 0}, bend, {1, 1, 0}, {0, 1, 0}, {0, 0.3, 0}, {0, 0.2, 0}};
    const std::vector<Point3D> right = {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, bend};
    BorderChains borders({{left}, {right}});
    const TopoDS_Face beyond = planarFace(borders.loopEdges(right, cornerToCornerCurves, borders.newTaker(1)));
    const std::vector<Point3D> lower = {{0, 0, 0}, {1, 0, 0}, low, {0.5, 0.2, 0}, {0, 0.2, 0}};
    const std::vector<Point3D> above = {{0, 0.2, 0}, {0.5, 0.2, 0}, low, bend, {1, 1, 0}, {0, 1, 0}, {0, 0.3, 0}};
    borders.addCuts({{lower}, {above}}, 0);
    const std::vector<Point3D> between = {{0, 0.2, 0}, {0.5, 0.2, 0}, low, high, {0.5, 0.3, 0}, {0, 0.3, 0}};
    const std::vector<Point3D> upper = {{0, 0.3, 0}, {0.5, 0.3, 0}, high, bend, {1, 1, 0}, {0, 1, 0}};
    borders.addCuts({{between}, {upper}}, 0);
    const std::vector<TopoDS_Edge> edges = borders.loopEdges(between, cornerToCornerCurves, borders.newTaker(0));
    ASSERT_EQ(edges.size(), 4u);
    expectChainedEdges(edges, 0.05, 1e-9);
    const TopoDS_Face split = borders.withCutEnds(beyond);
    ASSERT_FALSE(split.IsNull());

    // Sewn at a millionth, the piece's face and the right one meet along the border between the
    // cuts' ends.
    BRepBuilderAPI_Sewing sewing(1e-6);
    sewing.Add(planarFace(edges));
    sewing.Add(split);
    sewing.Perform();
    EXPECT_EQ(sewing.NbContigousEdges(), 1);
}

TEST(BorderChains, TriangleAlongAShortCutWhosePointTheJoinsReachTookToItsEndCollapsesOntoTheBordersCurve)
{
    // Two squares of side 5 sharing a border that bows out gently, one curve from end to end (the
    // join's reach is 0.02 for this size). The right square is cut across at y = 2.5, and its lower
    // piece again across the corner where that cut meets the border: a short cut of three points,
    // longer than the reach, whose middle point lies within it of the cut's end on the border and
    // is taken there, though it lies more than half the cut's length away. A triangle of the piece
    // beyond, as a face per triangle takes it, runs from the border along the cut to that point:
    // its sides fall onto the border between its corners, and the triangle beside it goes with it.
    // Their face runs along the border's own curve there, as the left square's face does.
    const std::vector<Point3D> border = {{5, 0, 0}, {4.8, 1.25, 0}, {4.7, 2.5, 0}, {4.8, 3.75, 0}, {5, 5, 0}};
    const std::vector<Point3D> left = {{0, 0, 0}, border[0], border[1], border[2], border[3], border[4], {0, 5, 0}};
    const std::vector<Point3D> right = {border[0], {10, 0, 0}, {10, 5, 0}, border[4], border[3], border[2], border[1]};
    // Polylines that bend gently all along get one curve through their points.
    const BorderChains::Fit fit = cornerToCornerCurves;
    const Point3D onBorder{4.702, 2.475, 0}, middle{4.71515, 2.48663, 0}, onCut{4.722, 2.5, 0};
    const Point3D inside{6, 1, 0};
    BorderChains borders({{left}, {right}});
    borders.addCuts({{{border[0], {10, 0, 0}, {10, 2.5, 0}, {7.5, 2.5, 0}, border[2], border[1]}},
                     {{border[2], {7.5, 2.5, 0}, {10, 2.5, 0}, {10, 5, 0}, border[4], border[3]}}},
                    1);
    borders.addCuts({{{border[0], {10, 0, 0}, {10, 2.5, 0}, {7.5, 2.5, 0}, onCut, middle, onBorder, border[1]}},
                     {{onBorder, middle, onCut, border[2]}}},
                    1);

    EXPECT_TRUE(borders.collapsesSide({middle, onBorder, border[1]}, fit, 1));
    const std::vector<TopoDS_Edge> joined
        = borders.loopEdges({middle, onBorder, border[1], inside}, fit, borders.newTaker(1));
    ASSERT_EQ(joined.size(), 3u);
    expectChainedEdges(joined, 0.01, 1e-9);
    // The left face's edge through the border's middle point, and the joined face's edge along
    // the border, from its point below to where the short cut ends.
    const auto edgeWhere = [](const std::vector<TopoDS_Edge>& edges,
                              const std::function<bool(const BRepAdaptor_Curve&)>& holds) {
        const auto found = std::find_if(edges.begin(), edges.end(),
                                        [&](const TopoDS_Edge& edge) { return holds(BRepAdaptor_Curve(edge)); });
        return found == edges.end() ? TopoDS_Edge() : *found;
    };
    const TopoDS_Edge leftBorder
        = edgeWhere(borders.loopEdges(left, fit, borders.newTaker(0)), [&](const BRepAdaptor_Curve& curve) {
              return GeomAPI_ProjectPointOnCurve(gp_Pnt(4.7, 2.5, 0), curve.Curve().Curve()).LowerDistance() < 1e-9;
          });
    const TopoDS_Edge joinedBorder = edgeWhere(joined, [](const BRepAdaptor_Curve& curve) {
        return curve.Value(curve.FirstParameter()).X() < 4.85 && curve.Value(curve.LastParameter()).X() < 4.85;
    });
    ASSERT_FALSE(leftBorder.IsNull());
    ASSERT_FALSE(joinedBorder.IsNull());
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) borderCurve = BRep_Tool::Curve(leftBorder, first, last);
    const BRepAdaptor_Curve along(joinedBorder);
    for (int i = 0; i <= 8; ++i) {
        const gp_Pnt p
            = along.Value(along.FirstParameter() + (along.LastParameter() - along.FirstParameter()) * i / 8.0);
        EXPECT_LT(GeomAPI_ProjectPointOnCurve(p, borderCurve).LowerDistance(), 1e-9) << i;
    }
}

TEST(BorderChains, RegionAllRoundInsideAnotherIsItselfInEitherOrder)
{
    // An island whose only neighbour is the frame round it shares every segment with the frame:
    // taken for the frame, it would join its cuts' ends as far as the frame's reach, and its
    // faces would count as the frame's.
    const std::vector<Point3D> outer = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    const std::vector<Point3D> island = {{4, 4, 0}, {6, 4, 0}, {6, 6, 0}, {4, 6, 0}};
    const std::vector<Point3D> hole(island.rbegin(), island.rend());
    const BorderChains::Loops frame = {outer, hole};
    for (const bool frameFirst : {true, false}) {
        const BorderChains borders(frameFirst ? std::vector<BorderChains::Loops>{frame, {island}}
                                              : std::vector<BorderChains::Loops>{{island}, frame});
        EXPECT_EQ(borders.regionOf({island}), frameFirst ? 1 : 0) << frameFirst;
        EXPECT_EQ(borders.regionOf(frame), frameFirst ? 0 : 1) << frameFirst;
    }
}

TEST(BorderChains, HolePinchedAtOnePointBetweenTwoSpecksHasTheEdgesRoundBoth)
{
    // Two triangles touching at one corner lie in a hole of a square: the square's hole loop
    // passes that corner twice, and each speck's border with the square begins and ends there.
    // From that corner back to it, each border runs all along its curves, fitted before any
    // loop asks (as the conversion fits the borders) or when the first loop asks.
    const Point3D pinch = {5, 5, 0};
    const std::vector<Point3D> outer = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    const std::vector<Point3D> hole = {pinch, {6, 3, 0}, {4, 3, 0}, pinch, {4, 7, 0}, {6, 7, 0}};
    const std::vector<Point3D> below = {pinch, {4, 3, 0}, {6, 3, 0}};
    const std::vector<Point3D> above = {pinch, {6, 7, 0}, {4, 7, 0}};
    const BorderChains::Fit fit = straightFit(true);
    for (const bool fittedFirst : {true, false}) {
        BorderChains borders({{outer, hole}, {below}, {above}});
        if (fittedFirst) {
            borders.fitBorders(fit, [](size_t count, const std::function<void(size_t)>& each) {
                for (size_t i = 0; i < count; ++i)
                    each(i);
            });
        }
        bool onePoint = true;
        const std::vector<TopoDS_Edge> edges = borders.loopEdges(hole, fit, borders.newTaker(0), {}, &onePoint);
        EXPECT_FALSE(onePoint) << fittedFirst;
        ASSERT_EQ(edges.size(), 6u) << fittedFirst;
        expectChainedEdges(edges, 1.0, 1e-12);
        EXPECT_EQ(borders.loopEdges(below, fit, borders.newTaker(1)).size(), 3u) << fittedFirst;
        EXPECT_EQ(borders.loopEdges(above, fit, borders.newTaker(2)).size(), 3u) << fittedFirst;
    }
}

TEST(BorderChains, RegionWaitingForOneBeforeItAlongItsBordersLeavesItsThreadOfThePoolFree)
{
    // The right square's cut ends on the border it shares with the left square, given first and
    // still converted: the right one waits for it on the pool's only thread, and the work the
    // left one needs done meanwhile must still find a thread.
    const std::vector<Point3D> left = {{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0}};
    const std::vector<Point3D> right = {{5, 0, 0}, {10, 0, 0}, {10, 5, 0}, {5, 5, 0}};
    const std::vector<Point3D> lower = {{5, 0, 0}, {10, 0, 0}, {10, 2.5, 0}, {7.5, 2.5, 0}, {5, 2.5, 0}};
    const std::vector<Point3D> upper = {{5, 2.5, 0}, {7.5, 2.5, 0}, {10, 2.5, 0}, {10, 5, 0}, {5, 5, 0}};
    BorderChains borders({{left}, {right}});
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    borders.convertingSideBySide({0, 1}, &pool);
    std::atomic<bool> cut(false);
    pool.start([&] {
        borders.addCuts({{lower}, {upper}}, 1);
        cut = true;
    });
    // The pool's thread is free once the right square waits; held, no task starts before the
    // suite's time limit would end the run.
    QElapsedTimer waited;
    waited.start();
    bool started = false;
    while (!cut && !(started = pool.tryStart([&] { borders.regionDone(0); })) && waited.elapsed() < 60000)
        QThread::msleep(10);
    EXPECT_TRUE(started);
    if (!started)
        borders.regionDone(0);
    pool.waitForDone();
    EXPECT_TRUE(cut);
    EXPECT_EQ(pool.activeThreadCount(), 0);
}

TEST(BorderChains, TriangleAcrossWhereABorderBeginsAndEndsHasEdgesAlongBothItsSidesInEitherOrder)
{
    // A square whose loop pinches at the middle of its lower side round a diamond, a region of
    // its own touching that side there: given after the square, the diamond's border begins and
    // ends at that point. The diamond's triangle with that corner runs along the border across
    // its ends, and has an edge along each of the two sides there whichever region comes first.
    const Point3D pinch{2, 0, 0}, left{1, 1, 0}, top{2, 2, 0}, right{3, 1, 0};
    const std::vector<Point3D> square = {{0, 0, 0}, pinch, left, top, right, pinch, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    const std::vector<Point3D> diamond = {pinch, right, top, left}, triangle = {left, pinch, right};
    for (const bool squareFirst : {true, false}) {
        BorderChains borders(squareFirst ? std::vector<BorderChains::Loops>{{square}, {diamond}}
                                         : std::vector<BorderChains::Loops>{{diamond}, {square}});
        const std::vector<TopoDS_Edge> edges
            = borders.loopEdges(triangle, straightFit(true), borders.newTaker(squareFirst ? 1 : 0));
        ASSERT_EQ(edges.size(), 3u) << "square first " << squareFirst;
        expectChainedEdges(edges, 1.0, 1e-9);
    }
}

TEST(BorderChains, FacesAlongASmoothRimThatASliverTouchesAtItsTipHaveTheirCornerThere)
{
    // A side plane above the rim of a slot whose round end meets its flat top tangentially at
    // (0, 6), the plane below the rim standing for the slot's wall; the points carry a scan's
    // noise of 1e-4. A one-triangle sliver inside the side plane touches the rim at its tip
    // alone: the side plane's loop passes the tip twice. The faces along the rim have their
    // corner at the tip itself, whichever region comes first, so they meet there; the sliver's
    // face runs round through it.
    std::vector<Point3D> rim;
    for (int k = 0; k <= 6; ++k) {
        const double angle = M_PI - k * M_PI / 12.0, noise = (k % 2 == 0 ? 1e-4 : -1e-4);
        rim.push_back({6.0 * std::cos(angle), (6.0 + noise) * std::sin(angle), 0.0});
    }
    for (int k = 1; k <= 6; ++k)
        rim.push_back({double(k), 6.0 + (k % 2 == 0 ? 1e-4 : -1e-4), 0.0});
    const size_t tipAt = 6;
    const Point3D tip = rim[tipAt];
    const Point3D left = {-0.6, 6.04, 0.0}, right = {0.6, 6.04, 0.0};
    std::vector<Point3D> side(rim.begin(), rim.begin() + std::ptrdiff_t(tipAt) + 1);
    side.insert(side.end(), {left, right});
    side.insert(side.end(), rim.begin() + std::ptrdiff_t(tipAt), rim.end());
    side.insert(side.end(), {{6, 10, 0}, {-6, 10, 0}});
    std::vector<Point3D> wall = {{-6, 0, 0}, {6, 0, 0}};
    wall.insert(wall.end(), rim.rbegin(), rim.rend() - 1);
    const std::vector<Point3D> sliver = {tip, right, left};
    const gp_Pnt at(tip.x, tip.y, tip.z);
    const std::vector<std::vector<Point3D>> orders[]
        = {{side, wall, sliver}, {wall, sliver, side}, {sliver, side, wall}};
    for (const bool fittedFirst : {true, false}) {
        for (const std::vector<std::vector<Point3D>>& loops : orders) {
            BorderChains borders({{loops[0]}, {loops[1]}, {loops[2]}});
            if (fittedFirst) {
                borders.fitBorders(cornerToCornerCurves, [](size_t count, const std::function<void(size_t)>& each) {
                    for (size_t i = 0; i < count; ++i)
                        each(i);
                });
            }
            for (int region = 0; region < 3; ++region) {
                const std::vector<TopoDS_Edge> edges
                    = borders.loopEdges(loops[size_t(region)], cornerToCornerCurves, borders.newTaker(region));
                ASSERT_FALSE(edges.empty()) << region;
                expectChainedEdges(edges, 0.01, 1e-9);
                const bool cornerAtTip = std::any_of(edges.begin(), edges.end(), [&](const TopoDS_Edge& edge) {
                    const BRepAdaptor_Curve curve(edge);
                    return curve.Value(curve.FirstParameter()).Distance(at) < 1e-9
                        || curve.Value(curve.LastParameter()).Distance(at) < 1e-9;
                });
                const bool alongTheRim = loops[size_t(region)].size() > sliver.size();
                const bool throughTip = std::any_of(edges.begin(), edges.end(), [&](const TopoDS_Edge& edge) {
                    double first = 0.0, last = 0.0;
                    return GeomAPI_ProjectPointOnCurve(at, BRep_Tool::Curve(edge, first, last)).LowerDistance() < 1e-9;
                });
                EXPECT_TRUE(alongTheRim ? cornerAtTip : throughTip)
                    << "loop of " << loops[size_t(region)].size() << " points"
                    << (fittedFirst ? ", borders fitted first" : "");
            }
        }
    }
}
