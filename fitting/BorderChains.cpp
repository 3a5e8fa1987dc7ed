#include "fitting/BorderChains.h"

#include "fitting/EdgeFitting.h"
#include "regions/CadImport.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepTools_ReShape.hxx>
#include <Bnd_Box.hxx>
#include <BndLib_Add3dCurve.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Precision.hxx>
#include <ShapeAnalysis_Curve.hxx>
#include <ShapeBuild_Edge.hxx>
#include <ShapeFix_Edge.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <set>

namespace {

using Key = std::array<double, 3>;

Key keyOf(const Point3D& p)
{
    return {p.x, p.y, p.z};
}

gp_Pnt pntOf(const Point3D& p)
{
    return gp_Pnt(p.x, p.y, p.z);
}

std::vector<Key> keysOf(const std::vector<Point3D>& points)
{
    std::vector<Key> keys(points.size());
    std::transform(points.begin(), points.end(), keys.begin(), keyOf);
    return keys;
}

// Turns the polyline into its own direction (and, closed, its own start), the same whichever
// way round it was given. True when it was turned round.
bool takeOwnDirection(std::vector<Point3D>& points, bool closed)
{
    std::vector<Key> keys = keysOf(points);
    if (closed) {
        const auto start = std::min_element(keys.begin(), keys.end()) - keys.begin();
        std::rotate(keys.begin(), keys.begin() + start, keys.end());
        std::rotate(points.begin(), points.begin() + start, points.end());
    }
    std::vector<Key> backwards(keys.rbegin(), keys.rend());
    if (closed)
        std::rotate(backwards.rbegin(), backwards.rbegin() + 1, backwards.rend());
    if (!(backwards < keys))
        return false;
    std::reverse(points.begin(), points.end());
    if (closed)
        std::rotate(points.rbegin(), points.rbegin() + 1, points.rend());
    return true;
}

// A new edge on a copy of the edge's curve from one parameter to the other; null when the
// range is empty or the edge cannot be made.
TopoDS_Edge edgeOn(const TopoDS_Edge& edge, double from, double to)
{
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    if (curve.IsNull() || !(to - from > 1e-9 * (last - first)))
        return TopoDS_Edge();
    BRepBuilderAPI_MakeEdge made(Handle(Geom_Curve)::DownCast(curve->Copy()), from, to);
    return made.IsDone() ? made.Edge() : TopoDS_Edge();
}

// The period of the edge's curve, 0 when it is not periodic.
double periodOf(const TopoDS_Edge& edge)
{
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    return !curve.IsNull() && curve->IsPeriodic() ? curve->Period() : 0.0;
}

// Whether the edge's curve and its p-curve on the face are periodic: a part of them may run on
// across the curve's seam.
bool periodicOn(const TopoDS_Edge& edge, const TopoDS_Face& face)
{
    double first = 0.0, last = 0.0;
    const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, first, last);
    return periodOf(edge) > 0.0 && !pcurve.IsNull() && pcurve->IsPeriodic();
}

double largestSideOf(const Bnd_Box& box)
{
    if (box.IsVoid())
        return 0.0;
    double xmin = 0.0, ymin = 0.0, zmin = 0.0, xmax = 0.0, ymax = 0.0, zmax = 0.0;
    box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    return std::max({xmax - xmin, ymax - ymin, zmax - zmin});
}

TopoDS_Edge copyOf(const TopoDS_Edge& edge)
{
    double first = 0.0, last = 0.0;
    BRep_Tool::Range(edge, first, last);
    return edgeOn(edge, first, last);
}

// How far apart single precision may leave two points that stand for one, with coordinates as
// large as those of the points: far from the origin, points a clip made and an STL stored.
double singleRounding(std::initializer_list<gp_Pnt> points)
{
    double largest = 0.0;
    for (const gp_Pnt& q : points)
        largest = std::max({largest, std::abs(q.X()), std::abs(q.Y()), std::abs(q.Z())});
    return 2.0 * std::numeric_limits<float>::epsilon() * largest;
}

// True when the point lies on the segment between its ends, within a small share of its length
// or within single-precision rounding: far from the origin a point a clip made on the segment,
// stored as an STL stores it, lies off it by more.
bool onSegment(const Point3D& point, const Point3D& a, const Point3D& b)
{
    const gp_Pnt p = pntOf(point), start = pntOf(a), end = pntOf(b);
    const gp_Vec along(start, end);
    const double length = along.Magnitude();
    if (!(length > 0.0))
        return false;
    const double rounding = singleRounding({p, start, end});
    const double t = gp_Vec(start, p).Dot(along) / (length * length);
    return t > 0.0 && t < 1.0 && p.Distance(start.Translated(t * along)) < std::max(1e-5 * length, rounding);
}

// The polyline (closed: a loop) without the points that lie within the distance of the point
// kept before them or of its end, its first and (open) last point kept. A clip through a cell
// near its corner leaves two points a hair apart, where the fit may end an edge and begin the
// next: the healing would shrink the edge between them to nothing in one face and keep it in
// the face beside it.
std::vector<Point3D> pointsApart(const std::vector<Point3D>& points, bool closed, double distance)
{
    const gp_Pnt end = pntOf(closed ? points.front() : points.back());
    std::vector<Point3D> apart = {points.front()};
    for (size_t i = 1; i + (closed ? 0 : 1) < points.size(); ++i) {
        const gp_Pnt p = pntOf(points[i]);
        if (p.Distance(pntOf(apart.back())) >= distance && p.Distance(end) >= distance)
            apart.push_back(points[i]);
    }
    if (!closed)
        apart.push_back(points.back());
    return apart;
}

// The polyline (closed: a loop) without the points where the edges fitted to it that are
// shorter than the length end, or begin where one ends at the polyline's end: its ends stay.
std::vector<Point3D> withoutShortEdgeEnds(const std::vector<Point3D>& points, bool closed,
                                          const std::vector<TopoDS_Edge>& edges, double length)
{
    const gp_Pnt first = pntOf(points.front()), last = pntOf(points.back());
    std::vector<gp_Pnt> dropped;
    for (const TopoDS_Edge& edge : edges) {
        const BRepAdaptor_Curve curve(edge);
        if (!(GCPnts_AbscissaPoint::Length(curve) < length))
            continue;
        const bool reversed = edge.Orientation() == TopAbs_REVERSED;
        const gp_Pnt start = curve.Value(reversed ? curve.LastParameter() : curve.FirstParameter());
        const gp_Pnt end = curve.Value(reversed ? curve.FirstParameter() : curve.LastParameter());
        const bool atEnd = end.Distance(first) <= Precision::Confusion()
            || (!closed && end.Distance(last) <= Precision::Confusion());
        dropped.push_back(atEnd ? start : end);
    }
    std::vector<Point3D> kept;
    for (size_t i = 0; i < points.size(); ++i) {
        const bool end = i == 0 || (!closed && i + 1 == points.size());
        if (end || std::none_of(dropped.begin(), dropped.end(), [&](const gp_Pnt& p) {
                return p.Distance(pntOf(points[i])) <= Precision::Confusion();
            }))
            kept.push_back(points[i]);
    }
    return kept;
}

