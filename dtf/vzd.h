#pragma once
// Virtual-zone data: reads gather the zones' arrays in virtual-zone order, writes
#include <cstdint>

// split the values back to every zone.

void vzd_read(int fh, int sim, int n, int element, void* buffer, int dataType);
void vzd_write(int fh, int sim, const char* name, int count, const void* values, int dataType, const char* units,
               int topoType);
void vz_read_blanking(int fh, int sim, int node, int32_t* out);
void release_vzd_caches();
