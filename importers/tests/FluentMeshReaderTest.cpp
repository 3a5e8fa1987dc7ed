#include "importers/FluentMeshReader.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/FixtureWriter.h"
#include "support/ReaderSink.h"
#include "CellCorners.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Two tetrahedra on the triangle 1 2 3, their apexes the nodes a and b; nodes 4 to 9 are
// used by no face. Zone 2 is the shared face, zone 3 the faces of cell 1, zone 4 those of cell 2.
const Corner nodes[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9},
                        {9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {0, 0, 1}, {0, 0, -1}};
const int interiorFace[] = {1, 2, 3, 1, 2};
const int topFaces[3][5] = {{1, 2, 10, 1, 0}, {2, 3, 10, 1, 0}, {3, 1, 10, 1, 0}};
const int bottomFaces[3][5] = {{1, 2, 11, 2, 0}, {2, 3, 11, 2, 0}, {3, 1, 11, 2, 0}};

// The zone names, straight followed by the node declaration, which must not be lost.
const QByteArray preamble = "(0 \"two tetrahedra\")\n"
                            "(2 3)\n"
                            "(cx-surface-list ((zid 3) (name top))\n"
                            " ((zid 7) (name unused)) #f #f)\n"
                            "(10 (0 1 b 0 3))\n";
const QByteArray zoneSections = "(45 (3 wall renamed)())\n"
                                "(45 (4 pressure-outlet outlet)())\n";

QByteArray faceLine(const int* face, int nodeCount, bool counted)
{
    QByteArray line = counted ? QByteArray::number(nodeCount) + ' ' : QByteArray();
    for (int i = 0; i < nodeCount + 2; ++i)
        line += QByteArray::number(face[i], 16) + (i + 1 < nodeCount + 2 ? " " : "\n");
    return line;
}

QByteArray asciiMesh()
{
    QByteArray text = preamble + "(10 (1 1 b 1 3)\n(\n";
    for (const Corner& node : nodes)
        text += QString("%1 %2 %3\n").arg(node[0], 0, 'f', 1).arg(node[1], 0, 'f', 1).arg(node[2], 0, 'f', 1).toLatin1();
    text += "))\n(12 (0 1 2 0))\n(12 (1 1 2 1 0)(\n2\n 2\n))\n(13 (0 1 7 0))\n";
    text += "(13 (2 1 1 2 3)(\n" + faceLine(interiorFace, 3, false) + "))\n";
    text += "(13 (3 2 4 3 3)(\n";
    for (const auto& face : topFaces)
        text += faceLine(face, 3, false);
    text += "))\n(13 (4 5 7 5 0)(\n";
    for (const auto& face : bottomFaces)
        text += faceLine(face, 3, true);
    return text + "))\n" + zoneSections;
}

// The same mesh in binary sections of the given byte order and precision, with a section
// of another kind whose bytes look like a face zone.
QByteArray binaryMesh(FixtureWriter::ByteOrder order, bool doubles)
{
    const bool big = order == FixtureWriter::ByteOrder::Big;
    FixtureWriter file(order);
    file.text(QByteArray("(4 (60 ") + (big ? "1" : "0") + " 0 1 2 4 4 4 8 4 4))\n" + preamble);
    file.text(doubles ? "(3010 (1 1 b 1 3)(" : "(2010 (1 1 b 1 3)(");
    for (const Corner& node : nodes)
        for (double value : node)
            doubles ? file.float64(value) : file.float32(float(value));
    file.text(doubles ? "))\nEnd of Binary Section 3010)\n" : "))\nEnd of Binary Section 2010)\n");
    file.text("(12 (0 1 2 0))\n(2012 (1 1 2 1 0)(").int32(2).int32(2).text("))\nEnd of Binary Section 2012)\n");
    file.text("(13 (0 1 7 0))\n(2013 (2 1 1 2 3)\n(");
    for (int value : interiorFace)
        file.int32(value);
    file.text(")\nEnd of Binary Section 2013)\n(2013 (3 2 4 3 3)(");
    for (const auto& face : topFaces)
        for (int value : face)
            file.int32(value);
    file.text(")\nEnd of Binary Section 2013)\n(2013 (4 5 7 5 0)(");
    for (const auto& face : bottomFaces) {
        file.int32(3);
        for (int value : face)
            file.int32(value);
    }
    file.text(")\nEnd of Binary Section 2013)\n(2039 (1 2)(\n(13 (9 1 1 3 3)(\n1 2 3 1 0\n))\n")
        .text(")\nEnd of Binary Section 2039)\n" + zoneSections);
    return file.bytes();
}

class FluentReading : public ::testing::Test
{
protected:
    QString write(const QByteArray& bytes, const QString& name = "mesh.msh")
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(FixtureWriter().text(bytes).save(path));
        return path;
    }

    QTemporaryDir dir;
};

