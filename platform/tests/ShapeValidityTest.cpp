#include "platform/ShapeValidity.h"
#include "platform/ThreadStop.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepLib.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <gtest/gtest.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// A square plate of sides x sides units with a round hole in the middle of each unit square;
// the first hole moved onto the plate's edge, crossing it, when it is to be broken.
TopoDS_Face perforatedPlate(int sides, bool broken)
{
    BRepBuilderAPI_MakeWire outline;
    const gp_Pnt corners[4] = {gp_Pnt(0, 0, 0), gp_Pnt(sides, 0, 0), gp_Pnt(sides, sides, 0), gp_Pnt(0, sides, 0)};
    for (int i = 0; i < 4; ++i)
        outline.Add(BRepBuilderAPI_MakeEdge(corners[i], corners[(i + 1) % 4]).Edge());
    BRepBuilderAPI_MakeFace plate(gp_Pln(), outline.Wire(), Standard_True);
    for (int i = 0; i < sides; ++i)
        for (int j = 0; j < sides; ++j) {
            const gp_Pnt centre = broken && i == 0 && j == 0 ? gp_Pnt(0.0, 0.5, 0.0) : gp_Pnt(i + 0.5, j + 0.5, 0.0);
            const gp_Circ circle(gp_Ax2(centre, gp_Dir(0, 0, -1)), 0.25);
            plate.Add(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle).Edge()).Wire());
        }
    TopoDS_Face face = plate.Face();
    BRepLib::BuildCurves3d(face);
    return face;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

TEST(ShapeValidity, IsTheCheckersAndAStopEndsItWithinSecondsOnAFaceOfManyHoles)
{
    EXPECT_EQ(shapeValidity(perforatedPlate(2, true)), false);
    EXPECT_EQ(shapeValidity(perforatedPlate(2, false)), true);

    // Six hundred and twenty-five holes: the check takes seconds.
    const TopoDS_Face face = perforatedPlate(25, false);
    {
        const ThreadStop never([] { return false; });
        EXPECT_EQ(shapeValidity(face), true);
    }
    const auto start = Clock::now();
    {
        const ThreadStop stop([&start] { return Clock::now() - start > std::chrono::milliseconds(200); });
        EXPECT_EQ(shapeValidity(face), std::nullopt);
    }
    // No verdict at all, as the check would have given had it not ended at the stop; a quarter of
    // the suite's limit per test only catches a hang.
    EXPECT_LT(secondsSince(start), 45.0);
}
