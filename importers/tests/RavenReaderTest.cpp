#include "importers/RavenReader.h"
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

const Corner nodes3d[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}};

struct Face
{
    std::vector<int> nodes;
    int cell1, cell2;
};

// Two faces on patch 1 (one a quadrilateral), one on patch 2, one interior.
const std::vector<Face> faces3d = {{{1, 2, 3}, 1, -1}, {{1, 3, 4}, 1, -2}, {{1, 2, 5, 4}, -1, 1}, {{2, 3, 4}, 1, 2}};

QByteArray binary3d(Order order)
{
    FixtureWriter writer(order);
    writer.beginRecord().int32(3).int32(0).int32(2).endRecord();
    writer.beginRecord().int32(5).int32(int(faces3d.size())).int32(2).int32(0).int32(0).endRecord();
    for (const Corner& node : nodes3d)
        writer.beginRecord().float32(float(node[0])).float32(float(node[1])).float32(float(node[2])).endRecord();
    for (const Face& face : faces3d) {
        writer.beginRecord().int32(int(face.nodes.size()));
        for (int n : face.nodes)
            writer.int32(n);
        writer.int32(face.cell1).int32(face.cell2).endRecord();
    }
    return writer.bytes();
}

QByteArray ascii3d()
{
    QByteArray text = "3 0 2\n5 4 2\n";
    for (const Corner& node : nodes3d)
        text += QString("%1 %2 %3\n").arg(node[0]).arg(node[1]).arg(node[2]).toLatin1();
    for (const Face& face : faces3d) {
        text += QByteArray::number(int(face.nodes.size()));
        for (int n : face.nodes)
            text += " " + QByteArray::number(n);
        text += " " + QByteArray::number(face.cell1) + (face.nodes.size() == 4 ? "\n" : " ")
                + QByteArray::number(face.cell2) + "\n";
    }
    return text;
}

// The text form with a value more at the end of every line, which the reader passes over.
QByteArray withExtraValues(const QByteArray& text)
{
    QByteArray result;
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty())
            result += line + "  7\n";
    return result;
}

std::vector<Corner> corners(std::initializer_list<int> numbers)
{
    std::vector<Corner> result;
    for (int n : numbers)
        result.push_back(nodes3d[n - 1]);
    return result;
}

