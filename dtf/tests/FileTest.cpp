/*
 * Builds small DTF files in memory with DtfTestFile, has the library open, change and close them,
 * and checks both what the library reports and the raw bytes left on disk. Most tests follow one
 * path: write the image, open it into a slot, make library calls through dtfCall, close, then
 * reopen to see what was really stored. The slot table and dtf_last_error are shared by the whole
 * process, so a test that names slot 0 directly needs that slot free when it opens, and an error
 * code must be read before another call fails.
 */
#include "DtfTestSupport.h"
#include "dtf/array.h"
#include "dtf/io.h"
#include "dtf/ltable.h"

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace
{
// Puts the first byte lowest whatever the host order, so bytes 04 03 02 01 give 0x01020304. Each
// byte is widened before its shift so the top one cannot reach a sign bit. The caller must keep at
// + 3 inside the vector.
uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// Asks for the length first to size the buffer, then reads as int32 whatever the stored element
// type, so conversion is tested through it too. A failed read is recorded without stopping the
// caller.
std::vector<int32_t> readInts(int fh, int record)
{
    std::vector<int32_t> values(static_cast<size_t>(dtfCall([&] { return dtf_array_length(fh, record); })));
    EXPECT_EQ(0, dtfCall([&] { dtf_read_array(values.data(), fh, record, DTF_KIND_INT); }));
    return values;
}
}

class DtfFile : public DtfFolderTest
{
};

// The parameter is false for a little-endian file and true for a big-endian one.
class DtfByteOrder : public DtfFolderTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(DtfByteOrder, OpensReportsItsVersionAndKeepsItsOrderWhenWritten)
{
    DtfTestFile file(GetParam());
    file.title = "Both orders";
    const int ints = file.addInts({1, -2, 70000});
    const int singles = file.addSingles({2.5f, -0.125f});
    // The list holds pairs of run length and value: three times -1.5, then once 2.75, so it
    // expands to four elements.
    const int runs = file.addRleDoubles({3, -1.5, 1, 2.75});
    const int fh = open(file);
    // This must stop the test on failure, because the next lines index the slot table with fh.
    ASSERT_EQ(0, fh) << dtf_error_text(dtf_last_error);
    EXPECT_EQ(GetParam() ? 1 : 0, dtf_file_swaps(fh));
    const dtf_header& header = *dtf_file_slot(fh).header;
    EXPECT_STREQ("7.8.4", header.strings[DTF_HEADER_DTF_VERSION]);
    EXPECT_STREQ("Both orders", header.strings[DTF_HEADER_TITLE]);
    EXPECT_STREQ("Test origin", header.strings[DTF_HEADER_ORIGIN]);
    EXPECT_EQ(1000000000, header.created);
    // The two calls pin the boundary: an equal version counts as at least, one patch higher does
    // not.
    EXPECT_EQ(1, dtfCall([&] { return dtf_version_at_least(fh, "7.8.4"); }));
    EXPECT_EQ(0, dtfCall([&] { return dtf_version_at_least(fh, "7.8.5"); }));
    EXPECT_EQ((std::vector<int32_t>{1, -2, 70000}), readInts(fh, ints));
    float singleValues[2];
    ASSERT_EQ(0, dtfCall([&] { dtf_read_array(singleValues, fh, singles, DTF_KIND_SINGLE); }));
    EXPECT_EQ(-0.125f, singleValues[1]);
    // A compressed float64 array read as int32 truncates toward zero.
    EXPECT_EQ((std::vector<int32_t>{-1, -1, -1, 2}), readInts(fh, runs));

    // The write takes the record number by pointer, so it gets a copy. Reading through ints after
    // the reopen then proves that the old number still leads to the new array, which has grown
    // from three values to four.
    int record = ints;
    const int32_t values[] = {5, 6, 7, 8};
    EXPECT_EQ(0, dtfCall([&] { dtf_write_array(fh, &record, values, 4, DTF_KIND_INT); }));
    EXPECT_EQ(0, close(fh));
    const std::vector<uint8_t> bytes = readFileBytes(path());
    // The bytes are read after the close, so they show the rewritten file. A big-endian marker is
    // stored as 01 02 03 04, which wordAt turns into 0x04030201; this catches a rewrite that falls
    // back to the host order.
    const uint32_t marker = wordAt(bytes, 1128);
    EXPECT_EQ(GetParam() ? 0x04030201u : 0x01020304u, marker);
    ASSERT_EQ(0, reopen());
    EXPECT_EQ((std::vector<int32_t>{5, 6, 7, 8}), readInts(0, ints));
}

