#include "importers/Cart3dReader.h"
#include "importers/ConvergeCfdReader.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/FixtureWriter.h"
#include "support/ReaderSink.h"
#include "CellCorners.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const Corner nodes[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {9, 9, 9}};

// Six nodes, the last used by no triangle, and triangles tagged 3, 1, 3.
QByteArray surfaceText(const QByteArray& firstNumber, const QByteArray& lineEnd)
{
    QByteArray text = firstNumber + " 6 3" + lineEnd;
    for (int i = 0; i < 6; ++i)
        text += QString("%1 %2 %3 %4").arg(i + 1).arg(nodes[i][0], 0, 'f', 6).arg(nodes[i][1], 0, 'f', 6)
                    .arg(nodes[i][2], 0, 'f', 6).toLatin1() + lineEnd;
    return text + "1 2 3 3" + lineEnd + "2 5 4 1" + lineEnd + "1 3 4 3" + lineEnd;
}

// The same surface as Cart3D writes it: the counts alone, x y z per node, the triangles'
// nodes, then a block of component numbers.
QByteArray cart3dText()
{
    QByteArray text = "       6       3\n";
    for (const Corner& p : nodes)
        text += QString::asprintf("%15.7f%15.7f%15.7f\n", p[0], p[1], p[2]).toLatin1();
    return text + "     1     2     3\n     2     5     4\n     1     3     4\n     3\n     1\n     3\n";
}

// As Fortran unformatted records, a record per block.
FixtureWriter cart3dBinary(FixtureWriter::ByteOrder order, bool doublePrecision)
{
    FixtureWriter file(order);
    file.beginRecord().int32(6).int32(3).endRecord().beginRecord();
    for (const Corner& p : nodes)
        for (double value : p)
            doublePrecision ? file.float64(value) : file.float32(float(value));
    file.endRecord().beginRecord();
    for (int n : {1, 2, 3, 2, 5, 4, 1, 3, 4})
        file.int32(n);
    file.endRecord().beginRecord();
    for (int component : {3, 1, 3})
        file.int32(component);
    return file.endRecord();
}

// Tags 3, 1, 3 on the triangles (1 2 3), (2 5 4), (1 3 4).
void expectThreeTaggedTriangles(const RegionGroup& group)
{
    ASSERT_EQ(group.regions.size(), 2u);
    const Region& three = *group.regions[0];
    EXPECT_EQ(three.name, "3");
    EXPECT_EQ(three.id, 3);
    EXPECT_EQ(three.points->GetNumberOfPoints(), 4);
    EXPECT_EQ(cellCorners(three),
              (std::vector<std::vector<Corner>>{{nodes[0], nodes[1], nodes[2]}, {nodes[0], nodes[2], nodes[3]}}));
    EXPECT_NE(three.actor, nullptr);

    const Region& one = *group.regions[1];
    EXPECT_EQ(one.name, "1");
    EXPECT_EQ(one.id, 1);
    EXPECT_EQ(one.points->GetNumberOfPoints(), 3) << "a region holds only its own nodes";
    EXPECT_EQ(cellCorners(one), (std::vector<std::vector<Corner>>{{nodes[1], nodes[4], nodes[3]}}));
    EXPECT_FALSE(one.color[0] >= 0.0f) << "colour is left to the import command";
}

class Cart3dReading : public ::testing::Test
{
protected:
    QString write(const QByteArray& text, const QString& name = "surface.dat")
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(FixtureWriter().text(text).save(path));
        return path;
    }

    QTemporaryDir dir;
    ReaderSink sink;
};

} // namespace

TEST_F(Cart3dReading, MakesOneRegionPerTagInOrderOfFirstUse)
{
    const struct {
        const char* firstNumber;
        const char* lineEnd;
    } variants[] = {{"0", "\n"}, {"5", "\r\n"}};
    for (const auto& v : variants) {
        ReaderSink sink;
        ASSERT_TRUE(Cart3dReader(sink.context()).read(write(surfaceText(v.firstNumber, v.lineEnd))));
        EXPECT_TRUE(sink.errors.isEmpty());
        EXPECT_EQ(g_nodeCoords, nullptr);
        ASSERT_EQ(sink.groups.size(), 1u);
        EXPECT_EQ(sink.groups[0]->name, "surface");
        expectThreeTaggedTriangles(*sink.groups[0]);
    }
}

TEST_F(Cart3dReading, Cart3dsOwnFilesGiveARegionPerComponent)
{
    using Order = FixtureWriter::ByteOrder;
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"text", cart3dText()},
        {"text, CRLF", cart3dText().replace("\n", "\r\n")},
        {"big-endian records", cart3dBinary(Order::Big, false).bytes()},
        {"little-endian records", cart3dBinary(Order::Little, false).bytes()},
        {"big-endian records of doubles", cart3dBinary(Order::Big, true).bytes()},
    };
    for (const auto& f : files) {
        ReaderSink sink;
        ASSERT_TRUE(Cart3dReader(sink.context()).read(write(f.bytes, "wing.tri"))) << f.name << ": "
                                                                                   << qPrintable(sink.errors.join('\n'));
        EXPECT_TRUE(sink.errors.isEmpty()) << f.name;
        ASSERT_EQ(sink.groups.size(), 1u) << f.name;
        EXPECT_EQ(sink.groups[0]->name, "wing");
        SCOPED_TRACE(f.name);
        expectThreeTaggedTriangles(*sink.groups[0]);
    }
}

