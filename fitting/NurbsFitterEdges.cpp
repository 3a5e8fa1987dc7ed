#include "fitting/NurbsFitter.h"

#include "fitting/BorderChains.h"
#include "fitting/EdgeFitting.h"
#include "regions/VectorHelpers.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#include <vtkPoints.h>

#include <algorithm>
#include <cmath>

namespace {

double squaredLength(const Point3D& a, const Point3D& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return dx * dx + dy * dy + dz * dz;
}

gp_Pnt pntOf(const Point3D& p)
{
    return gp_Pnt(p.x, p.y, p.z);
}

double turningAngle(const Point3D& previous, const Point3D& point, const Point3D& next)
{
    const double in[3] = {point.x - previous.x, point.y - previous.y, point.z - previous.z};
    const double out[3] = {next.x - point.x, next.y - point.y, next.z - point.z};
    double angle = 0.0;
    return angleBetweenVectors(in, out, angle);
}

// The straight-run test looks at least this share of the loop's length to either side of a point.
constexpr double straightnessReach = 1.0 / 400.0;

// The length along the points from point 0 to each point j, over the given number of
// segments (segment j joins point j to point j + 1, wrapping round to the first point).
std::vector<double> lengthsAlong(const std::vector<Point3D>& points, size_t segments)
{
    const size_t n = points.size();
    std::vector<double> along(segments + 1, 0.0);
    for (size_t j = 0; j < segments; ++j)
        along[j + 1] = along[j] + std::sqrt(squaredLength(points[j % n], points[(j + 1) % n]));
    return along;
}

// Each point's turning angle between the chords to the points at least the reach away along
// the loop on either side, or to the nearest sharp corner before that. A densely sampled curve
// turns by as much over that stretch as a sparsely sampled one over a segment, so whether the
// loop runs straight depends on its shape, not on how densely it was sampled.
std::vector<double> reachAngles(const std::vector<Point3D>& loop, const std::vector<double>& angles, double limit)
{
    const int n = static_cast<int>(loop.size());
    // The length along the loop from point 0 to point j, over three rounds of the loop: point i
    // is looked at as point i + n, with a whole round on either side.
    const std::vector<double> along = lengthsAlong(loop, 3 * static_cast<size_t>(n));
    const double reach = straightnessReach * along[n];
    // The number of points back to the nearest sharp corner before each point, and ahead to the
    // nearest after it (n when the loop has none).
    std::vector<int> cornerBack(n, n), cornerAhead(n, n);
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < n; ++i) {
            const int previous = (i + n - 1) % n;
            cornerBack[i] = std::min(cornerBack[i], angles[previous] > limit ? 1 : cornerBack[previous] + 1);
        }
    for (int round = 0; round < 2; ++round)
        for (int i = n - 1; i >= 0; --i) {
            const int next = (i + 1) % n;
            cornerAhead[i] = std::min(cornerAhead[i], angles[next] > limit ? 1 : cornerAhead[next] + 1);
        }
    const int most = std::max(1, n / 2);
    std::vector<double> result(n);
    for (int i = 0; i < n; ++i) {
        const int at = i + n;
        // The nearest points at least the reach away, counted in points.
        const auto behind = std::upper_bound(along.begin() + i, along.begin() + at, along[at] - reach);
        const int back = std::max(1, at - static_cast<int>(behind - along.begin()) + 1);
        const auto beyond = std::lower_bound(along.begin() + at + 1, along.begin() + at + n + 1, along[at] + reach);
        const int forth = static_cast<int>(beyond - along.begin()) - at;
        const int b = std::min({back, cornerBack[i], most});
        const int f = std::min({forth, cornerAhead[i], most});
        result[i] = turningAngle(loop[(i - b + n) % n], loop[i], loop[(i + f) % n]);
    }
    return result;
}

// Corners of a loop with its turning angles: points sharper than the limit, and both ends of
// every straight run (two or more points in a row that turn by no more than the straight angle
// over their reach).
std::vector<bool> cornerFlags(const std::vector<double>& angles, const std::vector<double>& reached, double limit)
{
    const int n = static_cast<int>(angles.size());
    std::vector<bool> corner(n, false);
    bool run = false;
    for (int i = 0; i < n; ++i) {
        corner[i] = angles[i] > limit;
        if (run) {
            if (!(reached[i] > straightAngle))
                continue;
            corner[i] = true;
        }
        if (reached[(i + 1) % n] < straightAngle && reached[(i + 2) % n] < straightAngle) {
            corner[i] = true;
            run = true;
        } else {
            run = false;
        }
    }
    return corner;
}