// The distance from the point to the segment between a and b.
double distanceToSegment(const gp_Pnt& point, const gp_Pnt& a, const gp_Pnt& b)
{
    const gp_Vec ab(a, b);
    const double length2 = ab.SquareMagnitude();
    const double t = length2 > 0.0 ? std::clamp(gp_Vec(a, point).Dot(ab) / length2, 0.0, 1.0) : 0.0;
    return point.Distance(a.Translated(t * ab));
}

// The largest distance from the curves of the edges to the polyline's segments (closed: a loop),
// over a few samples of each, or from the polyline's points to the curves; infinite without edges.
double farthestFromPolyline(const std::vector<TopoDS_Edge>& edges, const std::vector<Point3D>& polyline, bool closed)
{
    constexpr int samples = 16;
    if (edges.empty())
        return std::numeric_limits<double>::infinity();
    const size_t n = polyline.size();
    double farthest = 0.0;
    for (const TopoDS_Edge& edge : edges) {
        double first = 0.0, last = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
        if (curve.IsNull())
            return std::numeric_limits<double>::infinity();
        for (int i = 0; i <= samples; ++i) {
            const gp_Pnt p = curve->Value(first + (last - first) * i / samples);
            double nearest = std::numeric_limits<double>::infinity();
            for (size_t k = 0; k + (closed ? 0 : 1) < n; ++k)
                nearest = std::min(nearest, distanceToSegment(p, pntOf(polyline[k]), pntOf(polyline[(k + 1) % n])));
            farthest = std::max(farthest, nearest);
        }
    }
    // Curves may also cut across a bend of the polyline between their samples.
    ShapeAnalysis_Curve projector;
    for (const Point3D& point : polyline) {
        double nearest = std::numeric_limits<double>::infinity();
        for (const TopoDS_Edge& edge : edges) {
            double first = 0.0, last = 0.0;
            const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
            gp_Pnt projected;
            double parameter = 0.0;
            nearest = std::min(nearest,
                               projector.Project(curve, pntOf(point), 1e-9, projected, parameter, first, last, false));
        }
        farthest = std::max(farthest, nearest);
    }
    return farthest;
}

// The edges reversed: the same curves from the other end.
void turnRound(std::vector<TopoDS_Edge>& edges)
{
    std::reverse(edges.begin(), edges.end());
    for (TopoDS_Edge& edge : edges)
        edge.Reverse();
}

// The edge (taken forward) split at the ascending parameters inside its range: its pieces on the
// same curves and p-curves, in its direction, as a wire. Round its seam, a closed edge (on curves
// that run on periodically) is split at the parameters alone: its seam's vertex goes, and the last
// piece runs across the seam to the first parameter.
TopoDS_Wire splitEdge(const TopoDS_Edge& edge, const std::vector<double>& at, bool roundSeam)
{
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    TopoDS_Vertex start, end;
    TopExp::Vertices(edge, start, end);
    BRep_Builder builder;
    // The pieces run from each parameter to the next, between the vertices there.
    std::vector<double> ends;
    std::vector<TopoDS_Vertex> vertices;
    if (!roundSeam) {
        ends.push_back(first);
        vertices.push_back(start);
    }
    for (const double parameter : at) {
        TopoDS_Vertex vertex;
        builder.MakeVertex(vertex, curve->Value(parameter), BRep_Tool::Tolerance(edge));
        ends.push_back(parameter);
        vertices.push_back(vertex);
    }
    ends.push_back(roundSeam ? at.front() + curve->Period() : last);
    vertices.push_back(roundSeam ? vertices.front() : end);
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    for (size_t i = 0; i + 1 < ends.size(); ++i) {
        TopoDS_Edge piece =
            ShapeBuild_Edge().CopyReplaceVertices(edge, TopoDS::Vertex(vertices[i].Oriented(TopAbs_FORWARD)),
                                                  TopoDS::Vertex(vertices[i + 1].Oriented(TopAbs_REVERSED)));
        builder.Range(piece, ends[i], ends[i + 1]);
        // The edge's tolerance was measured over its whole range; a part may stray further
        // from the surface between the points it was measured at.
        ShapeFix_Edge fix;
        fix.FixSameParameter(piece);
        fix.FixVertexTolerance(piece);
        builder.Add(wire, piece);
    }
    return wire;
}

} // namespace

BorderChains::BorderChains(const std::vector<Loops>& given, const std::vector<double>& straying,
                           const std::vector<bool>& scans)
    : scans(scans), coincident(given)
{
    std::vector<Loops> regions;
    for (const Loops& loops : given)
        regions.push_back(coincident.onShared(loops));
    Bnd_Box all;
    std::vector<double> sides;
    for (const Loops& loops : regions) {
        Bnd_Box box;
        size_t segments = 0;
        for (const std::vector<Point3D>& loop : loops) {
            for (const Point3D& point : loop)
                box.Add(pntOf(point));
            segments += loop.size();
        }
        sides.push_back(largestSideOf(box));
        segmentCounts.push_back(segments);
        all.Add(box);
    }
    healing = healingPrecisionFor(largestSideOf(all));
    for (const double side : sides)
        regionReach.push_back(std::min(joinReach(), 2.0 * healingPrecisionFor(side)));
    addBordersOf(regions, straying, false);
}

int BorderChains::regionOf(const Loops& given) const
{
    std::vector<int> candidates;
    bool first = true;
    for (const std::vector<Point3D>& loop : coincident.onShared(given)) {
        for (size_t i = 0; i < loop.size(); ++i) {
            const Key p = keyOf(loop[i]), q = keyOf(loop[(i + 1) % loop.size()]);
            const auto found = segmentRegions.find(p < q ? std::make_pair(p, q) : std::make_pair(q, p));
            if (found == segmentRegions.end())
                return int(regionReach.size());
            std::vector<int> both;
            std::set_intersection(candidates.begin(), candidates.end(), found->second.begin(), found->second.end(),
                                  std::back_inserter(both));
            candidates = first ? found->second : both;
            first = false;
        }
    }
    if (candidates.empty())
        return int(regionReach.size());
    return *std::min_element(candidates.begin(), candidates.end(),
                             [&](int a, int b) { return segmentCounts[size_t(a)] < segmentCounts[size_t(b)]; });
}

