#include "regions/EqualPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <tuple>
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
    std::vector<int32_t> classOf(count);
    const auto equal = classifyEqualPoints(PointSource::packed(xyz.data(), count), classOf.data());
    ASSERT_TRUE(equal);
    ASSERT_EQ(equal->classes, distinct);
    size_t wrong = 0;
    for (size_t i = 0; i < count; ++i)
        wrong += classOf[i] != int32_t(i % distinct) || equal->firstPoints[classOf[i]] != int32_t(i % distinct);
    EXPECT_EQ(wrong, 0u);
}

TEST(EqualPoints, ACoordinateThatIsNotFiniteInALaterBlockGivesNone)
{
    constexpr size_t count = 150000;
    std::vector<int32_t> classOf(count);
    for (const float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::nanf("")}) {
        std::vector<float> xyz = repeatedPoints(count, 17);
        xyz[3 * (count - 2) + 1] = bad;
        EXPECT_FALSE(classifyEqualPoints(PointSource::packed(xyz.data(), count), classOf.data())) << bad;
    }
    // The largest finite coordinates are finite.
    std::vector<float> xyz = repeatedPoints(count, 17);
    xyz[5] = std::numeric_limits<float>::max();
    xyz[6] = -std::numeric_limits<float>::max();
    EXPECT_TRUE(classifyEqualPoints(PointSource::packed(xyz.data(), count), classOf.data()));
}

// The classes as a plain map of the coordinates' bits numbers them: in the order of first points.
std::vector<int32_t> mappedClasses(const std::vector<float>& xyz)
{
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, int32_t> seen;
    std::vector<int32_t> classes;
    for (size_t i = 0; i < xyz.size(); i += 3) {
        uint32_t bits[3];
        for (int k = 0; k < 3; ++k) {
            const float coordinate = xyz[i + size_t(k)] == 0 ? 0.0f : xyz[i + size_t(k)];
            std::memcpy(&bits[k], &coordinate, sizeof coordinate);
        }
        classes.push_back(seen.try_emplace({bits[0], bits[1], bits[2]}, int32_t(seen.size())).first->second);
    }
    return classes;
}

// The corners of a grid's triangles as a mesh lists them (each point again within a few
// triangles, and the row before's points once more a row later), in shuffled order (a soup
// whose repeats lie anywhere), and all distinct: each over many of the chunks the points are
// read in, and the distinct ones filling whole chunks.
TEST(EqualPoints, ClassesFollowTheFirstPointsWhateverTheOrder)
{
    std::vector<float> grid;
    for (int j = 0; j < 120; ++j)
        for (int i = 0; i < 300; ++i)
            for (const auto& [di, dj] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}})
                grid.insert(grid.end(), {0.1f * float(i + di), j + dj == 60 ? -0.0f : 0.3f * float(j + dj), 1.0f});
    std::vector<float> soup = grid;
    std::vector<size_t> order(soup.size() / 3);
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (size_t k = 0; k < order.size(); ++k)
        std::copy_n(&grid[3 * order[k]], 3, &soup[3 * k]);
    std::vector<float> distinct;
    for (int i = 0; i < 100000; ++i)
        distinct.insert(distinct.end(), {float(i % 317), float(i / 317), float(i % 7) * -0.5f});
    for (const auto& [name, xyz] : {std::pair{"mesh", grid}, {"soup", soup}, {"distinct", distinct}}) {
        SCOPED_TRACE(name);
        const size_t count = xyz.size() / 3;
        std::vector<int32_t> classOf(count, -1);
        const auto equal = classifyEqualPoints(PointSource::packed(xyz.data(), count), classOf.data());
        ASSERT_TRUE(equal);
        const std::vector<int32_t> expected = mappedClasses(xyz);
        EXPECT_EQ(classOf, expected);
        ASSERT_EQ(equal->classes, size_t(*std::max_element(expected.begin(), expected.end()) + 1));
        for (size_t k = 0; k < equal->classes; ++k)
            EXPECT_EQ(expected[size_t(equal->firstPoints[k])], int32_t(k));
        EXPECT_EQ(std::adjacent_find(equal->firstPoints.get(), equal->firstPoints.get() + equal->classes,
                                     std::greater_equal<int32_t>()),
                  equal->firstPoints.get() + equal->classes);
    }
}

} // namespace
