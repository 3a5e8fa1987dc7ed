/*
 * Declares the entry of a data list and the calls that create, read, change and delete such lists.
 * A list is addressed by file handle and record number, an entry by its 1-based number, and
 * changes to a list stay in a cache until it is written back.
 */
#pragma once
// Lists of the data arrays of zones and simulations.

#include <cstdint>
#include <string>
#include <vector>

// Data types of a data array.
enum dtf_data_type
{
    // These numbers are stored in the list entries, so changing one would alter the meaning of
    // existing files.
    DTF_INT_DATA = 1,
    DTF_DOUBLE_DATA = 2,
    DTF_SINGLE_DATA = 3,
    DTF_STRING_DATA = 4
};

struct dtf_zd
{
    std::string name;
    std::string units;
    int32_t data_type = 0;
    int32_t topo_type = 0;
    // Record numbers of the values array and of its two-element range; -1 stands for no record.
    int32_t values = -1;
    int32_t range = -1;
};

// Carries the array's length in place of the record numbers, so callers need not know where the
// values lie.
struct dtf_data_info_result
{
    std::string name;
    std::string units;
    int count = 0;
    int data_type = 0;
    int topo_type = 0;
};

const std::vector<dtf_zd>& dtf_read_data_list(int fh, int record);
int dtf_create_data_list(int fh, const std::vector<dtf_zd>& entries);
void dtf_add_data(int fh, int record, const char* name, int count, const void* values, int dataType,
                  const char* units, int topoType);
void dtf_update_data(int fh, int record, int number, const char* name, int count, const void* values,
                     int dataType, const char* units, int topoType);
int dtf_data_count(int fh, int record);
dtf_data_info_result dtf_data_info(int fh, int record, int number);
void dtf_read_data(int fh, int record, int number, void* destination, int dataType);
void dtf_read_data_element(int fh, int record, int number, int position, void* destination, int dataType);
int dtf_find_sim_data(int fh, int sim, const char* name);
int dtf_find_zone_data(int fh, int sim, int zone, const char* name);
void dtf_write_back_data_list(int fh);
void dtf_discard_data_list(int fh);
void dtf_delete_data_list(int fh, int record);
