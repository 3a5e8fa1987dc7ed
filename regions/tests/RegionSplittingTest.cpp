/*
 * Checks how a Region is divided: into connected pieces, at feature angles, by curvature, by an
 * implicit area and by the main widget's cut plane. Each test builds a small mesh or cloud whose
 * counts can be worked out by hand, runs one of the splits and reads the outcome from the
 * fixture's group, the document's loose regions or a callback. Piece, angle and curvature splits
 * of a mesh add new regions beside the source, so a unique_ptr holds the source. Area and plane
 * splits cut the source down in place, so it is pushed into the group first and the group's
 * cleanup deletes it.
 */
#include "support/MainWindowTest.h"

#include "app/MyQVTKWidget.h"
#include "app/MainWindowAccess.h"
#include "platform/ThreadStop.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "regions/VectorHelpers.h"
#include "regions/tests/MeshFixtures.h"
#include "volumes/DeformVolume.h"

#include <vtkActor.h>
#include <vtkMapper.h>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <array>
#include <cmath>
#include <memory>

namespace {

using namespace meshfixtures;

class RegionSplittingTest : public MainWindowTest
{
protected:
    // Regions and the widget's plane are let go before the base class tears down the window. The
    // clip tests give the widget a plane held by a local vtkNew, so cutPlane must not carry over
    // into the next test.
    void TearDown() override
    {
        clearGroup();
        if (g_mainWidget)
            g_mainWidget->cutPlane = nullptr;
        MainWindowTest::TearDown();
    }

    // The fixture owns whatever is in the group, so a region held by a unique_ptr must never be
    // pushed into it, or it would be deleted twice. Tests that loop over cases call this after
    // each one so that counts and indices start from zero again.
    void clearGroup()
    {
        for (Region* region : group.regions)
            delete region;
        group.regions.clear();
    }

    // Lists names in group order, so one comparison checks the number of pieces, their names and
    // their order together.
    std::vector<QString> names() const
    {
        std::vector<QString> result;
        for (const Region* region : group.regions)
            result.push_back(region->name);
        return result;
    }

