/*
 * Splits a polygon mesh into numbered sides along its long, sharp creases. Edges that bend beyond
 * the angle are chained through their shared points, and chains too short for the part are
 * dropped. Around the points of the remaining creases, cells are grouped into sides; these groups
 * then seed a shortest-path spread that labels the cells reachable without crossing a crease. A
 * last pass hands small pieces to a neighbouring side. The map from edges to cells built at the
 * start serves each later stage, and union-find does the grouping for chains, fans, sides and
 * pieces.
 */
#include "fitting/CreaseSides.h"

#include "fitting/CellGeometry.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <queue>
#include <set>
#include <utility>

namespace {

using Edge = std::pair<vtkIdType, vtkIdType>;

Edge edgeOf(vtkIdType a, vtkIdType b)
{
    // Smaller id first, so both cells at an edge find the same key whichever way they run along
    // it: (7, 3) and (3, 7) both give {3, 7}.
    return a < b ? Edge{a, b} : Edge{b, a};
}

// Union-find over numbers.
class Sets
{
public:
    explicit Sets(size_t count)
        : parent(count)
    {
        std::iota(parent.begin(), parent.end(), size_t(0));
    }
    size_t find(size_t k)
    {
        // Each step also points k at its grandparent, which shortens later walks; that is why find
        // cannot be const.
        while (parent[k] != k)
            k = parent[k] = parent[parent[k]];
        return k;
    }
    // The root of a goes under the root of b, so a set's root is not necessarily its smallest
    // member. Joining two members of one set changes nothing.
    void join(size_t a, size_t b) { parent[find(a)] = find(b); }

private:
    std::vector<size_t> parent;
};

} // namespace