// Long segments are divided into pieces of no less than this share of the loop's length, which
// bounds the points; no edge between corners is shorter.
constexpr double finestShare = 1.0 / 400.0;

// The corner of a straight run this share of an open polyline's length from an end, or nearer,
// is no corner.
constexpr double sliverShare = 1.0 / 50.0;

// Clears the corners of an open polyline's straight runs that lie within the sliver share of
// its length from an end, as where a cut across a mesh begins with a sliver of a cell: the
// edge there would be shorter than the tolerance of the faces along it, which their healing
// gives, and would shrink away on one side only. Corners sharper than the limit stay.
void clearCornersBesideEnds(const std::vector<Point3D>& polyline, const std::vector<double>& angles, double limit,
                            std::vector<bool>& corner)
{
    const size_t n = polyline.size();
    const std::vector<double> along = lengthsAlong(polyline, n - 1);
    const double sliver = sliverShare * along.back();
    for (size_t i = 1; i + 1 < n; ++i) {
        if (corner[i] && !(angles[i] > limit) && (along[i] < sliver || along.back() - along[i] < sliver))
            corner[i] = false;
    }
}

// Clears the corners that are no sharper than the limit and lie nearer along the polyline than
// the finest share of its length to the corner before them (or to a sharper one after them), as
// where a scan's noise ends one straight run a short step before the next begins: the edge
// between would be shorter than the tolerance the noisy faces along it get, and their healing
// would remove it in one face only.
void clearCrowdedCorners(const std::vector<Point3D>& polyline, bool closed, const std::vector<double>& angles,
                         double limit, std::vector<bool>& corner)
{
    const size_t n = polyline.size();
    const std::vector<double> along = lengthsAlong(polyline, n);
    const double shortest = finestShare * (closed ? along[n] : along[n - 1]);
    // A closed loop comes back to its first point after the last.
    const size_t last = closed && corner[0] ? n : n - 1;
    size_t kept = n;
    for (size_t i = 0; i <= last; ++i) {
        if (!corner[i % n])
            continue;
        const bool sharp = angles[i % n] > limit;
        if (kept == n || !(along[i] - along[kept] < shortest)) {
            kept = i;
        } else if (!sharp && i < n) {
            corner[i] = false;
        } else if (!(angles[kept % n] > limit)) {
            corner[kept % n] = false;
            kept = i;
        }
    }
}

// The points of a loop of ids whose first id is repeated at the end, without the repeat.
std::vector<Point3D> loopPoints(vtkIdType idCount, const vtkIdType ids[], vtkPoints* points)
{
    std::vector<Point3D> loop(std::max<vtkIdType>(idCount - 1, 0));
    for (size_t i = 0; i < loop.size(); ++i) {
        double p[3];
        points->GetPoint(ids[i], p);
        loop[i] = {p[0], p[1], p[2]};
    }
    return loop;
}

// Divides the long segments of a polyline evenly (a closed one's closing segment too). CAD
// exporters write a straight side as one long segment beside short ones on the curves: divided,
// the side shows as a straight run with corners at its ends, and the fitted edges are measured
// along it, not only at its ends.
void divideLongSegments(std::vector<Point3D>& loop, bool closed)
{
    const size_t n = loop.size();
    const size_t segments = closed ? n : n - 1;
    std::vector<double> lengths(segments);
    double total = 0.0;
    for (size_t i = 0; i < segments; ++i) {
        lengths[i] = std::sqrt(squaredLength(loop[i], loop[(i + 1) % n]));
        total += lengths[i];
    }
    std::vector<double> sorted = lengths;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(segments / 2), sorted.end());
    const double piece = std::max(NurbsFitter::longSegment * sorted[segments / 2], finestShare * total);
    if (!(piece > 0.0))
        return;
    std::vector<Point3D> divided;
    for (size_t i = 0; i < n; ++i) {
        const Point3D& a = loop[i];
        divided.push_back(a);
        if (i == segments)
            break;
        const Point3D& b = loop[(i + 1) % n];
        const int parts = lengths[i] > piece ? static_cast<int>(std::ceil(lengths[i] / piece)) : 1;
        for (int k = 1; k < parts; ++k) {
            const double t = double(k) / parts;
            divided.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)});
        }
    }
    loop.swap(divided);
}

