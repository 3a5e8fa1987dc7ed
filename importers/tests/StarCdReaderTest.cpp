#include "importers/StarCdReader.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/FixtureWriter.h"
#include "support/ReaderSink.h"
#include "CellCorners.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Cells = std::vector<std::vector<Corner>>;

// Vertex ID 10 (k + 1) stands at (k, k * k, 1).
Corner vertex(int id)
{
    const double k = id / 10 - 1;
    return {k, k * k, 1};
}

QByteArray vertexFile(const QByteArray& lineEnd)
{
    QByteArray text = "PROSTAR_VERTEX" + lineEnd + "4000 0 0 0 0 0 0 0" + lineEnd;
    for (int id = 10; id <= 50; id += 10) {
        text += QString("%1 %2 %3 %4").arg(id).arg(vertex(id)[0]).arg(vertex(id)[1]).arg(vertex(id)[2]).toLatin1()
                + lineEnd;
        if (id == 20)
            text += lineEnd;
    }
    return text;
}

// As pro-STAR writes it: I9, 6X, then three fields of 16 (G16.9), negative numbers touching
// the field before them, and one line of numbers that fill their fields.
QByteArray fixedVertexFile()
{
    QByteArray text = "PROSTAR_VERTEX\n4000         5         0         0         0         0         0         0\n";
    for (int id = 10; id <= 40; id += 10) {
        const Corner p = vertex(id);
        text += QString::asprintf("%9d      %16.9E%16.9E%16.9E\n", id, -p[0], -p[1], -p[2]).toLatin1();
    }
    return text + "       50      4.0000000000E+001.6000000000E+011.0000000000E+00\n";
}

Corner negated(const Corner& p)
{
    return {-p[0], -p[1], -p[2]};
}

class StarCdReading : public ::testing::Test
{
protected:
    QString write(const QByteArray& vertices, const QByteArray& faces)
    {
        const QString path = dir.filePath("surface.vrt");
        EXPECT_TRUE(FixtureWriter().text(vertices).save(path));
        if (!faces.isNull()) {
            EXPECT_TRUE(FixtureWriter().text(faces).save(dir.filePath("surface.bnd")));
        }
        return path;
    }

    QTemporaryDir dir;
    ReaderSink sink;
};

} // namespace

TEST_F(StarCdReading, FacesComeInReversedIntoOneLooseRegion)
{
    for (const QByteArray lineEnd : {"\n", "\r\n"}) {
        ReaderSink sink;
        const QString path = write(vertexFile(lineEnd), "1 10 20 30 30 1" + lineEnd + "2 10 30 40 50 2" + lineEnd);
        ASSERT_TRUE(StarCdReader(sink.context()).read(path));
        EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();
        EXPECT_TRUE(sink.groups.empty());
        ASSERT_EQ(sink.regions.size(), 1u);
        const Region& region = *sink.regions[0];
        EXPECT_EQ(region.name, "tmpRegion");
        EXPECT_EQ(cellCorners(region), (Cells{{vertex(10), vertex(30), vertex(20)},
                                              {vertex(10), vertex(50), vertex(40), vertex(30)}}));
        EXPECT_NE(region.actor, nullptr);
    }
}

TEST_F(StarCdReading, BoundaryFilesReadAsProStarWritesThem)
{
    // The header of both files is the file's kind and a line of counts that is no record;
    // faces carry their region and patch numbers and the boundary type after the vertices.
    const QByteArray faces = "PROSTAR_BOUNDARY\n4000 2 0 0 0 0 0 0\n"
                             "         1        10        20        30        30         1         0  WALL\n"
                             "         2        10        30        40        50         2         0  INLET\n";
    ASSERT_TRUE(StarCdReader(sink.context()).read(write(vertexFile("\n"), faces))) << qPrintable(sink.errors.join('\n'));
    EXPECT_TRUE(sink.errors.isEmpty()) << qPrintable(sink.errors.join('\n'));
    ASSERT_EQ(sink.regions.size(), 1u);
    EXPECT_EQ(cellCorners(*sink.regions[0]), (Cells{{vertex(10), vertex(30), vertex(20)},
                                                    {vertex(10), vertex(50), vertex(40), vertex(30)}}));
}

TEST_F(StarCdReading, FixedColumnVerticesAreReadWhetherTheirNumbersTouchOrNot)
{
    const QString path = write(fixedVertexFile(), "1 10 20 30 30 1\n2 10 30 40 50 2\n");
    ASSERT_TRUE(StarCdReader(sink.context()).read(path)) << qPrintable(sink.errors.join('\n'));
    EXPECT_TRUE(sink.errors.isEmpty()) << qPrintable(sink.errors.join('\n'));
    ASSERT_EQ(sink.regions.size(), 1u);
    EXPECT_EQ(sink.regions[0]->points->GetNumberOfPoints(), 5);
    EXPECT_EQ(cellCorners(*sink.regions[0]),
              (Cells{{negated(vertex(10)), negated(vertex(30)), negated(vertex(20))},
                     {negated(vertex(10)), vertex(50), negated(vertex(40)), negated(vertex(30))}}));
}

