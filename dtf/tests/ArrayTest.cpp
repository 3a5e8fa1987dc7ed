/*
 * Checks how arrays are kept as records in a dtf file: stored plain or as a run list, converted
 * between number kinds, read whole or by element, and kept across a close and reopen. Most tests
 * create a record in an open file and pass its number, with file handle 0, to the reading and
 * writing calls. Calls expected to raise an error run inside dtfCall, which turns the error into
 * -1, and the code is then read from dtf_last_error. The run-length and range tests work on memory
 * alone and need no file.
 */
#include "DtfTestSupport.h"
#include "dtf/array.h"
#include "dtf/ltable.h"

#include <cfloat>
#include <cstring>
#include <functional>
#include <cmath>
#include <limits>

class DtfArray : public DtfFolderTest
{
protected:
    // Starts each test with a file that has no test data, open under handle 0. A test that needs
    // other contents closes this one first, so that 0 names its own file.
    void SetUp() override
    {
        DtfFolderTest::SetUp();
        ASSERT_EQ(0, open(DtfTestFile()));
    }

    // Returns the new record's number, or -1 when the creation raised an error, so callers check
    // for 0 or more before using it.
    int create(const void* data, int count, int kind)
    {
        return dtfCall([&] { return dtf_create_array(0, data, count, kind); });
    }
};

// A run takes two numbers, its length and its value, and the run list is used only if it has fewer
// than half as many numbers as the array. A hundred equal values need 2 numbers and are
// compressed; ten values in three runs need 6, which is not under 5, and stay plain. Either way
// the record's size is a 4-byte count plus 4 bytes per stored int.
TEST_F(DtfArray, CompressedOnlyWhenTheRunListIsUnderHalfTheArray)
{
    const std::vector<int32_t> equal(100, 42);
    const struct
    {
        std::vector<int32_t> values;
        int type;
        int size;
    } cases[] = {{equal, DTF_RLE_INT, 4 + 4 * 2},
                 {{1, 1, 2, 2}, DTF_INT, 4 + 4 * 4},
                 {{1, 1, 1, 1, 2, 2, 2, 3, 3, 3}, DTF_INT, 4 + 4 * 10},
                 {{7}, DTF_INT, 8}};
    for (const auto& c : cases)
    {
        const int record = create(c.values.data(), static_cast<int>(c.values.size()), DTF_KIND_INT);
        ASSERT_GE(record, 0);
        EXPECT_EQ(c.type, dtf_record_type(0, record));
        EXPECT_EQ(c.size, dtf_record_size(0, record));
        std::vector<int32_t> back(c.values.size());
        // The length is that of the expanded array, 100 for the compressed case, not the 2 numbers
        // stored.
        EXPECT_EQ(static_cast<int>(back.size()), dtfCall([&] { return dtf_array_length(0, record); }));
        ASSERT_EQ(0, dtfCall([&] { dtf_read_array(back.data(), 0, record, DTF_KIND_INT); }));
        EXPECT_EQ(c.values, back);
    }
}

TEST(DtfRunLength, FloatRunsStopWhereTheLengthNoLongerGrowsAndNaNsStandAlone)
{
    // Run lengths are stored as floats too. At 16777216, or 2^24, adding 1 gives the same float,
    // so the run ends there and a second one takes the remaining 3222784 values.
    const std::vector<float> equal(20000000, 1.5f);
    std::vector<float> runs;
    ASSERT_TRUE(dtf_rle_compress(equal.data(), static_cast<int>(equal.size()), &runs));
    EXPECT_EQ((std::vector<float>{16777216.0f, 1.5f, 3222784.0f, 1.5f}), runs);
    EXPECT_EQ(20000000, dtf_rle_count(runs));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN differs even from itself, so the two neighbours make two runs of length 1. With the 2.0
    // values before and after them that is 4 runs, 8 numbers, still under half of 40.
    std::vector<double> values(40, 2.0);
    values[10] = nan;
    values[11] = nan;
    std::vector<double> doubleRuns;
    ASSERT_TRUE(dtf_rle_compress(values.data(), 40, &doubleRuns));
    ASSERT_EQ(8u, doubleRuns.size());
    EXPECT_EQ(1.0, doubleRuns[2]);
    EXPECT_TRUE(std::isnan(doubleRuns[3]));
    EXPECT_EQ(1.0, doubleRuns[4]);
    EXPECT_TRUE(std::isnan(doubleRuns[5]));

    // Lengths of 0 or less, and NaN lengths, give nothing.
    const std::vector<double> odd = {2, 5.0, 0, 6.0, -3, 7.0, nan, 8.0, 1.9, 9.0};
    // The count sizes the buffer that the expansion fills, so both must treat odd lengths alike.
    // Fractions are cut: 1.9 gives a single 9.0, and with the two 5.0 the total is 3.
    std::vector<double> expanded(static_cast<size_t>(dtf_rle_count(odd)));
    dtf_rle_expand(odd, expanded.data());
    EXPECT_EQ((std::vector<double>{5.0, 5.0, 9.0}), expanded);
}

