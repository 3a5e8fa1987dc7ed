#include "dtf/file.h"

#include "dtf/bc_record.h"
#include "dtf/connect_table.h"
#include "dtf/connectivity.h"
#include "dtf/data.h"
#include "dtf/io.h"
#include "dtf/mb.h"
#include "dtf/poly.h"
#include "dtf/sim.h"
#include "dtf/string_table.h"
#include "dtf/utils.h"
#include "dtf/vz_coord_table.h"
#include "dtf/vc_record.h"
#include "dtf/vzd.h"
#include "dtf/sc_s.h"
#include "dtf/zone.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace
{
dtf_file fileTable[10];

constexpr uint32_t MISREAD_MARKER = 0x05060708u;

void releaseSlot(dtf_file& file)
{
    if (file.os != file.original)
        dtf_os_close(file.os);
    dtf_os_close(file.original);
    if (!file.working_path.empty())
        unlink(file.working_path.c_str());
    file = dtf_file();
}

// Finds the byte-order marker from p = 1 on; returns the probe position, or -1.
// With acceptMisread false only the true marker ends the scan.
int64_t scanForMarker(int fh, bool acceptMisread, int* swap)
{
    constexpr int64_t chunk = 65536;
    const int64_t size = dtf_file_size(fh);
    std::vector<unsigned char> buffer;
    for (int64_t start = 1; start + 4 <= size; start += chunk)
    {
        const int64_t length = std::min(chunk + 3, size - start);
        buffer.resize(static_cast<size_t>(length));
        if (dtf_read_bytes(fh, buffer.data(), length, start) != length)
            DTF_RAISE(DTF_ERR_READ);
        for (int64_t i = 0; i + 4 <= length && i < chunk; ++i)
        {
            uint32_t plain;
            std::memcpy(&plain, buffer.data() + i, 4);
            const uint32_t swapped = __builtin_bswap32(plain);
            const struct
            {
                uint32_t read;
                uint32_t wanted;
                int swap;
                bool misread;
            } probes[] = {{swapped, MISREAD_MARKER, 1, true},
                          {plain, MISREAD_MARKER, 0, true},
                          {swapped, DTF_BYTE_ORDER_MARKER, 1, false},
                          {plain, DTF_BYTE_ORDER_MARKER, 0, false}};
            for (const auto& probe : probes)
                if (probe.read == probe.wanted && (acceptMisread || !probe.misread))
                {
                    *swap = probe.swap;
                    return start + i;
                }
        }
    }
    return -1;
}

void readHeaderAt(int fh, int64_t p)
{
    dtf_file& file = dtf_file_slot(fh);
    dtf_header& header = *file.header;
    int64_t position = dtf_read_elements(fh, p - 8, &header.one, 1, DTF_ELEM_DOUBLE);
    position = dtf_read_elements(fh, position, &header.marker, 1, DTF_ELEM_UINT);
    position = dtf_read_elements(fh, position, &header.old_directory_offset, 1, DTF_ELEM_UINT);
    position = dtf_read_elements(fh, position, &header.created, 1, DTF_ELEM_INT);
    position = dtf_read_elements(fh, position, &header.modified, 1, DTF_ELEM_INT);
    for (int i = DTF_HEADER_DTF_VERSION; i <= DTF_HEADER_TITLE; ++i)
        position = dtf_read_elements(fh, position, header.strings[i], 1, DTF_ELEM_STRING);
    if (dtf_version_at_least(fh, "2.1"))
        position = dtf_read_elements(fh, position, header.strings[DTF_HEADER_ORIGIN], 1, DTF_ELEM_STRING);
    else
        std::strcpy(header.strings[DTF_HEADER_ORIGIN], "<None>");
    if (dtf_version_at_least(fh, "7.0.0"))
        dtf_read_elements(fh, position, &header.directory_offset, 1, DTF_ELEM_INT64);
    else
        header.directory_offset = static_cast<int32_t>(header.old_directory_offset);
}
}

dtf_file::dtf_file() = default;
dtf_file::~dtf_file() = default;
dtf_file& dtf_file::operator=(dtf_file&&) = default;

