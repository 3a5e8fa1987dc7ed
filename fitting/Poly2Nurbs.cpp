#include "fitting/Poly2Nurbs.h"

#include "regions/Region.h"

// Until faces are refitted from their samples, the stored shape stands for the moved geometry.
TopoDS_Shape poly2Nurbs(Region* region)
{
    return region->shape;
}
