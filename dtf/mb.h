#pragma once
// The virtual-zone build: every zone of a sim merged into one unstructured mesh, or
// the connectivity of one structured zone.

#include <cstdint>

void create_mb(int fh, int sim, int zone);
void store_vz_build_in_cte(int fh, int sim, int zone);
void release_vz_zone_lists();
