#include "fitting/EdgeFitting.h"
#include "fitting/NurbsFitter.h"
#include "platform/ThreadStop.h"
#include "tests/support/MainWindowTest.h"

#include "app/PreferencesDlg.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <TopoDS.hxx>
#include <gp_Vec.hxx>
#include <gtest/gtest.h>
#include <vtkPoints.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

// A closed loop of points as ids 0 … n − 1 and the first id again.
struct Loop
{
    explicit Loop(const std::vector<Point3D>& corners)
    {
        for (const Point3D& p : corners)
            points->InsertNextPoint(p.x, p.y, p.z);
        for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
            ids.push_back(i);
        ids.push_back(0);
    }

    std::vector<TopoDS_Shape> fit(NurbsFitter& fitter) const
    {
        return fitter.fitBoundaryEdges(static_cast<vtkIdType>(ids.size()), ids.data(), points);
    }

    vtkSmartPointer<vtkPoints> points = vtkSmartPointer<vtkPoints>::New();
    std::vector<vtkIdType> ids;
};

std::vector<Point3D> circle(int n, double radius)
{
    std::vector<Point3D> points;
    for (int i = 0; i < n; ++i)
        points.push_back({radius * std::cos(2 * M_PI * i / n), radius * std::sin(2 * M_PI * i / n), 0.0});
    return points;
}

// A unit square sampled every 0.1 along its sides, starting `offset` samples along the first side.
std::vector<Point3D> square(int offset)
{
    std::vector<Point3D> points;
    const Point3D corners[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    for (int side = 0; side < 4; ++side) {
        for (int k = 0; k < 10; ++k) {
            const double t = k / 10.0;
            const Point3D& a = corners[side];
            const Point3D& b = corners[side + 1];
            points.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0.0});
        }
    }
    std::rotate(points.begin(), points.begin() + offset, points.end());
    return points;
}

gp_Pnt startOf(const TopoDS_Shape& edge)
{
    BRepAdaptor_Curve curve(TopoDS::Edge(edge));
    return curve.Value(curve.FirstParameter());
}

gp_Pnt endOf(const TopoDS_Shape& edge)
{
    BRepAdaptor_Curve curve(TopoDS::Edge(edge));
    return curve.Value(curve.LastParameter());
}

Handle(Geom_BSplineCurve) splineOf(const TopoDS_Shape& edge)
{
    double first = 0.0, last = 0.0;
    return Handle(Geom_BSplineCurve)::DownCast(BRep_Tool::Curve(TopoDS::Edge(edge), first, last));
}

void expectChained(const std::vector<TopoDS_Shape>& edges)
{
    for (size_t i = 0; i < edges.size(); ++i)
        EXPECT_LT(endOf(edges[i]).Distance(startOf(edges[(i + 1) % edges.size()])), 1e-9) << "edge " << i;
}

} // namespace

TEST(BoundaryEdgeFitting, SquareGivesFourStraightEdgesInLoopOrder)
{
    // The sharpest point (the first of equal ones) comes first; the first edge starts at the
    // last corner after it.
    for (const auto& [offset, firstStart] : {std::pair<int, gp_Pnt>{0, gp_Pnt(0, 1, 0)}, {5, gp_Pnt(0, 0, 0)}}) {
        NurbsFitter fitter(edgeTolerance(), dihedralAngle());
        const std::vector<TopoDS_Shape> edges = Loop(square(offset)).fit(fitter);
        ASSERT_EQ(edges.size(), 4u) << "offset " << offset;
        for (const TopoDS_Shape& edge : edges) {
            EXPECT_EQ(splineOf(edge)->NbPoles(), 2);
            EXPECT_NEAR(startOf(edge).Distance(endOf(edge)), 1.0, 1e-9);
        }
        expectChained(edges);
        EXPECT_LT(startOf(edges[0]).Distance(firstStart), 1e-9) << "offset " << offset;
        EXPECT_TRUE(fitter.edges.empty());
    }
}