INSTANTIATE_TEST_SUITE_P(LittleAndBig, DtfByteOrder, ::testing::Bool());

TEST_F(DtfFile, VersionsDecideTheHeaderAndDirectoryForm)
{
    // A 2.0 file has no origin to read, so the header reports a placeholder, and its first record
    // starts at 1464, 88 bytes before the 1552 seen in current files.
    DtfTestFile old(false, "2.0");
    const int ints = old.addInts({4, 5});
    int fh = open(old);
    ASSERT_EQ(0, fh) << dtf_error_text(dtf_last_error);
    EXPECT_STREQ("<None>", dtf_file_slot(fh).header->strings[DTF_HEADER_ORIGIN]);
    EXPECT_EQ(1464, dtfCall([&] { return dtf_record_offset(fh, ints); }));
    EXPECT_EQ((std::vector<int32_t>{4, 5}), readInts(fh, ints));
    EXPECT_EQ(0, close(fh));

    // Together with the next case this brackets the limit: a higher minor number within major
    // version 7 still opens, while major version 8 is refused.
    DtfTestFile accepted(true, "7.99.1");
    EXPECT_EQ(0, open(accepted));
    EXPECT_EQ(0, close(0));

    DtfTestFile tooNew(false, "8.0.0");
    EXPECT_EQ(-1, open(tooNew));
    EXPECT_EQ(DTF_ERR_NEWER_VERSION, dtf_last_error);
    EXPECT_FALSE(dtf_file_is_open(0));
}

