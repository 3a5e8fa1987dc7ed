/*
 * Covers storing equal strings as one record that other records reach through integer references:
 * the bucket hash, the dropping of duplicates at open, and the writing of new references. The file
 * tests build a small file, open it as handle 0 and look at the raw integers in its records as
 * well as the text. Closing and reopening shows what reached the disk.
 */
#include "DtfTestSupport.h"
#include "dtf/array.h"
#include "dtf/dtf_hash.h"
#include "dtf/io.h"
#include "dtf/ltable.h"
#include "dtf/string_table.h"

class DtfStringTable : public DtfFolderTest
{
protected:
    // The record indices the string-table record lists, read as the file holds them.
    static std::vector<int32_t> listed(int record)
    {
        int32_t count = -1;
        std::vector<int32_t> indices;
        EXPECT_EQ(0, dtfCall([&] {
            // The read returns the position after the count, which is where the indices begin.
            const int64_t at = dtf_read_elements(0, dtf_record_offset(0, record), &count, 1, DTF_ELEM_INT);
            indices.resize(static_cast<size_t>(count));
            dtf_read_elements(0, at, indices.data(), count, DTF_ELEM_INT);
        }));
        return indices;
    }
};

TEST(DtfStringBucket, ThirtyThreeXorOverSignedBytes)
{
    EXPECT_EQ(97, dtf_string_bucket("a"));
    EXPECT_EQ(67, dtf_string_bucket("ab"));
    // The values fit hash * 33 xor byte from 0, taken as unsigned 32 bits modulo 101: "ab" is 97 *
    // 33 ^ 98 = 3299, bucket 67. Byte E9 counts as -23; as 233 it would give 7. The literal is
    // split because "a" is a hex digit and would extend the escape.
    EXPECT_EQ(10, dtf_string_bucket("\xE9" "a"));
    EXPECT_EQ(0, dtf_string_bucket(""));
}

TEST_F(DtfStringTable, AFileWithoutATableIsNeverGivenOne)
{
    DtfTestFile file;
    file.addStrings({"Wall"});
    file.write(path());
    const std::vector<uint8_t> before = readFileBytes(path());
    ASSERT_EQ(0, reopen());
    EXPECT_EQ(0, dtf_has_string_table(0));
    EXPECT_EQ(0, dtf_hash_entry_count(dtf_file_string_table(0)->hash));
    ASSERT_EQ(0, close(0));
    EXPECT_EQ(before, readFileBytes(path()));
}

TEST_F(DtfStringTable, DuplicatesAreDroppedAtOpenAndReferencesPointAtTheFirst)
{
    DtfTestFile file;
    const int first = file.addStrings({"Wall"});
    const int second = file.addStrings({"Wall"});
    const int inlet = file.addStrings({"Inlet"});
    const int table = file.addStringTable({first, second, inlet});
    // A record holding a reference to the second copy.
    const int holder = file.addInts({second});
    ASSERT_EQ(0, open(file));
    EXPECT_EQ(1, dtf_is_modified(0));
    std::vector<int32_t> kept = listed(table);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ((std::vector<int32_t>{first, inlet}), kept);

    char name[80];
    const int64_t reference = dtf_record_offset(0, holder) + 4;
    EXPECT_EQ(reference + 4, dtfCall([&] { return dtf_read_string_ref(0, reference, name); }));
    EXPECT_STREQ("Wall", name);
    int32_t stored = 0;
    // Both copies read as "Wall", so only the stored index shows which one is meant.
    ASSERT_EQ(0, dtfCall([&] { dtf_read_elements(0, reference, &stored, 1, DTF_ELEM_INT); }));
    EXPECT_EQ(first, stored);
}

TEST_F(DtfStringTable, WrittenStringsShareRecordsAndReachTheTableInBucketOrder)
{
    DtfTestFile file;
    const int holder = file.addInts({0, 0, 0, 0, 0});
    ASSERT_EQ(0, open(file));
    const int64_t at = dtf_record_offset(0, holder) + 4;
    int table = -1;
    ASSERT_EQ(0, dtfCall([&] {
        table = dtf_create_string_table_record(0);
        // Each write returns the position after its reference, so refs[0] to refs[4] follow the
        // order of these calls.
        int64_t position = dtf_write_string_ref(0, at, "b");
        position = dtf_write_string_ref(0, position, "a");
        position = dtf_write_string_ref(0, position, "ab");
        position = dtf_write_string_ref(0, position, "a");
        dtf_write_string_ref(0, position, "A");
    }));
    EXPECT_EQ(table, dtfCall([&] { return dtf_create_string_table_record(0); }));
    ASSERT_EQ(0, close(0));

    ASSERT_EQ(0, reopen());
    int32_t refs[5];
    ASSERT_EQ(0, dtfCall([&] { dtf_read_array(refs, 0, holder, DTF_KIND_INT); }));
    EXPECT_EQ(refs[1], refs[3]);
    EXPECT_NE(refs[1], refs[4]);
    // Buckets: "A" 65, "ab" 67, "a" 97, "b" 98.
    EXPECT_EQ((std::vector<int32_t>{refs[4], refs[2], refs[1], refs[0]}), listed(table));
    char name[80];
    EXPECT_EQ(0, dtfCall([&] { dtf_read_string_ref(0, at + 8, name); }));
    EXPECT_STREQ("ab", name);
    // Unlike an open that drops duplicates, this one leaves the file unmodified.
    EXPECT_EQ(0, dtf_is_modified(0));
}
