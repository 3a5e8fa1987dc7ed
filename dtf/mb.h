#pragma once
// The virtual-zone build: every zone of a sim merged into one unstructured mesh, or
// the connectivity of one structured zone.

#include <cstdint>

void create_mb(int fh, int sim, int zone);
// Puts a limited table of the virtual zone's nodes and cells into its slot; the next full
// request builds the whole table in its place.
void create_limited_vz(int fh, int sim);
void store_vz_build_in_cte(int fh, int sim, int zone);
void release_vz_zone_lists();
