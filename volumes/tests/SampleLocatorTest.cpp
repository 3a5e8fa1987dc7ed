#include "volumes/SampleLocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// The nearest sample by looking at every one, the lowest id on a tie.
int nearestOfAll(const std::vector<float>& samples, const double p[3], double* best)
{
    *best = std::numeric_limits<double>::infinity();
    int id = -1;
    for (size_t i = 0; i < samples.size() / 3; ++i) {
        const double dx = samples[3 * i] - p[0];
        const double dy = samples[3 * i + 1] - p[1];
        const double dz = samples[3 * i + 2] - p[2];
        const double d2 = dx * dx + dy * dy + dz * dz;
        if (d2 < *best) {
            *best = d2;
            id = static_cast<int>(i);
        }
    }
    return id;
}

// A warped 11 x 11 x 11 grid, as a span's samples lie, flattened to a plane when flat is set.
std::vector<float> warpedGrid(bool flat)
{
    std::vector<float> samples;
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 11; ++j)
            for (int k = 0; k < 11; ++k) {
                const double u = 0.1 * i, v = 0.1 * j, w = 0.1 * k;
                samples.push_back(static_cast<float>(3.0 * u + 0.8 * v * v));
                samples.push_back(static_cast<float>(2.0 * v - 0.5 * std::sin(3.0 * u)));
                samples.push_back(flat ? 1.5f : static_cast<float>(w + 0.3 * u * v));
            }
    return samples;
}

} // namespace

TEST(SampleLocator, FindsTheNearestSampleOfAll)
{
    for (bool flat : {false, true}) {
        const std::vector<float> samples = warpedGrid(flat);
        const SampleLocator locator(samples);
        ASSERT_EQ(locator.count(), 1331);
        std::mt19937 random(3);
        // Inside the samples' box, around it and far outside it.
        for (double spread : {1.0, 3.0, 200.0}) {
            std::uniform_real_distribution<double> coordinate(-spread, 3.8 + spread);
            for (int n = 0; n < 2000; ++n) {
                const double p[3] = {coordinate(random), coordinate(random), coordinate(random)};
                double expected;
                const int id = nearestOfAll(samples, p, &expected);
                double found;
                ASSERT_EQ(locator.nearest(p, &found), id) << flat << " " << p[0] << " " << p[1] << " " << p[2];
                EXPECT_EQ(found, expected);
            }
        }
        // On a sample; flattened, the grid's columns lie on one another and the lowest id wins.
        double p[3];
        locator.point(617, p);
        double d2;
        EXPECT_EQ(locator.nearest(p, &d2), flat ? 616 : 617);
        EXPECT_EQ(d2, 0.0);
    }
}

TEST(SampleLocator, TiesGoToTheLowerIdAndEmptyHasNone)
{
    // Eight samples at the corners of a cube: its centre is equally near to all.
    std::vector<float> corners;
    for (int i = 0; i < 8; ++i)
        for (int axis = 2; axis >= 0; --axis)
            corners.push_back(static_cast<float>((i >> axis) & 1));
    const SampleLocator cube(corners);
    const double centre[3] = {0.5, 0.5, 0.5};
    double d2;
    EXPECT_EQ(cube.nearest(centre, &d2), 0);
    EXPECT_EQ(d2, 0.75);
    const double face[3] = {1.0, 0.5, 0.5};
    EXPECT_EQ(cube.nearest(face, &d2), 4);

    // One sample, or all at one place: every bucket size is degenerate.
    const SampleLocator single({2.0f, -1.0f, 4.0f, 2.0f, -1.0f, 4.0f});
    const double far[3] = {-50.0, 7.0, 1e6};
    EXPECT_EQ(single.nearest(far, &d2), 0);

    const SampleLocator empty({});
    EXPECT_EQ(empty.nearest(far, &d2), -1);
}
