#pragma once

#include "volumes/SampleLocator.h"

#include <memory>

// One knot span of a deformation lattice as a trivariate rational Bezier volume of
// degree at most 3 per direction: maps the unit cube to space and back.
class BezierVolume
{
public:
    BezierVolume();
    ~BezierVolume();
    BezierVolume(const BezierVolume&) = delete;
    BezierVolume& operator=(const BezierVolume&) = delete;

    // Point of the span at any real (u, v, w); outside the unit cube the
    // polynomial is extrapolated. Always true.
    bool evaluate(double u, double v, double w, double* x, double* y, double* z) const;
    // The Bernstein polynomials of degree 1 to 3 at any real t.
    static void bernstein(int degree, double t, double b[4]);
    void computeBounds();
    // True inside the closed box of the control points.
    bool contains(double x, double y, double z) const;
    // Samples the span on an 11 x 11 x 11 grid (u slowest) into a new locator.
    void buildSampleLocator();
    // Moves (u, v, w) towards the point by a nested sub-box search; true when
    // the result lies in the unit cube within 1e-5.
    bool coarseSearch(double x, double y, double z, double* u, double* v, double* w,
                      double size, int levels) const;
    // Newton iteration from (u, v, w); on success writes the parameters that
    // reproduce the point within 1e-6, otherwise leaves them unchanged.
    bool invert(double x, double y, double z, double* u, double* v, double* w) const;

    // Crout LU decomposition with implicit partial pivoting of a 3 x 3 matrix, in
    // place; a singular matrix gets a tiny pivot instead of an error.
    static void luDecompose(double a[3][3], int pivots[3]);
    static void luBackSubstitute(const double a[3][3], const int pivots[3], double b[3]);

    int degreeU = 0;
    int degreeV = 0;
    int degreeW = 0;
    double bounds[6];
    std::unique_ptr<SampleLocator> sampleLocator;
    double searchSize;
    // Owned (array new): x, y, z, weight per control point, u index fastest.
    double* controlPoints = nullptr;

private:
    // True when every weight is 1, as the lattice gives its spans: the volume is then the
    // polynomial one, summed without the homogeneous passes and their divisions.
    bool unitWeights() const;
    // The points at the eight corners (u +- offset, v +- offset, w +- offset), the u sign slowest.
    // polynomial: unitWeights(), asked once by the caller for all its evaluations.
    void cornerPoints(double u, double v, double w, double offset, bool polynomial, double points[8][3]) const;
    // The points at p and at p stepped by step along u, v and w in turn.
    void steppedPoints(const double p[3], double step, bool polynomial, double points[4][3]) const;
    // f = X(p) - target and its forward-difference Jacobian; false when an
    // evaluation is not a number.
    bool residualJacobian(const double target[3], const double p[3], bool polynomial, double f[3],
                          double jacobian[3][3]) const;
    void newtonSolve(const double target[3], bool polynomial, double p[3]) const;
};

// In the header, so that the callers' vector code takes it in.
inline void BezierVolume::bernstein(int degree, double t, double b[4])
{
    const double s = 1.0 - t;
    switch (degree) {
    case 0:
        b[0] = 1.0;
        break;
    case 1:
        b[0] = s;
        b[1] = t;
        break;
    case 2:
        b[0] = s * s;
        b[1] = 2.0 * s * t;
        b[2] = t * t;
        break;
    default:
        b[0] = s * s * s;
        b[1] = 3.0 * s * s * t;
        b[2] = 3.0 * s * t * t;
        b[3] = t * t * t;
    }
}
