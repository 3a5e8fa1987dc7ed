/*
 * Stores and reads records made of an int32 count followed by that many 80-byte string fields.
 * Reading goes through a count that is checked against the record size, while creating and
 * rewriting size the record from the count first and then share one writer.
 */
#include "dtf/array.h"
#include "dtf/file.h"
#include "dtf/io.h"
#include "dtf/utils.h"

namespace
{
int32_t stringCount(int fh, int record)
{
    int32_t count = 0;
    dtf_read_elements(fh, dtf_record_offset(fh, record), &count, 1, DTF_ELEM_INT);
    // A count is accepted only if its fields fit behind the 4-byte header: a record of 84 bytes
    // may claim one string, not two. Callers can size buffers by the result.
    if (count < 0 || count > (dtf_record_size(fh, record) - 4) / 80)
        DTF_RAISE(DTF_ERR_READ);
    return count;
}

int64_t stringBytes(int count)
{
    return 4 + 80 * int64_t(count);
}

void writeStrings(int fh, int record, int count, const char (*strings)[80])
{
    const int64_t position = dtf_write_elements(fh, dtf_record_offset(fh, record), &count, 1, DTF_ELEM_INT);
    dtf_write_elements(fh, position, strings, count, DTF_ELEM_STRING);
}
}

int dtf_read_strings(int fh, int record, char (*destination)[80])
{
    const int32_t count = stringCount(fh, record);
    // A null destination asks for the count alone, so a caller can allocate count fields and call
    // again.
    if (destination)
        dtf_read_elements(fh, dtf_record_offset(fh, record) + 4, destination, count, DTF_ELEM_STRING);
    return count;
}

int dtf_read_strings_checked(int fh, int record, char (*destination)[80])
{
    if (dtf_record_type(fh, record) != DTF_STRING)
        DTF_RAISE(DTF_ERR_DATA_TYPE);
    return dtf_read_strings(fh, record, destination);
}

void dtf_read_one_string(int fh, int record, int position, char* destination)
{
    if (dtf_record_type(fh, record) != DTF_STRING)
        DTF_RAISE(DTF_ERR_MODE);
    // Positions start at 0. The destination receives the 80-byte field, and no terminator is added
    // here for a string that fills it.
    if (position < 0 || position >= stringCount(fh, record))
        DTF_RAISE(DTF_ERR_INDEX);
    dtf_read_elements(fh, dtf_record_offset(fh, record) + 4 + 80 * int64_t(position), destination, 1,
                      DTF_ELEM_STRING);
}

void dtf_rewrite_strings(int fh, int record, int count, const char (*strings)[80])
{
    dtf_rewrite_record(fh, record, [&] {
        // The record is resized before writeStrings asks for its offset, so the position used
        // belongs to the resized record.
        dtf_reserve_record(fh, record, stringBytes(count));
        writeStrings(fh, record, count, strings);
    });
}

int dtf_create_strings(int fh, int count, const char (*strings)[80])
{
    const int record = dtf_allocate_record(fh, DTF_STRING, stringBytes(count));
    writeStrings(fh, record, count, strings);
    return record;
}
