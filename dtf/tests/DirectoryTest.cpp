#include "DtfTestSupport.h"
#include "dtf/array.h"
#include "dtf/ltable.h"

#include <fstream>

class DtfDirectory : public DtfFolderTest
{
};

TEST_F(DtfDirectory, FreedEntriesAndTheFreedTailAreReused)
{
    DtfTestFile file;
    file.addFree();
    const int blank = file.add(DTF_BLANK, file.body());
    file.addFree();
    const int tail = file.addInts({1, 2, 3});
    ASSERT_EQ(0, open(file));
    const int64_t tailOffset = dtf_record_offset(0, tail);
    // The directory lies behind the last record, so the end offset is behind it.
    const int64_t end = dtf_file_slot(0).end_offset;
    int a = -1, b = -1, c = -1, d = -1;
    ASSERT_EQ(0, dtfCall([&] {
        a = dtf_allocate_record(0, DTF_INT, 12);
        b = dtf_allocate_record(0, DTF_INT, 0);
        c = dtf_allocate_record(0, DTF_INT, 4);
    }));
    // The highest free index first; a live record of size 0 is never handed out.
    EXPECT_EQ(3, a);
    EXPECT_EQ(1, b);
    EXPECT_EQ(5, c);
    EXPECT_NE(blank, c);
    EXPECT_EQ(end, dtf_record_offset(0, a));
    EXPECT_EQ(16, dtf_record_size(0, a));
    EXPECT_EQ(8, dtf_record_size(0, b));
    EXPECT_EQ(0, dtf_is_modified(0));

    ASSERT_EQ(0, dtfCall([&] {
        dtf_free_record(0, c);
        d = dtf_allocate_record(0, DTF_INT, 4);
    }));
    EXPECT_EQ(c, d);
    EXPECT_EQ(end + 24, dtf_record_offset(0, d));
    EXPECT_EQ(tailOffset, dtf_record_offset(0, tail));
}

TEST_F(DtfDirectory, RewritesStayMoveOrLeaveSharedDataAlone)
{
    DtfTestFile file;
    const int ints = file.addInts({1, 2, 3, 4});
    const int shared = file.addShared(ints);
    const int other = file.addInts({5, 6, 7, 8});
    ASSERT_EQ(0, open(file));
    const int64_t start = dtf_record_offset(0, other);
    ASSERT_EQ(0, dtfCall([&] { dtf_reserve_record(0, other, 20); }));
    EXPECT_EQ(start, dtf_record_offset(0, other));
    ASSERT_EQ(0, dtfCall([&] { dtf_reserve_record(0, other, 9); }));
    EXPECT_EQ(start, dtf_record_offset(0, other));
    EXPECT_EQ(16, dtf_record_size(0, other));
    ASSERT_EQ(0, dtfCall([&] { dtf_reserve_record(0, other, 17); }));
    EXPECT_NE(start, dtf_record_offset(0, other));

    int record = ints;
    const int32_t values[] = {9, 9, 9, 1};
    ASSERT_EQ(0, dtfCall([&] { dtf_write_array(0, &record, values, 4, DTF_KIND_INT); }));
    EXPECT_NE(dtf_record_offset(0, shared), dtf_record_offset(0, ints));
    int32_t kept[4];
    ASSERT_EQ(0, dtfCall([&] { dtf_read_array(kept, 0, shared, DTF_KIND_INT); }));
    EXPECT_EQ(3, kept[2]);
}

TEST_F(DtfDirectory, LinkTableCountsEntriesPerOffset)
{
    dtf_ltable table;
    for (int64_t offset : {300, 100, 200, 100})
        dtf_ltable_add(table, offset);
    EXPECT_EQ(3, dtf_ltable_length(table));
    EXPECT_EQ(100, table.pairs[0].offset);
    EXPECT_EQ(2, dtf_ltable_count(table, 100));
    int position = -1;
    EXPECT_FALSE(dtf_ltable_locate(table, 250, &position));
    EXPECT_EQ(2, position);
    dtf_ltable_remove(table, 100);
    dtf_ltable_remove(table, 100);
    EXPECT_EQ(2, dtf_ltable_length(table));
    EXPECT_EQ(-1, dtfCall([&] { dtf_ltable_count(table, 100); }));
    EXPECT_EQ(DTF_ERR_LTABLE_OFFSET, dtf_last_error);
    EXPECT_EQ(-1, dtfCall([&] { dtf_ltable_remove(table, 5); }));
    EXPECT_EQ(DTF_ERR_LTABLE_OFFSET, dtf_last_error);
}

TEST_F(DtfDirectory, BadIndicesTypesAndEntriesRaiseTheirCodes)
{
    DtfTestFile file;
    const int unused = file.add(14, file.body());
    const int free = file.addFree();
    ASSERT_EQ(0, open(file));
    const struct
    {
        int index;
        dtf_error_code code;
    } cases[] = {{99, DTF_ERR_HANDLE},
                 {-2, DTF_ERR_HANDLE},
                 {unused, DTF_ERR_SECTION_ID},
                 {free, DTF_ERR_LTABLE_OFFSET}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(-1, dtfCall([&] { dtf_delete_record(0, c.index); }));
        EXPECT_EQ(c.code, dtf_last_error);
    }
    EXPECT_EQ(0, dtfCall([&] { dtf_delete_record(0, -1); }));
    EXPECT_EQ(-1, dtfCall([&] { return dtf_record_type(0, 3); }));
    EXPECT_EQ(DTF_ERR_HANDLE, dtf_last_error);
}

TEST_F(DtfDirectory, OldFreeEntriesReadAsMinusOneAndRecordsOutsideTheFileAreRefused)
{
    DtfTestFile old(false, "6.0.0");
    const int free = old.addFree();
    old.addInts({1});
    ASSERT_EQ(0, open(old));
    EXPECT_EQ(-1, dtf_record_offset(0, free));
    ASSERT_EQ(0, close(0));

    DtfTestFile file;
    file.addInts({1, 2});
    std::vector<uint8_t> bytes = file.bytes();
    // The array entry's size, in the last directory entry, made larger than the file.
    bytes[bytes.size() - 3] = 0x10;
    std::ofstream(path(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(-1, reopen());
    EXPECT_EQ(DTF_ERR_READ, dtf_last_error);
    EXPECT_FALSE(dtf_file_is_open(0));
}
