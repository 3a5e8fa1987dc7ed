#pragma once
// The connectivity tables of an open file: one per (sim, zone), zone 0 the sim's
// virtual zone, built on first use.

#include <memory>
#include <vector>

struct dtf_cte
{
    int kind = 0;
};

struct dtf_cte_table
{
    // For each sim its zone count + 1 slots, slot 0 for the virtual zone.
    std::vector<std::vector<std::unique_ptr<dtf_cte>>> sims;
};

std::unique_ptr<dtf_cte_table> create_cte_table(int fh);
int cte_exists(int fh, int sim, int zone);
void drop_cte(int fh, int sim, int zone);