double BorderChains::reachOf(int region) const
{
    return region >= 0 && size_t(region) < regionReach.size() ? regionReach[size_t(region)] : joinReach();
}

int BorderChains::newTaker(int region)
{
    std::lock_guard<std::recursive_mutex> lock(fitting);
    takerRegions.push_back(region);
    return int(takerRegions.size()) - 1;
}

int BorderChains::regionOfTaker(int taker) const
{
    return taker >= 0 && size_t(taker) < takerRegions.size() ? takerRegions[size_t(taker)] : int(regionReach.size());
}

void BorderChains::convertingSideBySide(const std::vector<int>& regions, QThreadPool* pool)
{
    const std::lock_guard<std::mutex> lock(progress);
    converting.insert(regions.begin(), regions.end());
    waitingPool = pool;
}

void BorderChains::regionDone(int region)
{
    {
        const std::lock_guard<std::mutex> lock(progress);
        converting.erase(region);
    }
    progressed.notify_all();
    const std::lock_guard<std::recursive_mutex> lock(fitting);
    done.insert(region);
}

void BorderChains::awaitRegions(const std::set<int>& regions)
{
    const auto doneWith = [&] {
        return std::none_of(regions.begin(), regions.end(), [&](int region) { return converting.count(region) > 0; });
    };
    std::unique_lock<std::mutex> lock(progress);
    if (doneWith())
        return;
    // A waiting region held its thread of the pool: with most regions waiting for one that cuts
    // into hundreds of pieces (a knob's), the pool had no thread left to fit those ahead.
    QThreadPool* const pool = waitingPool;
    if (pool)
        pool->releaseThread();
    progressed.wait(lock, doneWith);
    if (pool)
        pool->reserveThread();
}

void BorderChains::addRegionsBefore(int chain, int region, std::set<int>& before) const
{
    for (const int along : chains[size_t(chain)].regions) {
        if (along < region)
            before.insert(along);
    }
}

void BorderChains::addCuts(const std::vector<Loops>& given, int region, const std::vector<double>& straying)
{
    // One after another, the regions given before along the borders the cuts end on would have
    // made all their cuts by now: the cuts' ends are taken once those regions are done.
    std::set<int> before;
    {
        std::lock_guard<std::recursive_mutex> lock(fitting);
        std::vector<Loops> pieces;
        for (const Loops& loops : given)
            pieces.push_back(coincident.onShared(loops));
        addCutsOf(pieces, region, straying, before);
    }
    awaitRegions(before);
}

void BorderChains::addCutsOf(const std::vector<Loops>& pieces, int region, const std::vector<double>& straying,
                             std::set<int>& before)
{
    // The known border beside each point of the pieces' loops that lies on one.
    std::map<Key, int> onBorder;
    for (const Loops& loops : pieces) {
        for (const std::vector<Point3D>& loop : loops) {
            const std::vector<Place> segments = placesOf(loop);
            for (size_t i = 0; i < loop.size(); ++i) {
                if (segments[i].chain < 0)
                    continue;
                onBorder.emplace(keyOf(loop[i]), segments[i].chain);
                onBorder.emplace(keyOf(loop[(i + 1) % loop.size()]), segments[i].chain);
            }
        }
    }
    const size_t known = chains.size();
    addBordersOf(pieces, straying, true);
    for (size_t c = known; c < chains.size(); ++c) {
        chains[c].cut = true;
        chains[c].region = region;
        if (chains[c].closed)
            continue;
        for (const Point3D& end : {chains[c].points.front(), chains[c].points.back()}) {
            const auto border = onBorder.find(keyOf(end));
            if (border == onBorder.end())
                continue;
            // Cuts of two regions may end at one point: the region given first has it.
            const auto rest = restsOn.emplace(keyOf(end), Rest{border->second, region}).first;
            rest->second.region = std::min(rest->second.region, region);
            addRegionsBefore(border->second, region, before);
        }
    }
}

bool BorderChains::bordersAnother(const Loops& given) const
{
    for (const std::vector<Point3D>& loop : coincident.onShared(given)) {
        for (size_t i = 0; i < loop.size(); ++i) {
            const Key p = keyOf(loop[i]), q = keyOf(loop[(i + 1) % loop.size()]);
            const auto found = segmentRegions.find(p < q ? std::make_pair(p, q) : std::make_pair(q, p));
            if (found != segmentRegions.end() && found->second.size() > 1)
                return true;
        }
    }
    return false;
}

