#include "importers/QuadrilateralOrder.h"

#include "regions/VectorHelpers.h"

bool isCrossedQuadrilateral(const double a[3], const double b[3], const double c[3], const double d[3])
{
    double cb[3], da[3], ca[3], db[3];
    for (int i = 0; i < 3; ++i) {
        cb[i] = c[i] - b[i];
        da[i] = d[i] - a[i];
        ca[i] = c[i] - a[i];
        db[i] = d[i] - b[i];
    }
    double across = 0.0;
    double along = 0.0;
    angleBetweenVectors(cb, da, across);
    angleBetweenVectors(ca, db, along);
    return across > along;
}