std::vector<std::vector<Corner>> faceCorners(const int (&faces)[3][5])
{
    std::vector<std::vector<Corner>> cells;
    for (const auto& face : faces)
        cells.push_back({nodes[face[0] - 1], nodes[face[1] - 1], nodes[face[2] - 1]});
    return cells;
}

} // namespace

TEST_F(FluentReading, BoundaryZonesBecomeRegionsNamedFromTheFile)
{
    const struct {
        const char* form;
        QByteArray bytes;
    } forms[] = {
        {"ascii", asciiMesh()},
        {"zone list closed without its marker", asciiMesh().replace(" #f #f)", ")")},
        {"ascii after a long line", "(0 \"" + QByteArray(100000, 'x') + "(10 (0 1 b 0 3))\")\n" + asciiMesh()},
        {"ascii with CRLF line ends", asciiMesh().replace("\n", "\r\n")},
        {"ascii after comments that quote parentheses",
         "(1 \"Created by \\\"gambit\\\" (2.4.6)\")\r\n(0 (\"Grid (\" (\"faces)\")))\r\n" + asciiMesh()},
        {"swapped binary doubles", binaryMesh(FixtureWriter::ByteOrder::Big, true)},
        {"binary floats", binaryMesh(FixtureWriter::ByteOrder::Little, false)},
    };
    for (const auto& form : forms) {
        ReaderSink sink;
        ASSERT_TRUE(FluentMeshReader(sink.context()).read(write(form.bytes)))
            << form.form << ": " << qPrintable(sink.errors.join('\n'));
        EXPECT_EQ(g_nodeCoords, nullptr);
        ASSERT_EQ(sink.groups.size(), 1u);
        const RegionGroup& group = *sink.groups[0];
        EXPECT_EQ(group.name, "mesh");
        ASSERT_EQ(group.regions.size(), 2u) << form.form << ": the interior zone makes no region";

        const Region& top = *group.regions[0];
        EXPECT_EQ(top.name, "top") << form.form << ": a name from the zone table is kept";
        EXPECT_EQ(top.id, 3);
        EXPECT_EQ(top.points->GetNumberOfPoints(), 4);
        EXPECT_EQ(cellCorners(top), faceCorners(topFaces)) << form.form;
        EXPECT_NE(top.actor, nullptr);

        const Region& bottom = *group.regions[1];
        EXPECT_EQ(bottom.name, "outlet") << form.form << ": a zone section renames a numbered region";
        EXPECT_EQ(bottom.id, 4);
        EXPECT_EQ(cellCorners(bottom), faceCorners(bottomFaces)) << form.form;
    }
}

TEST_F(FluentReading, TwoDimensionalCellsAreRebuiltFromTheirEdges)
{
    // A square and a triangle on the interior edge 2 3; the square's edges come in an
    // order whose first four nodes cross, so only the angle test makes it a proper quadrilateral.
    const QByteArray mesh = "(2 2)\r\n"
                            "(10 (0 1 5 0 2))\r\n"
                            "(10 (1 1 5 1 2)(\r\n0 0\r\n1 0\r\n1 1\r\n0 1\r\n2 0.5\r\n))\r\n"
                            "(12 (0 1 2 0))\r\n"
                            "(13 (0 1 6 0))\r\n"
                            "(13 (5 1 1 2 2)(\r\n2 3 1 2\r\n))\r\n"
                            "(13 (6 2 6 3 0)(\r\n2 1 4 1 0\r\n2 1 2 1 0\r\n2 3 4 1 0\r\n2 2 5 2 0\r\n2 5 3 2 0\r\n))\r\n";
    ReaderSink sink;
    ASSERT_TRUE(FluentMeshReader(sink.context()).read(write(mesh, "plane.cas")));
    EXPECT_TRUE(sink.errors.isEmpty()) << qPrintable(sink.errors.join('\n'));
    ASSERT_EQ(sink.groups.size(), 1u);
    const RegionGroup& group = *sink.groups[0];
    EXPECT_EQ(group.name, "plane");
    ASSERT_EQ(group.regions.size(), 1u);
    const Region& cells = *group.regions[0];
    EXPECT_EQ(cells.name, "5");
    EXPECT_EQ(cells.id, 5);
    EXPECT_EQ(cellCorners(cells), (std::vector<std::vector<Corner>>{{{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}},
                                                                    {{1, 0, 0}, {1, 1, 0}, {2, 0.5, 0}}}));
}

