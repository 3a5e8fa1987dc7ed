#pragma once
// Virtual-zone data and its splitting back to the zones.

void release_vzd_caches();