TEST_F(StarCdReading, VertexLinesThatCannotBeReadAreNamedNeverSkippedSilently)
{
    const QByteArray fixed = fixedVertexFile();
    // Cut inside the last line, and a letter in the coordinates of vertex 30.
    const QByteArray truncated = fixed.left(fixed.size() - 20);
    QByteArray corrupt = fixed;
    corrupt.replace("-4.000000000E+00", "-4.00000000XE+00");
    const struct {
        QByteArray vertices;
        QByteArray faces;
        bool read;
        const char* message;
    } cases[] = {
        {truncated, "1 10 20 30 30 1\n", true,
         "%1/surface.vrt holds a line that holds no vertex (a number, then x, y and z) and was left out; the first is "
         "line 7: \"       50      4.0000000000E+001.6000000000E\"."},
        {truncated, "1 10 20 30 30 1\n2 10 30 40 50 2\n", false,
         "%1/surface.vrt holds a line that holds no vertex (a number, then x, y and z) and was left out; the first is "
         "line 7: \"       50      4.0000000000E+001.6000000000E\".\n"
         "The face on line 2 of %1/surface.bnd uses vertex 50, which the vertex file does not hold."},
        {corrupt + "this line holds no vertex\n", "1 10 20 40 40 1\n", true,
         "%1/surface.vrt holds 2 lines that hold no vertex (a number, then x, y and z) and were left out; the first "
         "is line 5: \"       30      -2.000000000E+00-4.00000000XE+00-1.000000000E+00\"."},
    };
    for (const auto& c : cases) {
        ReaderSink sink;
        EXPECT_EQ(StarCdReader(sink.context()).read(write(c.vertices, c.faces)), c.read) << c.message;
        EXPECT_EQ(sink.errors.join('\n').toStdString(), QString(c.message).replace("%1", dir.path()).toStdString());
        EXPECT_EQ(sink.regions.size(), c.read ? 1u : 0u);
    }
}

TEST_F(StarCdReading, BadFilesAreReportedAndAddNothing)
{
    const QString missing = dir.filePath("missing.vrt");
    EXPECT_FALSE(StarCdReader(sink.context()).read(missing));
    EXPECT_EQ(sink.errors, QStringList("Unable to open file " + missing));

    const struct {
        QByteArray faces;
        const char* message;
    } cases[] = {
        {QByteArray(), "Unable to open file %1/surface.bnd"},
        {"1 10 20 30 30 1\n2 10 20 60 70 1\n", "The face on line 2 of %1/surface.bnd uses vertex 60, which the vertex file "
                                               "does not hold."},
        {"1 0 10 20 20 1\n", "The face on line 1 of %1/surface.bnd uses vertex 0, which the vertex file does not hold."},
        {"1 10 20 30 30 1\n2 10 3", "The face on line 2 of %1/surface.bnd cannot be read."},
    };
    for (const auto& c : cases) {
        QFile::remove(dir.filePath("surface.bnd"));
        ReaderSink sink;
        EXPECT_FALSE(StarCdReader(sink.context()).read(write(vertexFile("\n"), c.faces))) << c.message;
        EXPECT_EQ(sink.errors.join('\n').toStdString(), QString(c.message).replace("%1", dir.path()).toStdString());
        EXPECT_TRUE(sink.regions.empty());
    }
}

// A vertex that is not finite, free-format or in pro-STAR's columns (where Fortran writes
// "Infinity" or "NaN"), or beyond the floats' range, is refused.
TEST_F(StarCdReading, VerticesThatAreNotFiniteAreRefused)
{
    const QByteArray cases[] = {
        vertexFile("\n").replace("\n20 1 1 1\n", "\n20 nan 1 1\n"),
        vertexFile("\r\n").replace("\n30 2 4 1\r", "\n30 2 4e39 1\r"),
        fixedVertexFile().replace("1.6000000000E+01", "        Infinity"),
        fixedVertexFile().replace("1.0000000000E+00\n", "             NaN\n"),
    };
    for (const QByteArray& vertices : cases) {
        SCOPED_TRACE(vertices.toStdString());
        ReaderSink sink;
        const QString path = write(vertices, "1 10 20 30 30 1\n2 30 40 50 50 1\n");
        EXPECT_FALSE(StarCdReader(sink.context()).read(path));
        EXPECT_EQ(sink.errors, QStringList("Unable to read " + path + ": region \"tmpRegion\": a vertex has a "
                                           "coordinate that is not a finite number."));
        EXPECT_TRUE(sink.regions.empty());
    }
}