TEST(BoundaryEdgeFitting, CircleGivesOnePeriodicEdgeOnTheCircle)
{
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    const std::vector<TopoDS_Shape> edges = Loop(circle(72, 2.0)).fit(fitter);
    ASSERT_EQ(edges.size(), 1u);
    const Handle(Geom_BSplineCurve) curve = splineOf(edges[0]);
    ASSERT_FALSE(curve.IsNull());
    EXPECT_TRUE(curve->IsPeriodic());
    // Mean squared deviation 0.000004 of the 4-wide loop is about 0.008 from the circle.
    for (int i = 0; i < 200; ++i) {
        const gp_Pnt p = curve->Value(curve->FirstParameter() + i * (curve->LastParameter() - curve->FirstParameter()) / 200);
        EXPECT_NEAR(std::hypot(p.X(), p.Y()), 2.0, 0.02);
        EXPECT_NEAR(p.Z(), 0.0, 0.02);
    }
}

TEST(BoundaryEdgeFitting, TheThreadsStopEndsALongFitBetweenItsSteps)
{
    // A wavy loop of as many points as the long borders of scanned parts: the fit asks the stop
    // between its steps, makes the same curve under one that never says so, and ends at the ask
    // that says so.
    std::vector<Point3D> wavy;
    constexpr int count = 1365;
    for (int i = 0; i < count; ++i) {
        const double a = 2 * M_PI * i / count;
        const double r = 2.0 + 0.1 * std::sin(9 * a);
        wavy.push_back({r * std::cos(a), r * std::sin(a), 0.05 * std::cos(5 * a)});
    }
    const Handle(Geom_BSplineCurve) alone = splineOf(fitEdgeToPolyline(count, wavy.data(), true, 1e-4));
    ASSERT_FALSE(alone.IsNull());
    int asked = 0;
    TopoDS_Edge unstopped;
    {
        const ThreadStop never([&asked] {
            ++asked;
            return false;
        });
        unstopped = fitEdgeToPolyline(count, wavy.data(), true, 1e-4);
    }
    EXPECT_GT(asked, alone->NbPoles());
    const Handle(Geom_BSplineCurve) same = splineOf(unstopped);
    ASSERT_FALSE(same.IsNull());
    ASSERT_EQ(same->NbPoles(), alone->NbPoles());
    for (int i = 1; i <= alone->NbPoles(); ++i)
        EXPECT_EQ(same->Pole(i).Distance(alone->Pole(i)), 0.0) << i;
    for (const int answered : {1, 5}) {
        SCOPED_TRACE(answered);
        asked = 0;
        const ThreadStop stop([&asked, answered] { return ++asked >= answered; });
        fitEdgeToPolyline(count, wavy.data(), true, 1e-4);
        EXPECT_EQ(asked, answered);
    }
}

TEST(BoundaryEdgeFitting, CadExportedRoundedRectangleGivesStraightSidesAndArcsOnTheLoop)
{
    // As CAD exporters write it: each straight side one long segment, each quarter round of
    // radius 3 four short ones, all turning below the dihedral angle.
    std::vector<Point3D> loop;
    const double centres[4][2] = {{37, 3}, {37, 27}, {3, 27}, {3, 3}};
    for (int corner = 0; corner < 4; ++corner) {
        for (int k = 0; k <= 4; ++k) {
            const double a = M_PI / 2.0 * (corner - 1 + k / 4.0);
            loop.push_back({centres[corner][0] + 3.0 * std::cos(a), centres[corner][1] + 3.0 * std::sin(a), 0.0});
        }
    }
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    const std::vector<TopoDS_Shape> edges = Loop(loop).fit(fitter);
    ASSERT_EQ(edges.size(), 8u);
    expectChained(edges);
    int straight = 0;
    for (const TopoDS_Shape& edge : edges) {
        straight += splineOf(edge)->NbPoles() == 2 ? 1 : 0;
        // Every point of the edge lies on the loop's segments, or on the round between the
        // chords of an arc (they sag by 0.06).
        BRepAdaptor_Curve curve(TopoDS::Edge(edge));
        for (int i = 0; i <= 50; ++i) {
            const double t = curve.FirstParameter() + (curve.LastParameter() - curve.FirstParameter()) * i / 50.0;
            const gp_Pnt p = curve.Value(t);
            double nearest = 1e300;
            for (size_t j = 0; j < loop.size(); ++j) {
                const Point3D& a = loop[j];
                const Point3D& b = loop[(j + 1) % loop.size()];
                const gp_Vec ab(gp_Pnt(a.x, a.y, a.z), gp_Pnt(b.x, b.y, b.z));
                const gp_Vec ap(gp_Pnt(a.x, a.y, a.z), p);
                const double along = std::clamp(ap.Dot(ab) / ab.SquareMagnitude(), 0.0, 1.0);
                nearest = std::min(nearest, (ap - ab * along).Magnitude());
            }
            EXPECT_LT(nearest, 0.1);
        }
    }
    EXPECT_EQ(straight, 4);
}

