/*
 * Puts together ANSYS archives from blocks in fixed columns, reads them with AnsysReader and
 * checks the regions of solid and flat elements as well as the messages. The helpers for nodes,
 * records and element blocks produce the text, and at() turns a node number back into its
 * position, so that expected faces can be written as node numbers. One test calls the
 * classification of elements directly, without a file.
 */
#include "importers/AnsysReader.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/FixtureWriter.h"
#include "support/ReaderSink.h"
#include "CellCorners.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vtkCellArray.h>

#include <algorithm>

namespace {

using Cells = std::vector<std::vector<Corner>>;
using Shape = AnsysReader::Shape;

// Formats with printf widths, because the blocks are read by column and not by separator. The
// arguments must have the types the format names, int for %d and double for %E.
template <class... Values>
QByteArray printed(const char* format, Values... values)
{
    return QString::asprintf(format, values...).toLatin1();
}

// Twelve nodes on the corners of two unit cubes side by side: node 1 + x + 3y + 6z
// stands at (x, y, z).
QByteArray nodeBlock(const QByteArray& lineEnd = "\n")
{
    // The format line announces three integers of 9 columns and reals of 21, and the node lines
    // keep to these widths. With its two header lines, twelve nodes and closing line the block
    // takes 15 lines, on which the line numbers in the expected messages rest.
    QByteArray text = "NBLOCK,6,SOLID,12,12" + lineEnd + "(3i9,6e21.13e3)" + lineEnd;
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                text += printed("%9d%9d%9d%21.13E%21.13E%21.13E", 1 + x + 3 * y + 6 * z, 0, 0, double(x),
                                             double(y), double(z))
                        + lineEnd;
    return text + "N,R5.3,LOC,     -1," + lineEnd;
}

// One element record in the (19i9) layout: eleven leading fields, then the nodes, eight
// on the first line and the rest on the next.
QByteArray record(int localType, const std::vector<int>& nodes, int number = 1)
{
    // The second field is the local type that an ET line defines, the ninth the number of nodes,
    // and the eleventh the element number.
    const int leading[] = {1, localType, 1, 1, 0, 0, 0, 0, int(nodes.size()), 0, number};
    QByteArray text;
    for (int value : leading)
        text += printed("%9d", value);
    // Eleven leading fields and eight nodes fill the 19 fields of a line, so the ninth node starts
    // a new one.
    for (size_t i = 0; i < nodes.size(); ++i)
        text += printed(i == 8 ? "\n%9d" : "%9d", nodes[i]);
    return text + "\n";
}

QByteArray elementBlock(const QByteArray& records)
{
    // The line with -1 closes the block; the tests of cut files write the header themselves in
    // order to leave it out.
    return "EBLOCK,19,SOLID,2,2\n(19i9)\n" + records + "       -1\n";
}

const std::vector<int> leftCube = {1, 2, 5, 4, 7, 8, 11, 10};
const std::vector<int> rightCube = {2, 3, 6, 5, 8, 9, 12, 11};

Corner at(int node)
{
    // Undoes the numbering of nodeBlock: node 12 gives i = 11 and so 11 % 3 = 2, 11 / 3 % 2 = 1
    // and 11 / 6 = 1, the corner (2, 1, 1).
    const int i = node - 1;
    return {double(i % 3), double(i / 3 % 2), double(i / 6)};
}

// Sorts the corners on both sides before comparing, so a face is found whatever its first corner
// or direction. The coordinates are small whole numbers and compare exactly.
bool hasFaceOn(const Region& region, std::vector<int> nodes)
{
    std::vector<Corner> wanted;
    for (int node : nodes)
        wanted.push_back(at(node));
    std::sort(wanted.begin(), wanted.end());
    for (std::vector<Corner> face : cellCorners(region)) {
        std::sort(face.begin(), face.end());
        if (face == wanted)
            return true;
    }
    return false;
}

// The sink member serves tests that read one file; the loops declare a local one of the same name,
// so that each case starts without messages or groups.
class AnsysReading : public ::testing::Test
{
protected:
    QString write(const QByteArray& text)
    {
        const QString path = dir.filePath("deck.cdb");
        EXPECT_TRUE(FixtureWriter().text(text).save(path));
        return path;
    }

