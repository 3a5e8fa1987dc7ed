#pragma once

// A point or vector in space, held by value.
struct Point3D
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};
