#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <vector>

class vtkActor;

// A rectangular net of control points, filled by a deformation volume for each
// of its boundary faces and drawn as a B-spline surface.
struct ControlNet
{
    // A new translucent, unpickable actor of the clamped uniform B-spline surface over
    // the net: order min(n, 4) per direction, ten samples per Bézier segment (two when
    // linear); a net with more segments in a direction gets fewer, about a hundred along that
    // direction but at least two per segment, in both directions alike; on a structured grid
    // of dimensions (v samples, u samples, 1).
    vtkSmartPointer<vtkActor> createSurfaceActor() const;

    int nu = 0; // control points per row (u), at least 2
    int nv = 0; // rows (v), at least 2
    std::vector<std::array<double, 4>> points; // x, y, z, w; row after row
};