class RavenReading : public ::testing::Test
{
protected:
    QString write(const QByteArray& bytes)
    {
        const QString path = dir.filePath("case.grd");
        EXPECT_TRUE(FixtureWriter().text(bytes).save(path));
        return path;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(RavenReading, BoundaryFacesGoToTheirPatches)
{
    const struct {
        const char* form;
        QByteArray bytes;
    } forms[] = {{"little-endian", binary3d(Order::Little)},
                 {"big-endian", binary3d(Order::Big)},
                 {"ascii", ascii3d()},
                 {"ascii with more values on its lines than are read", withExtraValues(ascii3d())},
                 {"ascii with CRLF", ascii3d().replace("\n", "\r\n")}};
    for (const auto& form : forms) {
        ReaderSink sink;
        ASSERT_TRUE(RavenReader(sink.context()).read(write(form.bytes))) << form.form;
        EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();
        ASSERT_EQ(sink.groups.size(), 1u);
        const RegionGroup& group = *sink.groups[0];
        EXPECT_EQ(group.name, "case");
        ASSERT_EQ(group.regions.size(), 2u);
        EXPECT_EQ(group.regions[0]->name, "patch1");
        EXPECT_EQ(cellCorners(*group.regions[0]), (Cells{corners({1, 2, 3}), corners({1, 2, 5, 4})})) << form.form;
        EXPECT_EQ(group.regions[1]->name, "patch2");
        EXPECT_EQ(cellCorners(*group.regions[1]), (Cells{corners({1, 3, 4})})) << form.form;
    }
}

TEST_F(RavenReading, CompanionFileRenamesRegions)
{
    ASSERT_TRUE(FixtureWriter().text("h1\nh2\nh3\nh4\n2\nwing tip\n1\n2\n3\n4\n5\n7\nnot a region\n").save(dir.filePath("case.bc")));
    ReaderSink sink;
    ASSERT_TRUE(RavenReader(sink.context()).read(write(binary3d(Order::Little))));
    ASSERT_EQ(sink.groups.size(), 1u);
    EXPECT_EQ(sink.groups[0]->regions[0]->name, "patch1");
    EXPECT_EQ(sink.groups[0]->regions[1]->name, "wing tip");
}

TEST_F(RavenReading, PlanarCellsAreGatheredFromTheirEdgesAndUncrossed)
{
    // Unit squares on nodes 1, 2, 3, 4 and 2, 5, 6, 3; both gather their nodes crossed.
    const Corner square[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}};
    const int edges[][4] = {{1, 2, 1, 0}, {4, 3, 1, 0}, {2, 3, 1, 2}, {1, 4, 1, 0}, {2, 5, 2, 0}, {6, 3, 2, 0}, {5, 6, 0, 2}};
    FixtureWriter writer;
    writer.beginRecord().int32(2).int32(0).int32(0).endRecord();
    writer.beginRecord().int32(6).int32(7).int32(2).int32(0).int32(0).endRecord();
    for (const Corner& node : square)
        writer.beginRecord().float32(float(node[0])).float32(float(node[1])).endRecord();
    for (const auto& edge : edges)
        writer.beginRecord().int32(0).int32(edge[0]).int32(edge[1]).int32(edge[2]).int32(edge[3]).endRecord();
    ReaderSink sink;
    ASSERT_TRUE(RavenReader(sink.context()).read(write(writer.bytes())));
    ASSERT_EQ(sink.groups.size(), 1u);
    ASSERT_EQ(sink.groups[0]->regions.size(), 1u);
    const Region& mesh = *sink.groups[0]->regions[0];
    EXPECT_EQ(mesh.name, "2D mesh");
    EXPECT_EQ(cellCorners(mesh), (Cells{{square[0], square[1], square[2], square[3]},
                                        {square[1], square[2], square[5], square[4]}}));
}

TEST_F(RavenReading, BadFilesAreReportedAndAddNothing)
{
    ReaderSink missing;
    EXPECT_FALSE(RavenReader(missing.context()).read(dir.filePath("missing.grd")));
    EXPECT_EQ(missing.errors, QStringList("Unable to open file: " + dir.filePath("missing.grd")));

    QByteArray cut = binary3d(Order::Little);
    cut.chop(6);
    // The first face's vertex count set to the largest int.
    QByteArray hugeFace = binary3d(Order::Little);
    const int firstFace = 4 + 12 + 4 + 8 + 20 + 5 * 20 + 4;
    hugeFace.replace(firstFace, 4, QByteArray::fromHex("ffffff7f"));
    QByteArray nodesOnly = "3 0 0\n5 0 0\n";
    for (const Corner& node : nodes3d)
        nodesOnly += QString("%1 %2 %3\n").arg(node[0]).arg(node[1]).arg(node[2]).toLatin1();
    const struct {
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {cut, "%1 is cut short or corrupt."},
        {hugeFace, "%1 is cut short or corrupt."},
        {nodesOnly, "%1 holds no cells that can be shown."},
        {"", "%1 is cut short or corrupt."},
        {ascii3d().replace("1 3 4 1 -2", "1 3 4 1 -3"), "Face 2 of %1 lies on patch 3 of its 2."},
        {ascii3d().replace("5 4 2", "5000 4 2"), "%1 cannot hold the 5000 nodes, 4 faces, 2 cells and 2 patches it announces."},
        {ascii3d().replace("1 3 4 1 -2", "1 3 9 1 -2"), "The cells of region \"patch2\" use a node outside the file's 5 nodes."},
    };
    for (const auto& c : cases) {
        ReaderSink sink;
        const QString path = write(c.bytes);
        EXPECT_FALSE(RavenReader(sink.context()).read(path)) << c.message;
        EXPECT_EQ(sink.errors.join('\n').toStdString(), QString(c.message).replace("%1", path).toStdString());
        EXPECT_TRUE(sink.groups.empty());
        EXPECT_EQ(g_nodeCoords, nullptr);
    }
}