int dtf_bucket_count(int fh, int64_t wanted)
{
    const int64_t limit = std::max<int64_t>(1, dtf_file_size(fh) / 12);
    return static_cast<int>(std::clamp<int64_t>(wanted, 1, std::min<int64_t>(limit, INT32_MAX)));
}

int dtf_max_files()
{
    return 10;
}

bool dtf_file_is_open(int fh)
{
    return fh >= 0 && fh < dtf_max_files() && fileTable[fh].os >= 0;
}

dtf_file& dtf_file_slot(int fh)
{
    if (!dtf_file_is_open(fh))
        dtf_assertion(__FILE__, __LINE__);
    return fileTable[fh];
}

int dtf_file_os_handle(int fh)
{
    return dtf_file_slot(fh).os;
}

std::vector<dtf_dir_entry>& dtf_file_directory(int fh)
{
    return dtf_file_slot(fh).directory;
}

int dtf_file_swaps(int fh)
{
    return dtf_file_slot(fh).swap;
}

dtf_cte_table* dtf_file_cte_set(int fh)
{
    return dtf_file_slot(fh).ctes.get();
}

dtf_string_table* dtf_file_string_table(int fh)
{
    return dtf_file_slot(fh).strings.get();
}

void dtf_set_modified(int fh)
{
    dtf_file_slot(fh).modified = 1;
}

int dtf_is_modified(int fh)
{
    return dtf_file_slot(fh).modified;
}

int dtf_open_dtf_file(const char* path, bool readingOnly)
{
    int fh = 0;
    while (fh < dtf_max_files() && fileTable[fh].os >= 0)
        ++fh;
    if (fh == dtf_max_files())
        DTF_RAISE(DTF_ERR_NO_FILE_HANDLE);
    dtf_file& file = fileTable[fh];
    file = dtf_file();
    file.path = path;
    char* resolved = realpath(path, nullptr);
    if (resolved)
    {
        file.target = resolved;
        std::free(resolved);
        file.os = file.original = dtf_os_open(file.target.c_str(), readingOnly, &file.writable);
    }
    // Changes may always be made to the private copy of a file opened for reading.
    file.reading_only = readingOnly;
    file.writable = file.writable || readingOnly;
    if (file.os < 0)
    {
        file = dtf_file();
        DTF_RAISE(DTF_ERR_OPEN);
    }
    // Holding the file, no other close of it can be under way: a working copy of it that is
    // still there was left by a close cut short.
    dtf_os_remove_stale_copies(file.target);
    try
    {
        file.size = dtf_file_size(fh);
        char magic[4];
        dtf_read_elements(fh, 0, magic, 4, DTF_ELEM_BYTE);
        if (std::memcmp(magic, "CFD\n", 4) != 0)
            DTF_RAISE(DTF_ERR_NOT_DTF);
        dtf_read_header(fh);
        file.open_version = file.header->strings[DTF_HEADER_DTF_VERSION];
        if (dtf_version_too_new(fh, DTF_WRITER_VERSION))
            DTF_RAISE(DTF_ERR_NEWER_VERSION);
        file.directory = dtf_read_directory(fh);
        file.modified = 0;
        file.ctes = create_cte_table(fh);
        file.ltable = dtf_build_ltable(fh);
        dtf_build_free_chain(fh);
        file.end_offset = dtf_live_end(fh);
        dtf_init_string_table(fh);
        dtf_load_string_table(fh);
    }
    catch (...)
    {
        releaseSlot(file);
        throw;
    }
    return fh;
}

void dtf_close_dtf_file(int fh)
{
    // A handle is reused by the next open: nothing cached for it may outlive the file.
    dtf_discard_caches(fh);
    releaseSlot(dtf_file_slot(fh));
}

void dtf_read_header(int fh)
{
    dtf_file& file = dtf_file_slot(fh);
    file.header = std::make_unique<dtf_header>();
    const int64_t p = scanForMarker(fh, true, &file.swap);
    if (p < 8)
        DTF_RAISE(DTF_ERR_HEADER);
    readHeaderAt(fh, p);
    if (file.header->marker == DTF_BYTE_ORDER_MARKER)
        return;
    // A misread marker: one more scan, for the true marker alone.
    *file.header = dtf_header();
    const int64_t retry = scanForMarker(fh, false, &file.swap);
    if (retry < 8)
        DTF_RAISE(DTF_ERR_HEADER);
    readHeaderAt(fh, retry);
}

