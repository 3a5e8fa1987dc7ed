#pragma once
// The virtual-zone build.

void release_vz_zone_lists();