void BorderChains::addBordersOf(const std::vector<Loops>& regions, const std::vector<double>& straying, bool sharedOnly)
{
    // The regions each loop segment belongs to.
    std::map<std::pair<Key, Key>, std::vector<int>> owners;
    auto segment = [](const Point3D& a, const Point3D& b) {
        const Key p = keyOf(a), q = keyOf(b);
        return p < q ? std::make_pair(p, q) : std::make_pair(q, p);
    };
    for (int r = 0; r < int(regions.size()); ++r) {
        for (const std::vector<Point3D>& loop : regions[size_t(r)]) {
            for (size_t i = 0; i < loop.size(); ++i) {
                std::vector<int>& regionsThere = owners[segment(loop[i], loop[(i + 1) % loop.size()])];
                if (regionsThere.empty() || regionsThere.back() != r)
                    regionsThere.push_back(r);
            }
        }
    }
    if (!sharedOnly)
        segmentRegions = owners;
    // The points a loop of a region passes twice, as round a sliver inside a face that touches
    // the face's rim at its tip alone, and the regions whose loops hold them: a border between
    // corners through such a point that a region beside neither of its sides touches there ends
    // there, so the faces meeting there share that point of the mesh as their corner.
    std::map<Key, std::set<int>> pinches;
    if (!sharedOnly) {
        for (const Loops& loops : regions) {
            for (const std::vector<Point3D>& loop : loops) {
                std::set<Key> passed;
                for (const Point3D& point : loop)
                    if (!passed.insert(keyOf(point)).second)
                        pinches[keyOf(point)];
            }
        }
        for (int r = 0; r < int(regions.size()); ++r)
            for (const std::vector<Point3D>& loop : regions[size_t(r)])
                for (const Point3D& point : loop)
                    if (const auto pinch = pinches.find(keyOf(point)); pinch != pinches.end())
                        pinch->second.insert(r);
    }
    // The regions along a border the regions came with; a cut's pieces are of one region.
    auto regionsAlong = [&](const std::vector<int>& regionsThere) {
        return sharedOnly ? std::vector<int>() : regionsThere;
    };
    // The least limit of the regions along a border that set one.
    auto strayLimit = [&](const std::vector<int>& regionsThere) {
        double least = 0.0;
        for (const int r : regionsThere) {
            const double limit = size_t(r) < straying.size() ? straying[size_t(r)] : 0.0;
            if (limit > 0.0 && (least == 0.0 || limit < least))
                least = limit;
        }
        return least;
    };
    // A border ends where the regions beside the loop change.
    for (const Loops& loops : regions) {
        for (const std::vector<Point3D>& loop : loops) {
            const size_t n = loop.size();
            if (n < 3)
                continue;
            auto ownersAfter = [&](size_t i) -> const std::vector<int>& { return owners[segment(loop[i], loop[(i + 1) % n])]; };
            auto pinchedBeside = [&](size_t i) {
                const auto pinch = pinches.find(keyOf(loop[i]));
                if (pinch == pinches.end())
                    return false;
                const std::vector<int>& before = ownersAfter((i + n - 1) % n);
                const std::vector<int>& after = ownersAfter(i);
                return std::any_of(pinch->second.begin(), pinch->second.end(), [&](int r) {
                    return std::find(before.begin(), before.end(), r) == before.end()
                        && std::find(after.begin(), after.end(), r) == after.end();
                });
            };
            std::vector<size_t> ends;
            for (size_t i = 0; i < n; ++i) {
                if (ownersAfter((i + n - 1) % n) != ownersAfter(i))
                    ends.push_back(i);
            }
            // A loop along one border all round (a speck inside a face, pinched with another
            // speck at a corner) keeps that border closed: its faces run round it from any point.
            if (!ends.empty()) {
                ends.clear();
                for (size_t i = 0; i < n; ++i) {
                    if (ownersAfter((i + n - 1) % n) != ownersAfter(i) || pinchedBeside(i))
                        ends.push_back(i);
                }
            }
            if (ends.empty()) {
                if (!sharedOnly || ownersAfter(0).size() > 1)
                    addBorder(loop, true, strayLimit(ownersAfter(0)), regionsAlong(ownersAfter(0)));
                continue;
            }
            for (size_t j = 0; j < ends.size(); ++j) {
                if (sharedOnly && ownersAfter(ends[j]).size() < 2)
                    continue;
                std::vector<Point3D> border;
                for (size_t i = ends[j];; i = (i + 1) % n) {
                    border.push_back(loop[i]);
                    if (i == ends[(j + 1) % ends.size()] && border.size() > 1)
                        break;
                }
                addBorder(std::move(border), false, strayLimit(ownersAfter(ends[j])), regionsAlong(ownersAfter(ends[j])));
            }
        }
    }
}

void BorderChains::addBorder(std::vector<Point3D> border, bool closed, double strayLimit, std::vector<int> regions)
{
    takeOwnDirection(border, closed);
    const std::vector<Key> key = keysOf(border);
    if (chainOf.count(key))
        return;
    const int id = int(chains.size());
    chainOf[key] = id;
    for (int i = 0; i < int(border.size()); ++i)
        places[key[size_t(i)]].push_back({id, i});
    Chain chain;
    chain.points = std::move(border);
    chain.closed = closed;
    chain.strayLimit = strayLimit;
    chain.regions = std::move(regions);
    chains.push_back(std::move(chain));
}

BorderChains::Place BorderChains::placeOf(const Point3D& a, const Point3D& b) const
{
    const auto atA = places.find(keyOf(a)), atB = places.find(keyOf(b));
    if (atA != places.end() && atB != places.end()) {
        for (const auto& [chain, i] : atA->second) {
            const int n = int(chains[size_t(chain)].points.size());
            const bool closed = chains[size_t(chain)].closed;
            for (const auto& [other, j] : atB->second) {
                if (other != chain)
                    continue;
                if (j == i + 1 || (closed && i == n - 1 && j == 0))
                    return {chain, 1};
                if (j == i - 1 || (closed && i == 0 && j == n - 1))
                    return {chain, -1};
            }
        }
    }
    // A point a cut made on a chain segment (the end of a cut, or a point a later cut made),
    // beside one of the segment's ends.
    for (const bool aKnown : {true, false}) {
        const auto known = aKnown ? atA : atB;
        if (known == places.end())
            continue;
        const Point3D& cut = aKnown ? b : a;
        for (const auto& [chain, i] : known->second) {
            const Chain& c = chains[size_t(chain)];
            const int n = int(c.points.size());
            for (const int step : {1, -1}) {
                const int j = c.closed ? (i + step + n) % n : i + step;
                if (j < 0 || j >= n || !onSegment(cut, c.points[size_t(i)], c.points[size_t(j)]))
                    continue;
                return {chain, aKnown ? step : -step};
            }
        }
    }
    // Two points cuts made on one chain segment: a piece between two cuts ending on it runs
    // along the chain's curves between their ends, as the face beyond the chain has them. Where
    // the chain folds back within the join's reach of them (round a sliver), its curves may put
    // them on its other side: the piece keeps its own edge there.
    for (const Point3D* point : {&a, &b}) {
        const auto rest = restsOn.find(keyOf(*point));
        if (rest == restsOn.end())
            continue;
        const Chain& c = chains[size_t(rest->second.chain)];
        const size_t n = c.points.size();
        const size_t segments = c.closed ? n : n - 1;
        const auto foldsBackNear = [&](size_t segment) {
            for (size_t k = 0; k < segments; ++k) {
                if (k == segment || k == (segment + 1) % n || (k + 1) % n == segment)
                    continue;
                for (const Point3D* end : {&a, &b}) {
                    if (distanceToSegment(pntOf(*end), pntOf(c.points[k]), pntOf(c.points[(k + 1) % n])) < joinReach())
                        return true;
                }
            }
            return false;
        };
        for (size_t i = 0; i < segments; ++i) {
            const Point3D& from = c.points[i];
            const Point3D& to = c.points[(i + 1) % n];
            if (!onSegment(a, from, to) || !onSegment(b, from, to) || foldsBackNear(i))
                continue;
            const bool forward = gp_Vec(pntOf(a), pntOf(b)).Dot(gp_Vec(pntOf(from), pntOf(to))) > 0.0;
            return {rest->second.chain, forward ? 1 : -1, true};
        }
    }
    return {};
}

std::vector<BorderChains::Place> BorderChains::placesOf(const std::vector<Point3D>& loop) const
{
    const size_t n = loop.size();
    std::vector<Place> segments(n);
    for (size_t i = 0; i < n; ++i)
        segments[i] = placeOf(loop[i], loop[(i + 1) % n]);
    return segments;
}

