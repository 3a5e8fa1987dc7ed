#include "fitting/SurfaceKinds.h"

#include "fitting/CellGeometry.h"

#include <math_Jacobi.hxx>
#include <math_Matrix.hxx>
#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace {

// Cells whose normals lie within this angle (radians) of each other are of one kind: well above
// the rounding of single-precision points on long thin triangles, well below the few degrees a
// CAD exporter turns by between two rows of a fillet's triangles.
constexpr double kindAngle = 0.5 * M_PI / 180.0;
// A scan's smoothed normals stray from their surface's by up to so many noises over a side's
// length, and its points from their plane by up to so many noises.
constexpr double noiseAngles = 1.0;
constexpr double noiseReach = 3.0;
// A kind must cover this share of the mesh's area.
constexpr double leastShare = 0.05;
// So many of the largest cells are tried as the flat part's and the wall's direction.
constexpr size_t triedCells = 32;

// The cells' unit normals, areas and corners.
struct Cells
{
    std::vector<gp_Dir> normals;
    std::vector<double> areas;
    std::vector<std::vector<vtkIdType>> corners;
    double total = 0.0;
};

Cells cellsOf(vtkPoints* points, vtkCellArray* polys)
{
    Cells cells;
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < polys->GetNumberOfCells(); ++k) {
        polys->GetCellAtId(k, npts, pts);
        const gp_Vec area = doubleAreaVector(points, npts, pts);
        const double size = 0.5 * area.Magnitude();
        cells.normals.push_back(size > 0.0 ? gp_Dir(area) : gp_Dir(0.0, 0.0, 1.0));
        cells.areas.push_back(size);
        cells.corners.emplace_back(pts, pts + npts);
        cells.total += size;
    }
    return cells;
}

// Whether every cell's normal stands across one direction: the area-weighted spread of the
// normals has no extent along it.
bool extruded(const Cells& cells, double angle)
{
    math_Matrix spread(1, 3, 1, 3, 0.0);
    for (size_t k = 0; k < cells.areas.size(); ++k) {
        const gp_Dir& n = cells.normals[k];
        const double c[3] = {n.X(), n.Y(), n.Z()};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                spread(i + 1, j + 1) += cells.areas[k] * c[i] * c[j] / cells.total;
    }
    math_Jacobi eigen(spread);
    if (!eigen.IsDone())
        return false;
    const double least = std::min({eigen.Value(1), eigen.Value(2), eigen.Value(3)});
    return least < std::pow(std::sin(angle), 2);
}

// Among the normals of the largest admitted cells, the one that gathers the most area of
// admitted cells within the angle of it (by the distance), and that area.
template <typename Distance> std::pair<gp_Dir, double> commonest(const Cells& cells, const std::vector<bool>& admitted,
                                                                 double angle, Distance distance)
{
    std::vector<size_t> order(cells.areas.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cells.areas[a] > cells.areas[b]; });
    std::pair<gp_Dir, double> best{gp_Dir(0.0, 0.0, 1.0), 0.0};
    std::vector<gp_Dir> tried;
    for (size_t k : order) {
        if (tried.size() == triedCells)
            break;
        const gp_Dir& candidate = cells.normals[k];
        if (!admitted[k]
            || std::any_of(tried.begin(), tried.end(), [&](const gp_Dir& d) { return distance(d, candidate) < angle; }))
            continue;
        tried.push_back(candidate);
        double area = 0.0;
        for (size_t j = 0; j < cells.areas.size(); ++j)
            if (admitted[j] && distance(cells.normals[j], candidate) < angle)
                area += cells.areas[j];
        if (area > best.second)
            best = {candidate, area};
    }
    return best;
}

// The cells beside each cell across a side, or also those that meet it at a corner only.
std::vector<std::vector<size_t>> neighboursOf(const Cells& cells, bool atCorners)
{
    std::map<std::pair<vtkIdType, vtkIdType>, std::vector<size_t>> sides;
    std::map<vtkIdType, std::vector<size_t>> around;
    for (size_t k = 0; k < cells.corners.size(); ++k) {
        const std::vector<vtkIdType>& c = cells.corners[k];
        for (size_t i = 0; i < c.size(); ++i) {
            if (atCorners)
                around[c[i]].push_back(k);
            else
                sides[std::minmax(c[i], c[(i + 1) % c.size()])].push_back(k);
        }
    }
    std::vector<std::vector<size_t>> neighbours(cells.corners.size());
    auto link = [&](const std::vector<size_t>& group) {
        for (size_t a : group)
            for (size_t b : group)
                if (a != b)
                    neighbours[a].push_back(b);
    };
    for (const auto& [side, group] : sides)
        link(group);
    for (const auto& [point, group] : around)
        link(group);
    for (std::vector<size_t>& list : neighbours) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    return neighbours;
}

