#pragma once
// Simulation table and simulation records.

int dtf_find_simtable_record(int fh);
// The number of sims the file's simulation table lists.
int dtf_simtable_count(int fh);
// The zone count of sim 1..n of the file.
int dtf_sim_zone_count(int fh, int sim);
void dtf_write_back_sim(int fh);
void dtf_write_back_simtable(int fh);
