#include "fitting/NurbsFitter.h"

#include "fitting/BorderChains.h"
#include "fitting/CellGeometry.h"
#include "fitting/SurfaceFitting.h"
#include "platform/ThreadHandOff.h"
#include "platform/ThreadStop.h"
#include "platform/Trace.h"
#include "regions/CadImport.h"
#include "regions/Region.h"

#include <Bnd_Box.hxx>
#include <Standard_Failure.hxx>
#include <gp.hxx>
#include <gp_Vec.hxx>
#include <gp_XY.hxx>
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStripper.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace {

using Loop = std::vector<vtkIdType>;

// The most segments VTK lets the stripper put into one polyline.
constexpr int maximumStripLength = 100000;

// One two-point line per polygon edge that no other polygon of the region uses.
vtkSmartPointer<vtkCellArray> boundaryLines(Region* region)
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(region->points);
    mesh->SetPolys(region->polys);
    mesh->BuildLinks();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    auto neighbours = vtkSmartPointer<vtkIdList>::New();
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < region->polys->GetNumberOfCells(); ++k) {
        region->polys->GetCellAtId(k, npts, pts);
        for (vtkIdType i = 0; i < npts; ++i) {
            const vtkIdType edge[2] = {pts[i], pts[(i + 1) % npts]};
            mesh->GetCellEdgeNeighbors(k, edge[0], edge[1], neighbours);
            if (neighbours->GetNumberOfIds() == 0)
                lines->InsertNextCell(2, edge);
        }
    }
    return lines;
}

// Joins chains whose end ids meet, reversing a chain where needed, until no two chains meet.
void joinChains(std::vector<Loop>& chains)
{
    auto closed = [](const Loop& chain) { return chain.size() > 1 && chain.front() == chain.back(); };
    for (size_t i = 0; i < chains.size(); ++i) {
        bool joined = true;
        while (joined && !closed(chains[i])) {
            joined = false;
            for (size_t j = i + 1; j < chains.size(); ++j) {
                Loop& a = chains[i];
                Loop b = chains[j];
                if (closed(b))
                    continue;
                if (a.back() == b.back() || a.front() == b.front())
                    std::reverse(b.begin(), b.end());
                if (a.back() == b.front()) {
                    a.insert(a.end(), b.begin() + 1, b.end());
                } else if (a.front() == b.back()) {
                    a.insert(a.begin(), b.begin(), b.end() - 1);
                } else {
                    continue;
                }
                chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(j));
                joined = true;
                break;
            }
        }
    }
}

// The closed boundary loops of the region, each repeating its first id at the end.
std::vector<Loop> boundaryLoops(Region* region)
{
    auto boundary = vtkSmartPointer<vtkPolyData>::New();
    boundary->SetPoints(region->points);
    boundary->SetLines(boundaryLines(region));
    auto stripper = vtkSmartPointer<vtkStripper>::New();
    stripper->SetInputData(boundary);
    stripper->SetMaximumLength(maximumStripLength);
    stripper->JoinContiguousSegmentsOn();
    stripper->Update();
    vtkPolyData* strips = stripper->GetOutput();
    trace() << "stripper numPoints = " << strips->GetNumberOfPoints()
              << ", numPolyLines = " << strips->GetNumberOfLines() << std::endl;

    std::vector<Loop> chains;
    vtkCellArray* polylines = strips->GetLines();
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < polylines->GetNumberOfCells(); ++k) {
        polylines->GetCellAtId(k, npts, pts);
        chains.emplace_back(pts, pts + npts);
    }
    joinChains(chains);
    std::vector<Loop> loops;
    for (Loop& chain : chains) {
        if (chain.size() > 3 && chain.front() == chain.back())
            loops.push_back(std::move(chain));
        else
            trace() << "open boundary chain of " << chain.size() << " points left out" << std::endl;
    }
    return loops;
}

gp_Pnt loopPoint(vtkPoints* points, vtkIdType id)
{
    double p[3];
    points->GetPoint(id, p);
    return gp_Pnt(p[0], p[1], p[2]);
}

// The distance in the plane from the point to the segment a–b.
double distanceToSegment(const gp_XY& point, const gp_XY& a, const gp_XY& b)
{
    const gp_XY ab = b - a;
    const double length2 = ab.SquareModulus();
    const double t = length2 > 0.0 ? std::clamp((point - a).Dot(ab) / length2, 0.0, 1.0) : 0.0;
    return (point - (a + t * ab)).Modulus();
}