    RegionGroup group;
};

TEST_F(RegionSplittingTest, PiecesAreNamedInOrderAndCopySelectionAndVisibility)
{
    MeshBuilder mesh;
    // Three unit squares start at x = 0, 3 and 6, so gaps of 2 keep them unconnected. Each has 4
    // points and 2 triangles.
    for (int k = 0; k < 3; ++k)
        mesh.patch({3.0 * k, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1, 1);
    std::unique_ptr<Region> source(mesh.build("A"));
    source->visible = false;
    source->splitRegionIntoPieces(&group);

    ASSERT_EQ(names(), (std::vector<QString>{"A", "A(2)", "A(3)"}));
    for (size_t k = 0; k < 3; ++k) {
        const Region* piece = group.regions[k];
        EXPECT_TRUE(piece->selected);
        EXPECT_FALSE(piece->visible);
        EXPECT_EQ(piece->points->GetNumberOfPoints(), 4);
        EXPECT_EQ(cellCount(piece), 2);
        EXPECT_TRUE(piece->actor);
        double bounds[6];
        piece->points->GetBounds(bounds);
        // The lowest x tells which square a piece came from: piece 2, named A(3), must start at 6.
        EXPECT_DOUBLE_EQ(bounds[0], 3.0 * k);
    }
    // The neighbour table is only needed during the split and is released afterwards, while the
    // source keeps its own 3 * 2 = 6 cells.
    EXPECT_TRUE(source->cellNeighbors.empty());
    EXPECT_EQ(cellCount(source.get()), 6);
}

TEST_F(RegionSplittingTest, ConnectedRegionGivesOnePieceAndEmptyRegionNone)
{
    std::unique_ptr<Region> strip(makeStrip("A", 5));
    strip->splitRegionIntoPieces(&group);
    // A single piece keeps the plain name; numbering begins with the second piece.
    ASSERT_EQ(names(), std::vector<QString>{"A"});
    EXPECT_EQ(cellCount(group.regions[0]), 10);

    Region empty;
    empty.name = "E";
    empty.points = vtkSmartPointer<vtkPoints>::New();
    empty.polys = vtkSmartPointer<vtkCellArray>::New();
    empty.buildRegionActor();
    empty.splitRegionIntoPieces(&group);
    // The group was not cleared, so the one region is still the strip's piece and the empty region
    // added none.
    EXPECT_EQ(group.regions.size(), 1u);
}

TEST_F(RegionSplittingTest, CloudIsAppendedItselfToTheLooseRegions)
{
    // A raw pointer, because a region without cells is not copied: the split puts this very object
    // into the document's list, and a unique_ptr here would delete it while it is still listed.
    auto* cloud = new Region;
    cloud->points = vtkSmartPointer<vtkPoints>::New();
    cloud->points->InsertNextPoint(0, 0, 0);
    cloud->buildRegionActor();
    cloud->splitRegionIntoPieces(&group);
    EXPECT_TRUE(group.regions.empty());
    ASSERT_EQ(window->polyDoc->regions.size(), 1u);
    EXPECT_EQ(window->polyDoc->regions[0], cloud);
}

TEST_F(RegionSplittingTest, NullGroupAppendsToTheLooseRegions)
{
    std::unique_ptr<Region> strip(makeStrip("A", 2));
    strip->splitRegionIntoPieces(nullptr);
    ASSERT_EQ(window->polyDoc->regions.size(), 1u);
    EXPECT_EQ(window->polyDoc->regions[0]->name, "A");
}

// One run of the cube test: the angle limit, the mode passed on to the split and the number of
// pieces expected.
struct AngleCase
{
    double degrees;
    int mode;
    size_t pieces;
};

// Neighbouring cube faces meet at 90 degrees, so a limit of 89 still separates all six while 91
// lets the flood cross every edge and gives one piece.
TEST_F(RegionSplittingTest, CubeSplitsAtItsEdgesBelowARightAngle)
{
    for (const AngleCase& c : {AngleCase{30, 0, 6}, AngleCase{30, 1, 6}, AngleCase{89, 0, 6},
                               AngleCase{91, 0, 1}}) {
        SCOPED_TRACE(std::to_string(c.degrees) + " mode " + std::to_string(c.mode));
        std::unique_ptr<Region> cube(makeCube("A", 2));
        cube->splitRegionByFeatureAngle(&group, c.mode, c.degrees);
        ASSERT_EQ(group.regions.size(), c.pieces);
        EXPECT_EQ(group.regions[0]->name, "A");
        for (size_t k = 0; k < c.pieces; ++k) {
            // The cube has 6 faces of 2 * 2 squares with 2 triangles each, 48 cells: 8 per piece
            // when it splits into six, 48 when it stays whole.
            EXPECT_EQ(cellCount(group.regions[k]), 48 / vtkIdType(c.pieces));
            EXPECT_TRUE(group.regions[k]->selected);
        }
        if (c.pieces == 6) {
            EXPECT_EQ(group.regions[5]->name, "A(6)");
        }
        EXPECT_TRUE(cube->cellNormals.empty());
        EXPECT_TRUE(cube->cellNeighbors.empty());
        clearGroup();
    }
}

// Thousands of pieces keep the names and the order of their seeds, the lowest cell first: cube
// by cube, each cube's faces in the order they were made.
TEST_F(RegionSplittingTest, ThousandsOfPiecesKeepTheirSeedsOrder)
{
    constexpr int side = 30;
    std::unique_ptr<Region> field(makeCubeField("A", side, 2));
    field->splitRegionByFeatureAngle(&group, 0, 30.0);
    // 30 * 30 cubes with 6 faces each make 5,400 pieces.
    ASSERT_EQ(group.regions.size(), size_t(6 * side * side));
    // The lowest corner of each of a cube's faces, from its own lowest corner.
    const double faceCorners[6][3] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}};
    // Assertions that end the test are used here, so a wrong order reports one mismatch instead of
    // thousands.
    for (size_t k = 0; k < group.regions.size(); ++k) {
        const Region* piece = group.regions[k];
        ASSERT_EQ(piece->name, k == 0 ? QString("A") : "A(" + QString::number(k + 1) + ")");
        ASSERT_EQ(cellCount(piece), 8);
        // Six pieces in a row belong to one cube, and cubes stand 2 apart, filling x before y. The
        // last piece, k = 5399, is face 5 of cube 899, at column 29 and row 29, so its lowest
        // corner is (59, 58, 0).
        const size_t cube = k / 6;
        const double* corner = faceCorners[k % 6];
        double bounds[6];
        piece->points->GetBounds(bounds);
        ASSERT_DOUBLE_EQ(bounds[0], 2.0 * double(cube % side) + corner[0]) << k;
        ASSERT_DOUBLE_EQ(bounds[2], 2.0 * double(cube / side) + corner[1]) << k;
        ASSERT_DOUBLE_EQ(bounds[4], corner[2]) << k;
    }
}