// Each cell's normal averaged, by area, with those of the cells round its corners: a
// scanner's noise tilts single cells by more than a kind's angle, their mean far less.
void smoothNormals(Cells& cells)
{
    const std::vector<std::vector<size_t>> neighbours = neighboursOf(cells, true);
    std::vector<gp_Dir> smoothed;
    for (size_t k = 0; k < cells.normals.size(); ++k) {
        gp_XYZ sum = cells.areas[k] * cells.normals[k].XYZ();
        for (size_t j : neighbours[k]) {
            const gp_XYZ n = cells.normals[j].XYZ();
            // Cells written the other way round still add to the same side.
            sum += cells.areas[j] * (n.Dot(cells.normals[k].XYZ()) < 0.0 ? n.Reversed() : n);
        }
        smoothed.push_back(sum.Modulus() > 0.0 ? gp_Dir(sum) : cells.normals[k]);
    }
    cells.normals = smoothed;
}

// The mean length of the cells' sides.
double meanSide(vtkPoints* points, const Cells& cells)
{
    double sum = 0.0;
    size_t count = 0;
    for (const std::vector<vtkIdType>& c : cells.corners) {
        for (size_t i = 0; i < c.size(); ++i, ++count)
            sum += pointOf(points, c[i]).Distance(pointOf(points, c[(i + 1) % c.size()]));
    }
    return count > 0 ? sum / double(count) : 0.0;
}

// The flat cells grown into the cells beside them whose corners all lie within the reach of
// the plane of the flat patch they border: the patch's border then follows where the surface
// leaves its plane, not where the noise happens to tilt a cell. A scan's flat face is a broad
// patch: patches of less than the least area (cells facing its way on the crests of a wavy
// surface) are not flat.
void growFlat(vtkPoints* points, const Cells& cells, const gp_Dir& normal, double reach, double least,
              std::vector<SurfaceKind>& kinds)
{
    if (!(reach > 0.0))
        return;
    const std::vector<std::vector<size_t>> beside = neighboursOf(cells, false);
    const size_t n = kinds.size();
    constexpr size_t none = size_t(-1);
    std::vector<size_t> patch(n, none);
    // Each patch's plane, fitted to its cells: the flat normal is one cell's, tilted by the noise.
    std::vector<std::pair<gp_XYZ, double>> planes;
    std::vector<size_t> grown;
    for (size_t seed = 0; seed < n; ++seed) {
        if (kinds[seed] != SurfaceKind::flat || patch[seed] != none)
            continue;
        const size_t first = grown.size();
        gp_XYZ facing(0.0, 0.0, 0.0), moment(0.0, 0.0, 0.0);
        double area = 0.0;
        patch[seed] = planes.size();
        grown.push_back(seed);
        for (size_t i = first; i < grown.size(); ++i) {
            const size_t k = grown[i];
            const gp_XYZ along = cells.normals[k].XYZ();
            facing += cells.areas[k] * (along.Dot(normal.XYZ()) < 0.0 ? along.Reversed() : along);
            for (const vtkIdType p : cells.corners[k])
                moment += cells.areas[k] / double(cells.corners[k].size()) * pointOf(points, p).XYZ();
            area += cells.areas[k];
            for (size_t j : beside[k]) {
                if (kinds[j] == SurfaceKind::flat && patch[j] == none) {
                    patch[j] = patch[seed];
                    grown.push_back(j);
                }
            }
        }
        const gp_XYZ unit = facing / facing.Modulus();
        planes.emplace_back(unit, unit.Dot(moment / area));
        if (area < least) {
            for (size_t i = first; i < grown.size(); ++i)
                kinds[grown[i]] = SurfaceKind::between;
            grown.resize(first);
        }
    }
    for (size_t i = 0; i < grown.size(); ++i) {
        const size_t k = grown[i];
        const std::pair<gp_XYZ, double>& plane = planes[patch[k]];
        for (size_t j : beside[k]) {
            if (patch[j] != none)
                continue;
            const bool near = std::all_of(cells.corners[j].begin(), cells.corners[j].end(), [&](vtkIdType p) {
                return std::abs(plane.first.Dot(pointOf(points, p).XYZ()) - plane.second) < reach;
            });
            if (near) {
                patch[j] = patch[k];
                kinds[j] = SurfaceKind::flat;
                grown.push_back(j);
            }
        }
    }
}