TEST_F(FluentReading, BadFilesAreReportedAndAddNothing)
{
    const QByteArray ascii = asciiMesh();
    const QByteArray binary = binaryMesh(FixtureWriter::ByteOrder::Big, true);
    auto replaced = [&ascii](const QByteArray& from, const QByteArray& to) { return QByteArray(ascii).replace(from, to); };

    ReaderSink missingSink;
    const QString missing = dir.filePath("missing.cas");
    EXPECT_FALSE(FluentMeshReader(missingSink.context()).read(missing));
    EXPECT_EQ(missingSink.errors, QStringList("Unable to open file: " + missing));

    const struct {
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"", "Fluent file is corrupt or contains no data."},
        {"(2 3)\n", "Fluent file is corrupt or contains no data."},
        {ascii.left(ascii.indexOf("0.0 0.0 -1.0")), "%1 ends inside a node section."},
        {ascii.left(ascii.indexOf("3 3 1 b 2 0")), "%1 ends inside a face section."},
        {binary.left(binary.indexOf("(2013 (4") + 78), "%1 ends inside a binary section."},
        {binary.left(binary.indexOf("End of Binary Section 2039")), "%1 ends inside a binary section."},
        {replaced("(10 (0 1 b 0 3))", "(10 (0 1 fffffff 0 3))"),
         "%1 announces 268435455 nodes, more than the rest of the file can hold."},
        {replaced("(13 (3 2 4 3 3)", "(13 (3 2 fffffff 3 3)"),
         "%1 announces 268435454 faces, more than the rest of the file can hold."},
        {replaced("(10 (1 1 b 1 3)", "(10 (1 1 c 1 3)"), "%1 has nodes 1 to 12 outside its 11 declared nodes."},
        {replaced("1 2 a 1 0", "1 2 c 1 0"), "The cells of region \"top\" use a node outside the file's 11 nodes."},
        {replaced("1 2 a 1 0", "1 2 z 1 0"), "%1 has a face line that cannot be read: 1 2 z 1 0"},
        {replaced("(13 (2 1 1 2 3)", "(13 (2 1 1"), "%1 has a section header that cannot be read: (13 (2 1 1("},
        {ascii.left(ascii.size() - 12), "%1 has a zone section that cannot be read: (45 (4 pressure-outlet"},
        {ascii.left(ascii.indexOf("#f #f")), "%1 ends inside its list of zone names."},
    };
    for (const auto& c : cases) {
        ReaderSink sink;
        const QString path = write(c.bytes);
        EXPECT_FALSE(FluentMeshReader(sink.context()).read(path)) << c.message;
        EXPECT_EQ(sink.errors.join(QChar(10)).toStdString(), QString(c.message).replace("%1", path).toStdString());
        EXPECT_TRUE(sink.groups.empty()) << c.message;
        EXPECT_EQ(g_nodeCoords, nullptr);
    }
}

TEST_F(FluentReading, DamagedSectionsAreEachLookedAtOnce)
{
    // Each of these lines once made the reader search the rest of the file, so that a file of
    // them took time of the square of its size: a tenth of each file below then took over ten
    // seconds, each whole file hours, where one look at each byte takes a second at most even on
    // a loaded machine. The bound, a quarter of the suite's limit per test, only catches that.
    const int lines = 400000;
    const qint64 boundMs = 45000;
    const struct {
        const char* form;
        QByteArray line;
    } forms[] = {
        {"comments that never close", "(0 \"Grid (\n"},
        {"comments whose parentheses never close", "(1 (((\n"},
        {"zone lists without their marker", "(cx-surface-list ((zid 9) (name lost)))\n"},
        {"zone lists whose fields never close", "(cx-surface-list (zid 9 (name lost #f #f\n"},
    };
    for (const auto& form : forms) {
        QByteArray bytes;
        for (int i = 0; i < lines; ++i)
            bytes += form.line;
        ReaderSink sink;
        const QString path = write(bytes + asciiMesh());
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(FluentMeshReader(sink.context()).read(path))
            << form.form << ": " << qPrintable(sink.errors.join('\n'));
        ASSERT_LT(clock.elapsed(), boundMs) << form.form;
        ASSERT_EQ(sink.groups.size(), 1u) << form.form;
        const RegionGroup& group = *sink.groups[0];
        ASSERT_EQ(group.regions.size(), 2u) << form.form;
        EXPECT_EQ(group.regions[0]->name, "top") << form.form;
        EXPECT_EQ(cellCorners(*group.regions[0]), faceCorners(topFaces)) << form.form;
        EXPECT_EQ(group.regions[1]->name, "outlet") << form.form;
    }

    const QByteArray unnamed = "(cx-surface-list " + QByteArray("zid 1 name a ").repeated(lines) + "#f #f\n";
    ReaderSink sink;
    const QString path = write(unnamed);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(FluentMeshReader(sink.context()).read(path));
    EXPECT_LT(clock.elapsed(), boundMs);
    EXPECT_EQ(sink.errors, QStringList("Fluent file is corrupt or contains no data."));
}

