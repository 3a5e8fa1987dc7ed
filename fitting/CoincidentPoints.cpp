#include "fitting/CoincidentPoints.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>
#include <utility>

namespace {

using Key = std::array<double, 3>;

Key keyOf(const Point3D& p)
{
    return {p.x, p.y, p.z};
}

double coordinate(const Point3D& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

Point3D minus(const Point3D& a, const Point3D& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

double dot(const Point3D& a, const Point3D& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double distance(const Point3D& a, const Point3D& b)
{
    const Point3D d = minus(a, b);
    return std::sqrt(dot(d, d));
}

// A set of indices that falls together with others, the smallest index of each set its root.
int rootOf(std::vector<int>& parent, int i)
{
    while (parent[size_t(i)] != i) {
        parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        i = parent[size_t(i)];
    }
    return i;
}

void join(std::vector<int>& parent, int a, int b)
{
    a = rootOf(parent, a);
    b = rootOf(parent, b);
    if (a != b)
        parent[size_t(std::max(a, b))] = std::min(a, b);
}

} // namespace

CoincidentPoints::Sorted::Sorted(std::vector<Point3D> given) : points(std::move(given))
{
    for (int axis = 0; axis < 3; ++axis) {
        std::vector<int>& along = order[size_t(axis)];
        along.resize(points.size());
        std::iota(along.begin(), along.end(), 0);
        std::sort(along.begin(), along.end(), [&](int a, int b) {
            return coordinate(points[size_t(a)], axis) < coordinate(points[size_t(b)], axis);
        });
    }
}

template <typename Visit>
void CoincidentPoints::Sorted::visitBeside(const Point3D& a, const Point3D& b, double reach, Visit visit) const
{
    // Along the axis the side spans least, few points lie within its box.
    int axis = 0;
    for (int other = 1; other < 3; ++other) {
        if (std::abs(coordinate(b, other) - coordinate(a, other)) < std::abs(coordinate(b, axis) - coordinate(a, axis)))
            axis = other;
    }
    double low[3], high[3];
    for (int k = 0; k < 3; ++k) {
        low[k] = std::min(coordinate(a, k), coordinate(b, k)) - reach;
        high[k] = std::max(coordinate(a, k), coordinate(b, k)) + reach;
    }
    const std::vector<int>& along = order[size_t(axis)];
    auto at = std::lower_bound(along.begin(), along.end(), low[axis],
                               [&](int i, double value) { return coordinate(points[size_t(i)], axis) < value; });
    for (; at != along.end() && coordinate(points[size_t(*at)], axis) <= high[axis]; ++at) {
        const Point3D& p = points[size_t(*at)];
        bool inside = true;
        for (int k = 0; k < 3; ++k)
            inside = inside && coordinate(p, k) >= low[k] && coordinate(p, k) <= high[k];
        if (inside)
            visit(*at, p);
    }
}

CoincidentPoints::CoincidentPoints(const std::vector<Loops>& regions)
{
    // Every border point once, with the regions whose loops hold it.
    std::map<Key, std::vector<int>> regionsAt;
    double largest = 0.0;
    for (int r = 0; r < int(regions.size()); ++r) {
        for (const std::vector<Point3D>& loop : regions[size_t(r)]) {
            for (const Point3D& p : loop) {
                std::vector<int>& there = regionsAt[keyOf(p)];
                if (there.empty() || there.back() != r)
                    there.push_back(r);
                largest = std::max({largest, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
            }
        }
    }
    // A point written in single precision may lie a few rounding steps of the part's largest
    // coordinate off where its neighbour has it: a coordinate that cancels to 0 in one face's
    // sums and to a hair beside it in the other's is off by as much as the part's size rounds to.
    within = 4.0 * std::numeric_limits<float>::epsilon() * largest;
    if (!(within > 0.0))
        return;
    // Only the points along sides that no other region has: the borders the regions share point
    // for point stay as they are.
    std::map<std::pair<Key, Key>, std::vector<int>> owners;
    for (int r = 0; r < int(regions.size()); ++r) {
        for (const std::vector<Point3D>& loop : regions[size_t(r)]) {
            for (size_t i = 0; i < loop.size(); ++i) {
                std::vector<int>& there = owners[std::minmax(keyOf(loop[i]), keyOf(loop[(i + 1) % loop.size()]))];
                if (std::find(there.begin(), there.end(), r) == there.end())
                    there.push_back(r);
            }
        }
    }
    std::set<Key> open;
    for (const auto& [side, there] : owners) {
        if (there.size() == 1) {
            open.insert(side.first);
            open.insert(side.second);
        }
    }
    std::vector<Point3D> points;
    std::vector<std::vector<int>> regionsOf;
    std::vector<bool> openAt;
    for (auto& [key, there] : regionsAt) {
        points.push_back({key[0], key[1], key[2]});
        regionsOf.push_back(std::move(there));
        openAt.push_back(open.count(key) > 0);
    }

    // Points of different regions within reach of one another fall together, on the first of
    // them in key order: the same whichever region asks. Two of one region's own points stay
    // two, as the sides of a slit that the mesh leaves open do.
    std::vector<int> parent(points.size());
    std::iota(parent.begin(), parent.end(), 0);
    const Sorted sorted(points);
    for (int i = 0; i < int(points.size()); ++i) {
        const Point3D& p = points[size_t(i)];
        sorted.visitBeside(p, p, within, [&](int j, const Point3D& q) {
            if (j > i && openAt[size_t(i)] && openAt[size_t(j)] && regionsOf[size_t(i)] != regionsOf[size_t(j)]
                && distance(p, q) <= within)
                join(parent, i, j);
        });
    }
    std::map<int, std::vector<int>> regionsOfRoot;
    for (int i = 0; i < int(points.size()); ++i) {
        const int root = rootOf(parent, i);
        mended = mended || root != i;
        taken.emplace(keyOf(points[size_t(i)]), points[size_t(root)]);
        std::vector<int>& there = regionsOfRoot[root];
        there.insert(there.end(), regionsOf[size_t(i)].begin(), regionsOf[size_t(i)].end());
    }
    std::vector<Point3D> sharedPoints, openPoints;
    std::vector<std::vector<int>> regionsOfOpen;
    for (auto& [root, there] : regionsOfRoot) {
        sharedPoints.push_back(points[size_t(root)]);
        if (!openAt[size_t(root)])
            continue;
        std::sort(there.begin(), there.end());
        there.erase(std::unique(there.begin(), there.end()), there.end());
        openPoints.push_back(points[size_t(root)]);
        regionsOfOpen.push_back(std::move(there));
    }
    shared = Sorted(std::move(sharedPoints));

    // The corners of each region that lie on an open side of another.
    const Sorted openCorners(std::move(openPoints));
    std::set<Key> onSides;
    for (int r = 0; r < int(regions.size()); ++r) {
        for (const std::vector<Point3D>& loop : regions[size_t(r)]) {
            for (size_t i = 0; i < loop.size(); ++i) {
                const Point3D& a = loop[i];
                const Point3D& b = loop[(i + 1) % loop.size()];
                if (owners[std::minmax(keyOf(a), keyOf(b))].size() != 1)
                    continue;
                for (const Point3D& corner : cornersOn(sharedPoint(a), sharedPoint(b), openCorners, &regionsOfOpen, r))
                    onSides.insert(keyOf(corner));
            }
        }
    }
    std::vector<Point3D> onSidePoints;
    for (const Key& key : onSides)
        onSidePoints.push_back({key[0], key[1], key[2]});
    mended = mended || !onSidePoints.empty();
    junctions = Sorted(std::move(onSidePoints));
}

Point3D CoincidentPoints::sharedPoint(const Point3D& point) const
{
    const auto found = taken.find(keyOf(point));
    if (found != taken.end())
        return found->second;
    // A point a cut made a hair beside a border point, where the border's own side runs on
    // past it, ends on the border at that point.
    Point3D nearest = point;
    double least = within;
    shared.visitBeside(point, point, within, [&](int, const Point3D& p) {
        const double away = distance(point, p);
        if (away <= least) {
            least = away;
            nearest = p;
        }
    });
    return nearest;
}

std::vector<Point3D> CoincidentPoints::cornersOn(const Point3D& a, const Point3D& b, const Sorted& corners,
                                                 const std::vector<std::vector<int>>* regionsOf, int region) const
{
    const Point3D along = minus(b, a);
    const double length2 = dot(along, along);
    std::vector<std::pair<double, Point3D>> found;
    if (!(length2 > within * within))
        return {};
    corners.visitBeside(a, b, within, [&](int i, const Point3D& p) {
        if (regionsOf) {
            const std::vector<int>& there = (*regionsOf)[size_t(i)];
            if (std::binary_search(there.begin(), there.end(), region))
                return;
        }
        const double t = dot(minus(p, a), along) / length2;
        const Point3D foot = {a.x + t * along.x, a.y + t * along.y, a.z + t * along.z};
        if (t > 0.0 && t < 1.0 && distance(p, foot) <= within && distance(p, a) > within && distance(p, b) > within)
            found.emplace_back(t, p);
    });
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<Point3D> points;
    for (const auto& [t, p] : found)
        points.push_back(p);
    return points;
}

std::vector<Point3D> CoincidentPoints::onShared(const std::vector<Point3D>& loop) const
{
    if (!mended || loop.empty())
        return loop;
    std::vector<Point3D> mapped;
    for (const Point3D& p : loop)
        mapped.push_back(sharedPoint(p));
    std::vector<Point3D> shared;
    auto add = [&shared](const Point3D& p) {
        if (shared.empty() || keyOf(shared.back()) != keyOf(p))
            shared.push_back(p);
    };
    for (size_t i = 0; i < mapped.size(); ++i) {
        add(mapped[i]);
        if (!junctions.empty())
            for (const Point3D& corner : cornersOn(mapped[i], mapped[(i + 1) % mapped.size()], junctions, nullptr, -1))
                add(corner);
    }
    while (shared.size() > 1 && keyOf(shared.front()) == keyOf(shared.back()))
        shared.pop_back();
    return shared;
}

CoincidentPoints::Loops CoincidentPoints::onShared(const Loops& loops) const
{
    Loops shared;
    for (const std::vector<Point3D>& loop : loops)
        shared.push_back(onShared(loop));
    return shared;
}
