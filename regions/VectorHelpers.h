#pragma once

#include <array>

// Small 3-D vector functions shared across the program. Callers never pass
// zero-length vectors where a length is divided by; the functions do not test for them.

// Radians per degree for the angle limits typed in degrees (the dihedral angle): pi as the
// program has always held it, in single precision, over 180. It lies 5e-8 below the exact
// factor; keeping it keeps the corners, creases and splits a limit gives as they have been.
constexpr double radiansPerDegree = double(3.1415925f) / 180.0;

double squaredDistance(const double a[3], const double b[3]);

// out = (a × b) / |a × b|, the product and its length taken in single precision.
void unitCrossProduct(const float a[3], const float b[3], float out[3]);

// Normalises v in place and returns a copy of the result.
std::array<double, 3> normalizeVector(double v[3]);

// The angle in radians between two unit vectors, also stored in angle. A cosine
// above 0.999999 counts as 1, so nearly parallel vectors give exactly 0.
double angleBetweenUnitVectors(const double a[3], const double b[3], double& angle);

// As angleBetweenUnitVectors, for vectors of any non-zero length.
double angleBetweenVectors(const double a[3], const double b[3], double& angle);