// Returns one side number per cell, in the order of polys, or an empty vector when no crease is
// left to split along. The angle is in degrees, leastShare is a fraction of the largest extent of
// the points, and specks is the largest cell count of a piece that gets absorbed; 0 absorbs none.
std::vector<int> creaseSides(vtkPoints* points, vtkCellArray* polys, double dihedralAngle, double leastShare,
                             size_t specks)
{
    const vtkIdType cells = polys->GetNumberOfCells();
    std::map<Edge, std::vector<vtkIdType>> edgeCells;
    std::vector<gp_Vec> normals(static_cast<size_t>(cells));
    std::vector<gp_Pnt> centres(static_cast<size_t>(cells));
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < cells; ++k) {
        polys->GetCellAtId(k, npts, pts);
        normals[size_t(k)] = doubleAreaVector(points, npts, pts);
        centres[size_t(k)] = gp_Pnt(cellCentre(points, npts, pts));
        for (vtkIdType i = 0; i < npts; ++i)
            edgeCells[edgeOf(pts[i], pts[(i + 1) % npts])].push_back(k);
    }
    // The inner edges whose cells bend sharply, whatever way each cell is written round.
    const double crease = dihedralAngle * M_PI / 180.0;
    std::set<Edge> creased;
    for (const auto& [edge, along] : edgeCells) {
        // A border edge has no second cell to bend against, and where three or more cells meet
        // there is no single angle, so neither can be a crease.
        if (along.size() != 2)
            continue;
        const gp_Vec& a = normals[size_t(along[0])];
        const gp_Vec& b = normals[size_t(along[1])];
        // A cell without area has no direction, and Angle raises an exception on a null vector.
        if (!(a.Magnitude() > 0.0 && b.Magnitude() > 0.0))
            continue;
        const double angle = a.Angle(b);
        // Neighbours written round opposite ways have normals near 180 degrees apart on flat
        // ground, so the angle is folded: 170 counts as 10. A real turn of 120 degrees therefore
        // counts as 60.
        if (std::min(angle, M_PI - angle) > crease)
            creased.insert(edge);
    }
    if (creased.empty())
        return {};
    // The chains of creased edges and their lengths; only long ones count.
    double bounds[6];
    points->GetBounds(bounds);
    const double largest = std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]});
    Sets chains{static_cast<size_t>(points->GetNumberOfPoints())};
    for (const Edge& edge : creased)
        chains.join(size_t(edge.first), size_t(edge.second));
    // A chain's length is the sum over its connected creased edges, branches included. It is
    // complete before any edge is erased, so a chain stays or goes as a whole: with a largest
    // extent of 200 and a share of 0.1, one of length 15 goes and one of 25 stays.
    std::map<size_t, double> chainLength;
    for (const Edge& edge : creased)
        chainLength[chains.find(size_t(edge.first))] += pointOf(points, edge.first).Distance(pointOf(points, edge.second));
    for (auto edge = creased.begin(); edge != creased.end();) {
        if (chainLength[chains.find(size_t(edge->first))] < leastShare * largest)
            edge = creased.erase(edge);
        else
            ++edge;
    }
    if (creased.empty())
        return {};
    // Round each point of a crease, the cells between two of its creased edges lie on one side:
    // where the crease ends, its two sides meet round the point and are not joined there.
    std::map<vtkIdType, std::vector<vtkIdType>> pointCells;
    for (const Edge& edge : creased) {
        for (const vtkIdType end : {edge.first, edge.second})
            pointCells.emplace(end, std::vector<vtkIdType>());
    }
    for (vtkIdType k = 0; k < cells; ++k) {
        polys->GetCellAtId(k, npts, pts);
        for (vtkIdType i = 0; i < npts; ++i) {
            const auto at = pointCells.find(pts[i]);
            if (at != pointCells.end())
                at->second.push_back(k);
        }
    }
    Sets sides{static_cast<size_t>(cells)};
    for (const auto& [point, round] : pointCells) {
        // The fan works on positions within round, not on cell ids; place translates a neighbour's
        // id back. The lookup cannot fail, because a cell sharing an edge at this point has the
        // point as a corner too.
        Sets fan{round.size()};
        std::map<vtkIdType, size_t> place;
        for (size_t i = 0; i < round.size(); ++i)
            place[round[i]] = i;
        for (size_t i = 0; i < round.size(); ++i) {
            polys->GetCellAtId(round[i], npts, pts);
            for (vtkIdType j = 0; j < npts; ++j) {
                if (pts[j] != point)
                    continue;
                for (const vtkIdType other : {pts[(j + 1) % npts], pts[(j + npts - 1) % npts]}) {
                    const Edge edge = edgeOf(point, other);
                    if (creased.count(edge))
                        continue;
                    for (const vtkIdType neighbour : edgeCells[edge])
                        fan.join(i, place.at(neighbour));
                }
            }
        }
        std::map<size_t, std::vector<vtkIdType>> arcs;
        for (size_t i = 0; i < round.size(); ++i)
            arcs[fan.find(i)].push_back(round[i]);
        // A single arc means the cells connect all the way round the crease's end; joining them
        // would merge its two sides into one.
        if (arcs.size() < 2)
            continue;
        for (const auto& [arc, arcCells] : arcs) {
            for (const vtkIdType cell : arcCells)
                sides.join(size_t(cell), size_t(arcCells.front()));
        }
    }
    // Every cell takes the side of the nearest cell beside a crease, reached over the edges
    // that are not creased.
    std::vector<int> side(static_cast<size_t>(cells), -1);
    std::vector<double> distance(static_cast<size_t>(cells), 1e300);
    std::map<size_t, int> numbers;
    using Reached = std::pair<double, vtkIdType>;
    std::priority_queue<Reached, std::vector<Reached>, std::greater<Reached>> front;
    for (const Edge& edge : creased) {
        for (const vtkIdType cell : edgeCells[edge]) {
            // The size is read before the insertion, so a new root gets the next free number from
            // 0 up, while a known root keeps its own.
            const int number = numbers.emplace(sides.find(size_t(cell)), int(numbers.size())).first->second;
            side[size_t(cell)] = number;
            distance[size_t(cell)] = 0.0;
            front.emplace(0.0, cell);
        }
    }
    while (!front.empty()) {
        const auto [reached, cell] = front.top();
        front.pop();
        // A cell is queued again whenever a shorter way to it turns up; the older, longer entries
        // are skipped here.
        if (reached > distance[size_t(cell)])
            continue;
        polys->GetCellAtId(cell, npts, pts);
        for (vtkIdType i = 0; i < npts; ++i) {
            const Edge edge = edgeOf(pts[i], pts[(i + 1) % npts]);
            if (creased.count(edge))
                continue;
            for (const vtkIdType next : edgeCells[edge]) {
                const double further = reached + centres[size_t(cell)].Distance(centres[size_t(next)]);
                // Cells beside a crease start at distance 0, so the spread never relabels them. On
                // equal distances the first side to arrive keeps the cell.
                if (further < distance[size_t(next)]) {
                    distance[size_t(next)] = further;
                    side[size_t(next)] = side[size_t(cell)];
                    front.emplace(further, next);
                }
            }
        }
    }
    // Cells no crease reaches (another edge-connected part) lie on a side of their own.
    const int unreached = int(numbers.size());
    std::replace(side.begin(), side.end(), -1, unreached);
    // A side's edge-connected piece of a few cells (between creases close together, or a
    // speck's cells) takes the side it borders along the most edges.
    Sets pieces{static_cast<size_t>(cells)};
    for (const auto& [edge, along] : edgeCells) {
        for (const vtkIdType other : along)
            if (side[size_t(other)] == side[size_t(along.front())])
                pieces.join(size_t(other), size_t(along.front()));
    }
    std::map<size_t, std::vector<vtkIdType>> members;
    for (vtkIdType k = 0; k < cells; ++k)
        members[pieces.find(size_t(k))].push_back(k);
    // Labels change during this loop while the pieces stay as they were, so a later piece counts
    // the sides its neighbours have already taken.
    for (const auto& member : members) {
        // A structured binding cannot be captured by the lambda below before C++20.
        const size_t piece = member.first;
        const std::vector<vtkIdType>& own = member.second;
        if (own.size() > specks)
            continue;
        std::map<int, int> bordering;
        for (const auto& [edge, along] : edgeCells) {
            const bool inside = std::any_of(along.begin(), along.end(),
                                            [&](vtkIdType cell) { return pieces.find(size_t(cell)) == piece; });
            for (const vtkIdType cell : along)
                if (inside && pieces.find(size_t(cell)) != piece)
                    ++bordering[side[size_t(cell)]];
        }
        // A piece with no neighbours has no side to take and keeps its number, however small it
        // is.
        if (bordering.empty())
            continue;
        // On a tie the lowest side number wins, since the map is in ascending order and
        // max_element returns the first maximum: counts of 2 for side 0 and 2 for side 3 give 0.
        // Numbers are not closed up afterwards, so the result may have gaps.
        const int taken = std::max_element(bordering.begin(), bordering.end(), [](const auto& a, const auto& b) {
                              return a.second < b.second;
                          })->first;
        for (const vtkIdType cell : own)
            side[size_t(cell)] = taken;
    }
    return side;
}
