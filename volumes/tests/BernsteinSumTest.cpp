#include "volumes/BernsteinSum.h"
#include "volumes/BezierVolume.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Everything the evaluations run through, for control points of each degree and parameters
// inside and outside the span, so that the sums carry rounding in every lane.
struct Sums
{
    const std::vector<double>& points;
    std::vector<double>& corners;

    void operator()() const
    {
        const double params[] = {-0.75, 0.0, 0.1, 1.0 / 3.0, 0.5, 0.9, 1.25};
        for (int countU = 1; countU <= 4; ++countU)
            for (int countV = 1; countV <= 4; ++countV)
                for (int countW = 1; countW <= 4; ++countW)
                    for (double u : params)
                        for (double v : params) {
                            const double w = u * v - 0.2;
                            double bu[4], bv[4], bw[4], sum[3];
                            BezierVolume::bernstein(countU - 1, u, bu);
                            BezierVolume::bernstein(countV - 1, v, bv);
                            BezierVolume::bernstein(countW - 1, w, bw);
                            BernsteinSum::point(points.data(), countU, countV, countW, bu, bv, bw, sum);
                            corners.insert(corners.end(), sum, sum + 3);
                        }
    }
};

} // namespace

TEST(BernsteinSum, WideAndPlainCopiesGiveTheSameBits)
{
    if (!BernsteinSum::wideVectors())
        GTEST_SKIP() << "the processor has no 256-bit vectors";
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-1e3, 1e3);
    std::vector<double> controlPoints(4 * 64);
    for (double& value : controlPoints)
        value = coordinate(random) / 3.0;

    std::vector<double> wide;
    std::vector<double> plain;
    BernsteinSum::runWide(Sums{controlPoints, wide});
    BernsteinSum::runNarrow(Sums{controlPoints, plain});
    ASSERT_EQ(wide.size(), plain.size());
    ASSERT_FALSE(wide.empty());
    size_t differing = 0;
    for (size_t i = 0; i < wide.size(); ++i)
        differing += std::memcmp(&wide[i], &plain[i], sizeof(double)) != 0;
    EXPECT_EQ(differing, 0u) << "of " << wide.size() << " coordinates";
}