// Whether the second loop, seen along the normal of the first (its area vector), lies inside
// the first with at least as much room round it as it stands off the first's plane: then one
// face over that plane carries the band between them as a face with a hole.
bool liesInside(const Loop& inner, const Loop& outer, vtkPoints* points, const gp_Pnt& centre, const gp_Dir& normal)
{
    const gp_Dir x = std::abs(normal.X()) < 0.9 ? normal.Crossed(gp::DX()) : normal.Crossed(gp::DY());
    const gp_Dir y = normal.Crossed(x);
    auto planar = [&](vtkIdType id) {
        const gp_Vec v(centre, loopPoint(points, id));
        return gp_XY(v.Dot(gp_Vec(x)), v.Dot(gp_Vec(y)));
    };
    std::vector<gp_XY> polygon;
    for (size_t i = 0; i + 1 < outer.size(); ++i)
        polygon.push_back(planar(outer[i]));
    for (size_t k = 0; k + 1 < inner.size(); ++k) {
        const gp_XY q = planar(inner[k]);
        const double offset = std::abs(gp_Vec(centre, loopPoint(points, inner[k])).Dot(gp_Vec(normal)));
        bool inside = false;
        double room = std::numeric_limits<double>::max();
        for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
            const gp_XY& a = polygon[i];
            const gp_XY& b = polygon[j];
            if ((a.Y() > q.Y()) != (b.Y() > q.Y())
                && q.X() < a.X() + (b.X() - a.X()) * (q.Y() - a.Y()) / (b.Y() - a.Y()))
                inside = !inside;
            room = std::min(room, distanceToSegment(q, a, b));
        }
        if (!inside || room < offset)
            return false;
    }
    return true;
}

// The cut of NurbsFitter::bandCut for the region's boundary loops.
bool bandCutOfLoops(const std::vector<Loop>& loops, vtkPoints* points, gp_Pnt& origin, gp_Dir& normal)
{
    if (loops.size() != 2)
        return false;
    auto extent = [&](const Loop& loop) { return polylineExtent(vtkIdType(loop.size()), loop.data(), points); };
    const bool firstLarger = extent(loops[0]) >= extent(loops[1]);
    const Loop& outer = loops[firstLarger ? 0 : 1];
    const Loop& inner = loops[firstLarger ? 1 : 0];
    // The larger rim's centre and area vector (Newell's sum) give the band's axis.
    gp_XYZ centre(0.0, 0.0, 0.0), area(0.0, 0.0, 0.0);
    const size_t n = outer.size() - 1;
    for (size_t i = 0; i < n; ++i) {
        const gp_XYZ a = loopPoint(points, outer[i]).XYZ(), b = loopPoint(points, outer[i + 1]).XYZ();
        centre += a / double(n);
        area += a.Crossed(b);
    }
    if (!(area.Modulus() > 0.0))
        return false;
    const gp_Dir axis(area);
    origin = gp_Pnt(centre);
    if (liesInside(inner, outer, points, origin, axis))
        return false;
    // Through the axis and the middle of the rim's longest segment, so the cut crosses cells
    // where the band is flattest (an exporter writes a flat as one long segment): halves cut
    // across a rounded corner end in a part of it that their fit follows poorly.
    size_t longest = 0;
    for (size_t i = 1; i < n; ++i) {
        if (loopPoint(points, outer[i]).SquareDistance(loopPoint(points, outer[i + 1]))
            > loopPoint(points, outer[longest]).SquareDistance(loopPoint(points, outer[longest + 1])))
            longest = i;
    }
    const gp_Vec towards(origin, gp_Pnt(0.5 * (loopPoint(points, outer[longest]).XYZ()
                                               + loopPoint(points, outer[longest + 1]).XYZ())));
    const gp_Vec across = gp_Vec(axis).Crossed(towards);
    if (!(across.Magnitude() > 0.0))
        return false;
    normal = gp_Dir(across);
    return true;
}

// The loop of the largest extent, the face's outer wire; the first of them.
size_t outerLoopOf(const std::vector<Loop>& loops, vtkPoints* points)
{
    size_t outer = 0;
    float largest = 0.0f;
    for (size_t i = 0; i < loops.size(); ++i) {
        const float extent = polylineExtent(static_cast<vtkIdType>(loops[i].size()), loops[i].data(), points);
        if (extent > largest) {
            largest = extent;
            outer = i;
        }
    }
    return outer;
}

// Pieces whose surfaces are fitted ahead at a time: a scan's main region, the last one left
// converting, keeps the idle cores busy with the pieces after the one it fits.
constexpr size_t piecesAhead = 6;

} // namespace

bool NurbsFitter::bandCut(Region* region, gp_Pnt& origin, gp_Dir& normal)
{
    return region->points && region->polys && bandCutOfLoops(boundaryLoops(region), region->points, origin, normal);
}