const std::vector<TopoDS_Edge>& BorderChains::chainEdges(int chain, const Fit& fit)
{
    std::lock_guard<std::recursive_mutex> lock(fitting);
    if (!chains[size_t(chain)].fitted)
        fitChain(chain, fit);
    return chains[size_t(chain)].edges;
}

void BorderChains::fitChain(int chain, const Fit& fit)
{
    std::vector<Point3D> points = chains[size_t(chain)].points;
    // A cut ends on the curves of the border it meets, not on that border's polyline, which the
    // curves follow only within the fit's tolerance (on a cut that is a point, at that point). Its other points move with its ends, each
    // by its share of the way along: an end moved alone would leave a kink beside it, and a
    // corner there a sliver of an edge that the faces' healing would shrink to nothing.
    if (!chains[size_t(chain)].closed) {
        gp_Vec moves[2];
        for (int side = 0; side < 2; ++side) {
            const Point3D& end = side == 0 ? points.front() : points.back();
            const auto border = restsOn.find(keyOf(end));
            if (border == restsOn.end() || border->second.chain == chain)
                continue;
            const bool baseFitted = !chainEdges(border->second.chain, fit).empty();
            const Chain& base = chains[size_t(border->second.chain)];
            if (base.point)
                moves[side] = gp_Vec(pntOf(end), *base.point);
            if (!baseFitted)
                continue;
            const int region = chains[size_t(chain)].region;
            const gp_Pnt onBase = pointAt(base, positionOf(border->second.chain, end, region));
            cutEnds[keyOf(end)] = {onBase, reachOf(region)};
            moves[side] = gp_Vec(pntOf(end), onBase);
        }
        std::vector<double> along(points.size(), 0.0);
        for (size_t i = 1; i < points.size(); ++i)
            along[i] = along[i - 1] + pntOf(points[i - 1]).Distance(pntOf(points[i]));
        for (size_t i = 0; i < points.size(); ++i) {
            const double share = i + 1 == points.size() ? 1.0 : along.back() > 0.0 ? along[i] / along.back() : 0.0;
            const gp_Pnt moved = pntOf(points[i]).Translated((1.0 - share) * moves[0] + share * moves[1]);
            points[i] = {moved.X(), moved.Y(), moved.Z()};
        }
    }
    Chain& c = chains[size_t(chain)];
    c.fitted = true;
    c.point.reset();
    // Ends that the moves join make the chain the point they join at; a chain that begins where
    // it ends, as a speck's border where the loop round it pinches, runs round from there.
    if (!c.closed && keyOf(c.points.front()) != keyOf(c.points.back())
        && pntOf(points.front()).Distance(pntOf(points.back())) <= Precision::Confusion()) {
        c.point = pntOf(points.front());
        c.edges.clear();
        return;
    }
    c.edges = edgesThrough(c, points, fit);
}

std::vector<TopoDS_Edge> BorderChains::edgesThrough(const Chain& chain, const std::vector<Point3D>& points,
                                                    const Fit& fit) const
{
    // Edges between points nearer than the healing's precision would shrink away in one face
    // only: a cut's curves, or a straight run, go through points that far apart; a scan's
    // border's curves are fitted again without the points where its edges that short end (where
    // it zigzags between sharp corners). A machined part's faces keep their small features.
    const std::vector<Point3D> apart = pointsApart(points, chain.closed, chain.cut ? reachOf(chain.region) : healing);
    std::vector<TopoDS_Edge> edges = fit(chain.cut ? apart : points, chain.closed);
    const auto scan = [this](int region) { return size_t(region) < scans.size() && scans[size_t(region)]; };
    if (!chain.cut && std::any_of(chain.regions.begin(), chain.regions.end(), scan)) {
        const std::vector<Point3D> kept = withoutShortEdgeEnds(points, chain.closed, edges, healing);
        if (kept.size() < points.size())
            edges = fit(kept, chain.closed);
    }
    if (!(chain.strayLimit > 0.0) || farthestFromPolyline(edges, points, chain.closed) <= chain.strayLimit)
        return edges;
    return polygonEdges(apart, chain.closed);
}

void BorderChains::take(int chain, int taker)
{
    chains[size_t(chain)].takers.insert(taker);
}

void BorderChains::refitUntaken(const std::vector<Point3D>& loop, const Fit& fit, int taker)
{
    const std::vector<Point3D> shared = coincident.onShared(loop);
    auto chainsAlong = [&] {
        std::set<int> along;
        for (const Place& place : placesOf(shared)) {
            if (place.chain >= 0)
                along.insert(place.chain);
        }
        return along;
    };
    // One after another, the faces of the regions given before along the loop's borders have
    // all been made by now.
    int region = 0;
    std::set<int> before;
    {
        std::lock_guard<std::recursive_mutex> lock(fitting);
        region = regionOfTaker(taker);
        for (const int chain : chainsAlong())
            addRegionsBefore(chain, region, before);
    }
    awaitRegions(before);
    std::lock_guard<std::recursive_mutex> lock(fitting);
    for (const int chain : chainsAlong()) {
        const std::set<int>& takers = chains[size_t(chain)].takers;
        if (std::none_of(takers.begin(), takers.end(),
                         [&](int other) { return other != taker && regionOfTaker(other) <= region; }))
            fitChain(chain, fit);
    }
}

BorderChains::Position BorderChains::endOf(const Chain& chain, bool last)
{
    double first = 0.0, end = 0.0;
    BRep_Tool::Range(last ? chain.edges.back() : chain.edges.front(), first, end);
    return last ? Position{int(chain.edges.size()) - 1, end} : Position{0, first};
}

gp_Pnt BorderChains::pointAt(const Chain& chain, const Position& position)
{
    double first = 0.0, last = 0.0;
    return BRep_Tool::Curve(chain.edges[size_t(position.edge)], first, last)->Value(position.parameter);
}

void BorderChains::fitBorders(const Fit& fit, const ForEach& run)
{
    // Each border is its own: they need no lock while no loop reads them.
    run(chains.size(), [&](size_t chain) {
        Chain& c = chains[chain];
        if (!c.fitted) {
            c.edges = edgesThrough(c, c.points, fit);
            c.fitted = true;
        }
    });
}

BorderChains::Position BorderChains::positionOf(int chainIndex, const Point3D& point, int region)
{
    const Chain& chain = chains[size_t(chainIndex)];
    if (!chain.closed && keyOf(point) == keyOf(chain.points.front()))
        return endOf(chain, false);
    if (!chain.closed && keyOf(point) == keyOf(chain.points.back()))
        return endOf(chain, true);
    const auto rest = restsOn.find(keyOf(point));
    if (rest == restsOn.end() || rest->second.chain != chainIndex)
        return nearestPosition(chain, pntOf(point), reachOf(region));
    return nearestPosition(chain, restingPoint(rest->first, rest->second), reachOf(rest->second.region));
}

