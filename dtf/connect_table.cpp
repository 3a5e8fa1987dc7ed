#include "dtf/connect_table.h"

#include "dtf/connectivity.h"
#include "dtf/file.h"
#include "dtf/ltable.h"
#include "dtf/mb.h"
#include "dtf/poly.h"
#include "dtf/sim.h"
#include "dtf/utils.h"
#include "dtf/zone.h"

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

void fillUnstruct(int fh, int sim, int zone, dtf_cte& cte)
{
    dtf_face_hash_results& hashed = dtf_face_hash();
    const dtf_unstruct_zone u = read_unstruct_zone(fh, dtf_zone_record(fh, sim, zone));
    cte.kind = DTF_CTE_HASHED;
    cte.two_d = -1;
    cte.nodes = u.v[DTF_UZ_NODES];
    for (int k = 0; k < 3; ++k)
        cte.face_kinds[k] = hashed.kinds[k];
    for (int b = 0; b < 9; ++b)
        cte.face_details[b] = hashed.details[b];
    cte.faces = hashed.kinds[0] + hashed.kinds[1] + hashed.kinds[2];
    int64_t c2n = 0, c2f = 0;
    for (int k = 0; k < 6; ++k)
    {
        cte.cell_kinds[k] = u.v[DTF_UZ_CELLS + k];
        cte.cells += cte.cell_kinds[k];
        c2n += int64_t(cte.cell_kinds[k]) * DTF_CELLTYPE_TO_NNODES[k];
        c2f += int64_t(cte.cell_kinds[k]) * DTF_CELLTYPE_TO_NFACES[k];
    }
    cte.bfaces = hashed.boundary;
    cte.ifaces = hashed.interface;
    cte.interior = cte.faces - cte.bfaces - cte.ifaces;
    cte.f2n = std::move(hashed.f2n);
    cte.f2c = std::move(hashed.f2c);
    cte.c2f = std::move(hashed.c2f);
    cte.bface_numbers = std::move(hashed.bfaces);
    cte.bface_records = std::move(hashed.brecords);
    cte.iface_numbers = std::move(hashed.ifaces);
    cte.iface_records = std::move(hashed.irecords);
    cte.f2n_length = 2 * cte.face_kinds[0] + 3 * cte.face_kinds[1] + 4 * cte.face_kinds[2];
    cte.c2n_length = static_cast<int>(c2n);
    cte.c2f_length = static_cast<int>(c2f);
    cte.f2c_length = 2 * cte.faces;
    const int bcList = zone_list_record(fh, sim, zone, DTF_SLOT_BC, true);
    if (bcList != -1)
        cte.bcs = dtf_read_bc_records(fh, bcList);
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

dtf_cte* find_cte(int fh, int sim, int zone)
{
    return slotOf(fh, sim, zone).get();
}

dtf_cte& put_cte(int fh, int sim, int zone, std::unique_ptr<dtf_cte> cte)
{
    std::unique_ptr<dtf_cte>& slot = slotOf(fh, sim, zone);
    slot = std::move(cte);
    return *slot;
}

dtf_cte& get_cte(int fh, int sim, int zone)
{
    std::unique_ptr<dtf_cte>& slot = slotOf(fh, sim, zone);
    if (slot && slot->limited == 0)
        return *slot;
    slot = std::make_unique<dtf_cte>();
    try
    {
        if (zone == 0)
        {
            create_mb(fh, sim, 0);
            store_vz_build_in_cte(fh, sim, 0);
            build_vzd_table(fh, sim, get_cte(fh, sim, 0));
            return *slotOf(fh, sim, 0);
        }
        switch (dtf_record_type(fh, dtf_zone_record(fh, sim, zone)))
        {
        case DTF_STRUCT:
            create_mb(fh, sim, zone);
            store_vz_build_in_cte(fh, sim, zone);
            break;
        case DTF_UNSTRUCT:
            hash_unstruct_zone(fh, sim, zone);
            fillUnstruct(fh, sim, zone, *slotOf(fh, sim, zone));
            reset_face_hash_results();
            break;
        case DTF_POLY:
            fill_poly_cte(fh, sim, zone, *slotOf(fh, sim, zone));
            break;
        default:
            DTF_RAISE(2);
        }
    }
    catch (...)
    {
        // A half-built table would be taken for a built one by the next question.
        slotOf(fh, sim, zone).reset();
        throw;
    }
    return *slotOf(fh, sim, zone);
}

void build_vzd_table(int, int, dtf_cte&)
{
}
