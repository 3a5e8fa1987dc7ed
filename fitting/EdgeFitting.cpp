#include "fitting/EdgeFitting.h"

#include "fitting/GradientDescent.h"
#include "fitting/KeptDeviation.h"
#include "fitting/SplineMatcher.h"
#include "platform/ThreadStop.h"
#include "platform/Trace.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A sweep improving the fit by less than 4 % counts as stalled.
constexpr double stallRatio = 0.96;
// Each doubling of the knots doubles the cost of a sweep; more poles than points cannot help.
constexpr int maximumKnotDoublings = 8;
// Sweeps that keep improving by more than 4 % still end here.
constexpr int maximumSweeps = 200;

// A dense polyline is fitted to at most about this many of its points (and the points that
// carry its shape): the fit is measured against all of them.
constexpr int fittedPoints = 50;

// An open polyline this many times longer than the largest side of its box winds round and round
// (a screw's thread).
constexpr double windingLength = 8.0;

double coordinate(const Point3D& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

gp_Pnt pointOf(const Point3D& p)
{
    return gp_Pnt(p.x, p.y, p.z);
}

double largestBoxSide(int count, const Point3D points[])
{
    double low[3], high[3];
    for (int axis = 0; axis < 3; ++axis)
        low[axis] = high[axis] = coordinate(points[0], axis);
    for (int i = 1; i < count; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], coordinate(points[i], axis));
            high[axis] = std::max(high[axis], coordinate(points[i], axis));
        }
    }
    return std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
}