NurbsFitter::NurbsFitter(double edgeTolerance, double dihedralAngle)
    : NurbsFitter(edgeTolerance, dihedralAngle, Settings())
{
    settings.look = regionLook();
}

NurbsFitter::NurbsFitter(double edgeTolerance, double dihedralAngle, const Settings& settings)
    : edgeTolerance(edgeTolerance)
    , dihedralAngle(dihedralAngle)
    , settings(settings)
    , healing(healingPrecision)
{
}

NurbsFitter::~NurbsFitter() = default;

namespace {

// The region's boundary loops as points, each loop's first point not repeated.
BorderChains::Loops pointLoops(Region* region)
{
    BorderChains::Loops loops;
    if (!region->points || !region->polys)
        return loops;
    for (const Loop& ids : boundaryLoops(region)) {
        std::vector<Point3D> loop;
        for (size_t i = 0; i + 1 < ids.size(); ++i) {
            double p[3];
            region->points->GetPoint(ids[i], p);
            loop.push_back({p[0], p[1], p[2]});
        }
        loops.push_back(std::move(loop));
    }
    return loops;
}

std::vector<BorderChains::Loops> pointLoops(const std::vector<Region*>& regions)
{
    std::vector<BorderChains::Loops> loops;
    for (Region* region : regions)
        loops.push_back(pointLoops(region));
    return loops;
}

} // namespace

namespace {

bool isSpeck(const Region* region)
{
    return region->points && region->polys && region->polys->GetNumberOfCells() > 0
           && region->polys->GetNumberOfCells() <= NurbsFitter::speckCells;
}

// Whether one of the speck's cells is narrower than the width.
bool hasCellNarrowerThan(const Region* speck, double width)
{
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < speck->polys->GetNumberOfCells(); ++k) {
        speck->polys->GetCellAtId(k, npts, pts);
        if (cellWidth(speck->points, npts, pts) < width)
            return true;
    }
    return false;
}

// How wide the region is across as a strip: twice its area over the length of its loops.
double stripWidth(Region* region, const BorderChains::Loops& loops)
{
    double length = 0.0;
    for (const std::vector<Point3D>& loop : loops)
        for (size_t k = 0; k < loop.size(); ++k) {
            const Point3D& a = loop[k];
            const Point3D& b = loop[(k + 1) % loop.size()];
            length += gp_Pnt(a.x, a.y, a.z).Distance(gp_Pnt(b.x, b.y, b.z));
        }
    return length > 0.0 ? 2.0 * cellsArea(region->points, region->polys) / length : 0.0;
}

// The largest side of the box of the loops' points.
double loopsSide(const std::vector<BorderChains::Loops>& loops)
{
    Bnd_Box box;
    for (const BorderChains::Loops& region : loops)
        for (const std::vector<Point3D>& loop : region)
            for (const Point3D& point : loop)
                box.Add(gp_Pnt(point.x, point.y, point.z));
    if (box.IsVoid())
        return 0.0;
    double xmin = 0.0, ymin = 0.0, zmin = 0.0, xmax = 0.0, ymax = 0.0, zmax = 0.0;
    box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    return std::max({xmax - xmin, ymax - ymin, zmax - zmin});
}

using PointKey = std::array<double, 3>;

// How a segment of one loop runs beside a segment of another: along what length of the first,
// and how far from its line the second's ends lie at most.
struct Beside
{
    double length = 0.0;
    double distance = std::numeric_limits<double>::max();
};

// The segment cd beside the segment ab, both its ends within the reach of the line through ab;
// no length when it lies further.
Beside besideOf(const Point3D& a, const Point3D& b, const Point3D& c, const Point3D& d, double reach)
{
    const gp_Pnt start(a.x, a.y, a.z);
    const gp_Vec ab(start, gp_Pnt(b.x, b.y, b.z));
    const double length = ab.Magnitude();
    if (!(length > 0.0))
        return {};
    const gp_Vec along = ab / length;
    const gp_Vec ac(start, gp_Pnt(c.x, c.y, c.z)), ad(start, gp_Pnt(d.x, d.y, d.z));
    const double distance = std::max(ac.Crossed(along).Magnitude(), ad.Crossed(along).Magnitude());
    // A point that is not a number lies beside nothing.
    if (!(distance <= reach))
        return {};
    const double from = ac.Dot(along), to = ad.Dot(along);
    return {std::max(0.0, std::min(length, std::max(from, to)) - std::max(0.0, std::min(from, to))), distance};
}

