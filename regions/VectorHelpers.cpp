/*
 * Computes distances, unit normals and angles for 3-D vectors held in plain arrays. Both angle
 * functions build a cosine with dot and pass it to clampedAngle, so the limits on it sit in one
 * place.
 */
#include "regions/VectorHelpers.h"

#include <cmath>

namespace {

// Rounding can carry a cosine just past 1 or -1, where acos returns NaN. The upper cut starts
// earlier, so angles below about 0.0014 radians become 0, while nearly opposite vectors keep their
// small difference from pi.
double clampedAngle(double cosine)
{
    if (cosine > 0.999999)
        cosine = 1.0;
    else if (cosine < -1.0)
        cosine = -1.0;
    return std::acos(cosine);
}

double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

double squaredDistance(const double a[3], const double b[3])
{
    const double dx = a[0] - b[0];
    const double dy = a[1] - b[1];
    const double dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// All three components are computed before out is written, so out may be the same array as a or b.
void unitCrossProduct(const float a[3], const float b[3], float out[3])
{
    const float cx = a[1] * b[2] - a[2] * b[1];
    const float cy = a[2] * b[0] - a[0] * b[2];
    const float cz = a[0] * b[1] - b[0] * a[1];
    const float length = std::sqrt(cx * cx + cy * cy + cz * cz);
    // Parallel vectors (a facet of no area) keep the zero vector rather than NaN.
    if (length == 0.0f) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    out[0] = static_cast<float>(static_cast<double>(cx) / length);
    out[1] = static_cast<float>(static_cast<double>(cy) / length);
    out[2] = static_cast<float>(static_cast<double>(cz) / length);
}

std::array<double, 3> normalizeVector(double v[3])
{
    const double length = std::sqrt(dot(v, v));
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
    return {v[0], v[1], v[2]};
}

double angleBetweenUnitVectors(const double a[3], const double b[3], double& angle)
{
    angle = clampedAngle(dot(a, b));
    return angle;
}

double angleBetweenVectors(const double a[3], const double b[3], double& angle)
{
    angle = clampedAngle(dot(a, b) / (std::sqrt(dot(b, b)) * std::sqrt(dot(a, a))));
    return angle;
}
