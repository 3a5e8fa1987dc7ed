// KarvelloCMD: the point-cloud and CAD-reading companion of Karvello.
//   KarvelloCMD -d|-r|-s <file>
//   KarvelloCMD -brep|-iges|-step <CAD file> <shape file>
// The file holds one point per line ("x y z"). On success the program replaces the file's content
// with its result and exits with status 19: for -d (Delaunay-based surface triangulation) one
// triangle per line, three indices into the input points; for -r (outlier removal) and -s
// (simplification) the points that remain, one per line. Any other status is a failure, with a
// message on the standard error stream; the file then holds no result. The CAD switches write
// the shapes of the CAD file into the shape file and exit with status 19 likewise.
#include "CadShapeReading.h"
#include "ExitStatus.h"

#include <CGAL/Advancing_front_surface_reconstruction.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/compute_average_spacing.h>
#include <CGAL/grid_simplify_point_set.h>
#include <CGAL/remove_outliers.h>

#include <array>
#include <cstddef>
#include <exception>
#include <fstream>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using Triangle = std::array<std::size_t, 3>;

constexpr int methodError = 3;
constexpr int outputError = 4;

// Neighbours that measure how far apart the points are, and how isolated an outlier is.
constexpr unsigned int spacingNeighbours = 6;
constexpr unsigned int outlierNeighbours = 24;

int fail(int status, const std::string& message)
{
    std::cerr << "KarvelloCMD: " << message << std::endl;
    return status;
}

// Reads every point; false at the first line that is not three numbers (blank lines are skipped).
bool readPoints(const std::string& fileName, std::vector<Point>& points, std::string& error)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        error = "cannot open " + fileName;
        return false;
    }
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        std::istringstream fields(line);
        fields.imbue(std::locale::classic());
        double x, y, z;
        std::string rest;
        if (!(fields >> x >> y >> z) || (fields >> rest)) {
            error = "line " + std::to_string(number) + " is not a point: " + line;
            return false;
        }
        points.emplace_back(x, y, z);
    }
    if (in.bad()) {
        error = "cannot read " + fileName;
        return false;
    }
    return true;
}

double averageSpacing(const std::vector<Point>& points, unsigned int neighbours)
{
    return CGAL::compute_average_spacing<CGAL::Sequential_tag>(points, neighbours);
}

// Drops the points whose neighbours lie on average more than twice the cloud's mean distance away.
void removeOutliers(std::vector<Point>& points)
{
    if (points.size() <= 2)
        return;
    const unsigned int neighbours = unsigned(std::min<std::size_t>(outlierNeighbours, points.size() - 1));
    const double spacing = averageSpacing(points, neighbours);
    const auto firstRemoved = CGAL::remove_outliers<CGAL::Sequential_tag>(
        points, neighbours, CGAL::parameters::threshold_percent(100.0).threshold_distance(2.0 * spacing));
    points.erase(firstRemoved, points.end());
}

// Keeps one point per cell of a grid twice as coarse as the mean spacing.
void simplify(std::vector<Point>& points)
{
    if (points.size() <= spacingNeighbours)
        return;
    const double cell = 2.0 * averageSpacing(points, spacingNeighbours);
    if (cell > 0.0)
        points.erase(CGAL::grid_simplify_point_set(points, cell), points.end());
}

bool triangulate(const std::vector<Point>& points, std::vector<Triangle>& triangles)
{
    if (points.size() < 4)
        return false;
    CGAL::advancing_front_surface_reconstruction(points.begin(), points.end(), std::back_inserter(triangles));
    return !triangles.empty();
}

template <typename Write>
bool writeResult(const std::string& fileName, Write write)
{
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out.imbue(std::locale::classic());
    out.precision(17);
    write(out);
    out.close();
    return bool(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4)
        return readCadShapes(argv[1], argv[2], argv[3], true);
    if (argc != 3)
        return fail(companionUsageError,
                    "usage: KarvelloCMD -d|-r|-s <point file> | -brep|-iges|-step <CAD file> <shape file>");
    const std::string mode = argv[1];
    const std::string fileName = argv[2];
    if (mode != "-d" && mode != "-r" && mode != "-s")
        return fail(companionUsageError, "unknown switch " + mode);

    std::vector<Point> points;
    std::string error;
    if (!readPoints(fileName, points, error))
        return fail(companionInputError, error);

    bool written = false;
    try {
        if (mode == "-d") {
            std::vector<Triangle> triangles;
            if (!triangulate(points, triangles))
                return fail(methodError, "no surface could be triangulated through the points");
            written = writeResult(fileName, [&](std::ostream& out) {
                for (const Triangle& t : triangles)
                    out << t[0] << ' ' << t[1] << ' ' << t[2] << "\r\n";
            });
        } else {
            if (mode == "-r")
                removeOutliers(points);
            else
                simplify(points);
            written = writeResult(fileName, [&](std::ostream& out) {
                for (const Point& p : points)
                    out << p.x() << ' ' << p.y() << ' ' << p.z() << "\r\n";
            });
        }
    } catch (const std::exception& failure) {
        return fail(methodError, failure.what());
    }
    if (!written)
        return fail(outputError, "cannot write " + fileName);
    return companionSuccess;
}