// A copy of the region holding the specks' cells after its own, on its points and those of the
// specks it lacks.
std::unique_ptr<Region> withSpecks(const Region* region, const std::vector<const Region*>& specks)
{
    auto copy = std::make_unique<Region>();
    copy->name = region->name;
    copy->points = vtkSmartPointer<vtkPoints>::New();
    copy->points->DeepCopy(region->points);
    copy->polys = vtkSmartPointer<vtkCellArray>::New();
    copy->polys->DeepCopy(region->polys);
    std::map<PointKey, vtkIdType> ids;
    for (vtkIdType i = copy->points->GetNumberOfPoints(); i-- > 0;) {
        const double* p = copy->points->GetPoint(i);
        ids[{p[0], p[1], p[2]}] = i;
    }
    for (const Region* speck : specks) {
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        for (vtkIdType k = 0; k < speck->polys->GetNumberOfCells(); ++k) {
            speck->polys->GetCellAtId(k, npts, pts);
            std::vector<vtkIdType> cell;
            for (vtkIdType i = 0; i < npts; ++i) {
                double p[3];
                speck->points->GetPoint(pts[i], p);
                const auto known = ids.emplace(PointKey{p[0], p[1], p[2]}, copy->points->GetNumberOfPoints());
                if (known.second)
                    copy->points->InsertNextPoint(p);
                cell.push_back(known.first->second);
            }
            copy->polys->InsertNextCell(npts, cell.data());
        }
    }
    return copy;
}

// The nearest point of the sides of the loops to the point, and how far it lies.
std::pair<double, gp_Pnt> nearestOnSides(const BorderChains::Loops& loops, const gp_Pnt& point)
{
    std::pair<double, gp_Pnt> nearest = {std::numeric_limits<double>::max(), point};
    for (const std::vector<Point3D>& loop : loops) {
        for (size_t k = 0; k < loop.size(); ++k) {
            const Point3D& next = loop[(k + 1) % loop.size()];
            const gp_Pnt a(loop[k].x, loop[k].y, loop[k].z), b(next.x, next.y, next.z);
            const gp_Vec ab(a, b);
            const double along
                = ab.SquareMagnitude() > 0.0 ? std::clamp(gp_Vec(a, point).Dot(ab) / ab.SquareMagnitude(), 0.0, 1.0) : 0.0;
            const gp_Pnt onSide = a.Translated(along * ab);
            if (onSide.Distance(point) < nearest.first)
                nearest = {onSide.Distance(point), onSide};
        }
    }
    return nearest;
}

// The nearest point within the reach of the sides of the loops of the regions that are not
// narrow and not among the holders, or none.
std::optional<gp_Pnt> nearestSide(const std::vector<BorderChains::Loops>& loops, const std::vector<bool>& narrow,
                                  const std::set<size_t>& holders, const gp_Pnt& point, double reach)
{
    std::optional<gp_Pnt> foot;
    double nearest = reach;
    for (size_t j = 0; j < loops.size(); ++j) {
        if (narrow[j] || holders.count(j))
            continue;
        const auto [distance, onSide] = nearestOnSides(loops[j], point);
        if (distance <= nearest) {
            nearest = distance;
            foot = onSide;
        }
    }
    return foot;
}

// The root of the point's set among points that fall together.
PointKey rootOf(std::map<PointKey, PointKey>& parent, PointKey key)
{
    for (auto up = parent.find(key); up != parent.end() && up->second != key; up = parent.find(key))
        key = up->second;
    return key;
}

// A copy of the region on the moved points: each point the map holds taken where it moves to,
// points that fall together taken once, and cells that then repeat a point dropped.
std::unique_ptr<Region> onMovedPoints(const Region* region, const std::map<PointKey, Point3D>& moved)
{
    auto copy = std::make_unique<Region>();
    copy->name = region->name;
    copy->points = vtkSmartPointer<vtkPoints>::New();
    copy->points->SetDataType(region->points->GetDataType());
    copy->polys = vtkSmartPointer<vtkCellArray>::New();
    std::map<PointKey, vtkIdType> ids;
    auto idOf = [&](vtkIdType id) {
        double p[3];
        region->points->GetPoint(id, p);
        const auto move = moved.find({p[0], p[1], p[2]});
        if (move != moved.end()) {
            p[0] = move->second.x;
            p[1] = move->second.y;
            p[2] = move->second.z;
        }
        const auto known = ids.emplace(PointKey{p[0], p[1], p[2]}, copy->points->GetNumberOfPoints());
        if (known.second)
            copy->points->InsertNextPoint(p);
        return known.first->second;
    };
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < region->polys->GetNumberOfCells(); ++k) {
        region->polys->GetCellAtId(k, npts, pts);
        std::vector<vtkIdType> cell;
        for (vtkIdType i = 0; i < npts; ++i)
            cell.push_back(idOf(pts[i]));
        if (std::set<vtkIdType>(cell.begin(), cell.end()).size() == cell.size())
            copy->polys->InsertNextCell(npts, cell.data());
    }
    return copy;
}

} // namespace

