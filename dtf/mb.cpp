#include "dtf/mb.h"

void release_vz_zone_lists()
{
}
