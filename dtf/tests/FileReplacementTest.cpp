#include "DtfTestSupport.h"
#include "dtf/array.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const std::vector<int32_t> oldValues = {1, 2, 3};
const std::vector<int32_t> newValues = {4, 5, 6, 7, 8, 9};

// A file with a free entry, so that a changed file is also compacted, and one array.
DtfTestFile arrayFile(int* record)
{
    DtfTestFile file;
    file.addFree();
    *record = file.addInts(oldValues);
    return file;
}

int writeNewValues(int fh, int record)
{
    return dtfCall([&] { dtf_write_array(fh, &record, newValues.data(), static_cast<int>(newValues.size()), DTF_KIND_INT); });
}

std::vector<int32_t> valuesOf(int fh, int record)
{
    const int length = dtfCall([&] { return dtf_array_length(fh, record); });
    EXPECT_LE(0, length) << "error " << dtf_last_error;
    std::vector<int32_t> values(static_cast<size_t>(std::max(length, 0)));
    EXPECT_EQ(0, dtfCall([&] { dtf_read_array(values.data(), fh, record, DTF_KIND_INT); }));
    return values;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Fails the given step from its n-th time on.
std::function<bool(const char*)> failFrom(const std::string& step, int n)
{
    auto seen = std::make_shared<int>(0);
    return [=](const char* s) { return step != s || ++*seen < n; };
}
}

class DtfReplacement : public DtfFolderTest
{
};

TEST_F(DtfReplacement, EveryFailedCloseLeavesTheOriginalAsItWas)
{
    const struct
    {
        const char* name;
        std::function<bool(const char*)> hook;
    } cases[] = {{"first write of the close", failFrom("write", 1)},
                 {"a later write of the close", failFrom("write", 4)},
                 {"truncation", failFrom("truncate", 1)},
                 {"syncing the new file", failFrom("sync file", 1)},
                 {"syncing the folder", failFrom("sync folder", 1)},
                 {"the rename", failFrom("rename", 1)}};
    for (const auto& c : cases)
    {
        int record;
        ASSERT_EQ(0, open(arrayFile(&record))) << c.name;
        const std::vector<uint8_t> before = readFileBytes(path());
        ASSERT_EQ(0, writeNewValues(0, record)) << c.name;
        EXPECT_EQ(before, readFileBytes(path())) << c.name << ": written before close";
        dtf_set_disk_hook(c.hook);
        EXPECT_EQ(-1, close(0)) << c.name;
        EXPECT_EQ(DTF_ERR_WRITE, dtf_last_error) << c.name;
        dtf_set_disk_hook(nullptr);
        EXPECT_FALSE(dtf_file_is_open(0)) << c.name;
        EXPECT_EQ(before, readFileBytes(path())) << c.name;
        EXPECT_EQ(std::vector<std::string>{"test.dtf"}, namesIn(folder)) << c.name;
    }
}

TEST_F(DtfReplacement, AFailedWriteDuringTheSessionIsNeverStored)
{
    int record;
    ASSERT_EQ(0, open(arrayFile(&record)));
    const std::vector<uint8_t> before = readFileBytes(path());
    // The working copy is made, then the write into it fails half-way.
    dtf_set_disk_hook(failFrom("write", 3));
    EXPECT_EQ(-1, writeNewValues(0, record));
    EXPECT_EQ(DTF_ERR_WRITE, dtf_last_error);
    dtf_set_disk_hook(nullptr);
    EXPECT_EQ(0, writeNewValues(0, record));
    EXPECT_EQ(-1, close(0));
    EXPECT_EQ(DTF_ERR_WRITE, dtf_last_error);
    EXPECT_EQ(before, readFileBytes(path()));
    EXPECT_EQ(std::vector<std::string>{"test.dtf"}, namesIn(folder));
}