void NurbsFitter::joinNarrowSpecks(const std::vector<Region*>& regions, std::vector<BorderChains::Loops>& loops)
{
    // The borders join points within twice the healing's precision: a speck with a cell narrower
    // than that loses the cell's corners to one another, and its face heals away to nothing.
    const double precision = healingPrecisionFor(loopsSide(loops)), reach = 2.0 * precision;
    // A region narrower than the precision as a whole, a strip of any number of cells, would
    // heal to its rims alike.
    std::vector<bool> narrow(regions.size(), false);
    for (size_t i = 0; i < regions.size(); ++i)
        narrow[i] = (isSpeck(regions[i]) && hasCellNarrowerThan(regions[i], reach))
                    || (regions[i]->points && regions[i]->polys && stripWidth(regions[i], loops[i]) < precision);
    std::vector<Bnd_Box> boxes(regions.size());
    for (size_t i = 0; i < regions.size(); ++i) {
        for (const std::vector<Point3D>& loop : loops[i])
            for (const Point3D& corner : loop)
                boxes[i].Add(gp_Pnt(corner.x, corner.y, corner.z));
        boxes[i].Enlarge(reach);
    }
    std::vector<double> meshAreas;
    for (const Region* region : regions)
        meshAreas.push_back(region->points && region->polys ? cellsArea(region->points, region->polys) : 0.0);
    // Each speck joins the region beside it that is no such speck, along the most length. Each
    // side of the speck counts for the region whose edges run beside it along the most of it,
    // the nearest of those that run beside all alike: a sliver narrower than the reach has the
    // regions on both its sides within it. A side lies beside the edges it shares, and beside
    // those that have corners on it or lie across slivers narrower than the reach; the sliver's
    // ends touch the faces across them for no more than its width.
    std::map<size_t, std::vector<const Region*>> joining, collapsing;
    // For each point, the regions that are no such specks whose loops hold it.
    const auto loopsHolding = [&] {
        std::map<PointKey, std::set<size_t>> holding;
        for (size_t j = 0; j < regions.size(); ++j)
            if (!narrow[j])
                for (const std::vector<Point3D>& loop : loops[j])
                    for (const Point3D& point : loop)
                        holding[{point.x, point.y, point.z}].insert(j);
        return holding;
    };
    std::map<PointKey, std::set<size_t>> onLoops = loopsHolding();
    // A speck narrower than the precision as a whole, each of whose points lies within the
    // reach of a side of a region that does not hold it, has no width at the healing's
    // precision: it collapses. A small blob of a speck, as a corner where three bevels meet, is
    // wider: its cells join the region's.
    const auto collapses = [&](size_t i) {
        if (!(stripWidth(regions[i], loops[i]) < precision))
            return false;
        for (vtkIdType id = 0; id < regions[i]->points->GetNumberOfPoints(); ++id) {
            const double* p = regions[i]->points->GetPoint(id);
            const auto holders = onLoops.find({p[0], p[1], p[2]});
            if (!nearestSide(loops, narrow, holders == onLoops.end() ? std::set<size_t>() : holders->second,
                             gp_Pnt(p[0], p[1], p[2]), reach))
                return false;
        }
        return true;
    };
    for (size_t i = 0; i < regions.size(); ++i) {
        if (!narrow[i])
            continue;
        std::map<size_t, double> shared;
        for (const std::vector<Point3D>& loop : loops[i]) {
            for (size_t k = 0; k < loop.size(); ++k) {
                const Point3D& a = loop[k];
                const Point3D& b = loop[(k + 1) % loop.size()];
                const double length = gp_Pnt(a.x, a.y, a.z).Distance(gp_Pnt(b.x, b.y, b.z));
                std::map<size_t, Beside> besides;
                for (size_t other = 0; other < regions.size(); ++other) {
                    if (other == i || narrow[other] || boxes[other].IsOut(boxes[i]))
                        continue;
                    for (const std::vector<Point3D>& along : loops[other]) {
                        for (size_t m = 0; m < along.size(); ++m) {
                            const Beside beside = besideOf(a, b, along[m], along[(m + 1) % along.size()], reach);
                            if (!(beside.length > 0.0))
                                continue;
                            Beside& total = besides[other];
                            total.length = std::min(length, total.length + beside.length);
                            total.distance = std::min(total.distance, beside.distance);
                        }
                    }
                }
                const auto side = std::max_element(besides.begin(), besides.end(), [](const auto& x, const auto& y) {
                    constexpr double alike = 1e-9;
                    if (std::abs(x.second.length - y.second.length) > alike * std::max(x.second.length, y.second.length))
                        return x.second.length < y.second.length;
                    return x.second.distance > y.second.distance;
                });
                if (side != besides.end())
                    shared[side->first] += side->second.length;
            }
        }
        // Of the regions along as long a border (a wall between a floor and a top), the largest:
        // whatever order the regions come in, the speck joins the same one.
        const auto longest = std::max_element(shared.begin(), shared.end(), [&](const auto& x, const auto& y) {
            if (std::abs(x.second - y.second) > 1e-9 * std::max(x.second, y.second))
                return x.second < y.second;
            return meshAreas[x.first] < meshAreas[y.first];
        });
        if (longest == shared.end())
            continue;
        (collapses(i) ? collapsing : joining)[longest->first].push_back(regions[i]);
        joinedSpecks.insert(regions[i]);
        loops[i].clear();
        trace() << "conversion: speck " << regions[i]->name.toLatin1().constData() << " joins "
            << regions[longest->first]->name.toLatin1().constData() << std::endl;
    }
    for (const auto& [region, specks] : joining) {
        std::unique_ptr<Region> joined = withSpecks(regions[region], specks);
        loops[region] = pointLoops(joined.get());
        joinedRegions[regions[region]] = std::move(joined);
    }
    // A speck that collapses falls onto the regions beside it. Each of its points, and each
    // corner of theirs along its sides, falls together with the nearest corner within the reach of a loop of
    // a region that is no such speck and does not hold the point, the sets that thus fall
    // together each onto one of their points: one on the loop of a region a speck joins where
    // there is one, else one on any such region's loop, the least of them, so the faces along
    // them take the same points whatever order the regions come in. Specks side by side fall
    // together across all of them, their regions' faces meet edge to edge beyond them, and no
    // face holds a speck folded onto its own side where the speck turns away from it (no
    // triangles would cover its corners there).
    onLoops = loopsHolding();
    const double onSide = 1e-3 * reach;
    std::map<PointKey, PointKey> parent;
    std::map<PointKey, Point3D> onSides;
    std::set<const Region*> collapsed;
    for (const auto& [region, specks] : collapsing)
        collapsed.insert(specks.begin(), specks.end());
    for (size_t i = 0; i < regions.size(); ++i) {
        if (!collapsed.count(regions[i]))
            continue;
        // Its points, and the corners of the regions beside it that lie on its sides, within a
        // rounding step.
        std::set<PointKey> falling;
        for (vtkIdType id = 0; id < regions[i]->points->GetNumberOfPoints(); ++id) {
            const double* p = regions[i]->points->GetPoint(id);
            falling.insert({p[0], p[1], p[2]});
        }
        const BorderChains::Loops sides = pointLoops(regions[i]);
        for (const auto& [other, regionsOf] : onLoops) {
            const gp_Pnt q(other[0], other[1], other[2]);
            if (boxes[i].IsOut(q))
                continue;
            if (nearestOnSides(sides, q).first <= onSide)
                falling.insert(other);
        }
        for (const PointKey& key : falling) {
            const double p[3] = {key[0], key[1], key[2]};
            const gp_Pnt point(p[0], p[1], p[2]);
            const auto holders = onLoops.find(key);
            double nearest = reach;
            PointKey corner = key;
            for (const auto& [other, regionsOf] : onLoops) {
                const gp_Pnt q(other[0], other[1], other[2]);
                if (point.Distance(q) > nearest || other == key)
                    continue;
                if (holders != onLoops.end()
                    && std::includes(holders->second.begin(), holders->second.end(), regionsOf.begin(), regionsOf.end()))
                    continue;
                nearest = point.Distance(q);
                corner = other;
            }
            if (corner == key) {
                const std::optional<gp_Pnt> foot
                    = nearestSide(loops, narrow, holders == onLoops.end() ? std::set<size_t>() : holders->second, point, reach);
                if (foot && foot->Distance(point) > 0.0)
                    onSides[key] = {foot->X(), foot->Y(), foot->Z()};
                continue;
            }
            const PointKey a = rootOf(parent, key), b = rootOf(parent, corner);
            parent.emplace(a, a);
            parent.emplace(b, b);
            if (a != b)
                parent[std::max(a, b)] = std::min(a, b);
        }
    }
    std::set<size_t> joined;
    for (const auto& [region, specks] : collapsing)
        joined.insert(region);
    std::map<PointKey, std::vector<PointKey>> sets;
    for (const auto& [key, up] : parent)
        sets[rootOf(parent, key)].push_back(key);
    std::map<PointKey, Point3D> moved;
    for (const auto& [root, members] : sets) {
        // The members come in ascending order: the first of each kind is the least.
        auto onto = std::find_if(members.begin(), members.end(), [&](const PointKey& key) {
            const auto holders = onLoops.find(key);
            return holders != onLoops.end()
                   && std::any_of(holders->second.begin(), holders->second.end(), [&](size_t j) { return joined.count(j) > 0; });
        });
        if (onto == members.end())
            onto = std::find_if(members.begin(), members.end(), [&](const PointKey& key) { return onLoops.count(key) > 0; });
        if (onto == members.end())
            onto = members.begin();
        for (const PointKey& key : members)
            if (key != *onto)
                moved[key] = {(*onto)[0], (*onto)[1], (*onto)[2]};
    }
    // A point with no corner within the reach falls onto the nearest side there, where the
    // faces along that side take it as a corner on it.
    for (const auto& [key, foot] : onSides)
        if (!parent.count(key))
            moved[key] = foot;
    for (size_t i = 0; i < regions.size() && !moved.empty(); ++i) {
        const Region* region = convertedAs(regions[i]);
        if (!region || !region->points || !region->polys)
            continue;
        bool moves = false;
        for (vtkIdType id = 0; id < region->points->GetNumberOfPoints() && !moves; ++id) {
            const double* p = region->points->GetPoint(id);
            moves = moved.count({p[0], p[1], p[2]}) > 0;
        }
        if (!moves)
            continue;
        std::unique_ptr<Region> moving = onMovedPoints(region, moved);
        loops[i] = pointLoops(moving.get());
        joinedRegions[regions[i]] = std::move(moving);
    }
}