void dtf_flush_caches(int fh)
{
    dtf_write_back_data_list(fh);
    dtf_write_back_sim(fh);
    dtf_write_back_simtable(fh);
    dtf_write_back_bc_records(fh);
    dtf_write_back_vc_records(fh);
    dtf_write_back_blocks(fh);
    dtf_write_back_cell_groups(fh);
    dtf_write_back_vc_table(fh);
    dtf_write_back_patches(fh);
    flush_struct_zone(fh);
    flush_unstruct_zone(fh);
    flush_poly_zone(fh);
    release_vz_zone_lists();
    const int stringTable = dtf_find_string_table_record(fh);
    if (stringTable != -1 && dtf_is_modified(fh))
        dtf_write_string_table(fh, stringTable);
    dtf_write_back_sim(fh);
    dtf_write_back_simtable(fh);
    clear_destruct_slot();
    release_surface_conditions();
    free_vz_coords();
    reset_face_hash_results();
}

void dtf_discard_caches(int fh)
{
    dtf_discard_data_list(fh);
    dtf_discard_sims(fh);
    dtf_discard_bc_records(fh);
    dtf_discard_vc_caches(fh);
    dtf_discard_patches(fh);
    discard_zone_caches(fh);
}

void dtf_compact_file(int fh)
{
    dtf_file& file = dtf_file_slot(fh);
    // A private copy is dropped at close: packing it gains nothing.
    if (file.reading_only)
        return;
    const int directoryIndex = dtf_find_directory_entry(fh);
    if (directoryIndex < 0)
        DTF_RAISE(DTF_ERR_HANDLE);
    if (!file.writable)
        DTF_RAISE(DTF_ERR_WRITE);
    if (file.end_offset == -1)
        DTF_RAISE(DTF_ERR_OFFSET);

    // The records are packed into a new working copy; the slot keeps its old state
    // until the copy is complete.
    const std::vector<dtf_dir_entry> oldDirectory = file.directory;
    const dtf_ltable oldLtable = file.ltable;
    const int64_t oldEnd = file.end_offset;
    const int oldModified = file.modified;
    const bool oldDamaged = file.damaged;
    const dtf_header oldHeader = *file.header;
    const int oldHandle = file.os;
    std::string name;
    const int target = dtf_os_create_beside(file.target, file.original, &name);
    if (target < 0)
        DTF_RAISE(DTF_ERR_WRITE);
    try
    {
        // Room for the directory as it will be written; its content is written last.
        dtf_reserve_record(fh, directoryIndex, 4 + 20 * static_cast<int64_t>(file.directory.size()));

        // Records in ascending order of offset, packed from the first record offset;
        // entries that shared data keep sharing it.
        const std::vector<int> order = dtf_sort_records_by_offset(file.directory);
        std::vector<int64_t> newOffset(file.directory.size(), -1);
        dtf_copy_block(fh, 0, target, 0, 1120);
        int64_t next = DTF_FIRST_RECORD;
        for (size_t i = 0; i < order.size();)
        {
            const int64_t offset = file.directory[static_cast<size_t>(order[i])].offset;
            size_t j = i;
            int32_t size = 0;
            bool live = false;
            for (; j < order.size() && file.directory[static_cast<size_t>(order[j])].offset == offset; ++j)
            {
                const dtf_dir_entry& entry = file.directory[static_cast<size_t>(order[j])];
                if (entry.type == DTF_INVALID)
                    continue;
                dtf_ltable_count(file.ltable, offset);
                live = true;
                size = std::max(size, entry.size);
                newOffset[static_cast<size_t>(order[j])] = next;
            }
            if (live)
                next = dtf_copy_block(fh, offset, target, next, size);
            i = j;
        }
        file.os = target;
        file.ltable = dtf_ltable();
        file.end_offset = DTF_FIRST_RECORD;
        for (size_t i = 0; i < file.directory.size(); ++i)
            if (file.directory[i].type != DTF_INVALID)
            {
                file.directory[i].offset = newOffset[i];
                dtf_ltable_add(file.ltable, newOffset[i]);
                file.end_offset = std::max(file.end_offset, newOffset[i] + file.directory[i].size);
            }
        dtf_write_directory(fh, directoryIndex);
        file.header->directory_offset = file.directory[static_cast<size_t>(directoryIndex)].offset;
        dtf_write_binary_header(fh);
        dtf_truncate_at(fh, dtf_live_end(fh));
    }
    catch (...)
    {
        dtf_os_close(target);
        unlink(name.c_str());
        file.os = oldHandle;
        file.directory = oldDirectory;
        file.ltable = oldLtable;
        file.end_offset = oldEnd;
        file.modified = oldModified;
        file.damaged = oldDamaged;
        *file.header = oldHeader;
        throw;
    }
    if (oldHandle != file.original)
        dtf_os_close(oldHandle);
    if (!file.working_path.empty())
        unlink(file.working_path.c_str());
    file.working_path = name;
}

