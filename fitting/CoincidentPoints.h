#pragma once

#include "volumes/Point3D.h"

#include <array>
#include <map>
#include <vector>

// The points of the regions' borders that stand for one another although they are not the same:
// a CAD program that meshes each face on its own writes a rim point of one face a rounding step
// away from its neighbour's (0 beside 2.7e-16, say), or puts a corner of one face on its
// neighbour's side (a T-junction). Those borders are shared all the same: along the sides that
// no other region has, the points that lie within single-precision rounding of the part's size
// from one another are one, and a corner on a neighbour's side is a point of that side too.
class CoincidentPoints
{
public:
    using Loops = std::vector<std::vector<Point3D>>;

    // The closed boundary loops of each region, each loop's first point not repeated.
    explicit CoincidentPoints(const std::vector<Loops>& regions);

    // The loop (closed, its first point not repeated) on the shared points: each border point
    // that stands for others taken as the one of them all take, any other point (one a cut made)
    // within reach of a border point taken as that point, each corner of another region lying on
    // a side put into it, points that thus fall together taken once. The loop itself when the
    // regions share all their borders point for point.
    std::vector<Point3D> onShared(const std::vector<Point3D>& loop) const;
    Loops onShared(const Loops& loops) const;

private:
    using Key = std::array<double, 3>;

    // Points sorted along each axis, to find those beside a point or a side.
    class Sorted
    {
    public:
        explicit Sorted(std::vector<Point3D> points = {});
        bool empty() const { return points.empty(); }
        // Runs visit(i, p) for every point that may lie within the distance of the side's box.
        template <typename Visit> void visitBeside(const Point3D& a, const Point3D& b, double distance, Visit visit) const;

    private:
        std::vector<Point3D> points;
        std::array<std::vector<int>, 3> order;
    };

    // The points of the others within reach of the side between a and b, beyond reach of its
    // ends, ordered from a to b.
    std::vector<Point3D> cornersOn(const Point3D& a, const Point3D& b, const Sorted& corners,
                                   const std::vector<std::vector<int>>* regionsOf, int region) const;

    // The shared border point a point stands for.
    Point3D sharedPoint(const Point3D& point) const;

    double within = 0.0;
    // Whether the regions leave any border unshared that they share so.
    bool mended = false;
    // For every border point, the one taken for it and all that stand for it.
    std::map<Key, Point3D> taken;
    // The border points taken, and those of them that lie on another region's side.
    Sorted shared;
    Sorted junctions;
};
