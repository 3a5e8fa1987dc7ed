#include "importers/ByteOrder.h"
#include "importers/MeshImporter.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/FixtureWriter.h"
#include "support/ReaderSink.h"
#include "CellCorners.h"

#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <cmath>
#include <cstdint>

namespace {

// Opens the shared steps of the readers to the tests.
class ContractReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    using MeshReader::allocateNodeTable;
    using MeshReader::compactPendingCells;
    using MeshReader::readGroup;
};

Region* regionWithCells(std::vector<int> cells, int cellCount)
{
    auto* region = new Region;
    region->name = QString::number(cellCount);
    region->pendingCells = std::move(cells);
    region->pendingCellCount = cellCount;
    return region;
}

} // namespace

TEST(ImporterContract, GroupNameIsTheFileBaseName)
{
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:/mesh/wing.v2.cas", "wing.v2"}, {"model.cas", "model"},         {"/data/model", ""},
        {".cas", ""},                       {"C:/run.3/mesh", "run"},       {"/x.cas", "/x"},
        {"C:/a/b.c/mesh.msh", "mesh"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(groupNameFromPath(c.path), c.name) << c.path;
}

TEST(ImporterContract, FieldNumbersTakeTheExponentWithoutItsLetter)
{
    const struct {
        const char* field;
        double value;
    } cases[] = {
        {"1.5-3", 0.0015}, {"-2.5+2", -250.0}, {"1.0E+5", 100000.0}, {"  7.25 ", 7.25}, {"1-3", 0.0},
        {"word", 0.0},     {"3.0e-2", 0.03},   {"1.5E-3", 0.0015},   {"-1.5-3", -0.0015}, {"12", 12.0},
        {"", 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(parseFieldNumber(c.field), c.value) << c.field;
}

TEST(ImporterContract, ReverseBytesSwapsInPlace)
{
    unsigned char four[4] = {0x01, 0x02, 0x03, 0x04};
    reverseBytes(four, 4);
    EXPECT_EQ(four[0], 0x04);
    EXPECT_EQ(four[1], 0x03);
    EXPECT_EQ(four[2], 0x02);
    EXPECT_EQ(four[3], 0x01);

    const double value = 1234.5;
    const QByteArray big = FixtureWriter(FixtureWriter::ByteOrder::Big).float64(value).bytes();
    const QByteArray little = FixtureWriter(FixtureWriter::ByteOrder::Little).float64(value).bytes();
    QByteArray swapped = big;
    reverseBytes(swapped.data(), 8);
    EXPECT_EQ(swapped, little);

    for (int n : {0, -4}) {
        unsigned char bytes[2] = {0x01, 0x02};
        reverseBytes(bytes, n);
        EXPECT_EQ(bytes[0], 0x01) << n;
        EXPECT_EQ(bytes[1], 0x02) << n;
    }
}

TEST(ImporterContract, NodeTableLivesForOneReadAndReportsMemoryFailure)
{
    {
        NodeTable table;
        ASSERT_TRUE(table.allocate(2));
        ASSERT_NE(g_nodeCoords, nullptr);
        table.set(1, 4.0, 5.0, 6.0);
        EXPECT_EQ(g_nodeCoords[3], 4.0);
        EXPECT_EQ(table.node(1)[2], 6.0);
    }
    EXPECT_EQ(g_nodeCoords, nullptr);

    const qint64 huge = qint64(1) << 50;
    ReaderSink sink;
    {
        NodeTable table;
        EXPECT_FALSE(ContractReader(sink.context()).allocateNodeTable(table, huge));
        EXPECT_EQ(g_nodeCoords, nullptr);
    }
    EXPECT_EQ(sink.errors,
              QStringList({"Memory allocation error.  1125899906842624 nodes, 27021597764222976 bytes requested."}));
    EXPECT_EQ(nodeTableMemoryMessage(1000), "Memory allocation error.  1000 nodes, 24000 bytes requested.");
}

TEST(ImporterContract, CompactionGivesEachRegionOnlyTheNodesItUses)
{
    NodeTable nodes;
    ASSERT_TRUE(nodes.allocate(6));
    for (int i = 0; i < 6; ++i)
        nodes.set(i, i, 10.0 * i, 0.5 * i * i);

    RegionGroup group;
    group.regions.push_back(regionWithCells({3, 4, 1, 2, 4, 5, 4, 2, 1}, 2));
    group.regions.push_back(regionWithCells({}, 0));
    ReaderSink sink;
    ASSERT_TRUE(ContractReader(sink.context()).compactPendingCells(group, nodes));
    EXPECT_TRUE(sink.errors.isEmpty());

    Region* first = group.regions[0];
    EXPECT_TRUE(first->pendingCells.empty());
    EXPECT_EQ(first->pendingCellCount, 0);
    EXPECT_EQ(first->points->GetNumberOfPoints(), 4) << "only nodes 1, 2, 4 and 5";
    auto node = [](int i) { return Corner{double(i), 10.0 * i, 0.5 * i * i}; };
    const std::vector<std::vector<Corner>> expected = {{node(4), node(1), node(2)},
                                                       {node(5), node(4), node(2), node(1)}};
    EXPECT_EQ(cellCorners(*first), expected);
    EXPECT_NE(first->actor, nullptr);

    Region* empty = group.regions[1];
    ASSERT_NE(empty->points, nullptr);
    ASSERT_NE(empty->polys, nullptr);
    EXPECT_EQ(empty->points->GetNumberOfPoints(), 0);
    EXPECT_EQ(empty->polys->GetNumberOfCells(), 0);
}

TEST(ImporterContract, CompactionRefusesCellsOutsideTheNodeTable)
{
    NodeTable nodes;
    ASSERT_TRUE(nodes.allocate(3));
    for (int i = 0; i < 3; ++i)
        nodes.set(i, i, 0, 0);
    const struct {
        std::vector<int> cells;
        const char* message;
    } cases[] = {
        {{3, 0, 1, 3}, "The cells of region \"1\" use a node outside the file's 3 nodes."},
        {{3, 0, -1, 2}, "The cells of region \"1\" use a node outside the file's 3 nodes."},
        {{4, 0, 1, 2}, "The cells of region \"1\" are incomplete."},
        {{-2, 0, 1}, "The cells of region \"1\" are incomplete."},
    };
    for (const auto& c : cases) {
        RegionGroup group;
        group.regions.push_back(regionWithCells(c.cells, 1));
        ReaderSink sink;
        EXPECT_FALSE(ContractReader(sink.context()).compactPendingCells(group, nodes));
        EXPECT_EQ(sink.errors, QStringList(c.message));
    }
}

TEST(ImporterContract, AReadWithoutCellsFailsAndAddsNoGroup)
{
    NodeTable nodes;
    ASSERT_TRUE(nodes.allocate(3));
    for (int i = 0; i < 3; ++i)
        nodes.set(i, i, 0, 0);
    ReaderSink sink;
    const ContractReader reader(sink.context());
    auto regions = [&](std::vector<std::vector<int>> cells) {
        return [&nodes, &reader, cells](RegionGroup& group) {
            for (const std::vector<int>& list : cells)
                group.regions.push_back(regionWithCells(list, list.empty() ? 0 : 1));
            return reader.compactPendingCells(group, nodes);
        };
    };
    EXPECT_FALSE(reader.readGroup("/data/empty.msh", regions({})));
    EXPECT_FALSE(reader.readGroup("/data/zones.msh", regions({{}, {}})));
    EXPECT_EQ(sink.errors, QStringList({"/data/empty.msh holds no cells that can be shown.",
                                        "/data/zones.msh holds no cells that can be shown."}));
    EXPECT_TRUE(sink.groups.empty());

    EXPECT_TRUE(reader.readGroup("/data/one.msh", regions({{}, {3, 0, 1, 2}})));
    ASSERT_EQ(sink.groups.size(), 1u);
    EXPECT_EQ(sink.groups[0]->name, "one");
    EXPECT_EQ(sink.errors.size(), 2);
}

TEST(FixtureWriter, WritesNumbersInEitherByteOrderAndFramesRecords)
{
    FixtureWriter writer(FixtureWriter::ByteOrder::Big);
    writer.int32(0x01020304).setByteOrder(FixtureWriter::ByteOrder::Little).int32(0x01020304);
    EXPECT_EQ(writer.bytes(), QByteArray::fromHex("0102030404030201"));

    FixtureWriter record(FixtureWriter::ByteOrder::Big);
    record.text("ab").beginRecord().float32(1.0f).float64(-2.0).endRecord();
    EXPECT_EQ(record.bytes(), QByteArray::fromHex("6162" "0000000c" "3f800000" "c000000000000000" "0000000c"));
}

// A node that is not finite, or a double beyond the floats' range that a region's points cannot
// hold, is refused wherever the reader took it from; a node no cell uses never reaches a region.
TEST(ImporterContract, AReadWithANodeThatIsNotFiniteFailsAndAddsNoGroup)
{
    const struct {
        double value;
        int node;
        bool refused;
    } cases[] = {
        {std::nan(""), 1, true},
        {-HUGE_VAL, 2, true},
        {1e39, 0, true},
        {std::nan(""), 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        NodeTable nodes;
        ASSERT_TRUE(nodes.allocate(4));
        for (int i = 0; i < 4; ++i)
            nodes.set(i, i == c.node ? c.value : i, 1, 0);
        ReaderSink sink;
        const ContractReader reader(sink.context());
        const bool read = reader.readGroup("/data/wing.msh", [&](RegionGroup& group) {
            group.regions.push_back(regionWithCells({3, 0, 1, 2}, 1));
            return reader.compactPendingCells(group, nodes);
        });
        EXPECT_EQ(read, !c.refused);
        EXPECT_EQ(sink.groups.size(), c.refused ? 0u : 1u);
        EXPECT_EQ(sink.errors, c.refused ? QStringList("Unable to read /data/wing.msh: region \"1\": a vertex has a "
                                                       "coordinate that is not a finite number.")
                                         : QStringList());
    }
}