Region* NurbsFitter::convertedAs(Region* region) const
{
    if (joinedSpecks.count(region))
        return nullptr;
    const auto joined = joinedRegions.find(region);
    return joined == joinedRegions.end() ? region : joined->second.get();
}

void NurbsFitter::shareBorders(const std::vector<Region*>& regions)
{
    std::vector<BorderChains::Loops> loops = pointLoops(regions);
    joinNarrowSpecks(regions, loops);
    // A speck that fails its fit becomes a planar face per triangle, along the same border
    // edges as its neighbours' faces: they must not stray further from its triangles' sides.
    std::vector<double> straying;
    std::vector<bool> scans;
    for (Region* region : regions) {
        Region* own = convertedAs(region);
        straying.push_back(own && isSpeck(own) ? speckTriangleLimit(own) : 0.0);
        scans.push_back(own && own->points && own->polys && noiseSize(own) > 0.0);
    }
    borders = std::make_shared<BorderChains>(loops, straying, scans);
}

int NurbsFitter::borderRegionOf(Region* region) const
{
    return borders ? borders->regionOf(pointLoops(region)) : 0;
}

void NurbsFitter::shareCuts(const std::vector<Region*>& pieces)
{
    if (!borders)
        return;
    // A cut whose curves stray further from it than a piece's face may from the piece's points
    // would fail every face along it, down to single triangles.
    std::vector<double> straying;
    for (Region* piece : pieces)
        straying.push_back(pieceLimit(piece));
    borders->addCuts(pointLoops(pieces), borderRegion, straying);
}