TEST_F(DtfReplacement, AFolderThatCannotBeWrittenLeavesTheOriginalAsItWas)
{
    // Permission bits do not stop root: the folder is moved away and a plain file takes
    // its name, so nothing can be created beside the file any more.
    std::filesystem::create_directory(path("sub"));
    int record;
    ASSERT_EQ(0, open(arrayFile(&record), "sub/test.dtf"));
    const std::vector<uint8_t> before = readFileBytes(path("sub/test.dtf"));
    ASSERT_EQ(0, writeNewValues(0, record));
    std::filesystem::rename(path("sub"), path("moved"));
    DtfTestFile().write(path("sub"));
    EXPECT_EQ(-1, close(0));
    EXPECT_EQ(DTF_ERR_WRITE, dtf_last_error);
    EXPECT_EQ(before, readFileBytes(path("moved/test.dtf")));
    EXPECT_EQ(std::vector<std::string>{"test.dtf"}, namesIn(path("moved")));

    // Before the first write: the write itself is refused.
    std::filesystem::remove(path("sub"));
    std::filesystem::rename(path("moved"), path("sub"));
    ASSERT_EQ(0, reopen("sub/test.dtf"));
    std::filesystem::rename(path("sub"), path("moved"));
    DtfTestFile().write(path("sub"));
    EXPECT_EQ(-1, writeNewValues(0, record));
    EXPECT_EQ(DTF_ERR_WRITE, dtf_last_error);
    EXPECT_EQ(-1, close(0));
    EXPECT_EQ(before, readFileBytes(path("moved/test.dtf")));
}

TEST_F(DtfReplacement, AProcessKilledAtAnyStepLeavesAWholeFile)
{
    const struct
    {
        const char* step;
        int n;
        bool replaced;
        // Killed between the making of the working copy at close and its rename.
        bool leavesCopy;
    } cases[] = {{"write", 1, false, false},      {"write", 5, false, false},  {"truncate", 1, false, true},
                 {"sync file", 1, false, true},   {"sync folder", 1, false, true}, {"rename", 1, false, true},
                 {"sync folder", 2, true, false}};
    for (const auto& c : cases)
    {
        const std::string label = std::string(c.step) + " " + std::to_string(c.n);
        int record;
        arrayFile(&record).write(path());
        const std::vector<uint8_t> before = readFileBytes(path());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            const int fh = reopen();
            auto seen = std::make_shared<int>(0);
            dtf_set_disk_hook([&](const char* s) {
                if (c.step == std::string(s) && ++*seen == c.n)
                    raise(SIGKILL);
                return true;
            });
            writeNewValues(fh, record);
            close(fh);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0)) << label;
        ASSERT_TRUE(WIFSIGNALED(status)) << label << ": the step was not reached";
        if (!c.replaced) {
            EXPECT_EQ(before, readFileBytes(path())) << label;
        }
        if (c.leavesCopy) {
            EXPECT_EQ(2u, namesIn(folder).size()) << label << ": the working copy was not left";
        }
        ASSERT_EQ(0, reopen()) << label;
        EXPECT_EQ(std::vector<std::string>{"test.dtf"}, namesIn(folder)) << label << ": the copy left stays";
        EXPECT_EQ(c.replaced ? newValues : oldValues, valuesOf(0, record)) << label;
        EXPECT_EQ(0, close(0));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
    }
}

TEST_F(DtfReplacement, OnlyWorkingCopiesLeftBehindAreRemovedAtOpen)
{
    int record;
    arrayFile(&record).write(path());
    // A copy a close cut short leaves is named after its file and its own inode number.
    auto named = [&](const std::string& stem) {
        DtfTestFile().write(path("scratch"));
        struct stat status;
        EXPECT_EQ(0, stat(path("scratch").c_str(), &status));
        const std::string name = stem + ".dtf-working-" + std::to_string(status.st_ino);
        std::filesystem::rename(path("scratch"), path(name));
        return name;
    };
    const std::string otherFiles = named("other.dtf");
    const std::string inUse = named("test.dtf");
    // Another close under way keeps its copy locked.
    const int held = ::open(path(inUse).c_str(), O_RDWR);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(0, fcntl(held, F_OFD_SETLK, &lock));
    // Files of the user's, whatever they are named.
    std::filesystem::copy_file(path(), path("test.dtf.backup"));
    std::filesystem::copy_file(path(), path("test.dtf.dtf-working-12"));
    const std::string linked = named("test.dtf");
    std::filesystem::create_hard_link(path(linked), path("kept.dtf"));
    std::vector<std::string> kept = {"kept.dtf", "test.dtf", "test.dtf.backup", "test.dtf.dtf-working-12",
                                     otherFiles, inUse, linked};
    std::sort(kept.begin(), kept.end());

    for (const bool readingOnly : {false, true})
    {
        SCOPED_TRACE(readingOnly ? "opened for reading" : "opened for writing");
        named("test.dtf");
        const std::string p = path();
        ASSERT_EQ(0, dtfCall([&] { return dtf_open_dtf_file(p.c_str(), readingOnly); }));
        EXPECT_EQ(oldValues, valuesOf(0, record));
        EXPECT_EQ(0, close(0));
        EXPECT_EQ(kept, namesIn(folder));
    }
    ::close(held);
}