void dtf_update_header(int fh)
{
    dtf_file& file = dtf_file_slot(fh);
    const int directoryIndex = dtf_find_directory_entry(fh);
    if (directoryIndex < 0)
        DTF_RAISE(DTF_ERR_HANDLE);
    dtf_write_directory(fh, directoryIndex);
    file.header->directory_offset = file.directory[static_cast<size_t>(directoryIndex)].offset;
    file.header->modified = static_cast<int32_t>(std::time(nullptr));
    if (!dtf_version_at_least(fh, "7.0.0"))
        dtf_set_writer_version(fh);
    dtf_write_text_header(fh);
    dtf_write_binary_header(fh);
    file.modified = 0;
}

void dtf_replace_original(int fh)
{
    dtf_file& file = dtf_file_slot(fh);
    DTF_ASSERT(!file.working_path.empty());
    if (file.damaged || !dtf_os_sync(file.os) || !dtf_os_sync_folder(file.target) ||
        !dtf_os_rename(file.working_path, file.target))
        DTF_RAISE(DTF_ERR_WRITE);
    file.working_path.clear();
    if (!dtf_os_sync_folder(file.target))
        DTF_RAISE(DTF_ERR_WRITE);
}

void dtf_flush_and_close(int fh)
{
    try
    {
        dtf_file& file = dtf_file_slot(fh);
        if (file.reading_only)
        {
            dtf_close_dtf_file(fh);
            return;
        }
        if (file.damaged)
            DTF_RAISE(DTF_ERR_WRITE);
        dtf_flush_caches(fh);
        // A working copy without a name has changes that no compaction has packed yet.
        if (dtf_is_modified(fh) || (file.os != file.original && file.working_path.empty()))
        {
            dtf_compact_file(fh);
            dtf_update_header(fh);
        }
        if (file.os != file.original)
            dtf_replace_original(fh);
    }
    catch (...)
    {
        dtf_close_dtf_file(fh);
        throw;
    }
    dtf_close_dtf_file(fh);
}

int64_t dtf_write_binary_header(int fh)
{
    dtf_header& header = *dtf_file_slot(fh).header;
    header.old_directory_offset = 0;
    int64_t position = dtf_write_elements(fh, 1120, &header.one, 1, DTF_ELEM_DOUBLE);
    position = dtf_write_elements(fh, position, &header.marker, 1, DTF_ELEM_UINT);
    position = dtf_write_elements(fh, position, &header.old_directory_offset, 1, DTF_ELEM_UINT);
    position = dtf_write_elements(fh, position, &header.created, 1, DTF_ELEM_INT);
    position = dtf_write_elements(fh, position, &header.modified, 1, DTF_ELEM_INT);
    for (const char* text : header.strings)
        position = dtf_write_elements(fh, position, text, 1, DTF_ELEM_STRING);
    return dtf_write_elements(fh, position, &header.directory_offset, 1, DTF_ELEM_INT64);
}

void dtf_set_writer_version(int fh)
{
    dtf_file& file = dtf_file_slot(fh);
    std::strcpy(file.header->strings[DTF_HEADER_DTF_VERSION], DTF_WRITER_VERSION);
    file.modified = 1;
}