Point3D BorderChains::placedPoint(const Point3D& point, int region, const Fit& fit)
{
    const Key key = keyOf(point);
    const auto rest = restsOn.find(key);
    const auto on = places.find(key);
    const int chain = rest != restsOn.end() ? rest->second.chain : on != places.end() ? on->second.front().first : -1;
    if (chain < 0)
        return point;
    const bool fitted = !chainEdges(chain, fit).empty();
    if (const std::optional<gp_Pnt>& joined = chains[size_t(chain)].point)
        return {joined->X(), joined->Y(), joined->Z()};
    if (!fitted)
        return point;
    const gp_Pnt at = pointAt(chains[size_t(chain)], positionOf(chain, point, region));
    return {at.X(), at.Y(), at.Z()};
}

gp_Pnt BorderChains::restingPoint(const Key& end, const Rest& rest)
{
    const auto resting = restingAt.find(end);
    if (resting != restingAt.end())
        return resting->second;
    // One after another, the cuts of the regions given before would have taken their points:
    // those are taken first, region by region (a region done has asked for all it will).
    std::vector<std::pair<int, Key>> before;
    for (const auto& [key, other] : restsOn) {
        if (other.chain == rest.chain && other.region < rest.region && !restingAt.count(key) && !done.count(other.region))
            before.emplace_back(other.region, key);
    }
    std::sort(before.begin(), before.end());
    for (const auto& [region, key] : before)
        restingPoint(key, restsOn.at(key));
    // A cut's end where an earlier one rests on the chain within the reach is that end: fixed
    // when first asked for, so every face along the chain and the cuts takes the same point. The
    // ends of regions given after it do not count: one after another they come later. Ends
    // within the reach only across a fold of the chain, as on both sides of a neighbour's narrow
    // tip, stay apart: joined, the stretch between them would close on itself, and the pieces on
    // either side would pass round the whole neighbour or leave its tip out.
    const Chain& chain = chains[size_t(rest.chain)];
    const double reach = reachOf(rest.region);
    const Position position = nearestPosition(chain, pntOf(Point3D{end[0], end[1], end[2]}), reach);
    gp_Pnt at = pointAt(chain, position);
    for (const auto& [key, placed] : restingAt) {
        const Rest& other = restsOn.at(key);
        if (other.chain == rest.chain && other.region <= rest.region && placed.Distance(at) < reach
            && lengthBetween(chain, position, nearestPosition(chain, placed, 0.0)) < reach) {
            at = placed;
            break;
        }
    }
    return restingAt.emplace(end, at).first->second;
}

double BorderChains::lengthBetween(const Chain& chain, Position a, Position b)
{
    if (b.edge < a.edge)
        std::swap(a, b);
    double length = 0.0, whole = 0.0;
    for (int j = 0; j < int(chain.edges.size()); ++j) {
        double first = 0.0, last = 0.0;
        const GeomAdaptor_Curve curve(BRep_Tool::Curve(chain.edges[size_t(j)], first, last), first, last);
        const double all = GCPnts_AbscissaPoint::Length(curve, first, last);
        whole += all;
        // The part of the edge inside the stretch, whichever way its curve runs along the chain.
        const bool forward = chain.edges[size_t(j)].Orientation() != TopAbs_REVERSED;
        if (a.edge == b.edge && j == a.edge)
            length += GCPnts_AbscissaPoint::Length(curve, std::min(a.parameter, b.parameter),
                                                   std::max(a.parameter, b.parameter));
        else if (j == a.edge)
            length += forward ? GCPnts_AbscissaPoint::Length(curve, a.parameter, last)
                              : GCPnts_AbscissaPoint::Length(curve, first, a.parameter);
        else if (j == b.edge)
            length += forward ? GCPnts_AbscissaPoint::Length(curve, first, b.parameter)
                              : GCPnts_AbscissaPoint::Length(curve, b.parameter, last);
        else if (j > a.edge && j < b.edge)
            length += all;
    }
    return chain.closed ? std::min(length, whole - length) : length;
}

BorderChains::Position BorderChains::nearestPosition(const Chain& chain, const gp_Pnt& point, double reach) const
{
    const int last = int(chain.edges.size()) - 1;
    double first = 0.0, end = 0.0;
    Position nearest;
    double distance = 1e300;
    ShapeAnalysis_Curve projector;
    for (int j = 0; j <= last; ++j) {
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(chain.edges[size_t(j)], first, end);
        gp_Pnt projected;
        double parameter = 0.0;
        const double away = projector.Project(curve, point, 1e-12, projected, parameter, first, end, false);
        if (away < distance) {
            distance = away;
            nearest = {j, parameter};
        }
    }
    // Beside a vertex of the edges, the point is at the vertex: the edge between them would lie
    // within their reach.
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(chain.edges[size_t(nearest.edge)], first, end);
    for (const double vertex : {first, end}) {
        if (curve->Value(vertex).Distance(curve->Value(nearest.parameter)) < reach)
            nearest.parameter = vertex;
    }
    return nearest;
}

std::vector<TopoDS_Edge> BorderChains::edgesOf(std::vector<Point3D> polyline, bool closed, const Fit& fit)
{
    const bool reversed = takeOwnDirection(polyline, closed);
    auto found = fitted.find(keysOf(polyline));
    if (found == fitted.end())
        found = fitted.emplace(keysOf(polyline), fit(polyline, closed)).first;
    const std::vector<TopoDS_Edge>& own = found->second;
    std::vector<TopoDS_Edge> edges;
    for (const TopoDS_Edge& edge : own) {
        edges.push_back(copyOf(edge));
        if (edges.back().IsNull())
            return {};
    }
    if (reversed)
        turnRound(edges);
    return edges;
}

std::vector<BorderChains::Stretch> BorderChains::stretchesOf(const std::vector<Point3D>& loop,
                                                             const std::vector<Place>& segments)
{
    const size_t n = loop.size();
    auto same = [](const Place& a, const Place& b) { return a.chain == b.chain && a.direction == b.direction; };
    size_t start = 0;
    while (start < n && same(segments[(start + n - 1) % n], segments[start]))
        ++start;
    std::vector<Stretch> stretches;
    if (start == n)
        return stretches;
    for (size_t k = 0; k < n; ++k) {
        const size_t i = (start + k) % n;
        if (stretches.empty() || !same(stretches.back().place, segments[i])) {
            stretches.emplace_back();
            stretches.back().place = segments[i];
            stretches.back().first = i;
        }
        stretches.back().last = (i + 1) % n;
    }
    return stretches;
}