TEST_F(DtfReplacement, ARefusedWriteLeavesTheStoredValuesReadable)
{
    const std::vector<int32_t> fewer = {7};
    const struct
    {
        const char* name;
        std::function<void()> refuse;
    } cases[] = {
        {"a read-only file", [&] { chmod(path().c_str(), 0444); }},
        {"a file of two names", [&] { std::filesystem::create_hard_link(path(), path("other.dtf")); }},
        {"a disk that takes no copy", [&] { dtf_set_disk_hook(failFrom("write", 1)); }},
    };
    for (const auto& c : cases)
    {
        for (const std::vector<int32_t>* values : {&newValues, &fewer})
        {
            SCOPED_TRACE(std::string(c.name) + (values == &fewer ? ", fewer values" : ", more values"));
            int record;
            arrayFile(&record).write(path());
            c.refuse();
            ASSERT_EQ(0, reopen());
            EXPECT_EQ(-1, dtfCall([&] {
                dtf_write_array(0, &record, values->data(), static_cast<int>(values->size()), DTF_KIND_INT);
            }));
            EXPECT_EQ(DTF_ERR_WRITE, dtf_last_error);
            dtf_set_disk_hook(nullptr);
            EXPECT_EQ(oldValues, valuesOf(0, record)) << dtf_last_error;
            close(0);
            chmod(path().c_str(), 0644);
            std::filesystem::remove(path("other.dtf"));
        }
    }

    // A working copy made, the disk then refuses a write into it.
    const std::vector<int32_t> more = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    for (const std::vector<int32_t>* values : {&more, &fewer})
    {
        int record;
        ASSERT_EQ(0, open(arrayFile(&record)));
        ASSERT_EQ(0, writeNewValues(0, record));
        dtf_set_disk_hook(failFrom("write", 1));
        EXPECT_EQ(-1, dtfCall([&] {
            dtf_write_array(0, &record, values->data(), static_cast<int>(values->size()), DTF_KIND_INT);
        }));
        dtf_set_disk_hook(nullptr);
        EXPECT_EQ(newValues, valuesOf(0, record)) << dtf_last_error;
        close(0);
    }
}

TEST_F(DtfReplacement, ALinkStaysALinkToTheUpdatedFileWhoseModeAndOwnerAreKept)
{
    std::filesystem::create_directory(path("data"));
    int record;
    arrayFile(&record).write(path("data/real.dtf"));
    std::filesystem::create_symlink("data/real.dtf", path("link.dtf"));
    ASSERT_EQ(0, chmod(path("data/real.dtf").c_str(), 0640));
    // Root gives the file to another user and group; anyone else keeps their own.
    const uid_t owner = geteuid() == 0 ? 1234 : geteuid();
    const gid_t group = geteuid() == 0 ? 5678 : getegid();
    ASSERT_EQ(0, chown(path("data/real.dtf").c_str(), owner, group));
    struct stat before;
    ASSERT_EQ(0, stat(path("data/real.dtf").c_str(), &before));

    ASSERT_EQ(0, reopen("link.dtf"));
    ASSERT_EQ(0, writeNewValues(0, record));
    ASSERT_EQ(0, close(0));

    EXPECT_TRUE(std::filesystem::is_symlink(path("link.dtf")));
    EXPECT_EQ("data/real.dtf", std::filesystem::read_symlink(path("link.dtf")).string());
    struct stat after;
    ASSERT_EQ(0, stat(path("data/real.dtf").c_str(), &after));
    EXPECT_NE(before.st_ino, after.st_ino) << "not replaced";
    EXPECT_EQ(0640u, after.st_mode & 07777);
    EXPECT_EQ(owner, after.st_uid);
    EXPECT_EQ(group, after.st_gid);
    EXPECT_EQ(std::vector<std::string>{"real.dtf"}, namesIn(path("data")));
    ASSERT_EQ(0, reopen("link.dtf"));
    EXPECT_EQ(newValues, valuesOf(0, record));
}