TEST_F(Cart3dReading, BadCart3dFilesSayWhatTheyHold)
{
    using Order = FixtureWriter::ByteOrder;
    const QByteArray text = cart3dText();
    const QByteArray binary = cart3dBinary(Order::Big, false).bytes();
    QByteArray wrongClosing = binary;
    // The last marker: the component record's closing length.
    wrongClosing[wrongClosing.size() - 1] = 13;
    // Four numbers a node.
    FixtureWriter wideNodes(Order::Big);
    wideNodes.beginRecord().int32(6).int32(3).endRecord().beginRecord();
    for (int i = 0; i < 24; ++i)
        wideNodes.float32(0);
    wideNodes.endRecord().text(binary.mid(16 + 80));
    const struct {
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {text.left(text.size() - 8), "%1 ends after 2 of the component numbers of its 3 triangles."},
        {text.left(text.indexOf("     1     2     3")), "%1 ends after 0 of its 3 triangles."},
        {QByteArray(text).replace("     2     5     4", "     2     x     4"),
         "Line 9 of %1 holds \"x\" where a node number of triangle 2 should be."},
        {QByteArray(text).replace("1.0000000", "1.0OOOOOO"),
         "Line 3 of %1 holds \"1.0OOOOOO\" where a coordinate of node 2 should be."},
        {"       6  100000000\n" + text.mid(17), "%1 cannot hold the 6 nodes and 100000000 triangles it announces."},
        {binary.left(binary.size() - 6), "%1 ends inside its component record."},
        {wrongClosing, "The component record of %1 does not end with the length it begins with."},
        {wideNodes.bytes(),
         "The node record of %1 holds 96 bytes, not the 12 or 24 bytes a node of its 6 nodes (single or double "
         "precision)."},
    };
    for (const auto& c : cases) {
        ReaderSink sink;
        const QString path = write(c.bytes, "wing.tri");
        EXPECT_FALSE(Cart3dReader(sink.context()).read(path)) << c.message;
        EXPECT_EQ(sink.errors, QStringList(QString(c.message).replace("%1", path)));
        EXPECT_TRUE(sink.groups.empty()) << c.message;
        EXPECT_EQ(g_nodeCoords, nullptr);
    }

    // CONVERGE files are of the tagged layout alone.
    const QString path = write(text);
    EXPECT_FALSE(ConvergeCfdReader(sink.context()).read(path));
    EXPECT_EQ(sink.errors, QStringList(path + " begins with two numbers, as a Cart3D surface does, not with the three "
                                              "whose second and third are the node and triangle counts."));
    EXPECT_TRUE(sink.groups.empty());
}

TEST_F(Cart3dReading, ConvergeFilesAreReadTheSameWay)
{
    const QString path = write(surfaceText("0", "\n"));
    ReaderSink cart3d;
    ASSERT_TRUE(Cart3dReader(cart3d.context()).read(path));
    ASSERT_TRUE(ConvergeCfdReader(sink.context()).read(path));
    ASSERT_EQ(sink.groups.size(), 1u);
    const RegionGroup& a = *cart3d.groups[0];
    const RegionGroup& b = *sink.groups[0];
    EXPECT_EQ(a.name, b.name);
    ASSERT_EQ(a.regions.size(), b.regions.size());
    for (size_t i = 0; i < a.regions.size(); ++i) {
        EXPECT_EQ(a.regions[i]->name, b.regions[i]->name);
        EXPECT_EQ(cellCorners(*a.regions[i]), cellCorners(*b.regions[i]));
    }
}

TEST_F(Cart3dReading, BadFilesAreReportedAndAddNothing)
{
    const QByteArray good = surfaceText("0", "\n");
    const QList<QByteArray> lines = good.split('\n');
    auto firstLines = [&lines](int count) { return lines.mid(0, count).join('\n') + '\n'; };
    auto replaceLine = [&lines](int index, const QByteArray& line) {
        QList<QByteArray> changed = lines;
        changed[index] = line;
        return changed.join('\n');
    };

    const QString missing = dir.filePath("missing.dat");
    EXPECT_FALSE(Cart3dReader(sink.context()).read(missing));
    EXPECT_EQ(sink.errors, QStringList("Unable to open file: " + missing));

    const struct {
        QByteArray text;
        const char* message;
    } cases[] = {
        {"", "%1 does not begin with its node and triangle counts."},
        {"6\n", "%1 does not begin with its node and triangle counts."},
        {"6 3\n", "%1 cannot hold the 6 nodes and 3 triangles it announces."},
        {"six 3 3\n", "%1 does not begin with its node and triangle counts."},
        {"0 -1 3\n" + good.mid(6), "%1 cannot hold the -1 nodes and 3 triangles it announces."},
        {"0 100000000 3\n" + good.mid(6), "%1 cannot hold the 100000000 nodes and 3 triangles it announces."},
        {firstLines(5), "%1 ends after 4 of its 6 nodes."},
        {firstLines(8), "%1 ends after 1 of its 3 triangles."},
        {replaceLine(3, "3 1.0 one 0.0"), "Line 4 of %1 is not a node line."},
        {replaceLine(8, "2 5 x 1"), "Line 9 of %1 is not a triangle line."},
        {replaceLine(8, "2 7 4 1"), "The cells of region \"1\" use a node outside the file's 6 nodes."},
        {replaceLine(8, "2 0 4 1"), "The cells of region \"1\" use a node outside the file's 6 nodes."},
    };
    for (const auto& c : cases) {
        ReaderSink sink;
        const QString path = write(c.text);
        EXPECT_FALSE(Cart3dReader(sink.context()).read(path)) << c.message;
        EXPECT_EQ(sink.errors, QStringList(QString(c.message).replace("%1", path)));
        EXPECT_TRUE(sink.groups.empty()) << c.message;
        EXPECT_EQ(g_nodeCoords, nullptr);
    }
}