namespace {

QByteArray nodeLines(const std::vector<Corner>& points, int dimension)
{
    QByteArray text;
    for (const Corner& point : points) {
        for (int d = 0; d < dimension; ++d)
            text += QString::asprintf("%17.8e", point[d]).toLatin1();
        text += '\n';
    }
    return text;
}

// An exporter's comment that lists section layouts of its own, over several lines.
const QByteArray layoutComment = "(0 \"\n"
                                 "(10 (zone-id first-index last-index type ND)\n"
                                 "(12 (id start end type))\n"
                                 "(13 (zone-id first last bc-type face-type))\n"
                                 "\")\n";

} // namespace

TEST_F(FluentReading, MeshesReadAsMeshGeneratorsWriteThem)
{
    // The two tetrahedra laid out as a mesh generator exports them: header and comments,
    // declarations before the sections, a cell zone closed in its header without an element
    // type and one with it, the faces of each zone and the zone sections naming them.
    QByteArray volume = "(1 \"Exported from a mesh generator\")\n" + layoutComment
        + "(0 \"Dimension:\")\n(2 3)\n\n(0 \"Grid:\")\n(12 (0 1 2 0))\n(13 (0 1 7 0))\n(10 (0 1 b 0 3))\n"
        + "(10 (1 1 b 1 3)(\n" + nodeLines(std::vector<Corner>(std::begin(nodes), std::end(nodes)), 3) + "))\n"
        + "(12 (9 1 1 1))\n(12 (a 2 2 1 2))\n"
        + "(0 \"Faces of zone 5\")\n(13 (5 1 1 2 3)(\n" + faceLine(interiorFace, 3, false) + "))\n"
        + "(13 (3 2 4 3 3)(\n";
    for (const auto& face : topFaces)
        volume += faceLine(face, 3, false);
    volume += "))\n(13 (4 5 7 5 3)(\n";
    for (const auto& face : bottomFaces)
        volume += faceLine(face, 3, false);
    volume += "))\n\n(0 \"Zone Sections\")\n(45 (9 fluid fluid)())\n(45 (a fluid solid)())\n"
              "(45 (5 interior default-interior)())\n(45 (3 wall top)())\n(45 (4 pressure-outlet outlet)())\n";

    // A square and a triangle as a solver writes its case: the comment before the dimension
    // lists node sections, the mixed cell zone lists its element types (3 a quadrilateral,
    // 1 a triangle) and the zone sections carry bodies of their own.
    const QByteArray plane = "(1 \"2-D case\")\n" + layoutComment + "(0 \"Dimension:\")\n(2 2)\n"
        + "(10 (0 1 5 0 2))\n(13 (0 1 6 0))\n(12 (0 1 2 0))\n"
        + "(10 (1 1 5 1 2)(\n" + nodeLines({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0.5, 0}}, 2) + "))\n"
        + "(12 (7 1 2 1 0)(\n 3 1\n))\n"
        + "(13 (5 1 1 2 2)(\n2 3 1 2\n))\n"
        + "(13 (6 2 6 3 2)(\n1 4 1 0\n1 2 1 0\n3 4 1 0\n2 5 2 0\n5 3 2 0\n))\n"
        + "(39 (5 interior default-interior)(\n(material . air)\n))\n(39 (6 wall outer)())\n(39 (7 fluid fluid)(\n"
          "(material . air)\n(sources? . #f)\n))\n";

    const struct {
        const char* form;
        QByteArray bytes;
        std::vector<QString> names;
        std::vector<std::vector<std::vector<Corner>>> cells;
    } files[] = {
        {"3-D", volume, {"top", "outlet"}, {faceCorners(topFaces), faceCorners(bottomFaces)}},
        {"2-D",
         plane,
         {"default-interior"},
         {{{{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, {{1, 0, 0}, {1, 1, 0}, {2, 0.5, 0}}}}},
    };
    for (const auto& file : files) {
        ReaderSink sink;
        ASSERT_TRUE(FluentMeshReader(sink.context()).read(write(file.bytes, "generated.msh")))
            << file.form << ": " << qPrintable(sink.errors.join('\n'));
        EXPECT_TRUE(sink.errors.isEmpty()) << file.form << ": " << qPrintable(sink.errors.join('\n'));
        ASSERT_EQ(sink.groups.size(), 1u);
        const std::vector<Region*>& regions = sink.groups[0]->regions;
        ASSERT_EQ(regions.size(), file.names.size()) << file.form;
        for (size_t r = 0; r < regions.size(); ++r) {
            EXPECT_EQ(regions[r]->name, file.names[r]) << file.form;
            EXPECT_EQ(cellCorners(*regions[r]), file.cells[r]) << file.form << " " << r;
        }
    }
}