// Whether the open polyline runs along the line between its ends, each point within the
// root-mean-square edge tolerance of the line's length.
bool straightWithin(const std::vector<Point3D>& polyline, double edgeTolerance)
{
    const gp_Pnt start = pntOf(polyline.front());
    const gp_Vec along(start, pntOf(polyline.back()));
    const double length = along.Magnitude();
    if (!(length > 0.0))
        return false;
    const double limit = std::sqrt(std::max(edgeTolerance, 0.0)) * length;
    double reached = -limit;
    for (const Point3D& point : polyline) {
        const gp_Vec to(start, pntOf(point));
        const double t = to.Dot(along) / length;
        if (to.Crossed(along).Magnitude() / length > limit || t < reached - limit || t > length + limit)
            return false;
        reached = std::max(reached, t);
    }
    return true;
}

} // namespace

int NurbsFitter::removeClosePoints(int count, Point3D points[], bool closed, double dihedralAngle)
{
    if (count < 2)
        return count;
    double sum = 0.0;
    for (int i = 0; i + 1 < count; ++i)
        sum += squaredLength(points[i], points[i + 1]);
    const double threshold = 0.001 * sum / (count - 1);
    const double cornerLimit = dihedralAngle * radiansPerDegree;
    // A closed polygon needs three corners and an open polyline its two ends.
    const int fewest = closed ? 3 : 2;
    int kept = count;
    auto angleAt = [&](int i) {
        return turningAngle(points[(i + kept - 1) % kept], points[i], points[(i + 1) % kept]);
    };
    for (int i = closed ? count : count - 1; i >= 1 && kept > fewest; --i) {
        const int successor = i - 1 == kept - 1 ? 0 : i;
        if (!(squaredLength(points[i - 1], points[successor]) < threshold))
            continue;
        // A short side between two corners (the end of a sliver) is part of the shape, not crowding.
        if (angleAt(i - 1) > cornerLimit && angleAt(successor) > cornerLimit)
            continue;
        std::copy(points + i, points + kept, points + i - 1);
        --kept;
    }
    return kept;
}

NurbsFitter::PreparedLoop NurbsFitter::prepareLoop(vtkIdType idCount, const vtkIdType ids[], vtkPoints* points) const
{
    return preparePolyline(loopPoints(idCount, ids, points), true);
}

NurbsFitter::PreparedLoop NurbsFitter::preparePolyline(std::vector<Point3D> polyline, bool closed) const
{
    PreparedLoop prepared;
    std::vector<Point3D>& loop = prepared.points;
    loop = std::move(polyline);
    const Point3D start = loop.empty() ? Point3D() : loop.front();
    int n = removeClosePoints(static_cast<int>(loop.size()), loop.data(), closed, dihedralAngle);
    if (n < (closed ? 3 : 2)) {
        loop.clear();
        return prepared;
    }
    loop.resize(n);
    // An open polyline keeps its ends, where the edges of its neighbours begin.
    if (!closed)
        loop.front() = start;
    divideLongSegments(loop, closed);
    n = static_cast<int>(loop.size());

    std::vector<double> angles(n, M_PI);
    for (int i = closed ? 0 : 1; i < (closed ? n : n - 1); ++i)
        angles[i] = turningAngle(loop[(i + n - 1) % n], loop[i], loop[(i + 1) % n]);
    if (closed) {
        int sharpest = 0;
        double largest = 0.0;
        for (int i = 0; i < n; ++i) {
            if (angles[i] > largest) {
                largest = angles[i];
                sharpest = i;
            }
        }
        std::rotate(loop.begin(), loop.begin() + sharpest, loop.end());
        std::rotate(angles.begin(), angles.begin() + sharpest, angles.end());
    }
    const double limit = dihedralAngle * radiansPerDegree;
    std::vector<double> reached = reachAngles(loop, angles, limit);
    // The reach of an open polyline's ends would wrap round to the other end: they are corners.
    if (!closed)
        reached.front() = reached.back() = M_PI;
    prepared.corner = cornerFlags(angles, reached, limit);
    if (!closed)
        clearCornersBesideEnds(loop, angles, limit, prepared.corner);
    clearCrowdedCorners(loop, closed, angles, limit, prepared.corner);
    const auto lastCorner = std::find(prepared.corner.rbegin(), prepared.corner.rend(), true);
    if (lastCorner != prepared.corner.rend())
        prepared.firstCorner = closed ? n - 1 - static_cast<int>(lastCorner - prepared.corner.rbegin()) : 0;
    return prepared;
}

std::vector<Point3D> NurbsFitter::loopCorners(vtkIdType idCount, const vtkIdType ids[], vtkPoints* points) const
{
    const PreparedLoop loop = prepareLoop(idCount, ids, points);
    std::vector<Point3D> corners;
    const int n = static_cast<int>(loop.points.size());
    for (int k = 0; loop.firstCorner >= 0 && k < n; ++k) {
        const int i = (loop.firstCorner + k) % n;
        if (loop.corner[i])
            corners.push_back(loop.points[i]);
    }
    return corners;
}