// Handed over one by one, the pieces are those the split into a group makes, each ready to draw;
// a stop ends the split between two pieces or inside a flood, and leaves the source's
// neighbours and normals freed.
TEST_F(RegionSplittingTest, PiecesHandedOverEndWhereTheThreadsStopSays)
{
    std::unique_ptr<Region> cube(makeCube("A", 2));
    cube->splitRegionByFeatureAngle(&group, 0, 30.0);
    std::vector<std::unique_ptr<Region>> taken;
    // The callback becomes the owner of each piece it is handed.
    const auto take = [&taken](Region* piece) { taken.emplace_back(piece); };
    cube->splitRegionByFeatureAngle(0, 30.0, RegionLook(), take);
    ASSERT_EQ(taken.size(), group.regions.size());
    for (size_t k = 0; k < taken.size(); ++k) {
        EXPECT_EQ(taken[k]->name, group.regions[k]->name);
        EXPECT_EQ(cellCount(taken[k].get()), cellCount(group.regions[k]));
        EXPECT_TRUE(taken[k]->selected);
        // The mapper's input must already hold the piece's cells, which shows that the actor was
        // filled before the piece was handed over.
        EXPECT_EQ(taken[k]->actor->GetMapper()->GetInput()->GetNumberOfCells(), cellCount(taken[k].get()));
    }

    // The stop below reads this size, so the six pieces of the first run have to go or it would
    // say stop at once.
    taken.clear();
    {
        // The stop applies to the split run inside this block. It starts to say stop once two
        // pieces are taken, so the third is never handed over.
        const ThreadStop stop([&taken] { return taken.size() >= 2; });
        cube->splitRegionByFeatureAngle(0, 30.0, RegionLook(), take);
    }
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[1]->name, "A(2)");
    EXPECT_TRUE(cube->cellNeighbors.empty());
    EXPECT_TRUE(cube->cellNormals.empty());

    // Each face of this cube is one flood of 8,192 cells: the stop asked before the first flood
    // says go on, the next one, asked on the way through it, says stop.
    taken.clear();
    std::unique_ptr<Region> fine(makeCube("F", 64));
    // Declared outside the block because the stop's lambda counts in it by reference and the count
    // is checked after the stop is gone.
    int asked = 0;
    {
        const ThreadStop stop([&asked] { return ++asked >= 2; });
        fine->splitRegionByFeatureAngle(0, 30.0, RegionLook(), take);
    }
    // A flood that is cut short hands over no partial piece, and after the answer to stop the
    // question is not asked again.
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(asked, 2);
}