TEST_F(DtfArray, ElementsAreReadFromPlainAndCompressedRecords)
{
    const int32_t plain[] = {3, 1, 4};
    const int p = create(plain, 3, DTF_KIND_INT);
    const std::vector<double> runs(30, -2.75);
    const int c = create(runs.data(), 30, DTF_KIND_DOUBLE);
    // Makes sure the element reads below really go through a run list.
    ASSERT_EQ(DTF_RLE_DOUBLE, dtf_record_type(0, c));

    int32_t value = 0;
    EXPECT_EQ(0, dtfCall([&] { dtf_read_array_element(&value, 0, p, 2, DTF_KIND_INT); }));
    EXPECT_EQ(4, value);
    EXPECT_EQ(0, dtfCall([&] { dtf_read_array_element(&value, 0, c, 29, DTF_KIND_INT); }));
    EXPECT_EQ(-2, value);
    // Valid indexes run from 0 to the expanded length less one, so 29 is the last for the
    // compressed array although it stores just 2 numbers.
    for (const auto& place : {std::pair{p, 3}, {p, -1}, {c, 30}, {c, -1}})
    {
        EXPECT_EQ(-1, dtfCall([&] { dtf_read_array_element(&value, 0, place.first, place.second, DTF_KIND_INT); }));
        EXPECT_EQ(DTF_ERR_INDEX, dtf_last_error);
    }
    // A compressed float64 array read as int32 truncates toward zero.
    std::vector<int32_t> truncated(30);
    ASSERT_EQ(0, dtfCall([&] { dtf_read_array(truncated.data(), 0, c, DTF_KIND_INT); }));
    EXPECT_EQ(std::vector<int32_t>(30, -2), truncated);
}

TEST_F(DtfArray, WritesConvertToTheStoredTypeAndZeroElementsDelete)
{
    const int32_t ints[] = {1, 2};
    int record = create(ints, 2, DTF_KIND_INT);
    // An existing record keeps its int type whatever kind is written: 2.9 and -3.9 are cut toward
    // zero, and 1e20 is held at the largest int32.
    const double doubles[] = {2.9, -3.9, 1e20};
    ASSERT_EQ(0, dtfCall([&] { dtf_write_array(0, &record, doubles, 3, DTF_KIND_DOUBLE); }));
    EXPECT_EQ(DTF_INT, dtf_record_type(0, record));
    int32_t back[3];
    ASSERT_EQ(0, dtfCall([&] { dtf_read_array(back, 0, record, DTF_KIND_INT); }));
    EXPECT_EQ(2, back[0]);
    EXPECT_EQ(-3, back[1]);
    EXPECT_EQ(INT32_MAX, back[2]);

    const char names[1][80] = {"x"};
    EXPECT_EQ(-1, dtfCall([&] { dtf_write_array(0, &record, names, 1, DTF_KIND_STRING); }));
    EXPECT_EQ(DTF_ERR_MODE, dtf_last_error);

    // Deleting sets the caller's number to -1, so the old one is saved to show that its record
    // became invalid. A number of -1 stands for an empty array of length 0.
    const int kept = record;
    ASSERT_EQ(0, dtfCall([&] { dtf_write_array(0, &record, doubles, 0, DTF_KIND_DOUBLE); }));
    EXPECT_EQ(-1, record);
    EXPECT_EQ(DTF_INVALID, dtf_record_type(0, kept));
    EXPECT_EQ(0, dtfCall([&] { return dtf_array_length(0, -1); }));

    // With -1 there is no stored type to convert to, so a new record is made in the kind of the
    // data.
    const float singles[] = {0.5f};
    ASSERT_EQ(0, dtfCall([&] { dtf_write_array(0, &record, singles, 1, DTF_KIND_SINGLE); }));
    EXPECT_EQ(DTF_SINGLE, dtf_record_type(0, record));
}

