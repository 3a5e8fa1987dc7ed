#pragma once
// Volume-condition records, blocks, cell groups and volume-condition tables.

#include "dtf/bc_record.h"

#include <cstdint>
#include <string>
#include <vector>

struct dtf_vc_record
{
    std::string type;
    std::string name;
    std::vector<dtf_bc_value> values;

    bool operator==(const dtf_vc_record&) const;
};

struct dtf_block
{
    int32_t key = 0;
    int32_t extent[6] = {};
};

struct dtf_cell_groups
{
    std::vector<int32_t> keys;
    std::vector<int32_t> records;
};

// Pair i attaches VC record vcs[i] to block or cell group targets[i], both 1-based.
struct dtf_vc_table
{
    std::vector<int32_t> targets;
    std::vector<int32_t> vcs;
};

const std::vector<dtf_vc_record>& dtf_read_vc_records(int fh, int record);
std::vector<dtf_vc_record> dtf_read_vc_records_inline(int fh, int record);
void dtf_put_vc_records(int fh, int record, const std::vector<dtf_vc_record>& records);
int dtf_create_vc_list(int fh, const std::vector<dtf_vc_record>& records);
dtf_bc_value& dtf_add_vc_value(dtf_vc_record& record, const std::string& name, const std::string& kind);
int64_t dtf_vc_list_size(const std::vector<dtf_vc_record>& records);

const std::vector<dtf_block>& dtf_read_blocks(int fh, int record);
void dtf_put_blocks(int fh, int record, const std::vector<dtf_block>& blocks);
int dtf_create_block_list(int fh, const std::vector<dtf_block>& blocks);

const dtf_cell_groups& dtf_read_cell_groups(int fh, int record);
void dtf_put_cell_groups(int fh, int record, const dtf_cell_groups& groups);
int dtf_create_cell_group_list(int fh, const dtf_cell_groups& groups);

const dtf_vc_table& dtf_read_vc_table(int fh, int record);
void dtf_put_vc_table(int fh, int record, const dtf_vc_table& table);
int dtf_create_vc_table(int fh, const dtf_vc_table& table);

void dtf_write_back_vc_records(int fh);
void dtf_write_back_blocks(int fh);
void dtf_write_back_cell_groups(int fh);
void dtf_write_back_vc_table(int fh);
void dtf_discard_vc_caches(int fh);
// The delete steps: a cached copy of the record goes unwritten; cell groups also
// delete their cell arrays.
void dtf_drop_vc_records(int fh, int record);
void dtf_drop_blocks(int fh, int record);
void dtf_delete_cell_groups(int fh, int record);
void dtf_drop_vc_table(int fh, int record);
