#include "ConversionChecks.h"
#include "GeneratedParts.h"

#include "fitting/NurbsFitter.h"
#include "fitting/ScanNoise.h"
#include "fitting/SurfaceKinds.h"
#include "regions/RegionGroup.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The largest region that Sharp Edges makes of the mesh.
std::unique_ptr<Region> largestSharpEdgeRegion(const std::unique_ptr<Region>& part)
{
    RegionGroup split;
    part->splitRegionByFeatureAngle(&split, 0, 30.0);
    auto largest = std::max_element(split.regions.begin(), split.regions.end(),
                                    [](const Region* a, const Region* b) { return meshArea(a) < meshArea(b); });
    std::unique_ptr<Region> region(*largest);
    split.regions.erase(largest);
    return region;
}

// The same of the shape as a CAD program exports it.
std::unique_ptr<Region> largestSharpEdgeRegion(const TopoDS_Shape& shape)
{
    return largestSharpEdgeRegion(asStl(shape, 0.05, 0.3, "part"));
}

} // namespace

TEST(SurfaceKinds, SeparateAFlangesTopTheFilletAndTheBodysWallAlongTheirTangentLines)
{
    // The flange's top lies at z = 4 out to radius 30, the fillet of radius 3 round the body's
    // foot between radius 15 and 18 and z = 4 and 7, the body's wall at radius 15 up to z = 24.
    const std::unique_ptr<Region> region = largestSharpEdgeRegion(filletedFlange());
    const std::vector<SurfaceKind> kinds =
        surfaceKinds(region->points, region->polys, scanNoise(region->points, region->polys), NurbsFitter::speckCells);
    ASSERT_EQ(vtkIdType(kinds.size()), region->polys->GetNumberOfCells());
    int counts[3] = {0, 0, 0};
    for (vtkIdType k = 0; k < region->polys->GetNumberOfCells(); ++k) {
        const gp_XYZ centre = cellCentre(region.get(), k);
        const double radius = std::hypot(centre.X(), centre.Y());
        ++counts[int(kinds[size_t(k)])];
        switch (kinds[size_t(k)]) {
        case SurfaceKind::flat:
            EXPECT_NEAR(centre.Z(), 4.0, 1e-5) << k;
            break;
        case SurfaceKind::wall:
            EXPECT_GT(centre.Z(), 7.0 - 1e-5) << k;
            EXPECT_NEAR(radius, 15.0, 0.05) << k;
            break;
        case SurfaceKind::between:
            EXPECT_GT(centre.Z(), 4.0 + 1e-5) << k;
            EXPECT_LT(centre.Z(), 7.0) << k;
            // The centres of its triangles lie inside it by the sag of their chords.
            EXPECT_GT(radius, 15.0 - 0.05) << k;
            EXPECT_LT(radius, 18.0) << k;
            break;
        }
    }
    for (const int count : counts)
        EXPECT_GT(count, 0);
}

TEST(SurfaceKinds, AreNoneForRegionsOfOneSurfaceOrStandingAlongOneDirection)
{
    const struct
    {
        const char* region;
        std::unique_ptr<Region> mesh;
    } cases[] = {
        // A plane, with nothing of another kind.
        {"flat grid", gridRegion(10, 10, 20.0, 20.0, flat)},
        // Curved all over: no flat part.
        {"paraboloid", gridRegion(20, 20, 20.0, 20.0, paraboloid)},
        // Flat walls between rounded corners, all standing along z: each piece of a cut fits.
        {"bossed block's walls", largestSharpEdgeRegion(bossedBlock())},
        // A scanner's noise leaves no flat part.
        {"noisy dish", noisyDish(0.05)},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(surfaceKinds(c.mesh->points, c.mesh->polys, scanNoise(c.mesh->points, c.mesh->polys),
                                 NurbsFitter::speckCells)
                        .empty())
            << c.region;
}

TEST(SurfaceKinds, CutANoisyScansTopFromItsRoundedEdgesAlongWhereItLeavesItsPlane)
{
    // The scanned block's top, its rim's fillets, its walls with their rounded corners, the
    // boss's foot and wall: Sharp Edges finds no edge between them. Each cell's normal is
    // tilted by its noise past any angle that tells the top's cells from the fillets'.
    const double noise = 0.02;
    const std::unique_ptr<Region> region = largestSharpEdgeRegion(scanned(roundedBlock(), 2.0, noise, "scan"));
    RegionGroup pieces;
    ASSERT_TRUE(NurbsFitter::surfaceKindPieces(region.get(), pieces));
    // The top, the walls, the boss's wall, the rim's fillets and the boss's foot.
    EXPECT_EQ(pieces.regions.size(), 5u);
    // The top is the piece of the least height.
    auto height = [](const Region* piece) {
        double bounds[6];
        piece->points->GetBounds(bounds);
        return bounds[5] - bounds[4];
    };
    const Region* top = *std::min_element(pieces.regions.begin(), pieces.regions.end(),
                                          [&](const Region* a, const Region* b) { return height(a) < height(b); });
    double bounds[6];
    top->points->GetBounds(bounds);
    // Within the noise and the fillets' rise over it from their tangent lines.
    EXPECT_GT(bounds[4], 15.0 - 3.0 * noise);
    EXPECT_LT(bounds[5], 15.0 + noise);
    // The top inside the rim's fillets and round the boss's foot.
    const double topArea = 56.0 * 36.0 - (4.0 - M_PI) * 16.0 - M_PI * 9.5 * 9.5;
    EXPECT_GT(meshArea(top), 0.97 * topArea);
    EXPECT_LT(meshArea(top), 1.03 * topArea);
}