TEST(BoundaryEdgeFitting, NoisyStraightRunsGiveNoEdgeAsShortAsTheStepsBetweenThem)
{
    // A unit square sampled every 0.02, whose bottom side a scanner's noise breaks into straight
    // runs of 0.14 with a step of 0.003 turning by 10° between each and the next: the runs end
    // and begin a step apart, no piece of the loop is a side there.
    std::vector<Point3D> loop = {{0.0, 0.0, 0.0}};
    const double turn = 10.0 * M_PI / 180.0;
    for (int run = 0; run < 7; ++run) {
        const Point3D end = loop.back();
        loop.push_back({end.x + 0.14, end.y, 0.0});
        loop.push_back({end.x + 0.14 + 0.003 * std::cos(turn), end.y - 0.003 * std::sin(turn), 0.0});
    }
    const double right = loop.back().x;
    for (int k = 1; k <= 50; ++k)
        loop.push_back({right, k / 50.0, 0.0});
    for (int k = 1; k <= 50; ++k)
        loop.push_back({right * (1.0 - k / 50.0), 1.0, 0.0});
    for (int k = 1; k < 50; ++k)
        loop.push_back({0.0, 1.0 - k / 50.0, 0.0});
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    const std::vector<TopoDS_Shape> edges = Loop(loop).fit(fitter);
    ASSERT_GE(edges.size(), 4u);
    expectChained(edges);
    for (const TopoDS_Shape& edge : edges)
        EXPECT_GT(startOf(edge).Distance(endOf(edge)), 0.01) << "from " << startOf(edge).X() << ", " << startOf(edge).Y();
}

TEST(BoundaryEdgeFitting, LoopsWithoutThreeDistinctPointsGiveNoEdges)
{
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    EXPECT_TRUE(Loop({{0, 0, 0}, {1, 0, 0}}).fit(fitter).empty());
    EXPECT_TRUE(Loop({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}).fit(fitter).empty());
}

TEST(BoundaryEdgeFitting, RemoveClosePoints)
{
    struct Case
    {
        std::vector<double> x;
        bool closed;
        std::vector<double> kept;
    };
    const Case cases[] = {
        {{0, 1, 2, 2.00001, 3}, true, {0, 1, 2.00001, 3}},
        // The last point lies within √T of the first.
        {{0, 1, 2, 3, 0.00001}, true, {0, 1, 2, 3}},
        {{0, 1, 2, 3, 0.00001}, false, {0, 1, 2, 3, 0.00001}},
        {{0, 1, 1.000001, 1.000002, 2}, false, {0, 1.000002, 2}},
        {{5}, true, {5}},
    };
    for (const Case& c : cases) {
        std::vector<Point3D> points;
        for (double x : c.x)
            points.push_back({x, 0.0, 0.0});
        const int kept =
            NurbsFitter::removeClosePoints(static_cast<int>(points.size()), points.data(), c.closed, dihedralAngle());
        ASSERT_EQ(kept, static_cast<int>(c.kept.size())) << c.x.size() << " points, closed " << c.closed;
        for (int i = 0; i < kept; ++i)
            EXPECT_EQ(points[i].x, c.kept[i]);
    }
}