    QTemporaryDir dir;
    ReaderSink sink;
};

} // namespace

// Places a shell on the outer face of the left cube at x = 0 and expects that face in the flat
// region alone.
TEST_F(AnsysReading, SolidFacesLoseSharedAndShelledFacesAndShellsFormTheFlatRegion)
{
    for (const QByteArray lineEnd : {"\n", "\r\n"}) {
        ReaderSink sink;
        QByteArray text = "/PREP7\nET,1,185\nET,2,181\n" + nodeBlock(lineEnd)
                          + elementBlock(record(1, leftCube) + record(1, rightCube, 2) + record(2, {1, 4, 10, 7}, 3));
        ASSERT_TRUE(AnsysReader(sink.context()).read(write(text.replace("\n", lineEnd))));
        EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();
        ASSERT_EQ(sink.groups.size(), 1u);
        const RegionGroup& group = *sink.groups[0];
        ASSERT_EQ(group.regions.size(), 2u);
        const Region& solid = *group.regions[0];
        EXPECT_EQ(solid.name, "deck");
        // Two cubes have 12 faces; the two copies of the shared face and the one under the shell
        // go, which leaves 9.
        EXPECT_EQ(solid.polys->GetNumberOfCells(), 9) << "ten outer faces less the one under the shell";
        EXPECT_FALSE(hasFaceOn(solid, {2, 5, 8, 11})) << "the shared face";
        EXPECT_FALSE(hasFaceOn(solid, {1, 4, 7, 10})) << "the face under the shell";
        EXPECT_TRUE(hasFaceOn(solid, {3, 6, 9, 12}));
        EXPECT_NE(solid.actor, nullptr);
        const Region& flat = *group.regions[1];
        EXPECT_EQ(flat.name, "deck 2d");
        EXPECT_EQ(cellCorners(flat), (Cells{{at(1), at(4), at(10), at(7)}}));
    }
}