TEST_F(DtfReplacement, AFileWithSeveralHardLinksIsReadButNeverWritten)
{
    int record;
    arrayFile(&record).write(path());
    std::filesystem::create_hard_link(path(), path("other.dtf"));
    const std::vector<uint8_t> before = readFileBytes(path());
    ASSERT_EQ(0, reopen());
    EXPECT_EQ(oldValues, valuesOf(0, record));
    EXPECT_EQ(0, close(0));

    ASSERT_EQ(0, reopen());
    EXPECT_EQ(-1, writeNewValues(0, record));
    EXPECT_EQ(DTF_ERR_WRITE, dtf_last_error);
    EXPECT_EQ(-1, close(0));
    EXPECT_EQ(before, readFileBytes(path()));
    EXPECT_EQ(before, readFileBytes(path("other.dtf")));
    EXPECT_EQ(2u, std::filesystem::hard_link_count(path()));
}

TEST_F(DtfReplacement, ACompactionDuringTheSessionReplacesTheOriginalOnlyAtClose)
{
    for (const bool fails : {true, false})
    {
        int record;
        ASSERT_EQ(0, open(arrayFile(&record)));
        const std::vector<uint8_t> before = readFileBytes(path());
        ASSERT_EQ(0, writeNewValues(0, record));
        // As the virtual-zone build does after decoding compressed grids.
        ASSERT_EQ(0, dtfCall([] {
            dtf_flush_caches(0);
            dtf_compact_file(0);
            dtf_update_header(0);
        }));
        EXPECT_EQ(0, dtf_is_modified(0));
        EXPECT_EQ(before, readFileBytes(path()));
        EXPECT_EQ(newValues, valuesOf(0, record));
        if (fails)
            dtf_set_disk_hook(failFrom("rename", 1));
        EXPECT_EQ(fails ? -1 : 0, close(0));
        dtf_set_disk_hook(nullptr);
        EXPECT_EQ(std::vector<std::string>{"test.dtf"}, namesIn(folder));
        if (fails)
        {
            EXPECT_EQ(before, readFileBytes(path()));
            continue;
        }
        ASSERT_EQ(0, reopen());
        EXPECT_EQ(newValues, valuesOf(0, record));
        EXPECT_EQ(0, close(0));
    }
}

// Opened for reading, a file keeps its changes in a private copy in memory: they read back
// during the session, need no room beside the file, and are dropped at a close that stores
// nothing and so cannot fail, also for a file that could not be written.
TEST_F(DtfReplacement, AFileOpenedForReadingKeepsItsChangesInMemoryAndDropsThem)
{
    for (const bool readOnly : {false, true})
    {
        SCOPED_TRACE(readOnly ? "read-only file" : "writable file");
        std::filesystem::create_directory(path("sub"));
        int record;
        arrayFile(&record).write(path("sub/test.dtf"));
        if (readOnly)
            std::filesystem::permissions(path("sub/test.dtf"), std::filesystem::perms::owner_read);
        const std::vector<uint8_t> before = readFileBytes(path("sub/test.dtf"));
        const std::string p = path("sub/test.dtf");
        ASSERT_EQ(0, dtfCall([&] { return dtf_open_dtf_file(p.c_str(), true); }));
        // Nothing can be created beside the file any more.
        std::filesystem::rename(path("sub"), path("moved"));
        DtfTestFile().write(path("sub"));
        ASSERT_EQ(0, writeNewValues(0, record)) << dtf_last_error;
        EXPECT_EQ(newValues, valuesOf(0, record));
        dtf_set_disk_hook([](const char* step) { return std::string(step) == "write"; });
        EXPECT_EQ(0, close(0)) << dtf_last_error;
        dtf_set_disk_hook(nullptr);
        EXPECT_FALSE(dtf_file_is_open(0));
        EXPECT_EQ(before, readFileBytes(path("moved/test.dtf")));
        EXPECT_EQ(std::vector<std::string>{"test.dtf"}, namesIn(path("moved")));
        std::filesystem::remove(path("sub"));
        std::filesystem::permissions(path("moved/test.dtf"), std::filesystem::perms::owner_all);
        std::filesystem::remove_all(path("moved"));
    }
}
