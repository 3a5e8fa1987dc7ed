#include "importers/Usm3dReader.h"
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

// Point p (1-based) stands at (p, 2p, -p).
Corner point(int p)
{
    return {double(p), 2.0 * p, -double(p)};
}

constexpr int pointCount = 6;

QByteArray grid(Order order)
{
    FixtureWriter writer(order);
    writer.int32(0).int32(0).int32(2).int32(pointCount);
    for (int i = 0; i < 5; ++i)
        writer.int32(0);
    for (int v : {1, 2, 3, 4, 2, 3, 4, 5})
        writer.int32(v);
    writer.int32(0).int32(0);
    for (int axis = 0; axis < 3; ++axis)
        for (int p = 1; p <= pointCount; ++p)
            writer.float64(point(p)[size_t(axis)]);
    return writer.bytes();
}

const QByteArray patchMap = "header 1\nheader 2\nheader 3\nheader 4\n"
                            "1 5000 1 wing 0 upper\n"
                            "2 3000 2 farfield\n"
                            "3 3000 2 empty 0\n";

class Usm3dReading : public ::testing::Test
{
protected:
    QString write(const QByteArray& gridBytes, const QByteArray& mapText, const QByteArray& faceText)
    {
        const QString path = dir.filePath("wing.cogsg");
        EXPECT_TRUE(FixtureWriter().text(gridBytes).save(path));
        EXPECT_TRUE(FixtureWriter().text(mapText).save(dir.filePath("wing.mapbc")));
        if (!faceText.isNull()) {
            EXPECT_TRUE(FixtureWriter().text(faceText).save(dir.filePath("wing.bc")));
        }
        return path;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(Usm3dReading, TrianglesGoToThePatchAtTheirPosition)
{
    for (const Order order : {Order::Little, Order::Big}) {
        ReaderSink sink;
        const QByteArray faces = "3 faces\nface patch a b c\n7 2 4 5 6\n8 1 1 2 3\n9 2 1 5 6\nthis line is not read\n";
        ASSERT_TRUE(Usm3dReader(sink.context()).read(write(grid(order), patchMap, faces)));
        EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();
        ASSERT_EQ(sink.groups.size(), 1u);
        const RegionGroup& group = *sink.groups[0];
        EXPECT_EQ(group.name, "wing");
        ASSERT_EQ(group.regions.size(), 3u);
        EXPECT_EQ(group.regions[0]->name, "upper1");
        EXPECT_EQ(cellCorners(*group.regions[0]), (Cells{{point(1), point(2), point(3)}}));
        EXPECT_EQ(group.regions[1]->name, "farfield2");
        EXPECT_EQ(cellCorners(*group.regions[1]),
                  (Cells{{point(4), point(5), point(6)}, {point(1), point(5), point(6)}}));
        EXPECT_EQ(group.regions[2]->name, "empty3");
        EXPECT_EQ(group.regions[2]->polys->GetNumberOfCells(), 0);
    }
}

TEST_F(Usm3dReading, BadFilesAreReportedAndAddNothing)
{
    ReaderSink missing;
    const QString missingPath = dir.filePath("missing.cogsg");
    EXPECT_FALSE(Usm3dReader(missing.context()).read(missingPath));
    EXPECT_EQ(missing.errors, QStringList("Unable to open file " + missingPath));

    QByteArray cutGrid = grid(Order::Little);
    cutGrid.chop(8);
    const QByteArray goodFaces = "1\n\n7 2 4 5 6\n";
    const struct {
        QByteArray grid;
        QByteArray faces;
        const char* message;
    } cases[] = {
        {cutGrid, goodFaces, "%1/wing.cogsg is no USM3D grid: its counts fit the file in neither byte order."},
        {grid(Order::Little), QByteArray(), "Unable to open file %1/wing.bc"},
        {grid(Order::Little), "3\nface patch point numbers of each boundary triangle\n7 2 4 5 6\n8 2 4 5 6\n",
         "%1/wing.bc ends after 2 of its 3 faces."},
        {grid(Order::Little), "99999\n\n7 2 4 5 6\n", "%1/wing.bc does not begin with a face count it can hold."},
        {grid(Order::Little), "1\n\n7 4 4 5 6\n", "Line 3 of %1/wing.bc names patch 4, but the patch table has 3."},
        {grid(Order::Little), "1\n\n7 2 4 x 6\n", "Line 3 of %1/wing.bc is not a face line."},
        {grid(Order::Little), "1\n\n7 2 4 5 7\n", "The cells of region \"farfield2\" use a node outside the file's 6 nodes."},
    };
    for (const auto& c : cases) {
        QFile::remove(dir.filePath("wing.bc"));
        ReaderSink sink;
        EXPECT_FALSE(Usm3dReader(sink.context()).read(write(c.grid, patchMap, c.faces))) << c.message;
        EXPECT_EQ(sink.errors.join('\n').toStdString(), QString(c.message).replace("%1", dir.path()).toStdString());
        EXPECT_TRUE(sink.groups.empty());
        EXPECT_EQ(g_nodeCoords, nullptr);
    }
}
