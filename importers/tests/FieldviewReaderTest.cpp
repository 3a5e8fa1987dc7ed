#include "importers/FieldviewReader.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/FixtureWriter.h"
#include "support/ReaderSink.h"
#include "CellCorners.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using ByteOrder = FixtureWriter::ByteOrder;

const Corner nodes[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 2, -1}, {9, 9, 9}};

struct Section
{
    int type;
    std::vector<std::array<int, 4>> faces;
};

// Three boundary types; sections of wall (a triangle, its fourth number 0, and a
// quadrilateral), inlet, and wall again.
const std::vector<Section> sections = {
    {1, {{1, 2, 3, 0}, {1, 2, 3, 4}}},
    {2, {{3, 4, 5, 0}}},
    {1, {{2, 3, 5, 0}}},
};

std::vector<std::vector<Corner>> cornersOf(const std::vector<std::vector<int>>& cells)
{
    std::vector<std::vector<Corner>> corners;
    for (const auto& cell : cells) {
        corners.emplace_back();
        for (int node : cell)
            corners.back().push_back(nodes[node - 1]);
    }
    return corners;
}

// The binary grid, with the magic number or in Fortran records; the node tag and the face
// type of the second section can be changed to make it bad.
QByteArray binaryGrid(ByteOrder order, bool records, int nodeTag = 1001, int secondType = 2)
{
    FixtureWriter w(order);
    auto item = [&](const std::function<void()>& add) {
        if (records)
            w.beginRecord();
        add();
        if (records)
            w.endRecord();
    };
    auto name = [&](const QByteArray& text) { item([&] { w.text(text.leftJustified(80, '\0')); }); };
    item([&] { w.int32(66051); });
    name("a title");
    item([&] { w.int32(2).int32(5); });
    item([&] { w.float32(0).float32(0).float32(0).float32(0); });
    item([&] { w.int32(1); });
    item([&] { w.int32(3); });
    for (const char* type : {"wall", "inlet", "outlet"})
        name(type);
    item([&] { w.int32(1); });
    name("pressure");
    item([&] { w.int32(nodeTag).int32(6); });
    item([&] {
        for (int c = 0; c < 3; ++c)
            for (const Corner& node : nodes)
                w.float32(float(node[c]));
    });
    for (size_t s = 0; s < sections.size(); ++s) {
        const Section& section = sections[s];
        item([&] { w.int32(1002).int32(s == 1 ? secondType : section.type).int32(int(section.faces.size())); });
        item([&] {
            for (const auto& face : section.faces)
                for (int node : face)
                    w.int32(node);
        });
    }
    return w.bytes();
}

QByteArray asciiGrid(const QByteArray& lineEnd, const QByteArray& firstFace = "1 3 1 2 3")
{
    QList<QByteArray> lines = {"FIELDVIEW_Grids 3 0", "Grids 1", "Boundary Table 3",
                               "3",                   "1 wall", "0 inlet", "1 unused", "Nodes", "6"};
    for (const Corner& node : nodes)
        lines << QString("%1 %2 %3").arg(node[0]).arg(node[1]).arg(node[2]).toLatin1();
    lines << "Boundary Faces" << "3" << firstFace << "2 3 3 4 5" << "1 4 1 2 3 4";
    return lines.join(lineEnd) + lineEnd;
}