TEST_F(RegionSplittingTest, SurfaceAngleKeepsEachPieceNearItsSeedNormal)
{
    // With mode 0 the smooth sphere stays whole at 30 degrees; with mode 1, below, the same limit
    // breaks it up. The temporary source is deleted at the end of this statement, and the pieces
    // live on in the group.
    std::unique_ptr<Region>(makeSphere("S", 32))->splitRegionByFeatureAngle(&group, 0, 30);
    EXPECT_EQ(group.regions.size(), 1u);
    clearGroup();

    std::unique_ptr<Region> sphere(makeSphere("S", 32));
    const vtkIdType sphereCells = cellCount(sphere.get());
    sphere->splitRegionByFeatureAngle(&group, 1, 30);
    ASSERT_GT(group.regions.size(), 1u);
    vtkIdType cells = 0;
    for (Region* piece : group.regions) {
        // A piece's first cell is the seed it was flooded from.
        piece->computeCellNormals();
        // Starts at 1 because cell 0 is the seed itself. Normals are packed three numbers to a
        // cell, so those of cell c begin at 3 * c.
        for (vtkIdType c = 1; c < cellCount(piece); ++c) {
            double angle = 0;
            EXPECT_LT(angleBetweenUnitVectors(&piece->cellNormals[0], &piece->cellNormals[3 * c], angle), 0.9);
        }
        cells += cellCount(piece);
    }
    // The pieces' cells add up to the sphere's, so none is lost or counted twice overall.
    EXPECT_EQ(cells, sphereCells);
}

TEST_F(RegionSplittingTest, CylinderSplitsByCurvatureIntoCapsAndSide)
{
    const int segments = 24;
    std::unique_ptr<Region> cylinder(
        MeshBuilder().cylinderSide(segments, 2, 0, 2).cap(segments, 0, false).cap(segments, 2, true).build("A"));
    cylinder->splitRegionByCurvature(&group, 30);

    // Unlike the angle split, the first piece is numbered too. The flat pieces come first and the
    // curved rest last, although the side was built before the caps.
    ASSERT_EQ(names(), (std::vector<QString>{"A(1)", "A(2)", "A(3)"}));
    for (int k = 0; k < 2; ++k) {
        const Region* capPiece = group.regions[size_t(k)];
        EXPECT_EQ(cellCount(capPiece), 3 * segments);
        EXPECT_FALSE(capPiece->selected);
        double bounds[6];
        capPiece->points->GetBounds(bounds);
        // Equal lowest and highest z means the piece is a flat cap with no side cells in it.
        EXPECT_DOUBLE_EQ(bounds[4], bounds[5]);
    }
    // The side has 24 segments in 2 rows with 2 triangles per square: 96 cells, or 4 * 24. Only
    // this rest is selected, and this split leaves the source's neighbour table in place.
    EXPECT_EQ(cellCount(group.regions[2]), 4 * segments);
    EXPECT_TRUE(group.regions[2]->selected);
    EXPECT_FALSE(cylinder->cellNeighbors.empty());
}

// A flat strip of flatSquares squares next to a cylinder side, with the names the split should
// give.
struct FlatCase
{
    int flatSquares;
    int sideSegments;
    int sideRows;
    std::vector<QString> names;
};

// A flat strip beside a curved surface: the strip is a flat piece only when it holds at least
// five cells and at least the cell count / 256.
TEST_F(RegionSplittingTest, SmallFlatPiecesGoToTheRest)
{
    // The first strip has 4 cells, fewer than five. The second has 6, but 6 + 2,048 cells in all
    // ask for at least 8. The third has 6 of 70, which meets both limits and becomes a piece of
    // its own.
    for (const FlatCase& c : {FlatCase{2, 16, 2, {"A(1)"}}, FlatCase{3, 64, 16, {"A(1)"}},
                              FlatCase{3, 16, 2, {"A(1)", "A(2)"}}}) {
        SCOPED_TRACE(c.flatSquares);
        std::unique_ptr<Region> region(MeshBuilder()
                                           .patch({5, 5, 0}, {double(c.flatSquares), 0, 0}, {0, 1, 0}, c.flatSquares, 1)
                                           .cylinderSide(c.sideSegments, c.sideRows, 0, 1)
                                           .build("A"));
        region->splitRegionByCurvature(&group, 30);
        ASSERT_EQ(names(), c.names);
        const vtkIdType flatCells = 2 * c.flatSquares;
        const vtkIdType sideCells = 2 * c.sideSegments * c.sideRows;
        if (c.names.size() == 1) {
            EXPECT_EQ(cellCount(group.regions[0]), flatCells + sideCells);
        } else {
            EXPECT_EQ(cellCount(group.regions[0]), flatCells);
            EXPECT_EQ(cellCount(group.regions[1]), sideCells);
        }
        clearGroup();
    }
}

