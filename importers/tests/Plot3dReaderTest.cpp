#include "importers/Plot3dReader.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/FixtureWriter.h"
#include "support/ReaderSink.h"
#include "CellCorners.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vtkCellArray.h>

namespace {

using Cells = std::vector<std::vector<Corner>>;
using Order = FixtureWriter::ByteOrder;

struct Grid
{
    int ni, nj, nk;
    double shift;
    // Point (i, j, k) of the block stands at (i + shift, j, k).
    Corner point(int i, int j, int k) const { return {i + shift, double(j), double(k)}; }
    int count() const { return ni * nj * (nk ? nk : 1); }
};

// All x, then all y, then (3-D) all z, i fastest.
void writeCoordinates(FixtureWriter& writer, const Grid& grid, bool doubles, int axes)
{
    for (int axis = 0; axis < axes; ++axis)
        for (int k = 0; k < (grid.nk ? grid.nk : 1); ++k)
            for (int j = 0; j < grid.nj; ++j)
                for (int i = 0; i < grid.ni; ++i) {
                    const double value = grid.point(i, j, k)[size_t(axis)];
                    doubles ? writer.float64(value) : writer.float32(float(value));
                }
}

// Blocks with record markers; a single block without its count record. With blanking each
// coordinate record ends in the block's iblank values, as overset grid tools write them.
QByteArray withMarkers(const std::vector<Grid>& grids, Order order, bool doubles, bool single = false,
                       bool blanking = false)
{
    FixtureWriter writer(order);
    const bool twoD = grids[0].nk == 0;
    if (!single)
        writer.beginRecord().int32(int(grids.size())).endRecord();
    writer.beginRecord();
    for (const Grid& grid : grids) {
        writer.int32(grid.ni).int32(grid.nj);
        if (!twoD)
            writer.int32(grid.nk);
    }
    writer.endRecord();
    for (const Grid& grid : grids) {
        writer.beginRecord();
        writeCoordinates(writer, grid, doubles, twoD ? 2 : 3);
        for (int p = 0; blanking && p < grid.count(); ++p)
            writer.int32(p % 3 == 0 ? 0 : 1);
        writer.endRecord();
    }
    return writer.bytes();
}

// As C programs write them: the block count, the dimensions, then per block its coordinates
// and, with blanking, its iblank values.
QByteArray withoutMarkers(const std::vector<Grid>& grids, bool doubles, bool blanking = false)
{
    FixtureWriter writer;
    writer.int32(int(grids.size()));
    for (const Grid& grid : grids)
        writer.int32(grid.ni).int32(grid.nj).int32(grid.nk);
    for (const Grid& grid : grids) {
        writeCoordinates(writer, grid, doubles, 3);
        for (int p = 0; blanking && p < grid.count(); ++p)
            writer.int32(p % 3 == 0 ? 0 : 1);
    }
    return writer.bytes();
}

// Two blocks as text, each block's coordinates followed by its iblank values when given.
QByteArray asciiBlocks(const QByteArray& blanking)
{
    return "2\n2 2 2\n2 2 2\n0 1 0 1 0 1 0 1 0 0 1 1 0 0 1 1 0 0 0 0 1 1 1 1\n" + blanking
           + "5 6 5 6 5 6 5 6 0 0 1 1 0 0 1 1 0 0 0 0 1 1 1 1\n" + blanking;
}

// The six faces of a 2 by 2 by 2 block in the reader's order: k = 0 and k = 1, i = 0 and
// i = 1, j = 0 and j = 1.
Cells cubeFaces(const Grid& g)
{
    auto p = [&g](int i, int j, int k) { return g.point(i, j, k); };
    return {{p(0, 0, 0), p(1, 0, 0), p(1, 1, 0), p(0, 1, 0)}, {p(0, 0, 1), p(0, 1, 1), p(1, 1, 1), p(1, 0, 1)},
            {p(0, 0, 0), p(0, 1, 0), p(0, 1, 1), p(0, 0, 1)}, {p(1, 0, 0), p(1, 0, 1), p(1, 1, 1), p(1, 1, 0)},
            {p(1, 0, 0), p(0, 0, 0), p(0, 0, 1), p(1, 0, 1)}, {p(1, 1, 0), p(1, 1, 1), p(0, 1, 1), p(0, 1, 0)}};
}

class Plot3dReading : public ::testing::Test
{
protected:
    QString write(const QByteArray& bytes)
    {
        const QString path = dir.filePath("grid.x");
        EXPECT_TRUE(FixtureWriter().text(bytes).save(path));
        return path;
    }

    QTemporaryDir dir;
};

const Grid cube{2, 2, 2, 0.0};
const Grid shiftedCube{2, 2, 2, 5.0};

} // namespace