// Solids of type 185 have eight node places, and simpler shapes repeat numbers in them: equal
// third and fourth nodes make the base a triangle, and four equal last nodes make the top a point.
// Type 200 alone gives no shape, and neither does a 185 with just four nodes.
TEST_F(AnsysReading, RepeatedCornersTellTheShapes)
{
    const struct {
        int type;
        std::vector<int> nodes;
        Shape shape;
    } cases[] = {
        {185, {1, 2, 3, 4, 5, 6, 7, 8}, Shape::Hexahedron},
        {185, {1, 2, 3, 3, 4, 5, 6, 6}, Shape::Wedge},
        {185, {1, 2, 3, 4, 5, 5, 5, 5}, Shape::Pyramid},
        {185, {1, 2, 3, 3, 4, 4, 4, 4}, Shape::DegenerateTetrahedron},
        {187, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, Shape::Tetrahedron},
        {181, {1, 2, 3, 3}, Shape::PlanarTriangle},
        {181, {1, 2, 3, 4}, Shape::PlanarQuadrilateral},
        {35, {1, 2, 3, 4, 5, 6}, Shape::PlanarTriangle},
        {200, {1, 2, 3, 4, 5, 6, 7, 8}, Shape::None},
        {185, {1, 2, 3, 4}, Shape::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnsysReader::classifyElement(c.type, c.nodes), c.shape) << c.type << " with " << c.nodes.size();
}

TEST_F(AnsysReading, TypeDefinitionsThroughKeyOptionsAndSetValues)
{
    // Local type 1 is the general element made a shell by its key option, type 3 a shell set
    // through cid, type 4 a general element left as it is; type 5 is defined after the block.
    const QByteArray text = "ET,1,200\nKEYOP,1,1,7\n*SET,CID,3\nET,CID,174\nET,4,200\nKEYOP,4,1,2\n" + nodeBlock()
                            + elementBlock(record(1, {1, 2, 5, 4}) + record(3, {2, 3, 6, 6}, 2)
                                           + record(4, {7, 8, 11, 10}, 3) + record(5, {8, 9, 12, 11}, 4))
                            + "ET,5,181\n";
    // The read succeeds although two of the four elements cannot be shown: type 4 has no shell
    // option, and type 5 is not yet defined when its element is read.
    ASSERT_TRUE(AnsysReader(sink.context()).read(write(text)));
    ASSERT_EQ(sink.groups.size(), 1u);
    ASSERT_EQ(sink.groups[0]->regions.size(), 1u);
    const Region& flat = *sink.groups[0]->regions[0];
    EXPECT_EQ(flat.name, "deck 2d");
    EXPECT_EQ(cellCorners(flat), (Cells{{at(1), at(2), at(5), at(4)}, {at(2), at(3), at(6)}}));
}

TEST_F(AnsysReading, TwentyNodeRecordsGoOnOnTheNextLine)
{
    // Eight corners and twelve further nodes; the latter repeat defined numbers, so a wrong
    // reading is not hidden behind a message about undefined nodes.
    std::vector<int> nodes = leftCube;
    for (int i = 0; i < 12; ++i)
        nodes.push_back(1 + i % 12);
    const QByteArray text = "ET,1,186\n" + nodeBlock() + elementBlock(record(1, nodes) + record(1, rightCube, 2));
    ASSERT_TRUE(AnsysReader(sink.context()).read(write(text)));
    ASSERT_EQ(sink.groups.size(), 1u);
    ASSERT_EQ(sink.groups[0]->regions.size(), 1u);
    EXPECT_EQ(sink.groups[0]->regions[0]->polys->GetNumberOfCells(), 10)
        << "both hexahedra read, the second after the two-line record";
}

// Node 1 has two coordinate fields and must get z = 0, while nodes 2 and 3 have all three. This
// block ends with a bare -1 instead of the N line.
TEST_F(AnsysReading, ShortCoordinateFieldsAreZero)
{
    const QByteArray text = "ET,1,181\nNBLOCK,6,SOLID\n(3i9,6e21.13e3)\n"
                            + printed("%9d%9d%9d%21.13E%21.13E\n", 1, 0, 0, 1.0, 2.0)
                            + printed("%9d%9d%9d%21.13E%21.13E%21.13E\n", 2, 0, 0, 3.0, 0.0, 5.0)
                            + printed("%9d%9d%9d%21.13E%21.13E%21.13E\n", 3, 0, 0, 3.0, 4.0, 5.0)
                            + "-1\n" + elementBlock(record(1, {1, 2, 3, 3}));
    ASSERT_TRUE(AnsysReader(sink.context()).read(write(text)));
    ASSERT_EQ(sink.groups.size(), 1u);
    EXPECT_EQ(cellCorners(*sink.groups[0]->regions[0]), (Cells{{{1, 2, 0}, {3, 0, 5}, {3, 4, 5}}}));
}

TEST_F(AnsysReading, ElementsOnUndefinedNodesAreLeftOutAndReported)
{
    const QByteArray text = "ET,1,185\n" + nodeBlock()
                            + elementBlock(record(1, leftCube) + record(1, {2, 3, 6, 5, 8, 9, 12, 99}, 2));
    const QString path = write(text);
    ASSERT_TRUE(AnsysReader(sink.context()).read(path));
    EXPECT_EQ(sink.errors, QStringList(QString("1 elements of %1 use nodes that no node line defines and were left "
                                               "out; the first is on line 20.")
                                           .arg(path)));
    ASSERT_EQ(sink.groups.size(), 1u);
    EXPECT_EQ(sink.groups[0]->regions[0]->polys->GetNumberOfCells(), 6);
}

TEST_F(AnsysReading, BadFilesAreReportedAndAddNothing)
{
    EXPECT_FALSE(AnsysReader(sink.context()).read(dir.filePath("missing.cdb")));
    EXPECT_EQ(sink.errors, QStringList("Unable to open file: " + dir.filePath("missing.cdb")));

    QByteArray truncated = "ET,1,185\n" + nodeBlock() + "EBLOCK,19,SOLID\n(19i9)\n" + record(1, leftCube);
    // Takes the line end, the last two nodes and part of the one before, so the record is shorter
    // than its count of 8 announces.
    truncated.chop(20);
    // The first two cases have a node format without integer fields or with reals of zero width.
    // The number 999999999 is as wide as the field it replaces, so the other columns stay in place
    // and just the huge count is at fault. The next three end before the line that closes their
    // block.
    const struct {
        QByteArray text;
        const char* message;
    } cases[] = {
        {"NBLOCK,6,SOLID\n(3f9.2)\n", "Bad node format line."},
        {"NBLOCK,6,SOLID\n(3i9,6e0.13e3)\n", "Bad node format line."},
        {truncated, "%1 ends inside the element record on line 19."},
        {"ET,1,185\n" + nodeBlock() + "EBLOCK,19,SOLID\n(19i9)\n" + record(1, leftCube).replace("        8", "999999999"),
         "The element record on line 19 of %1 announces 999999999 nodes."},
        {"ET,1,185\n" + nodeBlock().left(nodeBlock().indexOf("N,R5.3")), "%1 ends inside a node block."},
        {"ET,1,185\n" + nodeBlock() + "EBLOCK,19,SOLID\n(19i9)\n" + record(1, leftCube), "%1 ends inside an element block."},
        {"ET,1,185\n" + nodeBlock() + "EBLOCK,19,SOLID\n", "%1 ends inside an element block."},
        {"", "%1 holds no cells that can be shown."},
        {"/PREP7\nET,1,185\n" + nodeBlock() + "FINISH\n", "%1 holds no cells that can be shown."},
    };
    for (const auto& c : cases) {
        ReaderSink sink;
        const QString path = write(c.text);
        EXPECT_FALSE(AnsysReader(sink.context()).read(path)) << c.message;
        // The path is put in with replace because the format message has no place for it.
        EXPECT_EQ(sink.errors, QStringList(QString(c.message).replace("%1", path)));
        EXPECT_TRUE(sink.groups.empty()) << c.message;
    }
}

// The elements are those of the first test, so the result must be the same; what is new is the
// text around them, such as padded ET and KEYOP fields, counts on the EBLOCK line and commands
// after the blocks.
TEST_F(AnsysReading, ArchivesReadAsAnsysWritesThem)
{
    // The blocked archive of CDWRITE: comment and command lines before the blocks, element
    // types with key options, counts on the block lines, and what follows the blocks.
    const QByteArray archive =
        "/COM,ANSYS RELEASE 2022 R1           BUILD 22.1      UP20211222       09:51:31\n"
        "/PREP7\n/NOPR\n/TITLE,bracket\n*IF,_CDRDOFF,EQ,1,THEN\n_CDRDOFF=             0.000000000000\n*ELSE\n"
        "NUMOFF,NODE,       12\nNUMOFF,ELEM,        3\nNUMOFF,TYPE,        2\n*ENDIF\nDOF,DELETE\n"
        "ET,       1,185\nKEYOP,       1,  2,       0\nET,       2,181\nKEYOP,       2,  3,       2\n"
        + nodeBlock()
        + "EBLOCK,19,SOLID,         3,         3\n(19i9)\n" + record(1, leftCube) + record(1, rightCube, 2)
        + record(2, {1, 4, 10, 7}, 3) + "       -1\n"
        "EN,R5.5,ATTR,        3,        1,        2,        1,        0,        3\n"
        "MPTEMP,R5.0, 1, 1,  0.00000000    ,\nMPDATA,R5.0, 1,EX  ,       1, 1,  210000.000    ,\n/GO\nFINISH\n";
    ASSERT_TRUE(AnsysReader(sink.context()).read(write(archive))) << sink.errors.join('\n').toStdString();
    EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join('\n').toStdString();
    ASSERT_EQ(sink.groups.size(), 1u);
    const RegionGroup& group = *sink.groups[0];
    ASSERT_EQ(group.regions.size(), 2u);
    EXPECT_EQ(group.regions[0]->polys->GetNumberOfCells(), 9);
    EXPECT_TRUE(hasFaceOn(*group.regions[0], {3, 6, 9, 12}));
    EXPECT_EQ(cellCorners(*group.regions[1]), (Cells{{at(1), at(4), at(10), at(7)}}));
}
