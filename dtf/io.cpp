#include "dtf/io.h"

#include "dtf/file.h"
#include "dtf/utils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int dtf_element_size(int kind)
{
    static const int sizes[] = {1, 80, 32, 4, 4, 8, 4, 8, 4};
    if (kind < 0 || kind > 8)
        dtf_assertion(__FILE__, __LINE__);
    return sizes[kind];
}

void dtf_swap_elements(void* buffer, int64_t count, int size)
{
    if (size == 1 || size == 32 || size == 80)
        return;
    if (size != 2 && size != 4 && size != 8)
        DTF_RAISE(DTF_ERR_BYTESWAP_SIZE);
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (int64_t i = 0; i < count; ++i)
        std::reverse(bytes + i * size, bytes + (i + 1) * size);
}

namespace
{
std::function<bool(const char*)> diskHook;

// Open-file-description locks conflict within one process too: a writer excludes every
// other open, readers exclude writers.
bool lockWhole(int handle, short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return fcntl(handle, F_OFD_SETLK, &lock) == 0;
}

bool diskAllows(const char* step)
{
    if (!diskHook || diskHook(step))
        return true;
    errno = EIO;
    return false;
}

int64_t readAt(int handle, void* buffer, int64_t n, int64_t position)
{
    int64_t done = 0;
    while (done < n)
    {
        const ssize_t got = pread(handle, static_cast<char*>(buffer) + done,
                                  static_cast<size_t>(n - done), position + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

bool writeAt(int handle, const void* buffer, int64_t n, int64_t position)
{
    if (!diskAllows("write"))
        return false;
    int64_t done = 0;
    while (done < n)
    {
        const ssize_t put = pwrite(handle, static_cast<const char*>(buffer) + done,
                                   static_cast<size_t>(n - done), position + done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}

int64_t byteCount(int64_t count, int size)
{
    if (count < 0 || count > INT64_MAX / size)
        dtf_assertion(__FILE__, __LINE__);
    return count * size;
}

// A 64-bit value is two 32-bit words, low word first, each in the file's order.
std::vector<uint32_t> splitWords(const int64_t* values, int64_t count)
{
    std::vector<uint32_t> words(static_cast<size_t>(2 * count));
    for (int64_t i = 0; i < count; ++i)
    {
        const uint64_t v = static_cast<uint64_t>(values[i]);
        words[2 * i] = static_cast<uint32_t>(v);
        words[2 * i + 1] = static_cast<uint32_t>(v >> 32);
    }
    return words;
}

// A write that did not happen leaves the working copy and the slot's records out of step:
// such a file is never put in place of the original.
[[noreturn]] void writeFailed(dtf_file& file)
{
    file.damaged = true;
    DTF_RAISE(DTF_ERR_WRITE);
}
}

void dtf_prepare_change(int fh)
{
    dtf_file& file = dtf_file_slot(fh);
    if (file.os != file.original)
        return;
    if (!file.writable)
        writeFailed(file);
    const int scratch =
        file.reading_only ? dtf_os_create_in_memory() : dtf_os_create_beside(file.target, file.original, nullptr);
    if (scratch < 0)
        writeFailed(file);
    try
    {
        dtf_copy_block(fh, 0, scratch, 0, dtf_file_size(fh));
    }
    catch (...)
    {
        dtf_os_close(scratch);
        file.damaged = true;
        throw;
    }
    file.os = scratch;
}

int64_t dtf_read_elements(int fh, int64_t position, void* buffer, int64_t count, int kind)
{
    dtf_file& file = dtf_file_slot(fh);
    if (kind == DTF_ELEM_INT64)
    {
        std::vector<uint32_t> words(static_cast<size_t>(byteCount(count, 8) / 4));
        const int64_t end = dtf_read_elements(fh, position, words.data(), 2 * count, DTF_ELEM_UINT);
        auto* values = static_cast<int64_t*>(buffer);
        for (int64_t i = 0; i < count; ++i)
            values[i] = static_cast<int64_t>((static_cast<uint64_t>(words[2 * i + 1]) << 32) |
                                             words[2 * i]);
        return end;
    }
    if (kind == DTF_ELEM_INT_AS_UINT)
        kind = DTF_ELEM_UINT;
    const int size = dtf_element_size(kind);
    const int64_t bytes = byteCount(count, size);
    if (position < 0 || readAt(file.os, buffer, bytes, position) != bytes)
        DTF_RAISE(DTF_ERR_READ);
    if (file.swap)
        dtf_swap_elements(buffer, count, size);
    return position + bytes;
}

int64_t dtf_write_elements(int fh, int64_t position, const void* buffer, int64_t count, int kind)
{
    dtf_file& file = dtf_file_slot(fh);
    if (kind == DTF_ELEM_INT64)
    {
        const std::vector<uint32_t> words = splitWords(static_cast<const int64_t*>(buffer), count);
        return dtf_write_elements(fh, position, words.data(), 2 * count, DTF_ELEM_UINT);
    }
    if (kind == DTF_ELEM_INT_AS_UINT)
        kind = DTF_ELEM_UINT;
    const int size = dtf_element_size(kind);
    const int64_t bytes = byteCount(count, size);
    file.modified = 1;
    dtf_prepare_change(fh);
    const void* data = buffer;
    std::vector<unsigned char> swapped;
    if (file.swap && size > 1 && size < 32)
    {
        swapped.assign(static_cast<const unsigned char*>(buffer),
                       static_cast<const unsigned char*>(buffer) + bytes);
        dtf_swap_elements(swapped.data(), count, size);
        data = swapped.data();
    }
    if (position < 0 || !writeAt(file.os, data, bytes, position))
        writeFailed(file);
    return position + bytes;
}

int dtf_os_open(const char* path, bool readingOnly, bool* writable)
{
    struct stat status;
    if (stat(path, &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    // Without any write permission bit the file counts as read only, also for root. So
    // does a file of several hard links: the finished file replaces one name only, and
    // the others would keep the old content.
    const bool readOnly =
        readingOnly || (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || status.st_nlink > 1;
    int handle = readOnly ? -1 : open(path, O_RDWR | O_CLOEXEC);
    if (handle < 0 && !readOnly && errno != EACCES && errno != EROFS)
        return -1;
    *writable = handle >= 0;
    if (handle < 0)
        handle = open(path, O_RDONLY | O_CLOEXEC);
    if (handle < 0)
        return -1;
    if (!lockWhole(handle, *writable ? F_WRLCK : F_RDLCK))
    {
        close(handle);
        return -1;
    }
    return handle;
}

void dtf_os_close(int handle)
{
    if (handle >= 0)
        close(handle);
}

namespace
{
std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}
}

namespace
{
// A working copy is named after the file it is to replace and its own inode number, which no
// other file of the folder can share: that tells a copy left behind by a close that was cut
// short from every file of the user's.
const char* const workingCopyInfix = ".dtf-working-";

std::string workingCopyName(const std::string& beside, ino_t inode)
{
    return beside + workingCopyInfix + std::to_string(inode);
}

// A new file in the folder of `beside` that no name reaches; -1 when the folder's file system
// cannot make one.
int createNameless(const std::string& beside)
{
    return open(folderOf(beside).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// Gives the nameless file its working-copy name.
bool nameNameless(int handle, const std::string& name)
{
    const std::string link = "/proc/self/fd/" + std::to_string(handle);
    return linkat(AT_FDCWD, link.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Where no nameless file can be made: a temporary name, then the working-copy name at once.
int createNamed(const std::string& beside, std::string* name)
{
    std::string temporary = beside + workingCopyInfix + "XXXXXX";
    const int handle = mkostemp(&temporary[0], O_CLOEXEC);
    if (handle < 0)
        return -1;
    struct stat created;
    if (!name)
    {
        unlink(temporary.c_str());
        return handle;
    }
    if (fstat(handle, &created) != 0 || rename(temporary.c_str(), workingCopyName(beside, created.st_ino).c_str()) != 0)
    {
        close(handle);
        unlink(temporary.c_str());
        return -1;
    }
    *name = workingCopyName(beside, created.st_ino);
    return handle;
}

bool takesModeAndOwner(int handle, int like)
{
    struct stat original;
    struct stat created;
    bool kept = fstat(like, &original) == 0 && fstat(handle, &created) == 0 &&
                fchmod(handle, original.st_mode & 07777) == 0;
    if (kept && (original.st_uid != created.st_uid || original.st_gid != created.st_gid))
        kept = fchown(handle, original.st_uid, original.st_gid) == 0 &&
               fchmod(handle, original.st_mode & 07777) == 0;
    return kept;
}
}

int dtf_os_create_beside(const std::string& beside, int like, std::string* name)
{
    int handle = createNameless(beside);
    if (!name)
        return handle >= 0 ? handle : createNamed(beside, nullptr);
    std::string made;
    struct stat created;
    if (handle >= 0 && fstat(handle, &created) == 0 && nameNameless(handle, workingCopyName(beside, created.st_ino)))
    {
        made = workingCopyName(beside, created.st_ino);
    }
    else
    {
        dtf_os_close(handle);
        handle = createNamed(beside, &made);
    }
    if (handle < 0)
        return -1;
    if (!takesModeAndOwner(handle, like) || !lockWhole(handle, F_WRLCK))
    {
        close(handle);
        unlink(made.c_str());
        return -1;
    }
    *name = made;
    return handle;
}

void dtf_os_remove_stale_copies(const std::string& target)
{
    struct stat original;
    if (stat(target.c_str(), &original) != 0)
        return;
    const std::string folder = folderOf(target);
    const size_t slash = target.rfind('/');
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + workingCopyInfix;
    DIR* entries = opendir(folder.c_str());
    if (!entries)
        return;
    while (const dirent* entry = readdir(entries))
    {
        const std::string entryName = entry->d_name;
        if (entryName.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string number = entryName.substr(prefix.size());
        if (number.empty() || number.size() > 20 ||
            !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const std::string path = folder + "/" + entryName;
        struct stat copy;
        // Only a copy of ours has its own inode number in its name; one that another process
        // still works on holds a lock.
        if (lstat(path.c_str(), &copy) != 0 || !S_ISREG(copy.st_mode) || copy.st_nlink != 1 ||
            copy.st_dev != original.st_dev || std::to_string(copy.st_ino) != number)
            continue;
        const int handle = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (handle < 0)
            continue;
        struct stat opened;
        if (fstat(handle, &opened) == 0 && opened.st_ino == copy.st_ino && lockWhole(handle, F_RDLCK))
            unlink(path.c_str());
        close(handle);
    }
    closedir(entries);
}

int dtf_os_create_in_memory()
{
    return memfd_create("dtf-private-copy", MFD_CLOEXEC);
}

bool dtf_os_sync(int handle)
{
    return diskAllows("sync file") && fsync(handle) == 0;
}

bool dtf_os_sync_folder(const std::string& path)
{
    if (!diskAllows("sync folder"))
        return false;
    const int folder = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const bool synced = fsync(folder) == 0;
    close(folder);
    return synced;
}

bool dtf_os_rename(const std::string& from, const std::string& to)
{
    return diskAllows("rename") && rename(from.c_str(), to.c_str()) == 0;
}

void dtf_set_disk_hook(std::function<bool(const char* step)> hook)
{
    diskHook = std::move(hook);
}

int64_t dtf_read_bytes(int fh, void* buffer, int64_t n, int64_t position)
{
    return readAt(dtf_file_slot(fh).os, buffer, n, position);
}

int64_t dtf_file_size(int fh)
{
    struct stat status;
    if (fstat(dtf_file_slot(fh).os, &status) != 0)
        DTF_RAISE(DTF_ERR_READ);
    return status.st_size;
}

void dtf_truncate_at(int fh, int64_t position)
{
    dtf_prepare_change(fh);
    dtf_file& file = dtf_file_slot(fh);
    if (!diskAllows("truncate") || ftruncate(file.os, position) != 0)
        writeFailed(file);
}

int64_t dtf_copy_block(int fh, int64_t from, int target, int64_t to, int64_t n)
{
    constexpr int64_t chunk = 10240000;
    if (n <= 0)
        return to;
    const int64_t fileSize = dtf_file_size(fh);
    std::vector<unsigned char> buffer(static_cast<size_t>(std::min(n, chunk)));
    for (int64_t done = 0; done < n; done += chunk)
    {
        const int64_t length = std::min(chunk, n - done);
        std::fill(buffer.begin(), buffer.end(), 0);
        const int64_t got = dtf_read_bytes(fh, buffer.data(), length, from + done);
        // Only a chunk reaching past the end of the file may come back short.
        if (got != length && from + done + length <= fileSize)
            dtf_assertion(__FILE__, __LINE__);
        if (!writeAt(target, buffer.data(), length, to + done))
            DTF_RAISE(DTF_ERR_WRITE);
    }
    return to + n;
}
