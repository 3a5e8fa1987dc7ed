#include "volumes/DeformVolumeBinding.h"

#include "app/MyApplication.h"
#include "regions/Region.h"
#include "volumes/DeformVolume.h"

#include <algorithm>

// A frozen volume's nodes point at the points of the regions it binds, so every frozen volume
// attached to the region is thawed; the region's points keep their current positions.
// The region's list is only compared, never dereferenced: it may name volumes deleted since.
void unbindFromVolumes(Region* region)
{
    if (g_mainWindow) {
        const std::vector<DeformVolume*>& attached = region->volumes;
        for (DeformVolume* volume : g_mainWindow->volumes) {
            if (volume->frozen && std::find(attached.begin(), attached.end(), volume) != attached.end())
                volume->thaw();
        }
    }
    region->volumes.clear();
}