float polylineExtent(vtkIdType idCount, const vtkIdType ids[], vtkPoints* points)
{
    float low[3], high[3];
    std::fill(low, low + 3, std::numeric_limits<float>::max());
    std::fill(high, high + 3, -std::numeric_limits<float>::max());
    for (vtkIdType i = 0; i < idCount; ++i) {
        double p[3];
        points->GetPoint(ids[i], p);
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], static_cast<float>(p[axis]));
            high[axis] = std::max(high[axis], static_cast<float>(p[axis]));
        }
    }
    return (high[0] - low[0]) + (high[1] - low[1]) + (high[2] - low[2]);
}

TopoDS_Face NurbsFitter::makeFaceFromRegion(Region* region)
{
    trace() << "makeFaceFromRegion: " << region->name.toLatin1().constData() << std::endl;
    loopAtOnePoint = false;
    if (borders)
        faceAttempt = borders->newTaker(borderRegion);
    TopoDS_Face face;
    if (!region->points || !region->polys)
        return face;
    try {
        const std::vector<Loop> loops = boundaryLoops(region);
        if (loops.empty())
            return face;
        gp_Pnt origin;
        gp_Dir normal;
        if (bandCutOfLoops(loops, region->points, origin, normal)) {
            trace() << "closed band: cut across" << std::endl;
            return face;
        }
        const size_t outer = outerLoopOf(loops, region->points);
        const Loop& outerLoop = loops[outer];
        if (!surfInf(static_cast<vtkIdType>(outerLoop.size()), outerLoop.data(), region, face))
            return face;
        for (size_t i = 0; i < loops.size(); ++i) {
            if (i == outer)
                continue;
            // Each hole's curves are laid on the surface and its area measured: on a face of
            // hundreds of holes the loop takes seconds, and a stop ends it with no face.
            if (ThreadStop::stopped())
                return TopoDS_Face();
            trace() << "hole\n";
            const std::vector<TopoDS_Shape> holeEdges
                = loopEdges(static_cast<vtkIdType>(loops[i].size()), loops[i].data(), region->points);
            // A face without its hole would cover the hole: no face, so the region is cut instead.
            if (holeEdges.empty() || !addBoundaryWire(face, holeEdges, false)) {
                ++holesLeftOut;
                trace() << "hole of " << loops[i].size() - 1 << " points gives no wire, no face made" << std::endl;
                return TopoDS_Face();
            }
        }
        return face;
    } catch (const Standard_Failure& failure) {
        trace() << "makeFaceFromRegion failed: " << failure.GetMessageString() << std::endl;
        return TopoDS_Face();
    }
}

