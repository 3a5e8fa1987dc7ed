#include "volumes/DeformVolume.h"

DeformVolume::DeformVolume(int nuCount, int nvCount, int nwCount)
    : nu(nuCount)
    , nv(nvCount)
    , nw(nwCount)
{
}

DeformVolume::~DeformVolume()
{
    thaw();
}

void DeformVolume::thaw()
{
    frozen = false;
    showSurfaces = true;
}
