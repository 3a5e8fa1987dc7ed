/*
 * Reads, changes and deletes simulation records and the table that lists them. A sim number is
 * turned into a record index through the table, and the sim record in turn lists its zone records,
 * so most queries pass through both single-entry caches. Changes stay in the sim cache until
 * another sim is read or put or the file is written back, and the bounding box is recomputed at
 * that moment.
 */
#include "dtf/sim.h"

#include "dtf/data.h"
#include "dtf/file.h"
#include "dtf/record_io.h"
#include "dtf/zone.h"

#include <algorithm>
#include <cfloat>

namespace
{
// Where the last simulation table was found, for all files.
int rememberedSimtable = -1;

// The table's changed flag is never set: the table is written only by its creator.
dtf_record_cache<std::vector<int32_t>> simtableCache;
dtf_record_cache<dtf_sim> simCache;

// The fields are read in the order dtf_write_back_sim writes them; a change to one needs the same
// change to the other.
dtf_sim loadSim(int fh, int record)
{
    dtf_record_reader in(fh, record);
    dtf_sim sim;
    sim.name = in.text();
    sim.zones = in.intVector(in.count(4));
    sim.data = in.i32();
    in.doubles(sim.bounds, 6);
    return sim;
}

// The reference points into the single cache entry and goes stale as soon as another sim record is
// loaded.
const dtf_sim& cachedSim(int fh, int record)
{
    return simCache.read(fh, record, loadSim, dtf_write_back_sim);
}

std::vector<int32_t> loadSimtable(int fh, int record)
{
    dtf_record_reader in(fh, record);
    return in.intVector(in.count(4));
}
}

int dtf_find_simtable_record(int fh)
{
    const int count = dtf_record_count(fh);
    // The remembered index may come from another file, so its range and its record type are
    // checked again before it is used; otherwise the records are searched from the start.
    if (rememberedSimtable != -1 && rememberedSimtable < count &&
        dtf_record_type(fh, rememberedSimtable) == DTF_SIMTABLE)
        return rememberedSimtable;
    for (int i = 0; i < count; ++i)
        if (dtf_record_type(fh, i) == DTF_SIMTABLE)
            return rememberedSimtable = i;
    return -1;
}

const std::vector<int32_t>& dtf_read_simtable(int fh, int record)
{
    return simtableCache.read(fh, record, loadSimtable, dtf_write_back_simtable);
}

int dtf_simtable_count(int fh)
{
    const int record = dtf_find_simtable_record(fh);
    if (record == -1)
        return 0;
    return static_cast<int>(dtf_read_simtable(fh, record).size());
}

int dtf_sim_record(int fh, int sim)
{
    // Sim numbers start at 1 while the list starts at 0: sim 1 is entry 0.
    const std::vector<int32_t>& sims = dtf_read_simtable(fh, dtf_find_simtable_record(fh));
    DTF_ASSERT(sim >= 1 && sim <= static_cast<int>(sims.size()));
    return sims[static_cast<size_t>(sim - 1)];
}

dtf_sim dtf_read_sim(int fh, int record)
{
    return cachedSim(fh, record);
}

void dtf_write_sim(int fh, int record, const dtf_sim& sim)
{
    simCache.put(fh, record, sim, dtf_write_back_sim);
}

int dtf_sim_zone_count(int fh, int sim)
{
    return static_cast<int>(cachedSim(fh, dtf_sim_record(fh, sim)).zones.size());
}

int dtf_zone_record(int fh, int sim, int zone)
{
    const dtf_sim& cached = cachedSim(fh, dtf_sim_record(fh, sim));
    DTF_ASSERT(zone >= 1 && zone <= static_cast<int>(cached.zones.size()));
    return cached.zones[static_cast<size_t>(zone - 1)];
}

int dtf_sim_data_record(int fh, int sim, bool noCreate)
{
    const int record = dtf_sim_record(fh, sim);
    // Works on a copy and puts it back, which marks the cache entry as changed so that the new
    // data index reaches the file. With noCreate a sim without a list gives -1.
    dtf_sim copy = cachedSim(fh, record);
    if (copy.data != -1 || noCreate)
        return copy.data;
    copy.data = dtf_create_data_list(fh, {});
    dtf_write_sim(fh, record, copy);
    return copy.data;
}

void dtf_empty_bounds(double box[6])
{
    // The box starts inside out, so the first merge replaces all six values. A sim without zones
    // keeps these extremes.
    for (int i = 0; i < 6; ++i)
        box[i] = i % 2 == 0 ? DBL_MAX : -DBL_MAX;
}

void dtf_merge_bounds(double box[6], const double other[6])
{
    for (int i = 0; i < 6; i += 2)
    {
        box[i] = std::min(box[i], other[i]);
        box[i + 1] = std::max(box[i + 1], other[i + 1]);
    }
}

void dtf_sim_bounds(int fh)
{
    // Works on the cached sim, so the caller must have that sim loaded; the file handle alone does
    // not choose one.
    DTF_ASSERT(simCache.belongsTo(fh));
    double box[6];
    dtf_empty_bounds(box);
    // Copied: reading a zone can move no sim cache, but the list must outlive it.
    const std::vector<int32_t> zones = simCache.value.zones;
    for (const int32_t zone : zones)
    {
        double extents[6];
        zone_record_extents(fh, zone, extents);
        dtf_merge_bounds(box, extents);
    }
    std::copy(box, box + 6, simCache.value.bounds);
}

void dtf_write_back_sim(int fh)
{
    // The box is refreshed before writing, so bounds passed to dtf_write_sim do not survive for a
    // changed sim.
    if (simCache.belongsTo(fh) && simCache.changed)
        dtf_sim_bounds(fh);
    simCache.writeBack(
        fh, [](const dtf_sim& sim) { return 136 + 4 * int64_t(sim.zones.size()); },
        [](dtf_record_writer& out, const dtf_sim& sim) {
            out.text(sim.name);
            out.i32(static_cast<int32_t>(sim.zones.size()));
            out.ints(sim.zones.data(), static_cast<int64_t>(sim.zones.size()));
            out.i32(sim.data);
            out.doubles(sim.bounds, 6);
        });
}

void dtf_write_back_simtable(int fh)
{
    simtableCache.discard(fh);
}

void dtf_discard_sims(int fh)
{
    simCache.discard(fh);
    simtableCache.discard(fh);
}

void dtf_delete_sim(int fh, int record)
{
    // A copy, since deleting the zones must not depend on the cache entry staying in place.
    const dtf_sim sim = cachedSim(fh, record);
    for (const int32_t zone : sim.zones)
        dtf_delete_record(fh, zone);
    dtf_delete_record(fh, sim.data);
    // Dropped even when changed, or a later write-back would write to the deleted record.
    simCache.drop(fh, record);
}

void dtf_delete_simtable(int fh, int record)
{
    const std::vector<int32_t> sims = dtf_read_simtable(fh, record);
    for (const int32_t sim : sims)
        dtf_delete_record(fh, sim);
    simtableCache.drop(fh, record);
}
