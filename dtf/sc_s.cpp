/*
 * Groups a zone's boundary and interface faces by the BC record they name, reading them from the
 * connectivity table. The result is kept per zone for one (file, sim) pair, so a call for another
 * pair empties the cache and ends the life of references returned earlier. Each zone is built on
 * its first request, in passes that mark the used records, number them in ascending order and then
 * hand out the faces.
 */
#include "dtf/sc_s.h"

#include "dtf/connect_table.h"
#include "dtf/sim.h"
#include "dtf/utils.h"

namespace
{
struct Cache
{
    // Slots are indexed by zone number itself, so slot 0 exists too; built tells a zone without
    // conditions from one not asked for yet.
    int fh = -1, sim = -1;
    std::vector<char> built;
    std::vector<std::vector<dtf_surface_condition>> zones;
} cache;
}

const std::vector<dtf_surface_condition>& dtf_surface_conditions(int fh, int sim, int zone)
{
    if (cache.fh != fh || cache.sim != sim)
    {
        // The pair is stored only after both lists are sized, so a failing zone count leaves an
        // empty cache rather than one with the wrong length.
        release_surface_conditions();
        const size_t zones = static_cast<size_t>(dtf_sim_zone_count(fh, sim)) + 1;
        cache.built.assign(zones, 0);
        cache.zones.assign(zones, {});
        cache.fh = fh;
        cache.sim = sim;
    }
    DTF_ASSERT(zone >= 0 && zone < static_cast<int>(cache.zones.size()));
    std::vector<dtf_surface_condition>& conditions = cache.zones[static_cast<size_t>(zone)];
    if (cache.built[static_cast<size_t>(zone)])
        return conditions;
    const dtf_cte& cte = get_cte(fh, sim, zone);
    const int records = static_cast<int>(cte.bcs.size());
    std::vector<int> index(static_cast<size_t>(records) + 1, -1);
    // With place false this only marks records; with place true it appends faces. Records 1, 1, 3,
    // 3, 1, 3 for faces 1 to 6 give condition 0 with record 1 and faces 1, 2, 5, and condition 1
    // with record 3 and faces 3, 4, 6.
    auto gather = [&](const std::vector<int32_t>& faces, const std::vector<int32_t>& numbers, bool place) {
        for (size_t i = 0; i < faces.size(); ++i)
        {
            const int32_t r = numbers[i];
            // A face naming a record the zone does not have belongs to no condition.
            if (r < 1 || r > records)
                DTF_RAISE(DTF_ERR_BC);
            if (!place)
                index[static_cast<size_t>(r)] = 0;
            else
                conditions[static_cast<size_t>(index[static_cast<size_t>(r)])].faces.push_back(faces[i]);
        }
    };
    conditions.clear();
    gather(cte.bface_numbers, cte.bface_records, false);
    gather(cte.iface_numbers, cte.iface_records, false);
    for (int r = 1; r <= records; ++r)
        if (index[static_cast<size_t>(r)] == 0)
        {
            index[static_cast<size_t>(r)] = static_cast<int>(conditions.size());
            conditions.push_back({r, {}});
        }
    gather(cte.bface_numbers, cte.bface_records, true);
    gather(cte.iface_numbers, cte.iface_records, true);
    // Set last, so a build that raised is started afresh by the next call.
    cache.built[static_cast<size_t>(zone)] = 1;
    return conditions;
}

void release_surface_conditions()
{
    cache = Cache();
}