TEST_F(Plot3dReading, CubeBlocksGiveTheirSixFacesInEveryLayout)
{
    const struct {
        const char* layout;
        QByteArray bytes;
        size_t blocks;
    } layouts[] = {
        {"single block, markers", withMarkers({cube}, Order::Little, false, true), 1},
        {"single block, other byte order", withMarkers({cube}, Order::Big, false, true), 1},
        {"two blocks, markers, doubles", withMarkers({cube, shiftedCube}, Order::Little, true), 2},
        {"two blocks, big-endian", withMarkers({cube, shiftedCube}, Order::Big, false), 2},
        {"single block, blanking", withMarkers({cube}, Order::Little, false, true, true), 1},
        {"two blocks, doubles, blanking", withMarkers({cube, shiftedCube}, Order::Big, true, false, true), 2},
        {"no markers", withoutMarkers({cube, shiftedCube}, false), 2},
        {"no markers, doubles", withoutMarkers({cube, shiftedCube}, true), 2},
        {"no markers, blanking", withoutMarkers({cube, shiftedCube}, false, true), 2},
        {"no markers, doubles, blanking", withoutMarkers({cube, shiftedCube}, true, true), 2},
        {"four blocks, no markers, blanking", withoutMarkers({cube, shiftedCube, cube, cube}, false, true), 4},
        {"ascii single block", "2 2 2\n0.0 1.0 0.0 1.0 0.0 1.0 0.0 1.0\n0 0 1 1 0 0 1 1\n0 0 0 0 1 1 1 1\n", 1},
        {"ascii blocks", asciiBlocks(""), 2},
        {"ascii blocks, blanking", asciiBlocks("1 1 0 1 1 1 -2 1\n"), 2},
        {"ascii single block, blanking",
         "2 2 2\n0.0 1.0 0.0 1.0 0.0 1.0 0.0 1.0\n0 0 1 1 0 0 1 1\n0 0 0 0 1 1 1 1\n1 1 1 1 0 0 1 1\n", 1},
    };
    for (const auto& layout : layouts) {
        ReaderSink sink;
        ASSERT_TRUE(Plot3dReader(sink.context()).read(write(layout.bytes))) << layout.layout;
        EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();
        EXPECT_EQ(g_nodeCoords, nullptr);
        ASSERT_EQ(sink.groups.size(), 1u);
        const RegionGroup& group = *sink.groups[0];
        EXPECT_EQ(group.name, "grid");
        ASSERT_EQ(group.regions.size(), layout.blocks) << layout.layout;
        EXPECT_EQ(group.regions[0]->name, "1");
        EXPECT_EQ(cellCorners(*group.regions[0]), cubeFaces(cube)) << layout.layout;
        if (layout.blocks == 2) {
            EXPECT_EQ(group.regions[1]->name, "2");
            EXPECT_EQ(cellCorners(*group.regions[1]), cubeFaces(shiftedCube)) << layout.layout;
        }
    }
}

TEST_F(Plot3dReading, TwoDimensionalBlockIsItsOwnSurface)
{
    ReaderSink sink;
    const Grid plane{3, 3, 0, 0.0};
    ASSERT_TRUE(Plot3dReader(sink.context()).read(write(withMarkers({plane}, Order::Little, true, true))));
    ASSERT_EQ(sink.groups.size(), 1u);
    auto p = [&plane](int i, int j) { return plane.point(i, j, 0); };
    EXPECT_EQ(cellCorners(*sink.groups[0]->regions[0]),
              (Cells{{p(0, 0), p(1, 0), p(1, 1), p(0, 1)}, {p(1, 0), p(2, 0), p(2, 1), p(1, 1)},
                     {p(0, 1), p(1, 1), p(1, 2), p(0, 2)}, {p(1, 1), p(2, 1), p(2, 2), p(1, 2)}}));
}

TEST_F(Plot3dReading, BadFilesAreReportedAndAddNothing)
{
    ReaderSink missing;
    const QString missingPath = dir.filePath("missing.x");
    EXPECT_FALSE(Plot3dReader(missing.context()).read(missingPath));
    EXPECT_EQ(missing.errors, QStringList(missingPath + " could not be opened."));

    QByteArray cut = withMarkers({cube, shiftedCube}, Order::Little, false);
    cut.chop(10);
    QByteArray wrongClosing = withMarkers({cube}, Order::Little, false, true);
    wrongClosing[wrongClosing.size() - 4] = 1;
    FixtureWriter huge;
    huge.beginRecord().int32(1).endRecord().beginRecord().int32(100000).int32(100000).int32(100000).endRecord();
    const struct {
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {FixtureWriter().beginRecord().int32(0).endRecord().bytes(), "The Number of Blocks is invalid at: 0"},
        {"0\n", "The Number of Blocks is invalid at: 0"},
        {cut, "%1 ends before the grid it announces."},
        {wrongClosing, "There was an error reading the file closing value.\nBlock 1 of %1 ends with a marker that "
                       "differs from its opening one."},
        {huge.bytes(), "%1 gives a block the dimensions 100000, 100000, 100000."},
        {"1\n2 2 2\n0 1 0 1\n", "%1 ends before the grid it announces."},
        {asciiBlocks("1 1 0 1\n"), "%1 holds 56 numbers after its block dimensions, neither 3 nor 4 (with blanking "
                                    "values) for each of its 16 points."},
        {asciiBlocks("1 1 0 1 1 1 1 x\n"), "%1 holds no blanking value at word 39."},
        {withoutMarkers({cube, shiftedCube}, false, true).chopped(10),
         "%1 holds 246 bytes after its block dimensions, which fits no grid of 16 points: 12 or 24 bytes a point "
         "(single or double precision), 16 or 28 with blanking values."},
        {withoutMarkers({cube, shiftedCube}, false).chopped(10), "%1 ends before the grid it announces."},
    };
    for (const auto& c : cases) {
        ReaderSink sink;
        const QString path = write(c.bytes);
        EXPECT_FALSE(Plot3dReader(sink.context()).read(path)) << c.message;
        EXPECT_EQ(sink.errors, QStringList(QString(c.message).replace("%1", path)));
        EXPECT_TRUE(sink.groups.empty()) << c.message;
        EXPECT_EQ(g_nodeCoords, nullptr);
    }
}