TEST_F(DtfFile, OpenFailuresGiveTheirCodesAndFreeTheSlot)
{
    // Each bad image is a copy of this one with a single spot changed, so only that spot can
    // explain the error code.
    const std::vector<uint8_t> valid = DtfTestFile().bytes();
    std::vector<uint8_t> badMagic = valid;
    badMagic[0] = 'X';
    std::vector<uint8_t> noMarker = valid;
    noMarker[1128] = 0;
    // A misread marker and no true one: retried once, then refused.
    std::vector<uint8_t> misreadOnly = noMarker;
    const uint8_t misread[] = {0x08, 0x07, 0x06, 0x05};
    std::memcpy(&misreadOnly[1128], misread, 4);
    std::vector<uint8_t> badDirectory = valid;
    // This is the second byte of the little-endian directory offset at 1544, so the offset becomes
    // at least 0x7F00, or 32512, far past the end of this small file.
    badDirectory[1545] = 0x7F;

    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        dtf_error_code code;
        const char* text;
    } cases[] = {{"bad magic", badMagic, DTF_ERR_NOT_DTF, "The file is not a valid DTF file"},
                 {"short", {'C', 'F', 'D'}, DTF_ERR_READ, "Error reading from DTF file"},
                 {"no marker", noMarker, DTF_ERR_HEADER, "Invalid DTF header"},
                 {"misread marker", misreadOnly, DTF_ERR_HEADER, "Invalid DTF header"},
                 {"directory past the end", badDirectory, DTF_ERR_READ, "Error reading from DTF file"}};
    for (const auto& c : cases)
    {
        // Truncation matters because the cases share one path: without it the three-byte case
        // would keep the tail of the longer image before it.
        std::ofstream(path(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        EXPECT_EQ(-1, reopen()) << c.name;
        EXPECT_EQ(c.code, dtf_last_error) << c.name;
        EXPECT_STREQ(c.text, dtf_error_text(dtf_last_error)) << c.name;
        EXPECT_FALSE(dtf_file_is_open(0)) << c.name;
    }
    EXPECT_EQ(-1, reopen("missing.dtf"));
    EXPECT_EQ(DTF_ERR_OPEN, dtf_last_error);
    EXPECT_STREQ("Cannot open a file", dtf_error_text(11));
}

TEST_F(DtfFile, MisreadMarkerBeforeTheTrueOneIsSkipped)
{
    DtfTestFile file;
    file.addInts({1});
    std::vector<uint8_t> bytes = file.bytes();
    const uint8_t misread[] = {0x08, 0x07, 0x06, 0x05};
    // Offset 500 lies inside the 1120-byte banner, ahead of the true marker at 1128, so a search
    // that settles for its first match would fail here.
    std::memcpy(&bytes[500], misread, 4);
    std::ofstream(path(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(0, reopen()) << dtf_error_text(dtf_last_error);
    EXPECT_EQ(DTF_BYTE_ORDER_MARKER, dtf_file_slot(0).header->marker);
}

TEST_F(DtfFile, TenSlotsAndTheEleventhOpenFails)
{
    // Eleven separate files are needed because a writable file cannot be opened twice.
    for (int i = 0; i < 11; ++i)
        DtfTestFile().write(path("f" + std::to_string(i)));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(i, reopen("f" + std::to_string(i)));
    EXPECT_EQ(-1, reopen("f10"));
    EXPECT_EQ(DTF_ERR_NO_FILE_HANDLE, dtf_last_error);
    EXPECT_STREQ("No more free file handles", dtf_error_text(91));
    // With only slot 4 free, the next open must land there, which shows that a closed slot in the
    // middle is reused.
    EXPECT_EQ(0, close(4));
    EXPECT_EQ(4, reopen("f10"));
}

TEST_F(DtfFile, AWritableFileOpensOnceAReadOnlyOneOftenAndFailedClosesFreeTheSlot)
{
    DtfTestFile().write(path());
    ASSERT_EQ(0, reopen());
    EXPECT_EQ(-1, reopen());
    EXPECT_EQ(DTF_ERR_OPEN, dtf_last_error);
    EXPECT_EQ(0, close(0));

    // Without write permission the same file may occupy several slots. The test has to run as a
    // user bound by permission bits, since root could still open the file for writing.
    chmod(path().c_str(), 0444);
    EXPECT_EQ(0, reopen());
    EXPECT_EQ(1, reopen());
    const std::vector<uint8_t> before = readFileBytes(path());
    const int32_t value = 1;
    // The failed write leaves the file open and marked as modified, which is what makes the later
    // close try to write again.
    EXPECT_EQ(-1, dtfCall([&] { dtf_write_elements(0, 1552, &value, 1, DTF_ELEM_INT); }));
    EXPECT_EQ(DTF_ERR_WRITE, dtf_last_error);
    EXPECT_TRUE(dtf_file_is_open(0));
    EXPECT_EQ(1, dtf_is_modified(0));
    // The write at close fails too, yet the slot is free afterwards.
    EXPECT_EQ(-1, close(0));
    EXPECT_EQ(DTF_ERR_WRITE, dtf_last_error);
    EXPECT_FALSE(dtf_file_is_open(0));
    EXPECT_EQ(before, readFileBytes(path()));
}

TEST_F(DtfFile, AnUnmodifiedFileIsNotTouched)
{
    // The free record gives a compaction something to remove, so an unwanted rewrite at close
    // would show up as changed bytes.
    DtfTestFile file;
    file.addFree();
    file.addInts({1, 2, 3});
    file.write(path());
    const std::vector<uint8_t> before = readFileBytes(path());
    ASSERT_EQ(0, reopen());
    EXPECT_EQ(0, close(0));
    EXPECT_EQ(before, readFileBytes(path()));
}

TEST_F(DtfFile, AModifiedFileIsCompactedInItsOldOrderWithANewBanner)
{
    DtfTestFile file;
    file.title = std::string("Compacted");
    const int first = file.addInts({1, 2, 3});
    const int dropped = file.addInts({9, 9});
    const int shared = file.addShared(first);
    // The second string fills its 80-byte cell with no room for a terminator, so it is compared by
    // explicit length further down.
    const int strings = file.addStrings({"alpha", std::string(80, 'n')});
    const int last = file.addDoubles({0.5, -0.25});
    ASSERT_EQ(0, open(file));
    int record = first;
    // Six values replace three while the shared entry still uses the old data, so the write must
    // not overwrite it in place.
    const int32_t grown[] = {4, 5, 6, 7, 8, 9};
    ASSERT_EQ(0, dtfCall([&] {
        dtf_write_array(0, &record, grown, 6, DTF_KIND_INT);
        dtf_free_record(0, dropped);
    }));
    ASSERT_EQ(0, close(0));

    const std::vector<uint8_t> bytes = readFileBytes(path());
    ASSERT_EQ(0, reopen());
    // Old order: strings, doubles, then the rewritten array (now at the end), the
    // shared data kept by the other entry, and the directory wherever it was put.
    std::map<int64_t, int> blocks;
    // Entries that share data collapse into one block holding the largest size, and the map sorts
    // the blocks by offset for the walk below.
    for (int i = 0; i < dtf_record_count(0); ++i)
        if (dtf_record_type(0, i) != DTF_INVALID)
            blocks[dtf_record_offset(0, i)] = std::max(blocks[dtf_record_offset(0, i)], dtf_record_size(0, i));
    // Each block must start where the one before it ended, from 1552 up to the file size, which
    // rules out gaps, overlaps and leftover bytes.
    int64_t next = 1552;
    for (const auto& [offset, size] : blocks)
    {
        EXPECT_EQ(next, offset);
        next = offset + size;
    }
    EXPECT_EQ(static_cast<uint64_t>(next), bytes.size());
    const int directory = dtfCall([&] { return dtf_find_directory_entry(0); });
    // The directory offset takes eight bytes, low word at 1544 and high word at 1548, and the high
    // word is zero in so small a file.
    EXPECT_EQ(dtf_record_offset(0, directory), int64_t(wordAt(bytes, 1544)));
    EXPECT_EQ(0u, wordAt(bytes, 1548));
    EXPECT_EQ(dtf_record_offset(0, shared), 1552);
    EXPECT_LT(dtf_record_offset(0, shared), dtf_record_offset(0, strings));
    EXPECT_LT(dtf_record_offset(0, strings), dtf_record_offset(0, last));
    EXPECT_LT(dtf_record_offset(0, last), dtf_record_offset(0, first));

    EXPECT_EQ((std::vector<int32_t>{4, 5, 6, 7, 8, 9}), readInts(0, first));
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), readInts(0, shared));
    char names[2][80];
    ASSERT_EQ(0, dtfCall([&] { dtf_read_array(names, 0, strings, DTF_KIND_STRING); }));
    EXPECT_EQ(std::string(80, 'n'), std::string(names[1], 80));
    double doubles[2];
    ASSERT_EQ(0, dtfCall([&] { dtf_read_array(doubles, 0, last, DTF_KIND_DOUBLE); }));
    EXPECT_EQ(-0.25, doubles[1]);
    EXPECT_EQ(DTF_INVALID, dtf_record_type(0, dropped));

    // Banner: magic, the title at column 24 of line 9, times as local time.
    const std::string banner(bytes.begin(), bytes.begin() + 1120);
    EXPECT_EQ("CFD\n", banner.substr(0, 4));
    EXPECT_EQ("*      Title:           Compacted", banner.substr(8 * 80, 33));
    EXPECT_EQ('*', banner[8 * 80 + 74]);
    EXPECT_EQ('\n', banner[8 * 80 + 75]);
    const std::time_t created = 1000000000;
    char expected[32];
    std::strftime(expected, sizeof expected, "%a %b %e %H:%M:%S %Y", std::localtime(&created));
    // The format yields exactly 24 characters. The creation time must survive the rewrite, unlike
    // the rest of the banner.
    EXPECT_EQ(expected, banner.substr(10 * 80 + 24, 24));
    EXPECT_EQ(std::string(75, '*') + "\n", banner.substr(80, 76));
    // No temporary file may stay behind in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ("test.dtf", entry.path().filename().string());
}

TEST_F(DtfFile, AnOldFileIsUpgradedAndItsLowRecordsMoved)
{
    DtfTestFile file(true, "2.0");
    const int ints = file.addInts({11, 12});
    ASSERT_EQ(0, open(file));
    ASSERT_EQ(1464, dtf_record_offset(0, ints));
    // Nothing is changed in the data; the flag alone makes the close rewrite the file in the
    // current form, whose longer header needs the space at 1464.
    dtf_set_modified(0);
    ASSERT_EQ(0, close(0));
    ASSERT_EQ(0, reopen());
    EXPECT_STREQ("7.8.4", dtf_file_slot(0).header->strings[DTF_HEADER_DTF_VERSION]);
    EXPECT_GE(dtf_record_offset(0, ints), 1552);
    EXPECT_EQ((std::vector<int32_t>{11, 12}), readInts(0, ints));
}

TEST_F(DtfFile, AFailedCompactionLeavesTheFileAsItWas)
{
    DtfTestFile file;
    const int ints = file.addInts({1, 2});
    ASSERT_EQ(0, open(file));
    const std::vector<uint8_t> before = readFileBytes(path());
    dtf_set_modified(0);
    // A link table that lost an offset makes compaction fail half-way.
    dtf_file_slot(0).ltable.pairs.erase(dtf_file_slot(0).ltable.pairs.begin());
    // Compaction is called directly instead of through close, so the slot stays open and its
    // record table can be checked for the old offsets afterwards.
    EXPECT_EQ(-1, dtfCall([&] { dtf_compact_file(0); }));
    EXPECT_EQ(DTF_ERR_LTABLE_OFFSET, dtf_last_error);
    EXPECT_EQ(before, readFileBytes(path()));
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ("test.dtf", entry.path().filename().string());
    EXPECT_EQ(1552, dtf_record_offset(0, ints));
    EXPECT_EQ((std::vector<int32_t>{1, 2}), readInts(0, ints));
}
