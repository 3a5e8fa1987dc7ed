#include "dtf/sim.h"

#include "dtf/file.h"
#include "dtf/io.h"
#include "dtf/ltable.h"
#include "dtf/utils.h"

namespace
{
// Where the last simulation table was found, for all files.
int rememberedSimtable = -1;

// A count read at the start of a record, checked against the record's size.
int32_t countAt(int fh, int record, int64_t position, int64_t headerBytes, int64_t bytesEach)
{
    int32_t count = 0;
    dtf_read_elements(fh, position, &count, 1, DTF_ELEM_INT);
    if (count < 0 || count > (dtf_record_size(fh, record) - headerBytes) / bytesEach)
        DTF_RAISE(83);
    return count;
}
}

int dtf_find_simtable_record(int fh)
{
    const int count = dtf_record_count(fh);
    if (rememberedSimtable != -1 && rememberedSimtable < count &&
        dtf_record_type(fh, rememberedSimtable) == DTF_SIMTABLE)
        return rememberedSimtable;
    for (int i = 0; i < count; ++i)
        if (dtf_record_type(fh, i) == DTF_SIMTABLE)
            return rememberedSimtable = i;
    return -1;
}

int dtf_simtable_count(int fh)
{
    const int record = dtf_find_simtable_record(fh);
    return countAt(fh, record, dtf_record_offset(fh, record), 4, 4);
}

int dtf_sim_zone_count(int fh, int sim)
{
    const int table = dtf_find_simtable_record(fh);
    const int64_t offset = dtf_record_offset(fh, table);
    DTF_ASSERT(sim >= 1 && sim <= countAt(fh, table, offset, 4, 4));
    int32_t record = -1;
    dtf_read_elements(fh, offset + 4 * static_cast<int64_t>(sim), &record, 1, DTF_ELEM_INT);
    return countAt(fh, record, dtf_record_offset(fh, record) + 80, 136, 4);
}

void dtf_write_back_sim(int)
{
}

void dtf_write_back_simtable(int)
{
}
