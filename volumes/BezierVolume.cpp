#include "volumes/BezierVolume.h"
#include "volumes/BernsteinSum.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double emptyBoundsExtent = 10000000.0;
constexpr double floatMax = 3.402823466e38;
constexpr int maxControlPoints = 4;
constexpr int sampleCount = 11;
constexpr double jacobianStep = 0.001;
constexpr int newtonIterations = 300;
constexpr double newtonTolerance = 1e-13;
constexpr double acceptTolerance = 1e-6;

const double binomials[maxControlPoints][maxControlPoints] = {
    {1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 1, 0}, {1, 3, 3, 1}};

struct Homogeneous
{
    double c[4];
};

// One direction's parameter as the Horner scheme below uses it: from the last point with
// t / (1 - t) below 0.5, from the first with (1 - t) / t above. Taken once per direction, not per curve.
struct PassParameter
{
    bool fromLast;
    double ratio;
};

PassParameter passParameter(double t)
{
    return t < 0.5 ? PassParameter{true, t / (1.0 - t)} : PassParameter{false, (1.0 - t) / t};
}

// Rational Bezier curve of degree n through homogeneous points (coordinates already
// multiplied by their weight) at t. The common factor (1 - t)^n or t^n of the
// Bernstein sum is left out: it cancels in the final division.
Homogeneous bezierPass(const Homogeneous* points, int n, PassParameter t)
{
    const double* coefficients = binomials[n];
    Homogeneous sum;
    if (t.fromLast) {
        for (int k = 0; k < 4; ++k)
            sum.c[k] = coefficients[n] * points[n].c[k];
        for (int i = n - 1; i >= 0; --i)
            for (int k = 0; k < 4; ++k)
                sum.c[k] = sum.c[k] * t.ratio + coefficients[i] * points[i].c[k];
    } else {
        for (int k = 0; k < 4; ++k)
            sum.c[k] = coefficients[0] * points[0].c[k];
        for (int i = 1; i <= n; ++i)
            for (int k = 0; k < 4; ++k)
                sum.c[k] = sum.c[k] * t.ratio + coefficients[i] * points[i].c[k];
    }
    return sum;
}

double squaredDistance(const double a[3], double x, double y, double z)
{
    const double dx = a[0] - x;
    const double dy = a[1] - y;
    const double dz = a[2] - z;
    return dx * dx + dy * dy + dz * dz;
}

} // namespace

BezierVolume::BezierVolume()
{
    for (int axis = 0; axis < 3; ++axis) {
        bounds[axis] = emptyBoundsExtent;
        bounds[axis + 3] = -emptyBoundsExtent;
    }
    double diagonal = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double extent = bounds[axis + 3] - bounds[axis];
        diagonal += extent * extent;
    }
    searchSize = std::max(10.0 * std::sqrt(diagonal), 10000.0);
}

BezierVolume::~BezierVolume()
{
    delete[] controlPoints;
}

inline bool BezierVolume::unitWeights() const
{
    const int count = (degreeU + 1) * (degreeV + 1) * (degreeW + 1);
    for (int i = 0; i < count; ++i)
        if (controlPoints[4 * i + 3] != 1.0)
            return false;
    return true;
}

bool BezierVolume::evaluate(double u, double v, double w, double* x, double* y, double* z) const
{
    const int countU = degreeU + 1;
    const int countV = degreeV + 1;
    const int countW = degreeW + 1;
    double result[3];
    BernsteinSum::run([&] {
        if (unitWeights()) {
            double bu[4], bv[4], bw[4];
            bernstein(degreeU, u, bu);
            bernstein(degreeV, v, bv);
            bernstein(degreeW, w, bw);
            BernsteinSum::point(controlPoints, countU, countV, countW, bu, bv, bw, result);
            return;
        }

        const PassParameter tu = passParameter(u);
        const PassParameter tv = passParameter(v);
        const PassParameter tw = passParameter(w);
        Homogeneous line[maxControlPoints];
        Homogeneous net[maxControlPoints][maxControlPoints];
        for (int k = 0; k < countW; ++k)
            for (int j = 0; j < countV; ++j) {
                const double* row = controlPoints + 4 * countU * (j + countV * k);
                for (int i = 0; i < countU; ++i) {
                    const double* point = row + 4 * i;
                    const double weight = point[3];
                    line[i] = {{point[0] * weight, point[1] * weight, point[2] * weight, weight}};
                }
                net[k][j] = bezierPass(line, degreeU, tu);
            }

        Homogeneous column[maxControlPoints];
        for (int k = 0; k < countW; ++k)
            column[k] = bezierPass(net[k], degreeV, tv);

        const Homogeneous sum = bezierPass(column, degreeW, tw);
        for (int c = 0; c < 3; ++c)
            result[c] = sum.c[c] / sum.c[3];
    });
    *x = result[0];
    *y = result[1];
    *z = result[2];
    return true;
}

