#include "importers/ScTetraReader.h"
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

// Node n stands at (n, n * n, 1 - n).
Corner node(int n)
{
    return {double(n), double(n * n), double(1 - n)};
}

constexpr int nodeCount = 10;

struct Element
{
    int type;
    std::vector<int> nodes;
};

// A hexahedron on nodes 0-7 and a tetrahedron on 1, 2, 5, 8.
const std::vector<Element> elements = {{38, {0, 1, 2, 3, 4, 5, 6, 7}}, {34, {1, 2, 5, 8}}};

struct RegionRecord
{
    QByteArray name;
    std::vector<std::pair<int, int>> entries;
};

constexpr int nameLength = 20;

void keyword(FixtureWriter& writer, const QByteArray& word)
{
    writer.text(word + QByteArray(32 - word.size(), ' '));
}

void ints(FixtureWriter& writer, int count, std::initializer_list<std::pair<int, int>> values)
{
    for (int i = 0; i < count; ++i) {
        int value = 0;
        for (const auto& v : values)
            if (v.first == i)
                value = v.second;
        writer.int32(value);
    }
}

// The element types with a record break after the first, then the node numbers in records
// of recordLength bytes: with 8, the tetrahedron's node 8 equals the record length inside a
// record, and must be taken as a node number.
QByteArray preFile(Order order, int realSize, const std::vector<RegionRecord>& regions, int recordLength = 8)
{
    FixtureWriter writer(order);
    writer.text("SC/Tetra pre file\n");
    keyword(writer, "LS_Elements");
    ints(writer, 23, {{7, 1}, {15, int(elements.size())}});
    for (size_t e = 0; e < elements.size(); ++e) {
        writer.int32(elements[e].type);
        if (e == 0)
            writer.int32(4).int32(4 * int(elements.size() - 1));
    }
    ints(writer, 15, {{14, recordLength}});
    int written = 0;
    int allNodes = 0;
    for (const Element& element : elements)
        allNodes += int(element.nodes.size());
    for (const Element& element : elements) {
        for (int n : element.nodes) {
            if (written > 0 && written % (recordLength / 4) == 0)
                writer.int32(recordLength).int32(std::min(recordLength, 4 * (allNodes - written)));
            writer.int32(n);
            ++written;
        }
    }
    writer.int32(0);
    keyword(writer, "LS_Nodes");
    ints(writer, 23, {{15, nodeCount}, {18, realSize}});
    for (int axis = 0; axis < 3; ++axis) {
        if (axis > 0)
            ints(writer, 7, {});
        for (int n = 0; n < nodeCount; ++n)
            realSize == 4 ? writer.float32(float(node(n)[size_t(axis)])) : writer.float64(node(n)[size_t(axis)]);
    }
    keyword(writer, "LS_SctRegions");
    ints(writer, 24, {{15, int(regions.size())}, {23, nameLength}});
    for (const RegionRecord& region : regions) {
        ints(writer, 7, {});
        writer.text(region.name + QByteArray(nameLength - region.name.size(), '\0'));
        ints(writer, 15, {{11, int(region.entries.size())}});
        for (const auto& entry : region.entries)
            writer.int32(entry.first);
        ints(writer, 7, {});
        for (const auto& entry : region.entries)
            writer.int32(entry.second);
    }
    return writer.bytes();
}

std::vector<Corner> face(std::initializer_list<int> nodes)
{
    std::vector<Corner> corners;
    for (int n : nodes)
        corners.push_back(node(n));
    return corners;
}

const std::vector<RegionRecord> regions = {{"  outer   wall ", {{0, -1}}}, {"tets", {{1, 0}, {1, 3}, {1, 7}}}};

class ScTetraReading : public ::testing::Test
{
protected:
    QString write(const QByteArray& bytes)
    {
        const QString path = dir.filePath("model.pre");
        EXPECT_TRUE(FixtureWriter().text(bytes).save(path));
        return path;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ScTetraReading, RegionRecordsGiveTheirElementFaces)
{
    const struct {
        Order order;
        int realSize;
    } variants[] = {{Order::Little, 8}, {Order::Big, 8}, {Order::Little, 4}};
    for (const auto& v : variants) {
        ReaderSink sink;
        ASSERT_TRUE(ScTetraReader(sink.context()).read(write(preFile(v.order, v.realSize, regions))));
        EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();
        EXPECT_EQ(g_nodeCoords, nullptr);
        ASSERT_EQ(sink.groups.size(), 1u);
        const RegionGroup& group = *sink.groups[0];
        EXPECT_EQ(group.name, "model");
        ASSERT_EQ(group.regions.size(), 2u);
        const Region& outer = *group.regions[0];
        EXPECT_EQ(outer.name, "outer wall");
        EXPECT_FALSE(outer.visible) << "a region of whole elements is hidden";
        EXPECT_EQ(cellCorners(outer), (Cells{face({0, 1, 5, 4}), face({1, 2, 6, 5}), face({3, 0, 4, 7}),
                                             face({2, 3, 7, 6}), face({0, 3, 2, 1}), face({4, 5, 6, 7})}));
        const Region& tets = *group.regions[1];
        EXPECT_EQ(tets.name, "tets");
        EXPECT_TRUE(tets.visible);
        EXPECT_EQ(cellCorners(tets), (Cells{face({2, 5, 8}), face({1, 5, 2})})) << "face 7 adds nothing";
    }
}

TEST_F(ScTetraReading, BadFilesAreReportedAndAddNothing)
{
    ReaderSink missing;
    const QString missingPath = dir.filePath("missing.pre");
    EXPECT_FALSE(ScTetraReader(missing.context()).read(missingPath));
    EXPECT_EQ(missing.errors, QStringList("Unable to open file: " + missingPath));

    const QByteArray good = preFile(Order::Little, 8, regions);
    const int regionSection = good.indexOf("LS_SctRegions");
    QByteArray badElement = good;
    // The first entry of the first region names element 9.
    badElement[regionSection + 32 + 24 * 4 + 28 + nameLength + 15 * 4] = 9;
    const struct {
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {good.left(regionSection), "%1 has no LS_SctRegions section."},
        {good.left(good.indexOf("LS_Nodes") + 200), "The LS_Nodes section of %1 is cut short or corrupt."},
        {good.left(regionSection + 200), "The LS_SctRegions section of %1 is cut short or corrupt."},
        {badElement, "Region \"outer wall\" of %1 lists element 9 of the file's 2."},
        {"no sections at all", "%1 has no LS_Elements section."},
    };
    for (const auto& c : cases) {
        ReaderSink sink;
        const QString path = write(c.bytes);
        EXPECT_FALSE(ScTetraReader(sink.context()).read(path)) << c.message;
        EXPECT_EQ(sink.errors.join('\n').toStdString(), QString(c.message).replace("%1", path).toStdString());
        EXPECT_TRUE(sink.groups.empty());
        EXPECT_EQ(g_nodeCoords, nullptr);
    }
}
