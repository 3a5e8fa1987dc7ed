#include "regions/EqualPoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Points over several of the blocks the work is dealt out in, every one repeating one of a
// few distinct points; some of the repeats write 0 as -0.
std::vector<float> repeatedPoints(size_t count, size_t distinct)
{
    std::vector<float> xyz;
    for (size_t i = 0; i < count; ++i) {
        const auto k = float(i % distinct);
        const float zero = i % 7 == 3 ? -0.0f : 0.0f;
        xyz.insert(xyz.end(), {k * 0.5f, zero, k == 0 ? zero : -k});
    }
    return xyz;
}

TEST(EqualPoints, EveryPointNamesTheFirstOfItsEqualsAcrossBlocks)
{
    constexpr size_t count = 200000, distinct = 1009;
    const std::vector<float> xyz = repeatedPoints(count, distinct);
    const auto first = firstEqualPoints(PointSource::packed(xyz.data(), count), distinct);
    ASSERT_TRUE(first);
    size_t wrong = 0;
    for (size_t i = 0; i < count; ++i)
        wrong += first[i] != int32_t(i % distinct);
    EXPECT_EQ(wrong, 0u);
}

TEST(EqualPoints, ACoordinateThatIsNotFiniteInALaterBlockGivesNone)
{
    constexpr size_t count = 150000;
    for (const float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::nanf("")}) {
        std::vector<float> xyz = repeatedPoints(count, 17);
        xyz[3 * (count - 2) + 1] = bad;
        EXPECT_FALSE(firstEqualPoints(PointSource::packed(xyz.data(), count), 17)) << bad;
    }
    // The largest finite coordinates are finite.
    std::vector<float> xyz = repeatedPoints(count, 17);
    xyz[5] = std::numeric_limits<float>::max();
    xyz[6] = -std::numeric_limits<float>::max();
    EXPECT_TRUE(firstEqualPoints(PointSource::packed(xyz.data(), count), 17));
}

} // namespace
