#include "dtf/mb.h"

#include "dtf/utils.h"

void create_mb(int, int, int)
{
    DTF_RAISE(2);
}

void store_vz_build_in_cte(int, int, int)
{
}

void release_vz_zone_lists()
{
}
