/*
 * Writes an Airbus grid as three files, the binary ".gri" and ".fro" and the text file ".vmesh",
 * reads them through the path of the grid and checks the regions or the messages. The points of
 * each file have coordinates of a range of their own, so a corner in the result shows which file
 * and position it came from. The reader finds the two companions by the base name, so the files of
 * a case have to share it and be written before the read.
 */
#include "importers/AirbusGriReader.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/FixtureWriter.h"
#include "support/ReaderSink.h"
#include "CellCorners.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using ByteOrder = FixtureWriter::ByteOrder;

// Point k of the grid file is (-k, k, 0.5), the first coordinate negative as real files'
// often are; viscous points are (100 + k, 0, 0), surface points (200 + k, 0, 0).
Corner gridPoint(int k)
{
    // k counts from 0 while the triangles count from 1, so node number 1 is gridPoint(0). The
    // values are exact as floats, which allows the corners to be compared without a tolerance.
    return {-double(k), double(k), 0.5};
}

// The corners are numbers from 1 in the joint list of all three files; the marker gives the region
// its name and id.
struct Triangle
{
    int a, b, c, marker;
};

// Ten grid points; one tetrahedron, whose numbers are not read.
QByteArray grid(ByteOrder order, const std::vector<Triangle>& triangles)
{
    // The order of the writes is the file layout: the three counts, the tetrahedra, the points,
    // then five integers per triangle with the marker last. The reader tells the byte order by
    // whether these counts fit the file size.
    FixtureWriter w(order);
    w.int32(1).int32(10).int32(int(triangles.size()));
    w.int32(1).int32(2).int32(3).int32(4);
    for (int k = 0; k < 10; ++k)
        for (double c : gridPoint(k))
            w.float32(float(c));
    for (const Triangle& t : triangles)
        w.int32(t.a).int32(t.b).int32(t.c).int32(0).int32(t.marker);
    return w.bytes();
}

QByteArray viscousFile(int layers, int perLayer)
{
    QByteArray text = QString("viscous layer\n%1 %2\npoints\n").arg(layers).arg(perLayer).toLatin1();
    for (int k = 0; k < layers * perLayer; ++k)
        text += QByteArray::number(100 + k) + " 0 0\n";
    return text;
}

// A header of six integers, 24 bytes, then 16 bytes per point: its number and three floats.
QByteArray surfaceFile(ByteOrder order, int count)
{
    FixtureWriter w(order);
    w.int32(2).int32(count).int32(0).int32(0).int32(0).int32(7);
    for (int k = 0; k < count; ++k)
        w.int32(k + 1).float32(float(200 + k)).float32(0).float32(0);
    return w.bytes();
}

// With 10 grid points, 6 viscous and 4 surface points, numbers 11 and 12 are the first two viscous
// points and 17 is the first surface point. Marker 4 comes first, so the regions must follow the
// order of appearance, not the size of the marker.
const std::vector<Triangle> markedTriangles = {{1, 2, 3, 4}, {11, 12, 17, 2}, {3, 4, 1, 4}};

