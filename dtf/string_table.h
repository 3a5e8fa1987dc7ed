#pragma once
// The string table of a DTF file: each string of the condition records kept once in
// its own DTF_STRING record and referred to by that record's index.

#include <cstdint>
#include <vector>

struct dtf_hash;

struct dtf_string_entry
{
    char string[81];
    int32_t record;
};

struct dtf_string_table
{
    dtf_hash* hash = nullptr;
    ~dtf_string_table();
};

constexpr int DTF_STRING_TABLE_BUCKETS = 101;

int dtf_string_bucket(const char* string);
void dtf_init_string_table(int fh);
int dtf_find_string_table_record(int fh);
int dtf_has_string_table(int fh);
void dtf_load_string_table(int fh);
int dtf_string_record(int fh, const char* string);
int64_t dtf_write_string_ref(int fh, int64_t position, const char* string);
int64_t dtf_read_string_ref(int fh, int64_t position, char* destination);
void dtf_write_string_table(int fh, int record);
int dtf_create_string_table_record(int fh);
std::vector<int32_t> dtf_string_table_indices(int fh);
