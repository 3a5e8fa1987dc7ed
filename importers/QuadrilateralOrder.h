#pragma once

// Whether the quadrilateral a, b, c, d, its corners gathered edge by edge, crosses itself,
// so that c and d are to change places: the angle between c - b and d - a is then the larger
// of it and the angle between c - a and d - b.
bool isCrossedQuadrilateral(const double a[3], const double b[3], const double c[3], const double d[3]);
