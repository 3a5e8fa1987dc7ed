#include "importers/CfxReader.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/FixtureWriter.h"
#include "support/ReaderSink.h"
#include "CellCorners.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Cells = std::vector<std::vector<Corner>>;

// Node k (1-based) stands at (k, k * k, 1).
Corner node(int k)
{
    return {double(k), double(k * k), 1};
}

// A tetrahedron on nodes 5-8, then a hexahedron on 1-4 and 9-12; node 13 is used by nothing.
QByteArray mesh()
{
    QByteArray text = "written by a mesher\nCFX-5 mesh VERSION 1\n13 1 0 1 0 2 3\n";
    for (int k = 1; k <= 13; ++k) {
        text += QString("%1 %2 %3\n").arg(node(k)[0]).arg(node(k)[1]).arg(node(k)[2]).toLatin1();
        if (k == 2)
            text += "no node here\n";
    }
    return text + "5 6 7 8\n1 2 3 4 9 10 11 12\n"
                  "2 hidden\n 1 2\n1 other\n5\n"
                  "2 inlet\n1 1 1 4\n\n3 wall\n2 5\n1 6 2 1\n";
}

class CfxReading : public ::testing::Test
{
protected:
    QString write(const QByteArray& text)
    {
        const QString path = dir.filePath("pipe.cfx5");
        EXPECT_TRUE(FixtureWriter().text(text).save(path));
        return path;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(CfxReading, RegionRecordsGiveTheirElementFaces)
{
    for (const QByteArray lineEnd : {"\n", "\r\n"}) {
        ReaderSink sink;
        ASSERT_TRUE(CfxReader(sink.context()).read(write(mesh().replace("\n", lineEnd))));
        EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();
        ASSERT_EQ(sink.groups.size(), 1u);
        const RegionGroup& group = *sink.groups[0];
        EXPECT_EQ(group.name, "pipe");
        ASSERT_EQ(group.regions.size(), 2u) << "the empty record makes no region";
        EXPECT_EQ(group.regions[0]->name, "inlet");
        EXPECT_EQ(cellCorners(*group.regions[0]),
                  (Cells{{node(5), node(7), node(6)}, {node(5), node(8), node(7)}}));
        EXPECT_EQ(group.regions[1]->name, "wall");
        EXPECT_EQ(cellCorners(*group.regions[1]),
                  (Cells{{node(1), node(2), node(4), node(3)}, {node(1), node(9), node(11), node(3)}}))
            << "face 6 of the tetrahedron adds nothing";
    }
}

TEST_F(CfxReading, BadFilesAreReportedAndAddNothing)
{
    ReaderSink missing;
    const QString missingPath = dir.filePath("missing.cfx5");
    EXPECT_FALSE(CfxReader(missing.context()).read(missingPath));
    EXPECT_EQ(missing.errors, QStringList("Unable to open " + missingPath));

    const QByteArray good = mesh();
    const struct {
        QByteArray text;
        const char* message;
    } cases[] = {
        {"13 1 0 1 0 2 3\n", "%1 has no line naming its version."},
        {"version\n13 1 0\n", "Line 2 of %1 does not hold the mesh's seven counts."},
        {good.left(good.indexOf("3 wall")), "%1 ends before the mesh its counts announce."},
        {good.left(good.indexOf("5 6 7 8")), "%1 ends before the mesh its counts announce."},
        {QByteArray(good).replace("5 6 7 8", "5 6 7 14"), "Line 18 of %1 uses node 14 of the mesh's 13."},
        {QByteArray(good).replace("2 5\n", "3 5\n"), "Region \"wall\" of %1 lists element 3 of the mesh's 2."},
        {QByteArray(good).replace("13 1 0 1", "99999 1 0 1"), "%1 cannot hold the mesh its counts announce."},
    };
    for (const auto& c : cases) {
        ReaderSink sink;
        const QString path = write(c.text);
        EXPECT_FALSE(CfxReader(sink.context()).read(path)) << c.message;
        EXPECT_EQ(sink.errors.join('\n').toStdString(), QString(c.message).replace("%1", path).toStdString());
        EXPECT_TRUE(sink.groups.empty());
        EXPECT_EQ(g_nodeCoords, nullptr);
    }
}
