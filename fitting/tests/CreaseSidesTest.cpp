#include "ConversionChecks.h"
#include "GeneratedRegions.h"

#include "fitting/CreaseSides.h"
#include "fitting/NurbsFitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// The line the ridge runs along, across the grid [0, 4] × [0, 2].
double ridgeLine(double x)
{
    return 0.63 + 0.19 * x;
}

// A grid with a ridge along ridgeLine of the height over its side: the ridge runs out into the
// flat at both ends.
std::unique_ptr<Region> ridgeGrid(double height)
{
    return gridRegion(40, 20, 4.0, 2.0, [height](double x, double y) {
        return height * std::sin(M_PI * x / 4.0) * std::abs(y - ridgeLine(x));
    });
}

std::vector<int> sidesOf(const Region* region)
{
    return creaseSides(region->points, region->polys, 30.0, NurbsFitter::creaseShare, NurbsFitter::speckCells);
}

} // namespace

TEST(CreaseSides, PartTheCellsOnEitherSideOfARidgeThatRunsOutAtItsEnds)
{
    const std::unique_ptr<Region> ridge = ridgeGrid(4.0);
    const std::vector<int> sides = sidesOf(ridge.get());
    ASSERT_EQ(vtkIdType(sides.size()), ridge->polys->GetNumberOfCells());
    // Along the ridge's sharp middle, every cell on one side of it lies on one side.
    std::set<int> before, beyond;
    for (vtkIdType k = 0; k < ridge->polys->GetNumberOfCells(); ++k) {
        const gp_XYZ centre = cellCentre(ridge.get(), k);
        if (std::abs(centre.X() - 2.0) > 0.5)
            continue;
        if (centre.Y() < ridgeLine(centre.X()) - 0.1)
            before.insert(sides[size_t(k)]);
        else if (centre.Y() > ridgeLine(centre.X()) + 0.1)
            beyond.insert(sides[size_t(k)]);
    }
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(beyond.size(), 1u);
    EXPECT_NE(*before.begin(), *beyond.begin());
}

TEST(CreaseSides, NoneWhereNoEdgeBendsSharplyOrTheMeshFallsApartAtItsCreases)
{
    const std::unique_ptr<Region> gentle = ridgeGrid(0.2);
    EXPECT_TRUE(sidesOf(gentle.get()).empty());
    const std::unique_ptr<Region> smooth = gridRegion(20, 20, 2.0, 2.0, paraboloid);
    EXPECT_TRUE(sidesOf(smooth.get()).empty());
    const std::unique_ptr<Region> fold = foldRegion();
    const std::vector<int> foldSides = sidesOf(fold.get());
    // The fold's two triangles are one crease apart, each a speck: they stay on one side.
    ASSERT_EQ(foldSides.size(), 2u);
    EXPECT_EQ(foldSides[0], foldSides[1]);
}
