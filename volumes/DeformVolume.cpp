#include "volumes/DeformVolume.h"

#include "volumes/BezierVolume.h"
#include "volumes/VolumePlane.h"
#include "volumes/VolumeSnapshot.h"

#include <algorithm>
#include <stdexcept>

double* makeKnotVector(int n, int order, int* count)
{
    *count = n + order - 2;
    const int spanCount = n - order + 1;
    double* knots = new double[*count];
    int k = 0;
    for (int i = 0; i < order - 1; ++i)
        knots[k++] = 0.0;
    for (int i = 1; i <= n - order; ++i)
        knots[k++] = static_cast<double>(i) / spanCount;
    for (int i = 0; i < order - 1; ++i)
        knots[k++] = static_cast<double>(spanCount) / spanCount;
    return knots;
}

bool DeformVolume::validCounts(long long nuCount, long long nvCount, long long nwCount)
{
    if (nuCount < 2 || nvCount < 2 || nwCount < 2)
        return false;
    if (nuCount > maxControlPoints || nvCount > maxControlPoints || nwCount > maxControlPoints)
        return false;
    return nuCount * nvCount * nwCount <= maxControlPoints;
}

DeformVolume::DeformVolume(int nuCount, int nvCount, int nwCount)
    : nu(nuCount)
    , nv(nvCount)
    , nw(nwCount)
{
    if (!validCounts(nuCount, nvCount, nwCount))
        throw std::invalid_argument("lattice counts out of range");
    std::vector<Point3D> points;
    points.reserve(static_cast<size_t>(nuCount) * nvCount * nwCount);
    for (int w = 0; w < nwCount; ++w)
        for (int v = 0; v < nvCount; ++v)
            for (int u = 0; u < nuCount; ++u)
                points.push_back({double(u), double(v), double(w)});
    setDimensions(nuCount, nvCount, nwCount, std::move(points));
    resetSelection();
}

DeformVolume::~DeformVolume()
{
    // The regions may be gone already: nothing is written into them.
    releaseNodes();
    delete[] selected;
    delete[] basePositions;
    controlPoints.clear();
    for (VolumeSnapshot* snapshot : history)
        delete snapshot;
    history.clear();
    for (VolumePlane* plane : planes)
        delete plane;
    planes.clear();
    removeDisplay();
    releaseSpans();
    delete[] knotsU;
    delete[] knotsV;
    delete[] knotsW;
}

void DeformVolume::setDimensions(int nuCount, int nvCount, int nwCount,
                                 std::vector<Point3D>&& points)
{
    nu = nuCount;
    nv = nvCount;
    nw = nwCount;
    controlPoints = std::move(points);
    spansValid = false;
    setupKnots();
    buildPlanes();
}

void DeformVolume::setupKnots()
{
    orderU = std::min(nu, 4);
    orderV = std::min(nv, 4);
    orderW = std::min(nw, 4);
    degreeU = orderU - 1;
    degreeV = orderV - 1;
    degreeW = orderW - 1;
    delete[] knotsU;
    delete[] knotsV;
    delete[] knotsW;
    knotsU = makeKnotVector(nu, orderU, &knotCountU);
    knotsV = makeKnotVector(nv, orderV, &knotCountV);
    knotsW = makeKnotVector(nw, orderW, &knotCountW);
}

void DeformVolume::releaseSpans()
{
    delete[] spans;
    spans = nullptr;
    spanCount = 0;
    spansValid = false;
}

void DeformVolume::resetSelection()
{
    delete[] selected;
    selected = new unsigned char[controlPoints.size()]();
    delete[] basePositions;
    basePositions = new double[3 * controlPoints.size()];
    saveBasePositions();
}

void DeformVolume::getControlPoint(int i, double* x, double* y, double* z) const
{
    if (i < 0 || i >= pointCount())
        return;
    *x = controlPoints[i].x;
    *y = controlPoints[i].y;
    *z = controlPoints[i].z;
}

void DeformVolume::setControlPoint(int i, double x, double y, double z)
{
    if (i < 0 || i >= pointCount())
        return;
    controlPoints[i] = {x, y, z};
    spansValid = false;
}

void DeformVolume::saveBasePositions()
{
    for (size_t i = 0; i < controlPoints.size(); ++i) {
        basePositions[3 * i] = controlPoints[i].x;
        basePositions[3 * i + 1] = controlPoints[i].y;
        basePositions[3 * i + 2] = controlPoints[i].z;
    }
}