void NurbsFitter::fitAheadOf(const std::vector<Piece>& waiting)
{
    if (!aheadPool)
        return;
    std::vector<const Piece*> next;
    for (const Piece& piece : waiting)
        if (!piece.triangle && !fittingAhead.count(piece.region.get()))
            next.push_back(&piece);
    const size_t count = std::min(next.size(), piecesAhead - std::min(piecesAhead, fittingAhead.size()));
    std::partial_sort(next.begin(), next.begin() + std::ptrdiff_t(count), next.end(),
                      [](const Piece* a, const Piece* b) { return fitsLater(*b, *a); });
    for (size_t i = 0; i < count; ++i) {
        Region* region = next[i]->region.get();
        auto ahead = std::make_shared<FitAhead>();
        ahead->result = ahead->promise.get_future();
        // The fit runs under this thread's stop, which waits for it before it goes.
        const bool started = tryStartOnPool(*aheadPool, carryingStop([ahead, region, tolerance = edgeTolerance,
                                                                      angle = dihedralAngle, run = settings,
                                                                      size = toleranceSize] {
            if (ahead->taken.exchange(true))
                return;
            // Whatever it throws, the piece's turn is told: out of memory, even making the fitter.
            try {
                NurbsFitter fitter(tolerance, angle, run);
                fitter.toleranceSize = size;
                std::vector<Loop> loops;
                {
                    // The piece's own turn traces its loops.
                    const TraceBuffer untold;
                    loops = boundaryLoops(region);
                }
                gp_Pnt origin;
                gp_Dir normal;
                if (loops.empty() || bandCutOfLoops(loops, region->points, origin, normal)) {
                    ahead->promise.set_value(SurfaceFit());
                    return;
                }
                const Loop& outer = loops[outerLoopOf(loops, region->points)];
                const TraceBuffer buffer;
                SurfaceFit fit = fitter.fittedSurface(vtkIdType(outer.size()), outer.data(), region);
                fit.trace = buffer.text();
                ahead->promise.set_value(std::move(fit));
            } catch (const std::bad_alloc&) {
                ahead->promise.set_exception(std::current_exception());
            } catch (...) {
                // Fitted again in the piece's turn, it fails there as it would have.
                ahead->promise.set_value(SurfaceFit());
            }
        }));
        // With no thread of the pool free, the pieces are fitted in their turn.
        if (!started)
            return;
        fittingAhead.emplace(region, std::move(ahead));
    }
}

void NurbsFitter::awaitFitAhead(const Region* region)
{
    fitAhead.reset();
    const auto found = fittingAhead.find(region);
    if (found == fittingAhead.end())
        return;
    const std::shared_ptr<FitAhead> ahead = found->second;
    fittingAhead.erase(found);
    // A fit not begun yet is made in the piece's turn.
    if (ahead->taken.exchange(true))
        fitAhead = ahead->result.get();
}

void NurbsFitter::drainFitsAhead()
{
    for (const auto& [region, ahead] : fittingAhead)
        if (ahead->taken.exchange(true))
            ahead->result.wait();
    fittingAhead.clear();
    fitAhead.reset();
}
