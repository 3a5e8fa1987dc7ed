#include "volumes/DeformVolumeBinding.h"

#include "app/MainWindowAccess.h"
#include "regions/Region.h"
#include "volumes/DeformVolume.h"

#include <vtkPoints.h>

// Polygonal regions are bound without being listed in Region::volumes, so every volume is asked.
// The undeformed and rest copies go too: they would be written back over points about to be replaced or
// renumbered. The region keeps its current positions.
void unbindFromVolumes(Region* region)
{
    for (DeformVolume* volume : deformVolumes())
        volume->forgetRegion(region);
    region->volumes.clear();
    region->undeformedPoints = nullptr;
    region->undeformedGridPoints = nullptr;
    region->undeformedEdgePoints = nullptr;
    region->restPoints = nullptr;
    region->restGridPoints = nullptr;
    region->restEdgePoints = nullptr;
}
