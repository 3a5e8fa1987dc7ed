#pragma once

#include <TopoDS_Shape.hxx>

class Region;

// A shape made from the region's current (possibly deformed) points, for the CAD writers.
TopoDS_Shape poly2Nurbs(Region* region);