double squaredDistanceToSegment(const Point3D& p, const Point3D& a, const Point3D& b)
{
    const double ab[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const double ap[3] = {p.x - a.x, p.y - a.y, p.z - a.z};
    const double length = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    const double t = length > 0.0 ? std::clamp((ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / length, 0.0, 1.0) : 0.0;
    const double d[3] = {ap[0] - t * ab[0], ap[1] - t * ab[1], ap[2] - t * ab[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// Marks the points that carry the shape of the open polyline: from the end points on, the point
// farthest from the chord of its stretch while it lies farther than the tolerance.
void markShapePoints(const std::vector<Point3D>& points, double tolerance, std::vector<bool>& kept)
{
    std::vector<std::pair<size_t, size_t>> stretches = {{0, points.size() - 1}};
    kept.front() = kept.back() = true;
    while (!stretches.empty()) {
        const auto [a, b] = stretches.back();
        stretches.pop_back();
        double farthest = tolerance * tolerance;
        size_t at = a;
        for (size_t i = a + 1; i < b; ++i) {
            const double d = squaredDistanceToSegment(points[i], points[a], points[b]);
            if (d > farthest) {
                farthest = d;
                at = i;
            }
        }
        if (at == a)
            continue;
        kept[at] = true;
        stretches.push_back({a, at});
        stretches.push_back({at, b});
    }
}

// A dense polyline thinned for the fit: every k-th point, so that no long stretch goes
// unmeasured, and every point the shape needs within a quarter of the fitting tolerance's
// distance. Polylines of up to `fittedPoints` points stay as they are.
std::vector<Point3D> thinnedForFitting(const std::vector<Point3D>& points, bool closed, double edgeTolerance)
{
    const size_t count = points.size();
    if (count <= static_cast<size_t>(fittedPoints))
        return points;
    // A closed polyline is thinned as the open one that returns to its first point.
    std::vector<Point3D> open = points;
    if (closed)
        open.push_back(points.front());
    std::vector<bool> kept(open.size(), false);
    const size_t step = (count + fittedPoints - 1) / fittedPoints;
    for (size_t i = 0; i < open.size(); i += step)
        kept[i] = true;
    markShapePoints(open, 0.5 * std::sqrt(std::max(edgeTolerance, 0.0)), kept);
    if (closed)
        kept.back() = false;
    std::vector<Point3D> thinned;
    for (size_t i = 0; i < count; ++i)
        if (kept[i])
            thinned.push_back(open[i]);
    return thinned;
}

double polylineLength(const std::vector<Point3D>& points)
{
    double length = 0.0;
    for (size_t i = 1; i < points.size(); ++i) {
        const double d[3] = {points[i].x - points[i - 1].x, points[i].y - points[i - 1].y, points[i].z - points[i - 1].z};
        length += std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
    return length;
}

// A cubic through the open polyline of points scaled to a unit box, approximated by least squares
// to within half the tolerance's distance of every point; null when the approximation fails. The
// descent's hundred samples would lie turns apart along a winding polyline, so its measure could
// not follow the curve: it doubled the knots to their bound, at a cost growing with the square of
// the points, and still left the curve far off the turns.
Handle(Geom_BSplineCurve) approximatedWinding(const std::vector<Point3D>& scaled, double edgeTolerance)
{
    TColgp_Array1OfPnt points(1, static_cast<int>(scaled.size()));
    for (size_t i = 0; i < scaled.size(); ++i)
        points.SetValue(static_cast<int>(i) + 1, pointOf(scaled[i]));
    try {
        GeomAPI_PointsToBSpline approximation(points, Approx_ChordLength, 3, 3, GeomAbs_C2,
                                              0.5 * std::sqrt(edgeTolerance));
        return approximation.IsDone() ? approximation.Curve() : Handle(Geom_BSplineCurve)();
    } catch (const Standard_Failure&) {
        return Handle(Geom_BSplineCurve)();
    }
}

// The points of the polyline that the initial curve interpolates. An open polyline that returns
// to its start (a loop with one corner) takes them all round as a closed one does: through its
// ends and middle alone the first curve would run there and back along one chord, and the fit
// could wrap its first half round either side of the loop, against the polyline's direction.
std::vector<int> interpolatedIndices(const std::vector<Point3D>& points, bool closed)
{
    const int count = static_cast<int>(points.size());
    const Point3D& start = points.front();
    const Point3D& end = points.back();
    const bool returns = start.x == end.x && start.y == end.y && start.z == end.z;
    std::vector<int> indices;
    if (count <= 5) {
        for (int i = 0; i < count; ++i)
            indices.push_back(i);
    } else if (closed || returns) {
        const int k = count / 5;
        indices = {0, k, 2 * k, 3 * k, 4 * k, count - 1};
    } else {
        indices = {0, count / 2, count - 1};
    }
    return indices;
}

// One descent step for every free pole; the end poles of an open curve stay. False, the poles
// not moved yet left as they are, once the thread's stop says so.
bool sweepPoles(const Handle(Geom_BSplineCurve)& curve, KeptDeviation& deviation, bool closed)
{
    const int first = closed ? 1 : 2;
    const int last = closed ? curve->NbPoles() : curve->NbPoles() - 1;
    for (int i = first; i <= last; ++i) {
        // A sweep of a long border takes long: its stop is asked before each pole.
        if (ThreadStop::stopped())
            return false;
        const gp_Pnt start = curve->Pole(i);
        const double weight = curve->Weight(i);
        deviation.beginPole(i);
        SplineMatcher matcher(curve, i, deviation);
        Purple::GradientDescent descent(&matcher);
        descent.setMaximumNumberOfIterations(1);
        descent.setInitialArgument(Vector<double>(3, 0.0));
        const Vector<double> d = descent.minimize();
        curve->SetPole(i, gp_Pnt(start.X() + d[0], start.Y() + d[1], start.Z() + d[2]), weight);
        deviation.settle();
    }
    return true;
}

void insertMidKnots(const Handle(Geom_BSplineCurve)& curve)
{
    TColStd_Array1OfReal knots(1, curve->NbKnots());
    curve->Knots(knots);
    for (int k = knots.Upper() - 1; k >= 1; --k)
        curve->InsertKnot((knots(k) + knots(k + 1)) / 2.0, 1, 0.0, true);
}

// Moves the poles until the curve follows the points within the edge tolerance, doubling the
// knots whenever the sweeps stall; the curve as it is once the thread's stop says so.
void refineCurve(const Handle(Geom_BSplineCurve)& curve, int count, const Point3D points[], bool closed,
                 double edgeTolerance)
{
    KeptDeviation deviation(curve, count, points, closed, edgeTolerance);
    int far = 0;
    double previous = deviation.deviation(far);
    int doublings = 0;
    for (int sweep = 0; previous > 0.0; ++sweep) {
        if (sweep == maximumSweeps) {
            trace() << "fitEdgeToPolyline: stopped after " << sweep << " sweeps, deviation " << previous
                      << std::endl;
            return;
        }
        if (!sweepPoles(curve, deviation, closed))
            return;
        const double current = deviation.deviation(far);
        const bool stalled = current > stallRatio * previous;
        previous = current;
        if (!stalled)
            continue;
        if (current <= edgeTolerance && far <= 1)
            return;
        if (doublings == maximumKnotDoublings || curve->NbPoles() >= count) {
            trace() << "fitEdgeToPolyline: stopped at " << curve->NbPoles() << " poles, deviation " << current
                      << std::endl;
            return;
        }
        insertMidKnots(curve);
        ++doublings;
        deviation = KeptDeviation(curve, count, points, closed, edgeTolerance);
    }
}

} // namespace

bool isStraight(int count, const Point3D points[])
{
    if (count == 2)
        return true;
    const Point3D& first = points[0];
    const Point3D& last = points[count - 1];
    const double d[3] = {last.x - first.x, last.y - first.y, last.z - first.z};
    if (d[0] == 0.0 && d[1] == 0.0 && d[2] == 0.0)
        return false;
    int a = 0;
    if (std::fabs(d[1]) > std::fabs(d[0]))
        a = 1;
    if (std::fabs(d[2]) > std::fabs(d[0]) && std::fabs(d[2]) > std::fabs(d[1]))
        a = 2;
    const double tolerance = 1e-7 * std::fabs(d[a]);
    for (int i = 1; i < count - 1; ++i) {
        const double t = (coordinate(points[i], a) - coordinate(first, a)) / d[a];
        for (int o = 0; o < 3; ++o) {
            if (o != a && std::fabs(coordinate(first, o) + t * d[o] - coordinate(points[i], o)) > tolerance)
                return false;
        }
    }
    return true;
}

double curveDeviation(const Handle(Geom_BSplineCurve)& curve, int count, const Point3D points[], int& far,
                      bool closed, double edgeTolerance)
{
    return KeptDeviation(curve, count, points, closed, edgeTolerance).deviation(far);
}

TopoDS_Edge fitEdgeToPolyline(int count, const Point3D points[], bool closed, double edgeTolerance)
{
    std::vector<Point3D> scaled(points, points + count);
    if (isStraight(count, points)) {
        scaled[1] = points[count - 1];
        scaled.resize(2);
    }
    const int n = static_cast<int>(scaled.size());
    const double l = largestBoxSide(n, scaled.data());
    if (!(l > 0.0))
        return TopoDS_Edge();
    for (Point3D& p : scaled)
        p = {p.x / l, p.y / l, p.z / l};
    const auto edgeOn = [l](const Handle(Geom_BSplineCurve)& curve) {
        for (int i = 1; i <= curve->NbPoles(); ++i)
            curve->SetPole(i, gp_Pnt(curve->Pole(i).XYZ() * l));
        BRepBuilderAPI_MakeEdge edge(curve);
        return edge.IsDone() ? edge.Edge() : TopoDS_Edge();
    };

    try {
        if (!closed && edgeTolerance > 0.0 && polylineLength(scaled) > windingLength) {
            if (const Handle(Geom_BSplineCurve) curve = approximatedWinding(scaled, edgeTolerance); !curve.IsNull())
                return edgeOn(curve);
        }
        scaled = thinnedForFitting(scaled, closed, edgeTolerance);
        const int fitted = static_cast<int>(scaled.size());
        const std::vector<int> indices = interpolatedIndices(scaled, closed);
        Handle(TColgp_HArray1OfPnt) through = new TColgp_HArray1OfPnt(1, static_cast<int>(indices.size()));
        for (size_t i = 0; i < indices.size(); ++i) {
            const Point3D& p = scaled[indices[i]];
            through->SetValue(static_cast<int>(i) + 1, gp_Pnt(p.x, p.y, p.z));
        }
        GeomAPI_Interpolate interpolation(through, closed, 1e-7);
        interpolation.Perform();
        if (!interpolation.IsDone())
            return TopoDS_Edge();
        Handle(Geom_BSplineCurve) curve = interpolation.Curve();
        if (fitted >= 6)
            refineCurve(curve, fitted, scaled.data(), closed, edgeTolerance);
        return edgeOn(curve);
    } catch (const Standard_Failure& failure) {
        trace() << "fitEdgeToPolyline: " << failure.GetMessageString() << std::endl;
        return TopoDS_Edge();
    }
}

// Straight edges between the points where the polyline turns (a closed one round to its
// first corner, an open one from end to end); empty when an edge cannot be made.
std::vector<TopoDS_Edge> polygonEdges(const std::vector<Point3D>& polyline, bool closed)
{
    std::vector<gp_Pnt> corners;
    const size_t n = polyline.size();
    for (size_t i = 0; i < n; ++i) {
        const gp_Pnt point = pointOf(polyline[i]);
        if (!closed && (i == 0 || i + 1 == n)) {
            corners.push_back(point);
            continue;
        }
        const gp_Vec in(pointOf(polyline[(i + n - 1) % n]), point), out(point, pointOf(polyline[(i + 1) % n]));
        if (in.Crossed(out).Magnitude() > straightAngle * in.Magnitude() * out.Magnitude() || in.Dot(out) < 0.0)
            corners.push_back(point);
    }
    if (corners.size() < (closed ? 3u : 2u))
        return {};
    std::vector<TopoDS_Vertex> vertices;
    for (const gp_Pnt& corner : corners)
        vertices.push_back(BRepBuilderAPI_MakeVertex(corner));
    std::vector<TopoDS_Edge> edges;
    for (size_t i = 0; i + (closed ? 0 : 1) < vertices.size(); ++i) {
        BRepBuilderAPI_MakeEdge edge(vertices[i], vertices[(i + 1) % vertices.size()]);
        if (!edge.IsDone())
            return {};
        edges.push_back(edge.Edge());
    }
    return edges;
}
