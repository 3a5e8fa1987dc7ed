#pragma once
// The positioned element reader and writer through which every module of the DTF
// library reaches the disk, with byte swapping for files of the other byte order.

#include <cstdint>
#include <functional>
#include <string>

enum dtf_element_kind
{
    DTF_ELEM_BYTE = 0,
    DTF_ELEM_STRING = 1,
    DTF_ELEM_TEXT32 = 2,
    DTF_ELEM_INT = 3,
    DTF_ELEM_FLOAT = 4,
    DTF_ELEM_DOUBLE = 5,
    DTF_ELEM_UINT = 6,
    DTF_ELEM_INT64 = 7,
    DTF_ELEM_INT_AS_UINT = 8
};

int dtf_element_size(int kind);
void dtf_swap_elements(void* buffer, int64_t count, int size);

// Readies the file for a change, before anything of the change is made: the first change of
// a session copies the file, so that nothing is ever written into the original before the
// finished file replaces it (into memory for a file opened for reading only, since nothing of
// it is ever stored). Raises 82, changing nothing, when the file cannot be changed.
void dtf_prepare_change(int fh);

int64_t dtf_read_elements(int fh, int64_t position, void* buffer, int64_t count, int kind);
int64_t dtf_write_elements(int fh, int64_t position, const void* buffer, int64_t count, int kind);

// Opens an existing file, read-write unless reading only is asked for, the file is read
// only or it has several hard links (replacing it would part it from its other names); the
// file is locked so that no second writer opens it. Returns -1 on failure.
int dtf_os_open(const char* path, bool readingOnly, bool* writable);
void dtf_os_close(int handle);
// A new file in the folder of `beside`. With a name wanted it is a working copy: it takes the
// mode, owner and group of the file behind `like`, is locked while its handle is open, and its
// name, `beside` with ".dtf-working-" and its own inode number, is returned; otherwise it is
// nameless scratch that vanishes with its handle. Returns -1 on failure.
int dtf_os_create_beside(const std::string& beside, int like, std::string* name);
// Removes the working copies of `target` that a process cut short while closing left in its
// folder: files named as dtf_os_create_beside names them, with their own inode number, and
// no longer locked. Any other file stays, whatever its name.
void dtf_os_remove_stale_copies(const std::string& target);
// Nameless scratch in memory, needing no folder; it vanishes with its handle. Returns -1 on
// failure.
int dtf_os_create_in_memory();
// Makes a file, or the folder of a path, durable; renames a file over another.
bool dtf_os_sync(int handle);
bool dtf_os_sync_folder(const std::string& path);
bool dtf_os_rename(const std::string& from, const std::string& to);

// Test seam: asked before every step that changes something on disk ("write",
// "truncate", "sync file", "sync folder", "rename"); false makes the step fail as a
// failing disk would. Empty by default.
void dtf_set_disk_hook(std::function<bool(const char* step)> hook);
int64_t dtf_read_bytes(int fh, void* buffer, int64_t n, int64_t position);
int64_t dtf_file_size(int fh);
void dtf_truncate_at(int fh, int64_t position);
// Copies n bytes from `from` in the file fh to `to` in the file behind the OS handle
// `target`; bytes past the end of fh are copied as zeros.
int64_t dtf_copy_block(int fh, int64_t from, int target, int64_t to, int64_t n);
