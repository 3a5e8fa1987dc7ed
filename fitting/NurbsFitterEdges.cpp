#include "fitting/NurbsFitter.h"

#include "fitting/EdgeFitting.h"
#include "fitting/FittingPreferences.h"
#include "regions/VectorHelpers.h"

#include <vtkPoints.h>

#include <algorithm>

namespace {

// The degree in radians as the angle test has always taken it: 3.1415925 (single precision) / 180.
constexpr double radiansPerDegree = 0.017453291681077746;
// Turning angles up to this count as straight.
constexpr double straightAngle = 0.001;

double squaredLength(const Point3D& a, const Point3D& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return dx * dx + dy * dy + dz * dz;
}

double turningAngle(const Point3D& previous, const Point3D& point, const Point3D& next)
{
    const double in[3] = {point.x - previous.x, point.y - previous.y, point.z - previous.z};
    const double out[3] = {next.x - point.x, next.y - point.y, next.z - point.z};
    double angle = 0.0;
    return angleBetweenVectors(in, out, angle);
}

// Corners of a loop with its turning angles: points sharper than the limit, and both ends of
// every straight run (two or more straight points in a row).
std::vector<bool> cornerFlags(const std::vector<double>& angles, double limit)
{
    const int n = static_cast<int>(angles.size());
    std::vector<bool> corner(n, false);
    bool run = false;
    for (int i = 0; i < n; ++i) {
        corner[i] = angles[i] > limit;
        if (run) {
            if (!(angles[i] > straightAngle))
                continue;
            corner[i] = true;
        }
        if (angles[(i + 1) % n] < straightAngle && angles[(i + 2) % n] < straightAngle) {
            corner[i] = true;
            run = true;
        } else {
            run = false;
        }
    }
    return corner;
}

} // namespace

int NurbsFitter::removeClosePoints(int count, Point3D points[], bool closed)
{
    if (count < 2)
        return count;
    double sum = 0.0;
    for (int i = 0; i + 1 < count; ++i)
        sum += squaredLength(points[i], points[i + 1]);
    const double threshold = 0.001 * sum / (count - 1);
    int kept = count;
    for (int i = closed ? count : count - 1; i >= 1; --i) {
        const Point3D& successor = i - 1 == kept - 1 ? points[0] : points[i];
        if (squaredLength(points[i - 1], successor) < threshold) {
            std::copy(points + i, points + kept, points + i - 1);
            --kept;
        }
    }
    return kept;
}

std::vector<TopoDS_Shape> NurbsFitter::fitBoundaryEdges(vtkIdType idCount, const vtkIdType ids[], vtkPoints* points)
{
    edges.clear();
    std::vector<Point3D> loop(std::max<vtkIdType>(idCount - 1, 0));
    for (size_t i = 0; i < loop.size(); ++i) {
        double p[3];
        points->GetPoint(ids[i], p);
        loop[i] = {p[0], p[1], p[2]};
    }
    const int n = removeClosePoints(static_cast<int>(loop.size()), loop.data());
    if (n < 3)
        return {};
    loop.resize(n);

    std::vector<double> angles(n);
    for (int i = 0; i < n; ++i)
        angles[i] = turningAngle(loop[(i + n - 1) % n], loop[i], loop[(i + 1) % n]);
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

    const std::vector<bool> corner = cornerFlags(angles, dihedralAngle() * radiansPerDegree);
    const auto lastCorner = std::find(corner.rbegin(), corner.rend(), true);
    if (lastCorner == corner.rend()) {
        edges.push_back(fitEdgeToPolyline(n, loop.data(), true));
    } else {
        const int e = n - 1 - static_cast<int>(lastCorner - corner.rbegin());
        std::vector<Point3D> piece;
        for (int k = 0; k <= n; ++k) {
            const int i = (e + k) % n;
            if (corner[i] && !piece.empty()) {
                piece.push_back(loop[i]);
                edges.push_back(fitEdgeToPolyline(static_cast<int>(piece.size()), piece.data(), false));
                piece.clear();
            }
            piece.push_back(loop[i]);
        }
    }

    std::vector<TopoDS_Shape> result;
    result.swap(edges);
    if (std::any_of(result.begin(), result.end(), [](const TopoDS_Shape& edge) { return edge.IsNull(); }))
        return {};
    return result;
}