// Each edge-connected piece of one kind of at most so many cells takes the kind that most
// of the sides round it share: scattered cells are no surface of their own.
void absorbSpecks(const Cells& cells, size_t specks, std::vector<SurfaceKind>& kinds)
{
    const std::vector<std::vector<size_t>> beside = neighboursOf(cells, false);
    const size_t n = kinds.size();
    std::vector<bool> seen(n, false);
    for (size_t seed = 0; seed < n; ++seed) {
        if (seen[seed])
            continue;
        std::vector<size_t> piece{seed};
        seen[seed] = true;
        int sharing[3] = {0, 0, 0};
        for (size_t i = 0; i < piece.size(); ++i) {
            for (size_t j : beside[piece[i]]) {
                if (kinds[j] != kinds[seed])
                    ++sharing[int(kinds[j])];
                else if (!seen[j]) {
                    seen[j] = true;
                    piece.push_back(j);
                }
            }
        }
        const int most = int(std::max_element(sharing, sharing + 3) - sharing);
        if (piece.size() > specks || sharing[most] == 0)
            continue;
        for (size_t k : piece)
            kinds[k] = SurfaceKind(most);
    }
}

} // namespace

std::vector<SurfaceKind> surfaceKinds(vtkPoints* points, vtkCellArray* polys, double noise, size_t specks)
{
    Cells cells = cellsOf(points, polys);
    if (!(cells.total > 0.0))
        return {};
    if (noise > 0.0)
        smoothNormals(cells);
    // The smoothed normals still scatter by about the noise over a side's length.
    const double angle = kindAngle + (noise > 0.0 ? noiseAngles * noise / meanSide(points, cells) : 0.0);
    if (extruded(cells, angle))
        return {};
    const size_t n = cells.areas.size();
    // Cells facing either way along a line are parallel: a mesh's cells may be written either way round.
    auto lineAngle = [](const gp_Dir& a, const gp_Dir& b) {
        const double between = a.Angle(b);
        return std::min(between, M_PI - between);
    };
    const gp_Dir flatNormal = commonest(cells, std::vector<bool>(n, true), angle, lineAngle).first;
    std::vector<SurfaceKind> kinds(n, SurfaceKind::between);
    for (size_t k = 0; k < n; ++k)
        if (lineAngle(cells.normals[k], flatNormal) < angle)
            kinds[k] = SurfaceKind::flat;
    growFlat(points, cells, flatNormal, noiseReach * noise, leastShare * cells.total, kinds);
    std::vector<bool> rest(n);
    double flatArea = 0.0;
    for (size_t k = 0; k < n; ++k) {
        rest[k] = kinds[k] != SurfaceKind::flat;
        flatArea += rest[k] ? 0.0 : cells.areas[k];
    }
    if (flatArea < leastShare * cells.total || flatArea > (1.0 - leastShare) * cells.total)
        return {};
    // The wall: the cells at one angle to the flat part's normal, whichever way they face round it.
    const gp_Dir axis = flatNormal;
    auto standing = [&](const gp_Dir& a, const gp_Dir& b) { return std::abs(lineAngle(a, axis) - lineAngle(b, axis)); };
    const auto [wallNormal, wallArea] = commonest(cells, rest, angle, standing);
    if (wallArea >= leastShare * cells.total) {
        for (size_t k = 0; k < n; ++k)
            if (rest[k] && standing(cells.normals[k], wallNormal) < angle)
                kinds[k] = SurfaceKind::wall;
    }
    if (noise > 0.0)
        absorbSpecks(cells, specks, kinds);
    return kinds;
}
