#pragma once
// Virtual-zone data: reads gather the zones' arrays in virtual-zone order, writes split
// the values back to every zone.

#include <cstdint>

void vzd_read(int fh, int sim, int n, int element, void* buffer, int dataType);
void vzd_write(int fh, int sim, const char* name, int count, const void* values, int dataType, const char* units,
               int topoType);
// Drops the virtual-zone entry of that name (any case), if there is one.
void vzd_remove(int fh, int sim, const char* name);
// Makes the entry of that name anew from the arrays the zones hold now.
void vzd_refresh(int fh, int sim, const char* name);
void vz_read_blanking(int fh, int sim, int node, int32_t* out);
