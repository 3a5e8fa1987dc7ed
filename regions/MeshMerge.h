#pragma once

#include "regions/EqualPoints.h"

#include <vtkType.h>

#include <cstddef>

class Region;

// The points and cells of a mesh as read, before equal points are made one.
struct MeshInput
{
    PointSource points = PointSource::packed(nullptr, 0);
    // Three colour bytes per point, or null.
    const unsigned char* colors = nullptr;
    // The cells, each as its number of corners followed by their point numbers; null when
    // every cell is a triangle and corner k is point k.
    const vtkIdType* cells = nullptr;
    // Where each cell's corners begin among all corners, and after the last cell the number of
    // corners; with the cells only.
    const vtkIdType* offsets = nullptr;
    size_t cellCount = 0;
};

// Gives the region the mesh as its actor's cleaning would leave it: exactly equal points
// (-0 equal to 0) made one and numbered in the order the cells first use them, each with the
// coordinates and colour of that first use; repeated corners in a row (and a last corner equal
// to the first) dropped, and cells left with fewer than three corners dropped while their
// points stay. Sets the region's points (floats), polys (32-bit numbers) and, with colours,
// pointColors ("Colors"). The work is shared among the cores. False, with the region left as it
// was, when a point (without a corner list, a corner's point) has a coordinate that is not a
// finite number. Throws std::bad_alloc for a mesh of more corners than 32-bit numbers can count.
bool mergeMeshInto(Region& region, const MeshInput& mesh);
