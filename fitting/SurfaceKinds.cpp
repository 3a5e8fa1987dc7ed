#include "fitting/SurfaceKinds.h"

#include "fitting/CellGeometry.h"

#include <math_Jacobi.hxx>
#include <math_Matrix.hxx>
#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Cells whose normals lie within this angle (radians) of each other are of one kind: well above
// the rounding of single-precision points on long thin triangles, well below the few degrees a
// CAD exporter turns by between two rows of a fillet's triangles.
constexpr double kindAngle = 0.5 * M_PI / 180.0;
// A kind must cover this share of the mesh's area.
constexpr double leastShare = 0.05;
// So many of the largest cells are tried as the flat part's and the wall's direction.
constexpr size_t triedCells = 32;

// The cells' unit normals and areas.
struct Cells
{
    std::vector<gp_Dir> normals;
    std::vector<double> areas;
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
        cells.total += size;
    }
    return cells;
}

// Whether every cell's normal stands across one direction: the area-weighted spread of the
// normals has no extent along it.
bool extruded(const Cells& cells)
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
    return least < std::pow(std::sin(kindAngle), 2);
}

// Among the normals of the largest admitted cells, the one that gathers the most area of
// admitted cells within the kind angle of it (by the distance), and that area.
template <typename Distance>
std::pair<gp_Dir, double> commonest(const Cells& cells, const std::vector<bool>& admitted, Distance distance)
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
        if (!admitted[k] || std::any_of(tried.begin(), tried.end(), [&](const gp_Dir& d) {
                return distance(d, candidate) < kindAngle;
            }))
            continue;
        tried.push_back(candidate);
        double area = 0.0;
        for (size_t j = 0; j < cells.areas.size(); ++j)
            if (admitted[j] && distance(cells.normals[j], candidate) < kindAngle)
                area += cells.areas[j];
        if (area > best.second)
            best = {candidate, area};
    }
    return best;
}

} // namespace

std::vector<SurfaceKind> surfaceKinds(vtkPoints* points, vtkCellArray* polys)
{
    const Cells cells = cellsOf(points, polys);
    if (!(cells.total > 0.0) || extruded(cells))
        return {};
    const size_t n = cells.areas.size();
    // Cells facing either way along a line are parallel: a mesh's cells may be written either way round.
    auto lineAngle = [](const gp_Dir& a, const gp_Dir& b) {
        const double angle = a.Angle(b);
        return std::min(angle, M_PI - angle);
    };
    const auto [flatNormal, flatArea] = commonest(cells, std::vector<bool>(n, true), lineAngle);
    if (flatArea < leastShare * cells.total || flatArea > (1.0 - leastShare) * cells.total)
        return {};
    std::vector<SurfaceKind> kinds(n, SurfaceKind::between);
    std::vector<bool> rest(n);
    for (size_t k = 0; k < n; ++k) {
        rest[k] = !(lineAngle(cells.normals[k], flatNormal) < kindAngle);
        if (!rest[k])
            kinds[k] = SurfaceKind::flat;
    }
    // The wall: the cells at one angle to the flat part's normal, whichever way they face round it.
    const gp_Dir axis = flatNormal;
    auto standing = [&](const gp_Dir& a, const gp_Dir& b) { return std::abs(lineAngle(a, axis) - lineAngle(b, axis)); };
    const auto [wallNormal, wallArea] = commonest(cells, rest, standing);
    if (wallArea >= leastShare * cells.total) {
        for (size_t k = 0; k < n; ++k)
            if (rest[k] && standing(cells.normals[k], wallNormal) < kindAngle)
                kinds[k] = SurfaceKind::wall;
    }
    return kinds;
}
