#pragma once
// The record directory of a DTF file and the link table, which counts how many
// directory entries share one file offset.

#include <cstdint>
#include <functional>
#include <vector>

enum dtf_record_type_code
{
    DTF_INVALID = -1,
    DTF_BLANK = 0,
    DTF_DOUBLE = 1,
    DTF_SINGLE = 2,
    DTF_INT = 3,
    DTF_SIM = 4,
    DTF_STRUCT = 5,
    DTF_CARTESIAN = 6,
    DTF_UNSTRUCT = 7,
    DTF_DATA = 8,
    DTF_STRING = 9,
    DTF_PATCH = 10,
    DTF_POINT = 11,
    DTF_SIMTABLE = 12,
    DTF_DATARECORD = 13,
    DTF_VOLUME_RECORD = 15,
    DTF_VOLCBLOCK = 16,
    DTF_VCCELLS = 17,
    DTF_POLY = 18,
    DTF_RLE_INT = 19,
    DTF_RLE_DOUBLE = 20,
    DTF_RLE_SINGLE = 21,
    DTF_BC_RECORD = 22,
    DTF_VC_RECORD = 23,
    DTF_BLOCK = 24,
    DTF_CELL_GROUP = 25,
    DTF_VC = 26,
    DTF_STRING_TABLE = 27,
    DTF_DIR = 255
};

// The offset a free entry holds: the low 32 bits set, the high word 0.
constexpr int64_t DTF_FREE_OFFSET = 4294967295LL;
// Records start after the header.
constexpr int64_t DTF_FIRST_RECORD = 1552;

struct dtf_dir_entry
{
    int32_t type = DTF_INVALID;
    int32_t refs = 0;
    int32_t next = -1;
    int64_t offset = 0;
    int32_t size = 0;
};

struct dtf_ltable_pair
{
    int64_t offset;
    int32_t count;
};

struct dtf_ltable
{
    std::vector<dtf_ltable_pair> pairs;
};

int dtf_record_type(int fh, int index);
int64_t dtf_record_offset(int fh, int index);
int dtf_record_size(int fh, int index);
int dtf_record_count(int fh);
void dtf_set_record_type(int fh, int index, int type);
void dtf_set_record_size(int fh, int index, int size);

int dtf_allocate_record(int fh, int type, int64_t size);
void dtf_reserve_record(int fh, int index, int64_t size);
void dtf_free_record(int fh, int index);
void dtf_delete_record(int fh, int index);
// Runs a rewrite of the entry's data. When it fails, the entry (type, place, size) and the end
// of the file's records are put back as they were, so that data a refused write never
// reached reads as before.
void dtf_rewrite_record(int fh, int index, const std::function<void()>& rewrite);

std::vector<dtf_dir_entry> dtf_read_directory(int fh);
void dtf_write_directory(int fh, int directoryIndex);
// Index of the directory's own entry, or -1.
int dtf_find_directory_entry(int fh);
void dtf_build_free_chain(int fh);
std::vector<int> dtf_sort_records_by_offset(const std::vector<dtf_dir_entry>& directory);
// The greatest offset + size of a live entry, at least the first record offset.
int64_t dtf_live_end(int fh);

dtf_ltable dtf_build_ltable(int fh);
bool dtf_ltable_locate(const dtf_ltable& table, int64_t offset, int* position);
int dtf_ltable_count(const dtf_ltable& table, int64_t offset);
void dtf_ltable_add(dtf_ltable& table, int64_t offset);
void dtf_ltable_remove(dtf_ltable& table, int64_t offset);
int dtf_ltable_length(const dtf_ltable& table);
