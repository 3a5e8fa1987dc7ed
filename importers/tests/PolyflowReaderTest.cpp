#include "importers/PolyflowReader.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/FixtureWriter.h"
#include "support/ReaderSink.h"
#include "CellCorners.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Cells = std::vector<std::vector<Corner>>;

// A triangle on nodes 1-3; the unit square on nodes 4-7 with its edges giving it crossed.
const Corner nodes[] = {{2, 0, 0}, {3, 0, 0}, {2, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};

QByteArray mesh(const QByteArray& coordinatesLine)
{
    QByteArray text = "POLYFLOW mesh\n0 this line is passed over\n3 1 7 2 7 0 0\nface line one\nface line two\n"
                      "5 6 rest of the line\n"
                      "3 1 2 3\n4 4 5 6 7\n"
                      "1 2\n2 3\n3 1\n4 5\n6 5\n7 4\n7 6\n"
                      "some text\n"
                      + coordinatesLine + "\n";
    if (coordinatesLine.startsWith("XYZ  COORDINATES"))
        text += "skipped line 1 2 3\n";
    for (int axis = 0; axis < 3; ++axis) {
        for (const Corner& node : nodes)
            text += QByteArray::number(node[size_t(axis)]) + (axis == 1 ? "\n" : " ");
        text += "\n";
    }
    return text;
}

class PolyflowReading : public ::testing::Test
{
protected:
    QString write(const QByteArray& text)
    {
        const QString path = dir.filePath("part.msh");
        EXPECT_TRUE(FixtureWriter().text(text).save(path));
        return path;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(PolyflowReading, FacesAreRebuiltFromTheirEdgesAndUncrossed)
{
    for (const QByteArray coordinates : {"XYZ  COORDINATES", "NODE COORDINATES"}) {
        ReaderSink sink;
        ASSERT_TRUE(PolyflowReader(sink.context()).read(write(mesh(coordinates))));
        EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();
        ASSERT_EQ(sink.groups.size(), 1u);
        const RegionGroup& group = *sink.groups[0];
        EXPECT_EQ(group.name, "part");
        ASSERT_EQ(group.regions.size(), 1u);
        EXPECT_EQ(group.regions[0]->name, "region");
        EXPECT_EQ(cellCorners(*group.regions[0]),
                  (Cells{{nodes[0], nodes[1], nodes[2]}, {nodes[3], nodes[4], nodes[6], nodes[5]}}))
            << coordinates.constData();
    }
}

TEST_F(PolyflowReading, BadFilesAreReportedAndAddNothing)
{
    const QByteArray good = mesh("XYZ  COORDINATES");
    const struct {
        QByteArray text;
        const char* message;
    } cases[] = {
        {QByteArray(good).replace("3 1 7 2 7", "2 1 7 2 7"), "2d Polyflow grids current not supported"},
        {"mesh\n0 0 0\n", "%1 holds no header of a 2-D or 3-D grid."},
        {good.left(good.indexOf("4 5\n")), "%1 ends before the mesh its header announces."},
        {QByteArray(good).replace("4 4 5 6 7", "4 4 5 9 7"), "Line 8 of %1 is no face of three or four of the file's 7 edges."},
        {QByteArray(good).replace("7 4\n", "8 4\n"), "Line 14 of %1 is no edge of the file's 7 nodes."},
        {good.left(good.indexOf("XYZ")), "%1 has no COORDINATES line."},
        {good.left(good.size() - 6), "%1 holds no coordinate on line 28."},
        {QByteArray(good).replace("3 1 7 2 7", "3 1 7 99999 7"), "Line 3 of %1 is no header of a mesh the file can hold."},
    };
    for (const auto& c : cases) {
        ReaderSink sink;
        const QString path = write(c.text);
        EXPECT_FALSE(PolyflowReader(sink.context()).read(path)) << c.message;
        EXPECT_EQ(sink.errors.join('\n').toStdString(), QString(c.message).replace("%1", path).toStdString());
        EXPECT_TRUE(sink.groups.empty());
        EXPECT_EQ(g_nodeCoords, nullptr);
    }
}
