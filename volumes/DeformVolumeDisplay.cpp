#include "volumes/DeformVolume.h"

void DeformVolume::updateDisplay()
{
}