bool BorderChains::placeEnds(const std::vector<Point3D>& loop, std::vector<Stretch>& stretches, int region,
                             const Fit& fit)
{
    const size_t n = loop.size();
    // A loop may step back along a cut for no length (far from the origin, for a length within
    // single-precision rounding), to a point the clip made beside the cut's end: that step adds
    // no edge, its neighbours meet where it begins. It may seem to run along any chain that
    // begins at that end (another region's cut too), whose curve the step's far point may
    // project anywhere on.
    const auto noLength = [&loop, n](const Stretch& stretch) {
        const gp_Pnt from = pntOf(loop[stretch.first]), to = pntOf(loop[stretch.last]);
        return stretch.place.chain >= 0 && stretch.last == (stretch.first + 1) % n
            && from.Distance(to) <= std::max(Precision::Confusion(), singleRounding({from, to}));
    };
    // A stretch whose ends fall on one point of the chain goes all round it where it runs over
    // half the chain's length (a loop that touches a hole at one point and passes round it), or
    // along an open chain that ends where it begins. Shorter, or from one place of an open chain
    // back to that place, the join's reach took both its ends there (two cuts' ends resting at one
    // vertex, a short cut's end and its point beside it), and it adds no edge either: its
    // neighbours meet there.
    const auto runsOverHalf = [&](const Stretch& stretch, const Chain& chain) {
        double length = 0.0, chainLength = 0.0;
        for (size_t i = stretch.first; i != stretch.last; i = (i + 1) % n)
            length += pntOf(loop[i]).Distance(pntOf(loop[(i + 1) % n]));
        const size_t m = chain.points.size();
        for (size_t i = 0; i + (chain.closed ? 0 : 1) < m; ++i)
            chainLength += pntOf(chain.points[i]).Distance(pntOf(chain.points[(i + 1) % m]));
        return length > 0.5 * chainLength;
    };
    for (size_t s = 0; s < stretches.size(); ++s) {
        Stretch& stretch = stretches[s];
        if (stretch.place.chain < 0)
            continue;
        // Fitting the chain tells whether it is a point.
        const bool fitted = !chainEdges(stretch.place.chain, fit).empty();
        const Chain& chain = chains[size_t(stretch.place.chain)];
        if (chain.point) {
            stretch.begin = stretch.end = *chain.point;
            stretch.noEdge = true;
            continue;
        }
        if (!fitted)
            return false;
        const Stretch& before = stretches[(s + stretches.size() - 1) % stretches.size()];
        stretch.from = positionOf(stretch.place.chain, loop[noLength(before) ? before.first : stretch.first], region);
        stretch.to = positionOf(stretch.place.chain, loop[stretch.last], region);
        // An open chain that begins and ends at one point, as a speck's border where the loop
        // round it pinches: from that point back to it, the stretch runs all along the chain.
        const Key pinch = keyOf(chain.points.front());
        if (!chain.closed && keyOf(chain.points.back()) == pinch && keyOf(loop[stretch.first]) == pinch
            && keyOf(loop[stretch.last]) == pinch) {
            const bool forward = stretch.place.direction > 0;
            stretch.from = endOf(chain, !forward);
            stretch.to = endOf(chain, forward);
        }
        // Between two cuts' ends on a segment of a chain that folds back on itself, as round a
        // sliver, the nearest points of its curves may lie on its other side, or the ends come
        // in the other order: the stretch runs along no chain there, from where the one cut ends
        // to where the other does.
        if (stretch.place.betweenCuts && stretch.last == (stretch.first + 1) % n) {
            const bool forward = stretch.place.direction > 0;
            const Position& at = forward ? stretch.from : stretch.to;
            const Position& to = forward ? stretch.to : stretch.from;
            const bool against = to.edge < at.edge || (to.edge == at.edge && to.parameter < at.parameter);
            const double apart = pntOf(loop[stretch.first]).Distance(pntOf(loop[stretch.last]));
            if (against || lengthBetween(chain, stretch.from, stretch.to) > 2.0 * apart + reachOf(region)) {
                stretch.place = Place();
                continue;
            }
        }
        stretch.begin = pointAt(chain, stretch.from);
        stretch.end = pointAt(chain, stretch.to);
        const bool onePoint = stretch.begin.Distance(stretch.end) <= Precision::Confusion();
        const bool farRound = onePoint && runsOverHalf(stretch, chain)
            && (chain.closed || lengthBetween(chain, stretch.from, stretch.to) > Precision::Confusion());
        stretch.allRound = farRound && chain.closed;
        stretch.collapsed = onePoint && !farRound && !noLength(stretch);
        if (noLength(stretch) || stretch.collapsed) {
            stretch.end = stretch.begin;
            stretch.noEdge = true;
        }
    }
    return true;
}

bool BorderChains::collapsesSide(const std::vector<Point3D>& given, const Fit& fit, int region)
{
    std::lock_guard<std::recursive_mutex> lock(fitting);
    const std::vector<Point3D> loop = coincident.onShared(given);
    if (loop.size() < 3)
        return false;
    std::vector<Stretch> stretches = stretchesOf(loop, placesOf(loop));
    return placeEnds(loop, stretches, region, fit)
        && std::any_of(stretches.begin(), stretches.end(), [](const Stretch& stretch) { return stretch.collapsed; });
}