TEST_F(RegionSplittingTest, AreaSplitMovesTheCellsTouchingTheArea)
{
    const float red[3] = {1, 0, 0};
    auto* source = makeStrip("A", 6);
    source->applyColor(red);
    group.regions.push_back(source);
    auto* volume = new DeformVolume(2, 2, 2);
    volume->frozen = true;
    window->volumes.push_back(volume);
    source->volumes.push_back(volume);
    volume->addFrozenNodes(source, true);
    // Nodes must be held before the split, or the zero count checked afterwards would prove
    // nothing.
    ASSERT_GT(volume->nodeCounts[0], 0);

    // Points with x below 2.5 are inside: the squares from x = 0 to 3 touch the area.
    vtkNew<vtkPlane> area;
    area->SetOrigin(2.5, 0, 0);
    area->SetNormal(1, 0, 0);
    // A cell moves when at least one of its points is inside, and cells are moved whole. The
    // points at x = 0, 1 and 2 are inside, which takes 3 squares, or 6 cells. Both halves keep
    // their own copy of the points at x = 3, hence 8 points each from the strip's 14.
    source->splitOffSelectedFacets(area, &group);

    ASSERT_EQ(names(), (std::vector<QString>{"A", "A-New"}));
    const Region* split = group.regions[1];
    EXPECT_EQ(cellCount(split), 6);
    EXPECT_EQ(split->points->GetNumberOfPoints(), 8);
    EXPECT_FALSE(split->hasColor());
    EXPECT_FALSE(split->selected);
    EXPECT_EQ(cellCount(source), 6);
    EXPECT_EQ(source->points->GetNumberOfPoints(), 8);
    EXPECT_EQ(source->color[0], 1.0f);
    // The data that is drawn must shrink along with the source's cells.
    EXPECT_EQ(source->polyData->GetNumberOfPolys(), 6);
    // The renumbered points are let go; the volume stays frozen.
    EXPECT_EQ(volume->nodeCounts[0], 0);
    EXPECT_EQ(source->undeformedPoints, nullptr);
    EXPECT_TRUE(volume->frozen);
    EXPECT_TRUE(source->volumes.empty());
}

TEST_F(RegionSplittingTest, AreaSplitOfAllOrNothingChangesNothing)
{
    auto* source = makeStrip("A", 4);
    group.regions.push_back(source);
    vtkActor* actor = source->actor;
    vtkCellArray* polys = source->polys;
    // The strip runs from x = 0 to 4, so the plane at -1 has no point inside and the one at 10 has
    // them all. In both cases no region is added and the source keeps the same actor and cell
    // array objects.
    for (double x : {-1.0, 10.0}) {
        vtkNew<vtkPlane> area;
        area->SetOrigin(x, 0, 0);
        area->SetNormal(1, 0, 0);
        source->splitOffSelectedFacets(area, &group);
    }
    EXPECT_EQ(group.regions.size(), 1u);
    EXPECT_EQ(source->actor.Get(), actor);
    EXPECT_EQ(source->polys.Get(), polys);
}

