/*
 * Checks scanNoise, which takes a region's points and polygons, on generated meshes whose noise is
 * known beforehand: near the standard deviation of the added noise, and zero for a machined part's
 * regions or missing input.
 */
#include "GeneratedParts.h"

#include "fitting/ScanNoise.h"
#include "regions/RegionGroup.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ScanNoise, IsTheScannersNoiseOnScansAndNoneOnSmoothMeshes)
{
    const struct {
        const char* mesh;
        std::unique_ptr<Region> region;
        // Uniform noise of this amplitude has a standard deviation of amplitude / √3.
        double amplitude;
    } cases[] = {
        {"smooth dish", gridRegion(40, 40, 40.0, 40.0, [](double x, double y) { return 0.01 * (x * x + y * y); }), 0.0},
        {"noisy dish",
         gridRegion(40, 40, 40.0, 40.0, [](double x, double y) { return 0.01 * (x * x + y * y) + 0.1 * noiseAt(x, y); }),
         0.1},
        {"smooth blob", lobedBlob(4, 0.1, 0.0), 0.0},
        {"noisy blob", lobedBlob(4, 0.1, 0.01), 0.01},
    };
    for (const auto& c : cases) {
        const double sigma = c.amplitude / std::sqrt(3.0);
        // The 1e-4 leaves the smooth cases some room, as their sigma is zero; for amplitude 0.1,
        // sigma is about 0.0577 and the estimate may be off by about 0.0145.
        EXPECT_NEAR(scanNoise(c.region->points, c.region->polys), sigma, 0.25 * sigma + 1e-4) << c.mesh;
    }
}

TEST(ScanNoise, IsNoneOnTheRegionsOfAMachinedPart)
{
    // Its fillets and bores written coarsely, in long thin fans, as a CAD program exports them.
    const std::unique_ptr<Region> plate = tessellated(machinedPlate(), 0.2, 0.5, "plate");
    RegionGroup regions;
    plate->splitRegionByFeatureAngle(&regions, 0, 30.0);
    // An empty split would let the loop below pass without checking a single region.
    ASSERT_EQ(regions.regions.size(), 13u);
    for (const Region* region : regions.regions)
        EXPECT_EQ(scanNoise(region->points, region->polys), 0.0) << region->name.toStdString();
}

TEST(ScanNoise, IsNoneWithoutInnerPoints)
{
    // Null points and polygons are valid input and count as no noise.
    EXPECT_EQ(scanNoise(nullptr, nullptr), 0.0);
    const std::unique_ptr<Region> fold = foldRegion();
    EXPECT_EQ(scanNoise(fold->points, fold->polys), 0.0);
}