double* DeformVolume::controlPointBounds() const
{
    const double limit = 3.402823466e38;
    double* bounds = new double[6]{limit, limit, limit, -limit, -limit, -limit};
    for (const Point3D& p : controlPoints) {
        const double c[3] = {p.x, p.y, p.z};
        for (int axis = 0; axis < 3; ++axis) {
            if (c[axis] < bounds[axis])
                bounds[axis] = c[axis];
            if (c[axis] > bounds[axis + 3])
                bounds[axis + 3] = c[axis];
        }
    }
    return bounds;
}

void DeformVolume::buildPlanes()
{
    for (VolumePlane* plane : planes)
        delete plane;
    planes.clear();
    const int counts[3] = {nu, nv, nw};
    const char* prefixes[3] = {"S Plane ", "T Plane ", "U Plane "};
    for (int axis = 0; axis < 3; ++axis) {
        // The other two directions, the later one outer.
        const int inner = axis == 0 ? 1 : 0;
        const int outer = axis == 2 ? 1 : 2;
        for (int n = 1; n <= counts[axis]; ++n) {
            auto* plane = new VolumePlane(prefixes[axis] + QString::number(n),
                                          counts[inner] * counts[outer]);
            int k = 0;
            int at[3];
            at[axis] = n - 1;
            for (at[outer] = 0; at[outer] < counts[outer]; ++at[outer])
                for (at[inner] = 0; at[inner] < counts[inner]; ++at[inner])
                    plane->pointIndices[k++] = index(at[0], at[1], at[2]);
            planes.push_back(plane);
        }
    }
}

namespace {

Point3D operator+(const Point3D& a, const Point3D& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point3D operator-(const Point3D& a, const Point3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3D operator*(double s, const Point3D& a) { return {s * a.x, s * a.y, s * a.z}; }

} // namespace

QString DeformVolume::controlPointLimitText()
{
    return "An Orvex Volume can have at most " + QString::number(maxControlPoints) + " control points.";
}

bool DeformVolume::insertPlane(char direction, int a, float fraction)
{
    if (direction < 1 || direction > 3)
        return false;
    const int axis = direction - 1;
    const int counts[3] = {nu, nv, nw};
    const int n = counts[axis];
    if (a < 0 || a > n)
        return false;
    int grown[3] = {nu, nv, nw};
    ++grown[axis];
    if (!validCounts(grown[0], grown[1], grown[2]))
        return false;

    const double t = fraction;
    auto old = [&](int i, int j, int k, int along) {
        int at[3] = {i, j, k};
        at[axis] = along;
        return controlPoints[index(at[0], at[1], at[2])];
    };
    std::vector<Point3D> points;
    points.reserve(static_cast<size_t>(grown[0]) * grown[1] * grown[2]);
    for (int k = 0; k < grown[2]; ++k)
        for (int j = 0; j < grown[1]; ++j)
            for (int i = 0; i < grown[0]; ++i) {
                const int at[3] = {i, j, k};
                const int along = at[axis];
                if (along < a) {
                    points.push_back(old(i, j, k, along));
                } else if (along > a) {
                    points.push_back(old(i, j, k, along - 1));
                } else if (a == 0) {
                    points.push_back(2.0 * old(i, j, k, 0) - old(i, j, k, 1));
                } else if (a == n) {
                    points.push_back(2.0 * old(i, j, k, n - 1) - old(i, j, k, n - 2));
                } else {
                    const Point3D before = old(i, j, k, a - 1);
                    points.push_back(before + t * (old(i, j, k, a) - before));
                }
            }

    setDimensions(grown[0], grown[1], grown[2], std::move(points));
    releaseSpans();
    resetSelection();
    pushSnapshot();
    return true;
}

void DeformVolume::removePlane(char direction, int a)
{
    if (direction < 1 || direction > 3)
        return;
    const int axis = direction - 1;
    int shrunk[3] = {nu, nv, nw};
    if (shrunk[axis] == 2 || a < 0 || a >= shrunk[axis])
        return;
    --shrunk[axis];

    std::vector<Point3D> points;
    points.reserve(static_cast<size_t>(shrunk[0]) * shrunk[1] * shrunk[2]);
    for (int k = 0; k < nw; ++k)
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                const int at[3] = {i, j, k};
                if (at[axis] != a)
                    points.push_back(controlPoints[index(i, j, k)]);
            }

    setDimensions(shrunk[0], shrunk[1], shrunk[2], std::move(points));
    releaseSpans();
    resetSelection();
    pushSnapshot();
}
