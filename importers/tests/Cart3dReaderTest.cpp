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
        const RegionGroup& group = *sink.groups[0];
        EXPECT_EQ(group.name, "surface");
        ASSERT_EQ(group.regions.size(), 2u);

        const Region& three = *group.regions[0];
        EXPECT_EQ(three.name, "3");
        EXPECT_EQ(three.id, 3);
        EXPECT_EQ(three.points->GetNumberOfPoints(), 4);
        EXPECT_EQ(cellCorners(three), (std::vector<std::vector<Corner>>{{nodes[0], nodes[1], nodes[2]},
                                                                        {nodes[0], nodes[2], nodes[3]}}));
        EXPECT_NE(three.actor, nullptr);

        const Region& one = *group.regions[1];
        EXPECT_EQ(one.name, "1");
        EXPECT_EQ(one.id, 1);
        EXPECT_EQ(one.points->GetNumberOfPoints(), 3) << "a region holds only its own nodes";
        EXPECT_EQ(cellCorners(one), (std::vector<std::vector<Corner>>{{nodes[1], nodes[4], nodes[3]}}));
        EXPECT_FALSE(one.color[0] >= 0.0f) << "colour is left to the import command";
    }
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
        {"6 3\n", "%1 does not begin with its node and triangle counts."},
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