TEST_F(DtfArray, KindsAndRecordTypesThatDoNotFitRaiseTheirCodes)
{
    const char names[2][80] = {"a", "b"};
    const int strings = create(names, 2, DTF_KIND_STRING);
    const int32_t ints[] = {1};
    const int numbers = create(ints, 1, DTF_KIND_INT);
    char one[80];
    int32_t value;
    const int directory = dtfCall([] { return dtf_find_directory_entry(0); });
    // A mismatch between strings and numbers gives different codes: asking for strings from a
    // number record is a data type error when reading the whole array, but a mode error when
    // reading one element.
    const struct
    {
        std::function<void()> call;
        dtf_error_code code;
    } cases[] = {{[&] { dtf_read_array(&value, 0, numbers, 5); }, DTF_ERR_DATA_TYPE},
                 {[&] { dtf_read_array(&value, 0, strings, DTF_KIND_INT); }, DTF_ERR_DATA_TYPE},
                 {[&] { dtf_read_array(one, 0, numbers, DTF_KIND_STRING); }, DTF_ERR_DATA_TYPE},
                 {[&] { dtf_read_array_element(one, 0, numbers, 0, DTF_KIND_STRING); }, DTF_ERR_MODE},
                 {[&] { dtf_read_array_element(&value, 0, strings, 0, DTF_KIND_INT); }, DTF_ERR_DATA_TYPE},
                 {[&] { dtf_array_length(0, directory); }, DTF_ERR_HANDLE},
                 {[&] { dtf_kind_of_data_type(5); }, DTF_ERR_DATA_TYPE},
                 {[&] { dtf_create_array(0, ints, -1, DTF_KIND_INT); }, DTF_ERR_MALLOC_NEGATIVE}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(-1, dtfCall(c.call));
        EXPECT_EQ(c.code, dtf_last_error);
    }
    EXPECT_EQ(0, dtfCall([&] { dtf_read_array_element(one, 0, strings, 1, DTF_KIND_STRING); }));
    EXPECT_STREQ("b", one);
    // Data types and kinds number the same things differently: 1 and 3 change places and 2 stays,
    // so one can't be passed for the other.
    EXPECT_EQ(3, dtf_kind_of_data_type(1));
    EXPECT_EQ(1, dtf_kind_of_data_type(3));
    EXPECT_EQ(2, dtf_kind_of_data_type(2));
}

TEST_F(DtfArray, CountsReadFromTheFileAreChecked)
{
    DtfTestFile file;
    // The body claims 1000 ints but holds one, so the length can't be taken from the count alone.
    DtfBytes tooMany = file.body();
    tooMany.i32(1000).i32(1);
    const int overCount = file.add(DTF_INT, tooMany);
    // The two lengths add up to more than an int32 can hold, so asking for the length fails. An
    // element is still found by walking the runs: the first covers indexes 0 to INT32_MAX - 1, so
    // index INT32_MAX is the first of the second run, with value 2.
    const int overflow = file.addRleInts({INT32_MAX, 1, INT32_MAX, 2});
    ASSERT_EQ(0, close(0));
    ASSERT_EQ(0, open(file));
    int32_t value;
    EXPECT_EQ(-1, dtfCall([&] { return dtf_array_length(0, overCount); }));
    EXPECT_EQ(DTF_ERR_READ, dtf_last_error);
    EXPECT_EQ(-1, dtfCall([&] { return dtf_array_length(0, overflow); }));
    EXPECT_EQ(DTF_ERR_MALLOC_NEGATIVE, dtf_last_error);
    EXPECT_EQ(0, dtfCall([&] { dtf_read_array_element(&value, 0, overflow, INT32_MAX, DTF_KIND_INT); }));
    EXPECT_EQ(2, value);
}