TEST(BoundaryEdgeFitting, RemoveClosePointsKeepsTheCornersOfSlivers)
{
    const struct {
        const char* shape;
        std::vector<Point3D> points;
        int kept;
    } cases[] = {
        {"sliver triangle", {{0, 0, 0}, {0.01, 0, 0}, {5, 10, 0}}, 3},
        {"sliver triangle, short side last", {{5, 10, 0}, {0, 0, 0}, {0.01, 0, 0}}, 3},
        {"chamfer strip", {{0, 0, 0}, {10, 0, 0}, {10, 0.1, 0}, {0, 0.1, 0}}, 4},
        // A crowding point on a straight side still goes.
        {"strip with a crowding point", {{0, 0, 0}, {10, 0, 0}, {10.0001, 0, 0}, {10.0001, 5, 0}, {0, 5, 0}}, 4},
    };
    for (const auto& c : cases) {
        std::vector<Point3D> points = c.points;
        EXPECT_EQ(NurbsFitter::removeClosePoints(static_cast<int>(points.size()), points.data(), true, dihedralAngle()),
                  c.kept)
            << c.shape;
    }
}

TEST(BoundaryEdgeFitting, IsStraight)
{
    std::vector<Point3D> line;
    for (int i = 0; i <= 10; ++i)
        line.push_back({double(i), -double(i), 0.0});
    EXPECT_TRUE(isStraight(static_cast<int>(line.size()), line.data()));
    line[4].z = 1e-5;
    EXPECT_FALSE(isStraight(static_cast<int>(line.size()), line.data()));
    const Point3D back[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}};
    EXPECT_FALSE(isStraight(3, back));
    EXPECT_TRUE(isStraight(2, back));
}

TEST(BoundaryEdgeFitting, CurveDeviationMeasuresInteriorPointsOfOpenPolylines)
{
    const Point3D ends[2] = {{0, 0, 0}, {1, 0, 0}};
    const TopoDS_Edge edge = fitEdgeToPolyline(2, ends, false, edgeTolerance());
    const Handle(Geom_BSplineCurve) line = splineOf(edge);
    std::vector<Point3D> points;
    for (int i = 0; i <= 10; ++i)
        points.push_back({i / 10.0, 0.1, 0.0});
    int far = 0;
    EXPECT_NEAR(curveDeviation(line, 11, points.data(), far, false, edgeTolerance()), 0.01, 1e-9);
    EXPECT_EQ(far, 9);
    EXPECT_NEAR(curveDeviation(line, 11, points.data(), far, true, edgeTolerance()), 0.01 * 11 / 9, 1e-9);
    EXPECT_EQ(far, 11);
}

TEST(BoundaryEdgeFitting, FewPointsAreInterpolatedAndKept)
{
    const Point3D points[5] = {{0, 0, 0}, {1, 0.5, 0}, {2, 0.7, 0.1}, {3, 0.5, 0}, {4, 0, 0}};
    const TopoDS_Edge edge = fitEdgeToPolyline(5, points, false, edgeTolerance());
    const Handle(Geom_BSplineCurve) curve = splineOf(edge);
    ASSERT_FALSE(curve.IsNull());
    for (const Point3D& p : points) {
        GeomAPI_ProjectPointOnCurve projection(gp_Pnt(p.x, p.y, p.z), curve);
        ASSERT_GT(projection.NbPoints(), 0);
        EXPECT_LT(projection.LowerDistance(), 1e-9);
    }
    EXPECT_EQ(points[2].y, 0.7);
}