void BezierVolume::computeBounds()
{
    const double startExtent = 1.7e38;
    for (int axis = 0; axis < 3; ++axis) {
        bounds[axis] = startExtent;
        bounds[axis + 3] = -startExtent;
    }
    const int count = (degreeU + 1) * (degreeV + 1) * (degreeW + 1);
    for (int i = 0; i < count; ++i)
        for (int axis = 0; axis < 3; ++axis) {
            const double value = controlPoints[4 * i + axis];
            bounds[axis] = std::min(bounds[axis], value);
            bounds[axis + 3] = std::max(bounds[axis + 3], value);
        }
    for (int axis = 0; axis < 3; ++axis) {
        const double pad = static_cast<float>((bounds[axis + 3] - bounds[axis]) * 0.001);
        bounds[axis] -= pad;
        bounds[axis + 3] += pad;
    }
}

bool BezierVolume::contains(double x, double y, double z) const
{
    return !(x < bounds[0] || x > bounds[3] || y < bounds[1] || y > bounds[4] || z < bounds[2]
             || z > bounds[5]);
}

void BezierVolume::buildSampleLocator()
{
    sampleLocator = nullptr;

    // Single-precision parameters, so the samples sit where the stored floats are.
    float parameters[sampleCount];
    int parameterCount = 0;
    for (float t = 0.01f; t < 1.0f && parameterCount < sampleCount; t += 0.098f)
        parameters[parameterCount++] = t;

    // Stored in single precision.
    std::vector<float> samples;
    samples.reserve(3 * sampleCount * sampleCount * sampleCount);
    for (int iu = 0; iu < parameterCount; ++iu)
        for (int iv = 0; iv < parameterCount; ++iv)
            for (int iw = 0; iw < parameterCount; ++iw) {
                double p[3];
                evaluate(parameters[iu], parameters[iv], parameters[iw], &p[0], &p[1], &p[2]);
                for (double c : p)
                    samples.push_back(static_cast<float>(c));
            }
    sampleLocator = std::make_unique<SampleLocator>(std::move(samples));
}

void BezierVolume::cornerPoints(double u, double v, double w, double offset, bool polynomial,
                                double points[8][3]) const
{
    const double us[2] = {u - offset, u + offset};
    const double vs[2] = {v - offset, v + offset};
    const double ws[2] = {w - offset, w + offset};
    if (!polynomial) {
        for (int corner = 0; corner < 8; ++corner) {
            double* p = points[corner];
            evaluate(us[corner >> 2], vs[(corner >> 1) & 1], ws[corner & 1], &p[0], &p[1], &p[2]);
        }
        return;
    }
    // The corners share their lines along u and their planes: two of each instead of eight.
    const int countU = degreeU + 1;
    const int countV = degreeV + 1;
    const int countW = degreeW + 1;
    BernsteinSum::run([&] {
        double bu[2][4], bv[2][4], bw[2][4];
        for (int side = 0; side < 2; ++side) {
            bernstein(degreeU, us[side], bu[side]);
            bernstein(degreeV, vs[side], bv[side]);
            bernstein(degreeW, ws[side], bw[side]);
        }
        Quad lines[2][16];
        Quad planes[2][2][4];
        for (int a = 0; a < 2; ++a) {
            BernsteinSum::alongU(controlPoints, countU, countV * countW, bu[a], lines[a]);
            for (int b = 0; b < 2; ++b)
                BernsteinSum::alongV(lines[a], countV, countW, bv[b], planes[a][b]);
        }
        for (int corner = 0; corner < 8; ++corner)
            BernsteinSum::alongW(planes[corner >> 2][(corner >> 1) & 1], countW, bw[corner & 1], points[corner]);
    });
}

