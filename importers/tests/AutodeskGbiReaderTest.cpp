#include "importers/AutodeskGbiReader.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/FixtureWriter.h"
#include "support/ReaderSink.h"
#include "CellCorners.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Cells = std::vector<std::vector<Corner>>;

// Node k (1-based, by line) stands at (k, 0, k * k); the numbers written on the lines differ.
Corner node(int k)
{
    return {double(k), 0, double(k * k)};
}

QByteArray model(int nodeCount = 5)
{
    QByteArray text = "*** Header\nsome text\n*** Summary\n" + QByteArray::number(nodeCount) + " 3\n*** Nodes\n";
    for (int k = 1; k <= 5; ++k)
        text += QString("%1 %2 %3 %4\n").arg(100 + k).arg(node(k)[0]).arg(node(k)[1]).arg(node(k)[2]).toLatin1();
    // Surface 7 has 12 items (four lines skipped), surface 8 no faces (one line skipped),
    // surface 9 three items (two lines skipped).
    return text + "*** Surface Connectivity Data\n"
                  "7 0 2 12\na\nb\nc\nd\n1 1 2 3 0\n2 2 3 4 5\n"
                  "8 0 0 0\nskipped\n"
                  "9 0 1 3\nskipped\nskipped\n1 3 4 5 0\n"
                  "-1\n*** End\n";
}

class GbiReading : public ::testing::Test
{
protected:
    QString write(const QByteArray& text)
    {
        const QString path = dir.filePath("model.gbi");
        EXPECT_TRUE(FixtureWriter().text(text).save(path));
        return path;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(GbiReading, SurfacesWithFacesBecomeRegions)
{
    for (const QByteArray lineEnd : {"\n", "\r\n"}) {
        ReaderSink sink;
        ASSERT_TRUE(AutodeskGbiReader(sink.context()).read(write(model().replace("\n", lineEnd))));
        EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();
        ASSERT_EQ(sink.groups.size(), 1u);
        const RegionGroup& group = *sink.groups[0];
        EXPECT_EQ(group.name, "model");
        ASSERT_EQ(group.regions.size(), 2u);
        EXPECT_EQ(group.regions[0]->name, "Surface 7");
        EXPECT_EQ(cellCorners(*group.regions[0]),
                  (Cells{{node(1), node(2), node(3)}, {node(2), node(3), node(4), node(5)}}));
        EXPECT_EQ(group.regions[1]->name, "Surface 9");
        EXPECT_EQ(cellCorners(*group.regions[1]), (Cells{{node(3), node(4), node(5)}}));
    }
}

TEST_F(GbiReading, FourthNodeBeyondTheNodeCountMakesATriangle)
{
    ReaderSink sink;
    ASSERT_TRUE(AutodeskGbiReader(sink.context()).read(write(model(4).replace("1 3 4 5 0", "1 1 2 3 0"))));
    ASSERT_EQ(sink.groups.size(), 1u);
    EXPECT_EQ(cellCorners(*sink.groups[0]->regions[0]), (Cells{{node(1), node(2), node(3)}, {node(2), node(3), node(4)}}));
}

TEST_F(GbiReading, BadFilesAreReportedAndAddNothing)
{
    ReaderSink missing;
    const QString missingPath = dir.filePath("missing.gbi");
    EXPECT_FALSE(AutodeskGbiReader(missing.context()).read(missingPath));
    EXPECT_EQ(missing.errors, QStringList("Unable to open " + missingPath));

    const QByteArray good = model();
    const struct {
        QByteArray text;
        const char* message;
    } cases[] = {
        {good.left(good.indexOf("-1\n")), "%1 ends inside its surface list."},
        {good.left(good.indexOf("104 ")), "%1 ends after 3 of its 5 nodes."},
        {QByteArray(good).replace("2 2 3 4 5", "2 2 3 x 5"), "Line 18 of %1 is not a face line."},
        {QByteArray(good).replace("1 3 4 5 0", "1 3 4 6 0"),
         "The cells of region \"Surface 9\" use a node outside the file's 5 nodes."},
        {QByteArray(good).replace("*** Summary\n5", "*** Summary\n5000"),
         "The summary of %1 holds no node count it can hold."},
        {"", "%1 holds no cells that can be shown."},
        {good.left(good.indexOf("*** Surface")), "%1 holds no cells that can be shown."},
    };
    for (const auto& c : cases) {
        ReaderSink sink;
        const QString path = write(c.text);
        EXPECT_FALSE(AutodeskGbiReader(sink.context()).read(path)) << c.message;
        EXPECT_EQ(sink.errors.join('\n').toStdString(), QString(c.message).replace("%1", path).toStdString());
        EXPECT_TRUE(sink.groups.empty());
        EXPECT_EQ(g_nodeCoords, nullptr);
    }
}