std::vector<TopoDS_Edge> BorderChains::loopEdges(const std::vector<Point3D>& given, const Fit& fit, int taker,
                                                 const Fit& alone, bool* onePoint)
{
    if (onePoint)
        *onePoint = false;
    const Fit& own = alone ? alone : fit;
    std::lock_guard<std::recursive_mutex> lock(fitting);
    const int region = regionOfTaker(taker);
    const std::vector<Point3D> loop = coincident.onShared(given);
    const size_t n = loop.size();
    if (n < 3)
        return {};
    const std::vector<Place> segments = placesOf(loop);
    for (const Place& place : segments) {
        if (place.chain >= 0)
            take(place.chain, taker);
    }
    std::vector<Stretch> stretches = stretchesOf(loop, segments);
    if (stretches.empty()) {
        // One chain all round, or none.
        if (segments[0].chain < 0) {
            std::vector<Point3D> placed;
            for (const Point3D& point : loop)
                placed.push_back(placedPoint(point, region, fit));
            return edgesOf(placed, true, own);
        }
        std::vector<TopoDS_Edge> edges;
        for (const TopoDS_Edge& edge : chainEdges(segments[0].chain, fit)) {
            edges.push_back(copyOf(edge));
            if (edges.back().IsNull())
                return {};
        }
        if (segments[0].direction < 0)
            turnRound(edges);
        return edges;
    }
    if (!placeEnds(loop, stretches, region, fit))
        return {};
    for (Stretch& stretch : stretches) {
        if (stretch.place.chain < 0 || stretch.noEdge)
            continue;
        const std::vector<TopoDS_Edge>& own = chainEdges(stretch.place.chain, fit);
        const Chain& chain = chains[size_t(stretch.place.chain)];
        const bool forward = stretch.place.direction > 0;
        // Along the chain's edges, in the chain's direction, from one position to the other; all
        // round, from one position back to it.
        const bool allRound = stretch.allRound;
        Position at = forward ? stretch.from : stretch.to;
        const Position to = allRound ? at : forward ? stretch.to : stretch.from;
        // A border that begins where it ends (given first by the region whose loop pinches
        // there) runs on round across that point, as a closed one does.
        const bool runsRound = chain.closed || keyOf(chain.points.front()) == keyOf(chain.points.back());
        // A loop of one periodic curve has no vertex at its seam: a stretch across it stays one
        // edge, where a split there a hair beside the stretch's end would leave a sliver that no
        // mesher can triangulate round once its tolerance outgrows its length.
        const double beyond = chain.closed && own.size() == 1 && (allRound || to.parameter < at.parameter)
            ? periodOf(own.front())
            : 0.0;
        for (size_t guard = 0; guard <= own.size(); ++guard) {
            const TopoDS_Edge& edge = own[size_t(at.edge)];
            double first = 0.0, last = 0.0;
            BRep_Tool::Range(edge, first, last);
            const bool ends = at.edge == to.edge && to.parameter + beyond >= at.parameter
                && (guard > 0 || !allRound || beyond > 0.0);
            const TopoDS_Edge part = edgeOn(edge, at.parameter, ends ? to.parameter + beyond : last);
            if (!part.IsNull())
                stretch.edges.push_back(part);
            if (ends || (!runsRound && at.edge + 1 == int(own.size())))
                break;
            at.edge = (at.edge + 1) % int(own.size());
            BRep_Tool::Range(own[size_t(at.edge)], at.parameter, last);
        }
        if (!forward)
            turnRound(stretch.edges);
        if (stretch.edges.empty())
            return {};
    }
    // The stretches along no chain begin and end where their neighbours along chains do.
    std::vector<TopoDS_Edge> edges;
    for (size_t s = 0; s < stretches.size(); ++s) {
        Stretch& stretch = stretches[s];
        if (stretch.place.chain < 0) {
            // A point of the stretch on a chain (the corner where a triangle meets a border or a
            // cut alone) is where the faces along that chain have it.
            std::vector<Point3D> points;
            for (size_t i = stretch.first;; i = (i + 1) % n) {
                points.push_back(placedPoint(loop[i], region, fit));
                if (i == stretch.last)
                    break;
            }
            const Stretch& before = stretches[(s + stretches.size() - 1) % stretches.size()];
            const Stretch& after = stretches[(s + 1) % stretches.size()];
            const gp_Pnt& from = before.end;
            const gp_Pnt& to = after.begin;
            points.front() = {from.X(), from.Y(), from.Z()};
            points.back() = {to.X(), to.Y(), to.Z()};
            stretch.edges = edgesOf(points, false, own);
            if (stretch.edges.empty())
                return {};
        }
        edges.insert(edges.end(), stretch.edges.begin(), stretch.edges.end());
    }
    if (onePoint)
        *onePoint = edges.empty()
                    && std::all_of(stretches.begin(), stretches.end(), [&](const Stretch& stretch) {
                           return stretch.begin.Distance(stretches.front().begin) <= Precision::Confusion();
                       });
    return edges;
}

std::vector<double> BorderChains::cutEndsAlong(const TopoDS_Edge& edge) const
{
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    std::vector<double> at;
    if (curve.IsNull())
        return at;
    Bnd_Box box;
    BndLib_Add3dCurve::Add(GeomAdaptor_Curve(curve, first, last), Precision::Confusion(), box);
    // The parameter of each cut's end on the curve and its reach.
    std::vector<std::pair<double, double>> ends;
    for (const auto& [key, cutEnd] : cutEnds) {
        if (box.IsOut(cutEnd.point))
            continue;
        gp_Pnt projected;
        double parameter = 0.0;
        const double away = ShapeAnalysis_Curve().Project(curve, cutEnd.point, Precision::Confusion(), projected,
                                                          parameter, first, last, false);
        // Beside a vertex, the pieces beyond end at the vertex (positionOf).
        if (away <= Precision::Confusion() && projected.Distance(curve->Value(first)) >= cutEnd.reach
            && projected.Distance(curve->Value(last)) >= cutEnd.reach)
            ends.emplace_back(parameter, cutEnd.reach);
    }
    // Cut ends that rest on one point split the edge there once.
    std::sort(ends.begin(), ends.end());
    double keptReach = 0.0;
    for (const auto& [parameter, reach] : ends) {
        if (at.empty() || curve->Value(at.back()).Distance(curve->Value(parameter)) >= std::min(reach, keptReach)) {
            at.push_back(parameter);
            keptReach = reach;
        }
    }
    return at;
}

bool BorderChains::cutEndsAt(const TopoDS_Vertex& vertex) const
{
    const gp_Pnt point = BRep_Tool::Pnt(vertex);
    return std::any_of(cutEnds.begin(), cutEnds.end(),
                       [&](const auto& cut) { return cut.second.point.Distance(point) < cut.second.reach; });
}

TopoDS_Face BorderChains::withCutEnds(const TopoDS_Face& face)
{
    std::lock_guard<std::recursive_mutex> lock(fitting);
    BRepTools_ReShape reshape;
    bool split = false;
    for (TopExp_Explorer explorer(face.Oriented(TopAbs_FORWARD), TopAbs_EDGE); explorer.More(); explorer.Next()) {
        const TopoDS_Edge edge = TopoDS::Edge(explorer.Current().Oriented(TopAbs_FORWARD));
        if (reshape.IsRecorded(edge))
            continue;
        const std::vector<double> at = cutEndsAlong(edge);
        if (at.empty())
            continue;
        TopoDS_Vertex start, end;
        TopExp::Vertices(edge, start, end);
        const bool roundSeam = start.IsSame(end) && periodicOn(edge, face) && !cutEndsAt(start);
        reshape.Replace(edge, splitEdge(edge, at, roundSeam));
        split = true;
    }
    return split ? TopoDS::Face(reshape.Apply(face)) : TopoDS_Face();
}