std::vector<TopoDS_Shape> NurbsFitter::fitBoundaryEdges(vtkIdType idCount, const vtkIdType ids[], vtkPoints* points)
{
    edges.clear();
    for (const TopoDS_Edge& edge : fitPrepared(prepareLoop(idCount, ids, points), true))
        edges.push_back(edge);
    std::vector<TopoDS_Shape> result;
    result.swap(edges);
    return result;
}

std::vector<TopoDS_Edge> NurbsFitter::fitPrepared(const PreparedLoop& prepared, bool closed) const
{
    const std::vector<Point3D>& loop = prepared.points;
    const int n = static_cast<int>(loop.size());
    if (n < (closed ? 3 : 2))
        return {};
    std::vector<TopoDS_Edge> fitted;
    // A piece that runs straight within the tolerance is a line, so flats and chamfers stay exact.
    auto fitPiece = [&](const std::vector<Point3D>& piece) {
        const Point3D ends[2] = {piece.front(), piece.back()};
        if (straightWithin(piece, edgeTolerance))
            fitted.push_back(fitEdgeToPolyline(2, ends, false, edgeTolerance));
        else
            fitted.push_back(fitEdgeToPolyline(static_cast<int>(piece.size()), piece.data(), false, edgeTolerance));
    };
    if (prepared.firstCorner < 0) {
        fitted.push_back(fitEdgeToPolyline(n, loop.data(), true, edgeTolerance));
    } else {
        // Round a closed loop back to its first corner; along an open one from end to end.
        std::vector<Point3D> piece;
        for (int k = 0; k < (closed ? n + 1 : n); ++k) {
            const int i = (prepared.firstCorner + k) % n;
            if (prepared.corner[i] && !piece.empty()) {
                piece.push_back(loop[i]);
                fitPiece(piece);
                piece.clear();
            }
            piece.push_back(loop[i]);
        }
    }
    if (std::any_of(fitted.begin(), fitted.end(), [](const TopoDS_Edge& edge) { return edge.IsNull(); }))
        return {};
    return fitted;
}

std::vector<TopoDS_Edge> NurbsFitter::fitBorder(const std::vector<Point3D>& polyline, bool closed) const
{
    return fitPrepared(preparePolyline(polyline, closed), closed);
}

bool NurbsFitter::collapsesSide(const std::vector<Point3D>& loop)
{
    const BorderChains::Fit fit = [this](const std::vector<Point3D>& polyline, bool closed) {
        return fitBorder(polyline, closed);
    };
    return borders && borders->collapsesSide(loop, fit, borderRegion);
}

std::vector<TopoDS_Shape> NurbsFitter::loopEdges(vtkIdType idCount, const vtkIdType ids[], vtkPoints* points)
{
    // The loop's points; coinciding points are one.
    std::vector<Point3D> loop;
    for (const Point3D& point : loopPoints(idCount, ids, points)) {
        if (loop.empty() || squaredLength(point, loop.back()) > 0.0)
            loop.push_back(point);
    }
    if (loop.size() > 1 && squaredLength(loop.front(), loop.back()) == 0.0)
        loop.pop_back();
    if (borders && loop.size() >= 3) {
        const BorderChains::Fit fit = [this](const std::vector<Point3D>& polyline, bool closed) {
            return fitBorder(polyline, closed);
        };
        if (polygonBorders)
            borders->refitUntaken(loop, polygonEdges, faceAttempt);
        // A small planar region, as a triangle of a region converted triangle by triangle, keeps
        // its own mesh edges where it shares no border or cut: a curve through two of its sides
        // would bow off its corner, and the triangle beside it along a side would not meet it.
        const BorderChains::Fit alone = straightLoops ? BorderChains::Fit(polygonEdges) : BorderChains::Fit();
        bool onePoint = false;
        const std::vector<TopoDS_Edge> shared = borders->loopEdges(loop, fit, faceAttempt, alone, &onePoint);
        loopAtOnePoint = loopAtOnePoint || onePoint;
        return std::vector<TopoDS_Shape>(shared.begin(), shared.end());
    }
    if (!straightLoops)
        return fitBoundaryEdges(idCount, ids, points);
    // The loop's own mesh edges, joined where they run straight on.
    const std::vector<TopoDS_Edge> polygon = polygonEdges(loop, true);
    return std::vector<TopoDS_Shape>(polygon.begin(), polygon.end());
}