TEST(BoundaryEdgeFitting, ScrewThreadsFollowTheirPointsWithinTheTolerance)
{
    // A thread's border as a CAD export writes it: every point on the helix, turning by less than
    // the dihedral angle at each, so the whole thread is one edge.
    for (const auto& [turns, perTurn, radius, pitch] :
         {std::tuple<int, int, double, double>{30, 40, 2.3, 0.66}, {12, 36, 1.5, 0.5}, {34, 40, 3.2, 0.63}}) {
        std::vector<Point3D> thread;
        for (int i = 0; i <= turns * perTurn; ++i) {
            const double angle = 2 * M_PI * i / perTurn;
            thread.push_back({radius * std::cos(angle), radius * std::sin(angle), pitch * i / perTurn});
        }
        const TopoDS_Edge edge = fitEdgeToPolyline(int(thread.size()), thread.data(), false, edgeTolerance());
        const Handle(Geom_BSplineCurve) curve = splineOf(edge);
        ASSERT_FALSE(curve.IsNull()) << turns << " turns";
        const double side = std::max(2 * radius, pitch * turns);
        EXPECT_LT(curve->StartPoint().Distance(gp_Pnt(thread.front().x, thread.front().y, thread.front().z)), 1e-9 * side);
        EXPECT_LT(curve->EndPoint().Distance(gp_Pnt(thread.back().x, thread.back().y, thread.back().z)), 1e-9 * side);
        double farthest = 0.0;
        for (const Point3D& p : thread) {
            GeomAPI_ProjectPointOnCurve projection(gp_Pnt(p.x, p.y, p.z), curve);
            ASSERT_GT(projection.NbPoints(), 0);
            farthest = std::max(farthest, projection.LowerDistance());
        }
        EXPECT_LT(farthest, std::sqrt(edgeTolerance()) * side) << turns << " turns";
    }
}

TEST(BoundaryEdgeFitting, LoopWithOneCornerGivesOneEdgeRunningTheLoopsWay)
{
    // A round hole or a cut round a leg whose loop has one corner, where one point stands out:
    // its edge runs from the corner round to it in the loop's direction, whichever way the loop
    // turns, so the faces along it take the part of it between their own points.
    for (const int count : {24, 48, 73, 120}) {
        for (const bool turnedRound : {false, true}) {
            std::vector<Point3D> loop = circle(count, 1.0);
            // Turning by about 55° there, its neighbours by less than the dihedral angle.
            const double step = 2 * M_PI / count;
            loop.front().x = std::cos(step) + 0.52 * std::sin(step);
            if (turnedRound)
                std::reverse(loop.begin() + 1, loop.end());
            NurbsFitter fitter(edgeTolerance(), dihedralAngle());
            const std::vector<TopoDS_Shape> edges = Loop(loop).fit(fitter);
            ASSERT_EQ(edges.size(), 1u) << count << " points, turned round " << turnedRound;
            const Handle(Geom_BSplineCurve) curve = splineOf(edges[0]);
            ASSERT_FALSE(curve.IsNull());
            EXPECT_FALSE(curve->IsPeriodic());
            // Beside the corner a point lies near both ends of the curve: those are left out.
            double previous = curve->FirstParameter();
            int backwards = 0;
            for (int i = 2; i + 1 < count; ++i) {
                GeomAPI_ProjectPointOnCurve projection(gp_Pnt(loop[size_t(i)].x, loop[size_t(i)].y, 0.0), curve);
                ASSERT_GT(projection.NbPoints(), 0);
                backwards += projection.LowerDistanceParameter() > previous ? 0 : 1;
                previous = projection.LowerDistanceParameter();
            }
            EXPECT_EQ(backwards, 0) << count << " points, turned round " << turnedRound;
        }
    }
}

using BoundaryEdgePreferences = MainWindowTest;

TEST_F(BoundaryEdgePreferences, DihedralAngleDecidesCorners)
{
    Loop hexagon(circle(6, 1.0));
    for (const auto& [angle, count] : {std::pair<const char*, size_t>{"30", 6}, {"100", 1}}) {
        window->preferences->dihedralLineEdit->setText(angle);
        NurbsFitter fitter(edgeTolerance(), dihedralAngle());
        EXPECT_EQ(hexagon.fit(fitter).size(), count) << "dihedral " << angle;
    }
}

TEST_F(BoundaryEdgePreferences, ZeroEdgeToleranceStillEnds)
{
    window->preferences->edgeToleranceEdit->setText("0");
    std::vector<Point3D> noisy;
    for (int i = 0; i < 40; ++i)
        noisy.push_back({i / 39.0, 0.05 * std::sin(i * 1.7) + 0.2 * std::sin(i / 10.0), 0.0});
    const TopoDS_Edge edge = fitEdgeToPolyline(40, noisy.data(), false, edgeTolerance());
    ASSERT_FALSE(edge.IsNull());
    EXPECT_LE(splineOf(edge)->NbPoles(), 2 * 40);
}
