/*
 * Declares in-memory forms of older boundary, volume, block and cell records, readers that fill
 * them from a file handle and record index, and converters to dtf_bc_record and dtf_vc_record. The
 * converters take the handle along with the entry. Fields such as int_values start at -1, the
 * index that dtf_free_record and dtf_delete_record ignore.
 */
#pragma once
// Condition records of older files and their upgrade to the current records.

#include "dtf/bc_record.h"
#include "dtf/vc_record.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct dtf_legacy_boundary
{
    std::string old_type;
    std::string name;
    int32_t key = 0;
    int32_t int_values = -1;
    int32_t int_names = -1;
    int32_t real_values = -1;
    int32_t real_names = -1;
};

struct dtf_legacy_volume
{
    std::string type;
    std::string name;
    std::string third_name;
    int32_t key = 0;
    int32_t int_values = -1;
    int32_t int_names = -1;
    int32_t real_values = -1;
    int32_t real_names = -1;
    int32_t added[2] = {-1, -1};
};

struct dtf_legacy_block
{
    int32_t extent[6] = {};
    int32_t record = -1;
};

// A default object is an empty set: count 0 and both index fields at -1.
struct dtf_legacy_cells
{
    int32_t count = 0;
    int32_t cells = -1;
    int32_t numbers = -1;
};

std::vector<dtf_legacy_boundary> dtf_read_legacy_boundary_records(int fh, int record);
std::vector<dtf_legacy_volume> dtf_read_legacy_volume_records(int fh, int record);
std::vector<dtf_legacy_block> dtf_read_legacy_blocks(int fh, int record);
dtf_legacy_cells dtf_read_legacy_cells(int fh, int record);

std::string dtf_map_bc_type_name(const std::string& oldName);
// Returns a list, so one old name can yield several string pairs, with heatFlag as a second input.
std::vector<std::pair<std::string, std::string>> dtf_bc_categories_of(const std::string& oldName, int heatFlag);
dtf_bc_record dtf_convert_boundary_record(int fh, const dtf_legacy_boundary& entry);
std::vector<dtf_bc_record> dtf_convert_boundary_records(int fh, int record);

// Deletes the records a legacy record owns (types 11, 13, 15, 16 and 17).
void dtf_delete_legacy_parts(int fh, int record);

void dtf_upgrade_volume_conditions(int fh);
void dtf_append_volume_conditions(std::vector<dtf_vc_record>& list, dtf_vc_table& table, int fh,
                                  const dtf_legacy_volume& volume, int target);
void dtf_convert_to_string_refs(int fh);
