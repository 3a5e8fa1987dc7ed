/*
 * Checks how nested entry points turn a raised error into a single -1 return, then covers the
 * helpers for error texts, name comparison, allocation and timing, and finally the destruct mode
 * setting. The tests share the globals dtf_error_depth and dtf_last_error: the depth must be back
 * at 0 after each outermost call, while the error code stays until another failure replaces it.
 * That is why some tests reset the code before they provoke an error.
 */
#include "DtfTestSupport.h"
#include "dtf/dtf_memory.h"
#include "dtf/poly.h"
#include "dtf/utils.h"

#include <cstring>

namespace
{
// The raise leaves the body, so the return after it is not reached.
int innermost()
{
    return DTF_ENTRY({
        DTF_RAISE(DTF_ERR_LTABLE_OFFSET);
        return 0;
    });
}

int middle()
{
    return DTF_ENTRY({ return innermost() + 1; });
}

// Tells passing an error on from merely returning -1: if innermost handed back a plain -1, middle
// would return 0 and this function 1. A result of -1 means the error crossed all three levels.
int outermost()
{
    return DTF_ENTRY({ return middle() + 1; });
}
}

TEST(DtfFrame, ErrorThreeEntryPointsDeepEndsTheOutermostWithMinusOne)
{
    EXPECT_EQ(-1, outermost());
    EXPECT_EQ(DTF_ERR_LTABLE_OFFSET, dtf_last_error);
    EXPECT_EQ(0, dtf_error_depth);
    // A later successful call starts at depth 0 and keeps the failed call's code.
    EXPECT_EQ(0, dtf_get_unicode_mode(nullptr));
    EXPECT_EQ(DTF_ERR_LTABLE_OFFSET, dtf_last_error);
    EXPECT_EQ(0, dtf_error_depth);
}

TEST(DtfFrame, DepthMismatchAndNegativeDepthFailWithTheAssertion)
{
    // The code left by an earlier failure would otherwise satisfy the check below.
    dtf_last_error = DTF_OK;
    // The body returns normally but leaves the depth one higher than it found it, so its 5 is
    // discarded and the call fails.
    EXPECT_EQ(-1, DTF_ENTRY({
                  dtf_error_depth += 1;
                  return 5;
              }));
    EXPECT_EQ(DTF_ERR_ASSERTION, dtf_last_error);
    EXPECT_EQ(0, dtf_error_depth);

    dtf_last_error = DTF_OK;
    // A negative depth on entry fails even a call that otherwise succeeds, and the depth is
    // repaired to 0 for the next one.
    dtf_error_depth = -3;
    EXPECT_EQ(-1, dtf_get_unicode_mode(nullptr));
    EXPECT_EQ(DTF_ERR_ASSERTION, dtf_last_error);
    EXPECT_EQ(0, dtf_error_depth);

    EXPECT_EQ(-1, DTF_ENTRY({ throw std::bad_alloc(); }));
    EXPECT_EQ(DTF_ERR_MEMORY, dtf_last_error);
}

TEST(DtfFrame, ErrorTableHasOneRowPerCode)
{
    // Texts are looked up by code, so row and code must agree for 0 to 91, and each text must end
    // within 80 bytes.
    for (int code = 0; code < 92; ++code)
    {
        EXPECT_EQ(code, dtf_error_table[code].code);
        EXPECT_LT(strnlen(dtf_error_table[code].text, 80), 80u);
    }
    EXPECT_STREQ("No errors", dtf_error_text(0));
    EXPECT_STREQ("Assertion Thrown: ", dtf_error_text(73));
    EXPECT_STREQ("Boundary Face has no Record associated with it.\nTry running DTF -tag_bad_bc",
                 dtf_error_text(66));
    EXPECT_STREQ("No more free file handles", dtf_error_text(91));
    EXPECT_STREQ("", dtf_error_text(92));
}

TEST(DtfFrame, NamesCompareWithoutAsciiCaseForEightyCharacters)
{
    EXPECT_EQ(0, dtf_compare_names("Wall", "WALL"));
    EXPECT_LT(dtf_compare_names("Wall", "Walls"), 0);
    EXPECT_GT(dtf_compare_names("Walls", "wall"), 0);
    // Bytes above 127 are not folded.
    EXPECT_NE(0, dtf_compare_names("\xC9", "\xE9"));
    // Only 80 characters count: a difference in the 81st is ignored, while the same difference
    // moved to the 80th is noticed.
    std::string a(80, 'x');
    std::string b(80, 'X');
    EXPECT_EQ(0, dtf_compare_names((a + "1").c_str(), (b + "2").c_str()));
    EXPECT_NE(0, dtf_compare_names((a.substr(0, 79) + "1").c_str(), (b.substr(0, 79) + "2").c_str()));
}