TEST(DtfArrayRange, SmallestAndLargestWithTheirStartValues)
{
    int32_t intRange[2];
    // The largest starts from -INT32_MAX, and INT32_MIN is below that, so the start value remains
    // as the upper end.
    const int32_t lowest[] = {INT32_MIN};
    dtf_array_range(intRange, lowest, 1, DTF_KIND_INT);
    EXPECT_EQ(INT32_MIN, intRange[0]);
    EXPECT_EQ(-INT32_MAX, intRange[1]);

    double range[2];
    // One infinity widens the result to the whole finite range instead of 1 to 3.
    const double withInfinity[] = {1.0, HUGE_VAL, 3.0};
    dtf_array_range(range, withInfinity, 3, DTF_KIND_DOUBLE);
    EXPECT_EQ(-DBL_MAX, range[0]);
    EXPECT_EQ(DBL_MAX, range[1]);
    const double finite[] = {1.0, -4.0, 3.0};
    dtf_array_range(range, finite, 3, DTF_KIND_DOUBLE);
    EXPECT_EQ(-4.0, range[0]);
    EXPECT_EQ(3.0, range[1]);

    char stringRange[2][80];
    const char names[3][80] = {"m", "a", "z"};
    dtf_array_range(stringRange, names, 3, DTF_KIND_STRING);
    EXPECT_STREQ("a", stringRange[0]);
    EXPECT_STREQ("z", stringRange[1]);
    // With no strings the upper end is cleared, so the "z" of the call before doesn't linger.
    dtf_array_range(stringRange, names, 0, DTF_KIND_STRING);
    EXPECT_STREQ("", stringRange[1]);
}

class DtfArrayByteOrder : public DtfFolderTest, public ::testing::WithParamInterface<bool>
{
};

// The parameter picks the byte order of the file. Record numbers taken before the close must still
// find the same arrays after the reopen.
TEST_P(DtfArrayByteOrder, EveryKindRoundTripsThroughAClosedFile)
{
    ASSERT_EQ(0, open(DtfTestFile(GetParam())));
    const float singles[] = {1.25f, -7.5f};
    const double doubles[] = {3.0e300, -1.0 / 3.0};
    const std::vector<int32_t> runs(50, -9);
    char names[2][80] = {"first"};
    // Fills all 80 characters and leaves no terminating zero, which is why the names are compared
    // as raw bytes at the end.
    std::memset(names[1], 'q', 80);
    int records[4];
    ASSERT_EQ(0, dtfCall([&] {
        records[0] = dtf_create_array(0, singles, 2, DTF_KIND_SINGLE);
        records[1] = dtf_create_array(0, doubles, 2, DTF_KIND_DOUBLE);
        records[2] = dtf_create_array(0, runs.data(), 50, DTF_KIND_INT);
        records[3] = dtf_create_array(0, names, 2, DTF_KIND_STRING);
    }));
    ASSERT_EQ(0, close(0));
    ASSERT_EQ(0, reopen());
    float singleBack[2];
    double doubleBack[2];
    std::vector<int32_t> runsBack(50);
    char namesBack[2][80];
    ASSERT_EQ(0, dtfCall([&] {
        dtf_read_array(singleBack, 0, records[0], DTF_KIND_SINGLE);
        dtf_read_array(doubleBack, 0, records[1], DTF_KIND_DOUBLE);
        dtf_read_array(runsBack.data(), 0, records[2], DTF_KIND_INT);
        dtf_read_array(namesBack, 0, records[3], DTF_KIND_STRING);
    }));
    EXPECT_EQ(-7.5f, singleBack[1]);
    // 3.0e300 is beyond the range of a float and -1/3 is inexact, so a pass through single
    // precision would show.
    EXPECT_EQ(3.0e300, doubleBack[0]);
    EXPECT_EQ(-1.0 / 3.0, doubleBack[1]);
    EXPECT_EQ(DTF_RLE_INT, dtf_record_type(0, records[2]));
    EXPECT_EQ(runs, runsBack);
    EXPECT_EQ(0, std::memcmp(names, namesBack, sizeof names));
}

INSTANTIATE_TEST_SUITE_P(LittleAndBig, DtfArrayByteOrder, ::testing::Bool());