void BezierVolume::steppedPoints(const double p[3], double step, bool polynomial, double points[4][3]) const
{
    double stepped[3][3];
    for (int axis = 0; axis < 3; ++axis) {
        std::copy(p, p + 3, stepped[axis]);
        stepped[axis][axis] += step;
    }
    if (!polynomial) {
        evaluate(p[0], p[1], p[2], &points[0][0], &points[0][1], &points[0][2]);
        for (int axis = 0; axis < 3; ++axis) {
            const double* q = stepped[axis];
            evaluate(q[0], q[1], q[2], &points[axis + 1][0], &points[axis + 1][1], &points[axis + 1][2]);
        }
        return;
    }
    // A step along v keeps the lines along u, a step along w the planes too.
    const int countU = degreeU + 1;
    const int countV = degreeV + 1;
    const int countW = degreeW + 1;
    BernsteinSum::run([&] {
        double bu[4], bv[4], bw[4], stepU[4], stepV[4], stepW[4];
        bernstein(degreeU, p[0], bu);
        bernstein(degreeV, p[1], bv);
        bernstein(degreeW, p[2], bw);
        bernstein(degreeU, stepped[0][0], stepU);
        bernstein(degreeV, stepped[1][1], stepV);
        bernstein(degreeW, stepped[2][2], stepW);
        Quad lines[16], steppedLines[16];
        Quad planes[4], planesU[4], planesV[4];
        BernsteinSum::alongU(controlPoints, countU, countV * countW, bu, lines);
        BernsteinSum::alongU(controlPoints, countU, countV * countW, stepU, steppedLines);
        BernsteinSum::alongV(lines, countV, countW, bv, planes);
        BernsteinSum::alongV(steppedLines, countV, countW, bv, planesU);
        BernsteinSum::alongV(lines, countV, countW, stepV, planesV);
        BernsteinSum::alongW(planes, countW, bw, points[0]);
        BernsteinSum::alongW(planesU, countW, bw, points[1]);
        BernsteinSum::alongW(planesV, countW, bw, points[2]);
        BernsteinSum::alongW(planes, countW, stepW, points[3]);
    });
}

bool BezierVolume::coarseSearch(double x, double y, double z, double* u, double* v, double* w,
                                double size, int levels) const
{
    const bool polynomial = unitWeights();
    for (int level = 0; level < levels; ++level) {
        const double offset = 1.05 * size / 4.0;
        double best = floatMax;
        double chosen[3] = {*u, *v, *w};
        double corners[8][3];
        cornerPoints(*u, *v, *w, offset, polynomial, corners);
        for (int candidate = 0; candidate < 8; ++candidate) {
            const double d2 = squaredDistance(corners[candidate], x, y, z);
            if (d2 < best) {
                best = d2;
                chosen[0] = *u + ((candidate & 4) ? offset : -offset);
                chosen[1] = *v + ((candidate & 2) ? offset : -offset);
                chosen[2] = *w + ((candidate & 1) ? offset : -offset);
            }
        }
        *u = chosen[0];
        *v = chosen[1];
        *w = chosen[2];
        size *= 0.525;
    }
    auto inRange = [](double p) { return p > -1e-5 && p < 1.00001; };
    return inRange(*u) && inRange(*v) && inRange(*w);
}

