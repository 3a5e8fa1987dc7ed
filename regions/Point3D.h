#pragma once

// A point or vector of three doubles, the element of the polylines passed between the
// fitting functions and of the deformation lattices.
struct Point3D
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};
