#pragma once
// The table of open DTF files, the file header, and the writing steps of close:
// cache flush, compaction and header rewrite.

#include "dtf/ltable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct dtf_cte_table;
struct dtf_string_table;

constexpr uint32_t DTF_BYTE_ORDER_MARKER = 0x01020304u;
// The version this library writes.
constexpr const char* DTF_WRITER_VERSION = "7.8.4";

// Header strings are 80-byte fields; the extra byte keeps an 80-character value
// terminated in memory.
enum
{
    DTF_HEADER_DTF_VERSION,
    DTF_HEADER_CREATED_BY,
    DTF_HEADER_VERSION,
    DTF_HEADER_TITLE,
    DTF_HEADER_ORIGIN
};

struct dtf_header
{
    double one = 1.0;
    uint32_t marker = DTF_BYTE_ORDER_MARKER;
    uint32_t old_directory_offset = 0;
    int32_t created = 0;
    int32_t modified = 0;
    char strings[5][81] = {};
    int64_t directory_offset = 0;
};

struct dtf_file
{
    // Reads and writes go to `os`: the file as opened until the first change, then a
    // private working copy. The original stays open untouched, holding the lock, until
    // the finished file takes its name at close.
    int os = -1;
    int original = -1;
    bool writable = false;
    // Opened for reading only: the original is never written, and the changes that reading
    // makes (upgrades, completions, repairs) live in a private copy in memory, made at the
    // first change and dropped at close.
    bool reading_only = false;
    std::string path;
    // The file the path names, links resolved: what the finished file replaces.
    std::string target;
    // The name of the working copy once it has one (after a compaction), else empty.
    std::string working_path;
    // A write failed: the working copy can no longer be trusted to replace the original.
    bool damaged = false;
    int64_t size = -1;
    std::unique_ptr<dtf_header> header;
    std::vector<dtf_dir_entry> directory;
    int modified = 0;
    int swap = 0;
    std::unique_ptr<dtf_cte_table> ctes;
    dtf_ltable ltable;
    int free_head = -1;
    int64_t end_offset = 0;
    std::unique_ptr<dtf_string_table> strings;
    // The version the file had at open: it tells the layout of every record not yet
    // rewritten, whatever version is stamped into the header later.
    std::string open_version;
    bool volume_conditions_upgraded = false;
    // The error that stopped the upgrade of the volume conditions, 0 when none did.
    int volume_upgrade_error = 0;

    dtf_file();
    ~dtf_file();
    dtf_file& operator=(dtf_file&&);
};

// Buckets for a hash of about `wanted` entries: at least 1, and no more than the file
// holds nodes of three float32 coordinates, so that a count the file does not back
// cannot size the table.
int dtf_bucket_count(int fh, int64_t wanted);

int dtf_max_files();
bool dtf_file_is_open(int fh);
// The slot of an open file; a handle that is not open is an internal assertion.
dtf_file& dtf_file_slot(int fh);
int dtf_file_os_handle(int fh);
std::vector<dtf_dir_entry>& dtf_file_directory(int fh);
int dtf_file_swaps(int fh);
dtf_cte_table* dtf_file_cte_set(int fh);
dtf_string_table* dtf_file_string_table(int fh);
void dtf_set_modified(int fh);
int dtf_is_modified(int fh);

int dtf_open_dtf_file(const char* path, bool readingOnly = false);
void dtf_close_dtf_file(int fh);
void dtf_flush_caches(int fh);
// Empties every record cache that holds a record of the file, writing nothing.
void dtf_discard_caches(int fh);
// Packs the records into a new working copy beside the original.
void dtf_compact_file(int fh);
void dtf_update_header(int fh);
// Puts the finished working copy in place of the original: synced, then renamed.
void dtf_replace_original(int fh);
// The close sequence: flush, and when the file is modified compaction, header rewrite
// and replacement of the original; the slot is released whether or not the writing
// succeeds, and a failure leaves the original as it was. A file opened for reading only
// writes nothing: its changes are dropped.
void dtf_flush_and_close(int fh);

void dtf_read_header(int fh);
void dtf_write_text_header(int fh);
int64_t dtf_write_binary_header(int fh);

int dtf_version_at_least(int fh, const char* version);
int dtf_version_too_new(int fh, const char* version);
int dtf_open_version_at_least(int fh, const char* version);
void dtf_set_writer_version(int fh);
// Parses "%d.%d.%d" with missing parts -1.
void dtf_parse_version(const char* text, int parts[3]);
int dtf_compare_versions(const char* a, const char* b);
