#pragma once
// Simulation table and simulation records, each read and written through a
// single-entry cache.

#include <cstdint>
#include <string>
#include <vector>

struct dtf_sim
{
    std::string name;
    std::vector<int32_t> zones;
    int32_t data = -1;
    double bounds[6] = {};
};

int dtf_find_simtable_record(int fh);
const std::vector<int32_t>& dtf_read_simtable(int fh, int record);
// The number of sims the file's simulation table lists; 0 without a table.
int dtf_simtable_count(int fh);
int dtf_sim_record(int fh, int sim);
dtf_sim dtf_read_sim(int fh, int record);
void dtf_write_sim(int fh, int record, const dtf_sim& sim);
// The zone count of sim 1..n of the file.
int dtf_sim_zone_count(int fh, int sim);
int dtf_zone_record(int fh, int sim, int zone);
int dtf_sim_data_record(int fh, int sim, bool noCreate);
// Recomputes the cached sim's bounding box from its zones.
void dtf_sim_bounds(int fh);
void dtf_empty_bounds(double box[6]);
void dtf_merge_bounds(double box[6], const double other[6]);
void dtf_write_back_sim(int fh);
void dtf_write_back_simtable(int fh);
void dtf_discard_sims(int fh);
void dtf_delete_sim(int fh, int record);
void dtf_delete_simtable(int fh, int record);
