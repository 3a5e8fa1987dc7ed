#pragma once
// Surface conditions: a zone's boundary and interface faces grouped by their BC
// record, derived from its connectivity table and cached for one (file, sim).

#include <cstdint>
#include <vector>

struct dtf_surface_condition
{
    int32_t record = 0;
    std::vector<int32_t> faces;
};

const std::vector<dtf_surface_condition>& dtf_surface_conditions(int fh, int sim, int zone);
void release_surface_conditions();