class FieldviewReading : public ::testing::Test
{
protected:
    QString write(const QByteArray& bytes, const QString& name = "grid.fv")
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(FixtureWriter().text(bytes).save(path));
        return path;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(FieldviewReading, BinaryFormsGiveARegionPerFaceSection)
{
    for (const ByteOrder order : {ByteOrder::Little, ByteOrder::Big})
        for (const bool records : {false, true}) {
            ReaderSink sink;
            ASSERT_TRUE(FieldviewReader(sink.context()).read(write(binaryGrid(order, records))))
                << sink.errors.join('\n').toStdString();
            EXPECT_TRUE(sink.errors.isEmpty());
            EXPECT_EQ(g_nodeCoords, nullptr);
            ASSERT_EQ(sink.groups.size(), 1u);
            const RegionGroup& group = *sink.groups[0];
            EXPECT_EQ(group.name, "grid");
            ASSERT_EQ(group.regions.size(), 3u);
            EXPECT_EQ(group.regions[0]->name, "wall");
            EXPECT_EQ(cellCorners(*group.regions[0]), cornersOf({{1, 2, 3}, {1, 2, 3, 4}}));
            EXPECT_EQ(group.regions[1]->name, "inlet");
            EXPECT_EQ(cellCorners(*group.regions[1]), cornersOf({{3, 4, 5}}));
            EXPECT_EQ(group.regions[1]->points->GetNumberOfPoints(), 3);
            EXPECT_EQ(group.regions[2]->name, "wall");
            EXPECT_EQ(cellCorners(*group.regions[2]), cornersOf({{2, 3, 5}}));
        }
}

TEST_F(FieldviewReading, FewerFaceSectionsThanBoundaryTypesEndTheFile)
{
    // The last section's two records: its header of three numbers and its one triangle.
    const QByteArray grid = binaryGrid(ByteOrder::Big, true);
    ReaderSink sink;
    ASSERT_TRUE(FieldviewReader(sink.context()).read(write(grid.left(grid.size() - 20 - 24))))
        << sink.errors.join('\n').toStdString();
    ASSERT_EQ(sink.groups.size(), 1u);
    ASSERT_EQ(sink.groups[0]->regions.size(), 2u);
    EXPECT_EQ(sink.groups[0]->regions[1]->name, "inlet");
}

TEST_F(FieldviewReading, AsciiGivesARegionPerBoundaryTableEntry)
{
    for (const QByteArray lineEnd : {"\n", "\r\n"}) {
        ReaderSink sink;
        ASSERT_TRUE(FieldviewReader(sink.context()).read(write(asciiGrid(lineEnd), "grid.uns")))
            << sink.errors.join('\n').toStdString();
        ASSERT_EQ(sink.groups.size(), 1u);
        const RegionGroup& group = *sink.groups[0];
        ASSERT_EQ(group.regions.size(), 3u);
        EXPECT_EQ(group.regions[0]->name, "wall");
        EXPECT_EQ(cellCorners(*group.regions[0]), cornersOf({{1, 2, 3}, {1, 2, 3, 4}}));
        EXPECT_EQ(group.regions[1]->name, "inlet") << "the table line's integer plays no part";
        EXPECT_EQ(cellCorners(*group.regions[1]), cornersOf({{3, 4, 5}}));
        const Region& unused = *group.regions[2];
        EXPECT_EQ(unused.name, "unused");
        EXPECT_EQ(unused.polys->GetNumberOfCells(), 0);
        EXPECT_EQ(unused.points->GetNumberOfPoints(), 0);
        EXPECT_NE(unused.actor, nullptr);
    }
}

TEST_F(FieldviewReading, BadFilesAreReportedAndAddNothing)
{
    const QString missing = dir.filePath("missing.fv");
    {
        ReaderSink sink;
        EXPECT_FALSE(FieldviewReader(sink.context()).read(missing));
        EXPECT_EQ(sink.errors, QStringList("Unable to open Fieldview file:  " + missing));
    }

    const QByteArray good = binaryGrid(ByteOrder::Little, false);
    const QByteArray ascii = asciiGrid("\n");
    const struct {
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {binaryGrid(ByteOrder::Big, true, 1003), "Unable to find Nodes Section"},
        {good.left(200), "%1 ends within its boundary types."},
        {good.left(good.indexOf("pressure") + 100), "%1 ends within its node coordinates."},
        {good.left(good.size() - 4), "%1 ends within its face section 3."},
        {binaryGrid(ByteOrder::Little, false, 1001, 4), "Face section 2 of %1 names boundary type 4, but the file has 3."},
        {binaryGrid(ByteOrder::Little, false, 1001, 0), "Face section 2 of %1 names boundary type 0, but the file has 3."},
        {"FIELDVIEW 3 0\nNodes\n", "%1 has no Boundary Table."},
        {ascii.left(ascii.indexOf("Nodes")), "%1 has no Nodes section."},
        {QByteArray(ascii).replace("\n6\n", "\n600\n"), "%1 cannot hold the 600 nodes it announces."},
        {QByteArray(ascii).replace("1 3 1 2 3", "4 3 1 2 3"),
         "Line 18 of %1 is not a face of one of its 3 boundary table entries."},
        {QByteArray(ascii).replace("1 3 1 2 3", "1 5 1 2 3 4"),
         "Line 18 of %1 is not a face of one of its 3 boundary table entries."},
        {ascii.left(ascii.size() - 12), "%1 ends after 2 of its 3 faces."},
        {QByteArray(ascii).replace("1 3 1 2 3", "1 3 1 2 7"),
         "The cells of region \"wall\" use a node outside the file's 6 nodes."},
    };
    for (const auto& c : cases) {
        ReaderSink sink;
        const QString path = write(c.bytes);
        EXPECT_FALSE(FieldviewReader(sink.context()).read(path)) << c.message;
        EXPECT_EQ(sink.errors, QStringList(QString(c.message).replace("%1", path)));
        EXPECT_TRUE(sink.groups.empty()) << c.message;
        EXPECT_EQ(g_nodeCoords, nullptr);
    }
}