class AirbusGriReading : public ::testing::Test
{
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(FixtureWriter().text(bytes).save(path));
        return path;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(AirbusGriReading, TheThreeFilesNumberTheirPointsAsOneList)
{
    const struct {
        // The last pair mixes the orders, so the byte order has to be found for each binary file
        // by itself.
        ByteOrder grid, surface;
    } orders[] = {{ByteOrder::Little, ByteOrder::Little}, {ByteOrder::Big, ByteOrder::Big},
                  {ByteOrder::Little, ByteOrder::Big}};
    for (const auto& order : orders) {
        const QString path = write("wing.gri", grid(order.grid, markedTriangles));
        write("wing.vmesh", viscousFile(2, 3));
        write("wing.fro", surfaceFile(order.surface, 4));
        ReaderSink sink;
        ASSERT_TRUE(AirbusGriReader(sink.context()).read(path)) << sink.errors.join('\n').toStdString();
        EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();
        ASSERT_EQ(sink.groups.size(), 1u);
        const RegionGroup& group = *sink.groups[0];
        EXPECT_EQ(group.name, "wing");
        ASSERT_EQ(group.regions.size(), 2u);
        EXPECT_EQ(group.regions[0]->name, "4");
        EXPECT_EQ(group.regions[0]->id, 4);
        EXPECT_EQ(cellCorners(*group.regions[0]), (std::vector<std::vector<Corner>>{
                                                      {gridPoint(0), gridPoint(1), gridPoint(2)},
                                                      {gridPoint(2), gridPoint(3), gridPoint(0)}}));
        EXPECT_EQ(group.regions[0]->points->GetNumberOfPoints(), 4) << "a region holds only its own points";
        EXPECT_EQ(group.regions[1]->name, "2");
        EXPECT_EQ(cellCorners(*group.regions[1]),
                  (std::vector<std::vector<Corner>>{{{100, 0, 0}, {101, 0, 0}, {200, 0, 0}}}));
    }
}

TEST_F(AirbusGriReading, MissingCompanionFilesAreReportedAndGiveNoPoints)
{
    // The triangles use numbers up to 7, which the ten grid points cover, so the read succeeds and
    // just reports the two absent files.
    const QString path = write("body.gri", grid(ByteOrder::Big, {{1, 2, 3, 4}, {2, 3, 4, 2}, {5, 6, 7, 4}}));
    ReaderSink sink;
    ASSERT_TRUE(AirbusGriReader(sink.context()).read(path));
    EXPECT_EQ(sink.errors, QStringList({"Unable to open viscous file: " + dir.filePath("body.vmesh"),
                                        "Unable to open surface mesh: " + dir.filePath("body.fro")}));
    ASSERT_EQ(sink.groups.size(), 1u);
    const RegionGroup& group = *sink.groups[0];
    ASSERT_EQ(group.regions.size(), 2u);
    EXPECT_EQ(group.regions[0]->name, "4");
    EXPECT_EQ(group.regions[0]->polys->GetNumberOfCells(), 2);
    EXPECT_EQ(group.regions[1]->name, "2");
    EXPECT_EQ(group.regions[1]->polys->GetNumberOfCells(), 1);
}

TEST_F(AirbusGriReading, BadFilesAreReportedAndAddNothing)
{
    const QByteArray good = grid(ByteOrder::Little, markedTriangles);
    // The first 40 bytes of the viscous file hold the header and two whole points. 100000 by
    // 100000 is more than a 32-bit integer can count, so the announced size must be refused and
    // not wrap round. Without surface points the list ends at 10 + 6 = 16 and number 17 is
    // outside; number 0 is outside because counting starts at 1.
    const struct {
        QByteArray grid, viscous, surface;
        const char* message;
    } cases[] = {
        {good.left(good.size() - 1), viscousFile(2, 3), surfaceFile(ByteOrder::Little, 4),
         "%1.gri is no Airbus grid: its counts fit the file in neither byte order."},
        {"", viscousFile(2, 3), surfaceFile(ByteOrder::Little, 4),
         "%1.gri is no Airbus grid: its counts fit the file in neither byte order."},
        {good, viscousFile(2, 3).left(40), surfaceFile(ByteOrder::Little, 4), "%1.vmesh ends after 2 of its 6 points."},
        {good, "one\ntwo\n", surfaceFile(ByteOrder::Little, 4), "Line 2 of %1.vmesh does not hold its two point counts."},
        {good, "viscous layer\n100000 100000\npoints\n", surfaceFile(ByteOrder::Little, 4),
         "%1.vmesh cannot hold the 100000 by 100000 points it announces."},
        {good, viscousFile(2, 3).replace("101 0 0", "101 zero 0"), surfaceFile(ByteOrder::Little, 4),
         "Line 5 of %1.vmesh is not a point."},
        {good, viscousFile(2, 3), surfaceFile(ByteOrder::Little, 4).left(60), "%1.fro cannot hold the 4 points it announces."},
        {good, viscousFile(2, 3), surfaceFile(ByteOrder::Little, 0),
         "The cells of region \"2\" use a node outside the file's 16 nodes."},
        {grid(ByteOrder::Little, {{1, 2, 0, 4}}), viscousFile(2, 3), surfaceFile(ByteOrder::Little, 4),
         "The cells of region \"4\" use a node outside the file's 20 nodes."},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same three files.
        const QString path = write("bad.gri", c.grid);
        write("bad.vmesh", c.viscous);
        write("bad.fro", c.surface);
        ReaderSink sink;
        EXPECT_FALSE(AirbusGriReader(sink.context()).read(path)) << c.message;
        EXPECT_EQ(sink.errors, QStringList(QString(c.message).replace("%1", dir.filePath("bad"))));
        EXPECT_TRUE(sink.groups.empty()) << c.message;
        EXPECT_EQ(g_nodeCoords, nullptr);
    }
    ReaderSink sink;
    const QString missing = dir.filePath("missing.gri");
    EXPECT_FALSE(AirbusGriReader(sink.context()).read(missing));
    EXPECT_EQ(sink.errors, QStringList("Unable to open file: " + missing));
}