TEST(DtfFrame, AllocationChecksCountsAndSizes)
{
    int32_t* block = nullptr;
    EXPECT_EQ(0, dtfCall([&] { dtf_malloc(&block, 4, 2); }));
    block[0] = 7;
    block[1] = 8;
    // Passing a block that is already allocated resizes it and keeps its contents, as the two
    // values written before show.
    EXPECT_EQ(0, dtfCall([&] { dtf_malloc(&block, 4, 1000); }));
    EXPECT_EQ(7, block[0]);
    EXPECT_EQ(8, block[1]);
    // Zero size with zero count releases the block and clears the pointer, whereas zero size with
    // a positive count is an error below.
    EXPECT_EQ(0, dtfCall([&] { dtf_malloc(&block, 0, 0); }));
    EXPECT_EQ(nullptr, block);

    // In the last row both factors are positive, but 8 times a quarter of INT64_MAX is about twice
    // what int64 holds, so it is refused with the same code as a negative count.
    const struct
    {
        int64_t size;
        int64_t count;
        dtf_error_code code;
    } failures[] = {{0, 3, DTF_ERR_MALLOC_ZERO_SIZE},
                    {4, -1, DTF_ERR_MALLOC_NEGATIVE},
                    {8, INT64_MAX / 4, DTF_ERR_MALLOC_NEGATIVE}};
    for (const auto& failure : failures)
    {
        EXPECT_EQ(-1, dtfCall([&] { dtf_malloc(&block, failure.size, failure.count); }));
        EXPECT_EQ(failure.code, dtf_last_error);
        EXPECT_EQ(nullptr, block);
    }
}

TEST(DtfFrame, RoundUpTimingJournalAndUnicodeMode)
{
    EXPECT_EQ(8, dtf_round_up(1, 8));
    EXPECT_EQ(8, dtf_round_up(8, 8));
    EXPECT_EQ(16, dtf_round_up(9, 8));
    // Zero is rounded up to one full unit instead of staying 0.
    EXPECT_EQ(8, dtf_round_up(0, 8));

    int32_t* flags = nullptr;
    char(*labels)[80] = nullptr;
    int32_t* clocks = nullptr;
    int count = 0;
    const std::string longLabel(100, 'L');
    // The three arrays start out null and grow together with count. The 100-character label is cut
    // to 79 so its terminator fits the 80-byte cell.
    EXPECT_EQ(0, dtfCall([&] {
        dtf_timing_add(&flags, &labels, &clocks, &count, "Startup");
        dtf_timing_add(&flags, &labels, &clocks, &count, longLabel.c_str());
    }));
    EXPECT_EQ(2, count);
    EXPECT_STREQ("Startup", labels[0]);
    EXPECT_EQ(std::string(79, 'L'), labels[1]);
    EXPECT_EQ(0, flags[1]);
    dtf_free(&flags);
    dtf_free(&labels);
    dtf_free(&clocks);

    EXPECT_EQ(0, dtf_get_unicode_mode(nullptr));
    EXPECT_EQ(0, dtf_get_unicode_mode(nullptr));
}

class DtfDestructMode : public DtfFolderTest
{
};

TEST_F(DtfDestructMode, OneSlotForTheLibraryClearedByFlush)
{
    DtfTestFile file;
    // The simulation gets two zones, so 1 and 2 are valid below and 3 is not.
    const int sim = file.addSim("sim", {-1, -1});
    file.addSimTable({sim});
    const int fh = open(file);
    ASSERT_EQ(0, fh);

    const int one = 1, two = 2, zero = 0, bad = 2, on = 1, three = 3;
    EXPECT_EQ(-1, dtf_set_destruct_mode(&fh, &one, &one, &bad));
    EXPECT_EQ(DTF_ERR_DESTRUCT_MODE, dtf_last_error);
    EXPECT_EQ(0, dtf_set_destruct_mode(&fh, &one, &one, &on));
    EXPECT_EQ(1, dtf_get_destruct_mode(&fh, &one, &one));
    // Setting zone 2 replaces the setting for zone 1, because the library remembers a single place
    // rather than one per zone.
    EXPECT_EQ(0, dtf_set_destruct_mode(&fh, &one, &two, &on));
    EXPECT_EQ(0, dtf_get_destruct_mode(&fh, &one, &one));
    EXPECT_EQ(1, dtf_get_destruct_mode(&fh, &one, &two));
    EXPECT_EQ(0, dtf_get_destruct_mode(&fh, &one, &zero));

    // Simulations count from 1, so with one in the file both 0 and 2 fail. Zone 0 is missing here
    // because it is accepted.
    const struct
    {
        int fh, sim, zone;
        dtf_error_code code;
    } invalid[] = {{3, 1, 1, DTF_ERR_FILE_HANDLE}, {-1, 1, 1, DTF_ERR_FILE_HANDLE}, {fh, 0, 1, DTF_ERR_SIM},
                   {fh, 2, 1, DTF_ERR_SIM}, {fh, 1, 3, DTF_ERR_ZONE}, {fh, 1, -1, DTF_ERR_ZONE}};
    for (const auto& c : invalid)
    {
        EXPECT_EQ(-1, dtf_get_destruct_mode(&c.fh, &c.sim, &c.zone));
        EXPECT_EQ(c.code, dtf_last_error);
    }
    EXPECT_EQ(0, dtf_free_zone_connectivity(&fh, &one, &zero));
    EXPECT_EQ(-1, dtf_free_zone_connectivity(&fh, &one, &three));

    EXPECT_EQ(0, dtfCall([&] { dtf_flush_caches(fh); }));
    EXPECT_EQ(0, dtf_get_destruct_mode(&fh, &one, &two));
}