bool BezierVolume::residualJacobian(const double target[3], const double p[3], bool polynomial, double f[3],
                                    double jacobian[3][3]) const
{
    double points[4][3];
    steppedPoints(p, jacobianStep, polynomial, points);
    for (const double* point : points)
        if (!std::isfinite(point[0]) || !std::isfinite(point[1]) || !std::isfinite(point[2]))
            return false;
    for (int row = 0; row < 3; ++row)
        f[row] = points[0][row] - target[row];
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            jacobian[row][col] = (points[col + 1][row] - target[row] - f[row]) / jacobianStep;
    return true;
}

void BezierVolume::newtonSolve(const double target[3], bool polynomial, double p[3]) const
{
    auto diverge = [p] { p[0] = p[1] = p[2] = 100.0; };
    for (int iteration = 0; iteration < newtonIterations; ++iteration) {
        double f[3];
        double jacobian[3][3];
        if (!residualJacobian(target, p, polynomial, f, jacobian))
            return;
        const double errf = std::fabs(f[0]) + std::fabs(f[1]) + std::fabs(f[2]);
        if (errf > searchSize) {
            diverge();
            return;
        }
        if (errf <= newtonTolerance)
            return;

        // J delta = r, with the residual r = -f.
        double delta[3] = {-f[0], -f[1], -f[2]};
        int pivots[3];
        luDecompose(jacobian, pivots);
        luBackSubstitute(jacobian, pivots, delta);

        const double errx = std::fabs(delta[0]) + std::fabs(delta[1]) + std::fabs(delta[2]);
        for (int k = 0; k < 3; ++k)
            p[k] += delta[k];
        if (errx > searchSize) {
            diverge();
            return;
        }
        if (errx <= newtonTolerance)
            return;
    }
}

bool BezierVolume::invert(double x, double y, double z, double* u, double* v, double* w) const
{
    const double target[3] = {x, y, z};
    double p[3] = {*u, *v, *w};
    newtonSolve(target, unitWeights(), p);

    double at[3];
    evaluate(p[0], p[1], p[2], &at[0], &at[1], &at[2]);
    for (int k = 0; k < 3; ++k)
        if (!(std::fabs(at[k] - target[k]) < acceptTolerance))
            return false;
    *u = p[0];
    *v = p[1];
    *w = p[2];
    return true;
}

void BezierVolume::luDecompose(double a[3][3], int pivots[3])
{
    constexpr int n = 3;
    constexpr double tiny = 1e-20;
    double scale[n];
    for (int i = 0; i < n; ++i) {
        double largest = 0.0;
        for (int j = 0; j < n; ++j)
            largest = std::max(largest, std::fabs(a[i][j]));
        // A zero row gets unit scale: its pivot measure stays 0 rather than NaN.
        scale[i] = largest > 0.0 ? 1.0 / largest : 1.0;
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < j; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < i; ++k)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        double largest = 0.0;
        int pivotRow = j;
        for (int i = j; i < n; ++i) {
            double sum = a[i][j];
            for (int k = 0; k < j; ++k)
                sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const double measure = scale[i] * std::fabs(sum);
            if (measure >= largest) {
                largest = measure;
                pivotRow = i;
            }
        }
        if (pivotRow != j) {
            for (int k = 0; k < n; ++k)
                std::swap(a[pivotRow][k], a[j][k]);
            scale[pivotRow] = scale[j];
        }
        pivots[j] = pivotRow;
        if (a[j][j] == 0.0)
            a[j][j] = tiny;
        if (j < n - 1) {
            const double inverse = 1.0 / a[j][j];
            for (int i = j + 1; i < n; ++i)
                a[i][j] *= inverse;
        }
    }
}

void BezierVolume::luBackSubstitute(const double a[3][3], const int pivots[3], double b[3])
{
    constexpr int n = 3;
    int firstNonZero = -1;
    for (int i = 0; i < n; ++i) {
        const int row = pivots[i];
        double sum = b[row];
        b[row] = b[i];
        if (firstNonZero >= 0) {
            for (int j = firstNonZero; j < i; ++j)
                sum -= a[i][j] * b[j];
        } else if (sum != 0.0) {
            firstNonZero = i;
        }
        b[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < n; ++j)
            sum -= a[i][j] * b[j];
        b[i] = sum / a[i][i];
    }
}
