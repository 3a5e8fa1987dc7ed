/*
 * Declares the in-memory form of condition lists and patches with the functions that load, store
 * and size them. The value functions work on an open reader or writer, so another record kind can
 * embed the same values. The list functions take a file and record number and mostly go through a
 * cache, whose edits reach the file through the write-back calls.
 */
#pragma once
// Boundary-condition records and patches, and the valued parameter they share with
// the volume-condition records.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class dtf_record_reader;
class dtf_record_writer;

// Three groups of parallel vectors: entry i of a name vector labels entry i of its data vector, so
// both must keep equal length.
struct dtf_bc_value
{
    std::string name;
    std::string kind;
    std::vector<std::string> int_names;
    std::vector<int32_t> ints;
    std::vector<std::string> real_names;
    std::vector<double> reals;
    std::vector<std::string> string_names;
    std::vector<std::string> strings;

    bool operator==(const dtf_bc_value&) const;
};

struct dtf_bc_record
{
    int32_t key = 0;
    std::string type;
    std::string name;
    std::vector<std::pair<std::string, std::string>> categories;
    std::vector<dtf_bc_value> values;

    bool operator==(const dtf_bc_record&) const;
};

// Stored as seven 32-bit ints, the extent first.
struct dtf_patch
{
    int32_t extent[6] = {};
    // Number of the record with the patch's data, deleted together with the patch list; -1 until
    // one is set.
    int32_t data = -1;
};

// Values of a condition record, in either form.
std::vector<dtf_bc_value> dtf_read_bc_values(dtf_record_reader& in);
void dtf_write_bc_values(dtf_record_writer& out, const std::vector<dtf_bc_value>& values);
int64_t dtf_bc_values_size(const std::vector<dtf_bc_value>& values);

// The reference points into the cache, so copy the list if it must outlive later reads.
const std::vector<dtf_bc_record>& dtf_read_bc_records(int fh, int record);
std::vector<dtf_bc_record> dtf_read_bc_records_inline(int fh, int record);
void dtf_put_bc_records(int fh, int record, const std::vector<dtf_bc_record>& records);
void dtf_mark_bc_records_changed();
int dtf_add_bc_record(int fh, int sim, int zone, const dtf_bc_record& record);
int dtf_create_bc_list(int fh, const std::vector<dtf_bc_record>& records);
int64_t dtf_bc_list_size(const std::vector<dtf_bc_record>& records);
void dtf_write_back_bc_records(int fh);
void dtf_discard_bc_records(int fh);
void dtf_drop_bc_records(int fh, int record);

const std::vector<dtf_patch>& dtf_read_patches(int fh, int record);
int dtf_create_patch_list(int fh, const std::vector<dtf_patch>& patches);
void dtf_write_back_patches(int fh);
void dtf_discard_patches(int fh);
void dtf_delete_patches(int fh, int record);
