#include "dtf/connect_table.h"

#include "dtf/file.h"
#include "dtf/sim.h"
#include "dtf/utils.h"

std::unique_ptr<dtf_cte_table> create_cte_table(int fh)
{
    auto table = std::make_unique<dtf_cte_table>();
    // A file without a simulation table simply has no sims to connect.
    if (dtf_find_simtable_record(fh) == -1)
        return table;
    const int sims = dtf_simtable_count(fh);
    table->sims.resize(static_cast<size_t>(sims));
    for (int sim = 1; sim <= sims; ++sim)
        table->sims[static_cast<size_t>(sim - 1)].resize(static_cast<size_t>(dtf_sim_zone_count(fh, sim)) + 1);
    return table;
}

namespace
{
std::unique_ptr<dtf_cte>& slotOf(int fh, int sim, int zone)
{
    dtf_cte_table* table = dtf_file_cte_set(fh);
    DTF_ASSERT(table && sim >= 1 && sim <= static_cast<int>(table->sims.size()));
    auto& zones = table->sims[static_cast<size_t>(sim - 1)];
    DTF_ASSERT(zone >= 0 && zone < static_cast<int>(zones.size()));
    return zones[static_cast<size_t>(zone)];
}
}

int cte_exists(int fh, int sim, int zone)
{
    return slotOf(fh, sim, zone) ? 1 : 0;
}

void drop_cte(int fh, int sim, int zone)
{
    slotOf(fh, sim, zone).reset();
}