TEST_F(RegionSplittingTest, PlaneClipPutsTheNegativeSideOfASurfaceIntoANewRegion)
{
    const float red[3] = {1, 0, 0};
    auto* source = makeStrip("A", 4);
    source->applyColor(red);
    group.regions.push_back(source);
    vtkNew<vtkPlane> plane;
    // The clip takes no plane argument; it reads the one set on the main widget, so this must come
    // before the call.
    g_mainWidget->cutPlane = plane;

    // The whole strip lies on the positive side of this plane, so the first clip must leave the
    // group and the actor alone.
    plane->SetOrigin(-1, 0, 0);
    plane->SetNormal(1, 0, 0);
    vtkActor* actor = source->actor;
    source->clipRegionByPlane(&group);
    EXPECT_EQ(group.regions.size(), 1u);
    EXPECT_EQ(source->actor.Get(), actor);

    // Falls in the middle of the second square, so cells are cut at the plane rather than moved
    // whole: the new region ends at 1.5 and the source now begins there. The source keeps its
    // colour and the new region has none.
    plane->SetOrigin(1.5, 0, 0);
    source->clipRegionByPlane(&group);
    ASSERT_EQ(names(), (std::vector<QString>{"A", "A-New"}));
    double bounds[6];
    group.regions[1]->points->GetBounds(bounds);
    EXPECT_DOUBLE_EQ(bounds[0], 0.0);
    EXPECT_NEAR(bounds[1], 1.5, 1e-6);
    source->points->GetBounds(bounds);
    EXPECT_NEAR(bounds[0], 1.5, 1e-6);
    EXPECT_DOUBLE_EQ(bounds[1], 4.0);
    EXPECT_FALSE(group.regions[1]->hasColor());
    EXPECT_EQ(source->color[0], 1.0f);
    EXPECT_GT(cellCount(group.regions[1]), 0);
}

// For a cloud the sides are swapped compared with a surface: the non-negative side goes to the new
// region and the negative side stays in the source.
TEST_F(RegionSplittingTest, PlaneClipOfACloudSplitsItsPointsAndColours)
{
    auto* cloud = new Region;
    cloud->name = "C";
    cloud->points = vtkSmartPointer<vtkPoints>::New();
    auto colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colors->SetNumberOfComponents(3);
    for (int i = 0; i < 10; ++i) {
        cloud->points->InsertNextPoint(i, 0, 0);
        // The red value repeats the point's x, so a colour that lost its point during the split
        // would show up.
        const unsigned char rgb[3] = {static_cast<unsigned char>(i), 0, 0};
        colors->InsertNextTypedTuple(rgb);
    }
    cloud->pointColors = colors;
    const float green[3] = {0, 1, 0};
    cloud->buildRegionActor();
    cloud->applyColor(green);
    group.regions.push_back(cloud);
    vtkNew<vtkPlane> plane;
    plane->SetOrigin(4, 0, 0);
    plane->SetNormal(1, 0, 0);
    g_mainWidget->cutPlane = plane;

    cloud->clipRegionByPlane(&group);

    ASSERT_EQ(names(), (std::vector<QString>{"C", "C-New"}));
    const Region* split = group.regions[1];
    // The point on the plane goes with the non-negative side.
    ASSERT_EQ(split->points->GetNumberOfPoints(), 6);
    ASSERT_EQ(cloud->points->GetNumberOfPoints(), 4);
    ASSERT_EQ(split->pointColors->GetNumberOfTuples(), 6);
    ASSERT_EQ(cloud->pointColors->GetNumberOfTuples(), 4);
    for (vtkIdType i = 0; i < 6; ++i) {
        EXPECT_EQ(split->points->GetPoint(i)[0], 4.0 + i);
        EXPECT_EQ(split->pointColors->GetComponent(i, 0), 4.0 + i);
    }
    EXPECT_EQ(cloud->pointColors->GetComponent(3, 0), 3.0);
    // The single colour applied before the clip is gone from the source, while its colours per
    // point remain.
    EXPECT_FALSE(cloud->hasColor());
    EXPECT_TRUE(cloud->actor);
    EXPECT_TRUE(split->actor);
}

} // namespace
