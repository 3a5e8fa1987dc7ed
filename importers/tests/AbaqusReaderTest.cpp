/*
 * Builds small Abaqus input decks as text, saves them in a temporary directory, reads them with
 * AbaqusReader and checks the regions and error messages that arrive in a ReaderSink. Most decks
 * start from one grid of twelve nodes, so a test adds little more than its element lines and
 * expected line numbers can be counted from the fixed length of that block. Faces are compared as
 * lists of corner coordinates, which also checks which node a number stands for and in which order
 * the corners run. Tables of cases run through a single loop, with a new sink for each deck so
 * that messages of one case cannot reach the next.
 */
#include "importers/AbaqusReader.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/FixtureWriter.h"
#include "support/ReaderSink.h"
#include "CellCorners.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>

namespace {

using Cells = std::vector<std::vector<Corner>>;

// Twelve nodes on the corners of two unit cubes side by side: node 1 + x + 3y + 6z
// stands at (x, y, z).
QByteArray gridNodes()
{
    // x runs fastest, so the numbers rise line by line: the last line, x = 2, y = 1, z = 1, is
    // node 1 + 2 + 3 + 6 = 12. The block takes thirteen lines, the keyword and twelve nodes, and
    // the line numbers in the expected messages rest on that. The spelling "2, 1., 0., 0." matters
    // too, because a later test finds such lines by their exact text to spoil them.
    QByteArray text = "*NODE\n";
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                text += QString("%1, %2., %3., %4.\n").arg(1 + x + 3 * y + 6 * z).arg(x).arg(y).arg(z).toLatin1();
    return text;
}

// Element number first, then the bottom corners counter-clockwise seen from above, (0,0,0),
// (1,0,0), (1,1,0), (0,1,0), then the top corners in the same order.
const QByteArray leftCube = "1, 1, 2, 5, 4, 7, 8, 11, 10\n";
// Shares nodes 2, 5, 8 and 11 with the left cube, which makes the square at x = 1 a face of both.
const QByteArray rightCube = "2, 2, 3, 6, 5, 8, 9, 12, 11\n";

// The unit normal of a face by Newell's rule.
Corner faceNormal(const std::vector<Corner>& face)
{
    // Sums one term per edge, which works for triangles and quadrilaterals alike. For the unit
    // square (0,0), (1,0), (1,1), (0,1) at z = 0 the z terms are 0, 0, 2 and 0; the sum, 2, is
    // twice the area and positive because the corners run counter-clockwise seen from above. The
    // opposite order would give -2.
    Corner normal{0, 0, 0};
    for (size_t i = 0; i < face.size(); ++i) {
        const Corner& a = face[i];
        // The remainder pairs the last corner with the first, so the closing edge is counted.
        const Corner& b = face[(i + 1) % face.size()];
        normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
        normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
        normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    // The face must have an area: with a length of zero the division below gives no usable
    // direction.
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    for (double& c : normal)
        c /= length;
    return normal;
}

// Whether every face of a convex solid points away from its centre.
bool facesPointOutwards(const Region& region)
{
    // The mean of the corner points lies inside a convex solid, so the way from it to a face has a
    // positive part along a normal that points outwards. For one unit cube the centre is (0.5,
    // 0.5, 0.5) and each face yields 0.5. With a solid that is not convex the test would not hold.
    // A region without faces passes, which is why the callers check the number of cells as well.
    Corner centre{0, 0, 0};
    const vtkIdType count = region.points->GetNumberOfPoints();
    for (vtkIdType i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            centre[c] += region.points->GetPoint(i)[c] / count;
    for (const std::vector<Corner>& face : cellCorners(region)) {
        const Corner normal = faceNormal(face);
        double outwards = 0;
        // One corner is enough, since each point of a flat face gives the same product with its
        // normal.
        for (int c = 0; c < 3; ++c)
            outwards += normal[c] * (face[0][c] - centre[c]);
        if (outwards <= 0)
            return false;
    }
    return true;
}

// GoogleTest creates a new fixture for each test, so each test has a directory of its own. Within
// a test the decks go to the same file name, one after the other, and each is read before the next
// is written.
class AbaqusReading : public ::testing::Test
{
protected:
    // The default name shows up in the results: the group is expected to be called "deck", and the
    // messages hold the full path of "deck.inp".
    QString write(const QByteArray& text, const QString& name = "deck.inp")
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(FixtureWriter().text(text).save(path));
        return path;
    }

    // Reads the deck into a sink of its own and gives its one group, or null.
    const RegionGroup* readDeck(ReaderSink& sink, const QByteArray& text)
    {
        // The sink belongs to the caller, who can still look at its messages after a null result.
        if (!AbaqusReader(sink.context()).read(write(text)))
            return nullptr;
        // A successful read must leave the global node pointer cleared. A failed one returns
        // before this line, so the test of bad decks repeats the check itself.
        EXPECT_EQ(g_nodeCoords, nullptr);
        // Null also stands for a read that succeeded with no group or with several, so tests of
        // failure look at the messages and the groups too.
        return sink.groups.size() == 1 ? sink.groups[0] : nullptr;
    }

    // Removes the directory with the decks in it when the fixture is destroyed.
    QTemporaryDir dir;
};

} // namespace

// Reads the same two cubes twice, first in one element set and then in two, to show that shared
// faces are dropped within a set and not across sets.
TEST_F(AbaqusReading, SolidsKeepOnlyTheOuterFacesOfEachElementSet)
{
    ReaderSink sink;
    const RegionGroup* group = readDeck(sink, gridNodes() + "*ELEMENT, TYPE=C3D8, ELSET=Block\n" + leftCube + rightCube);
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(sink.errors.isEmpty()) << qPrintable(sink.errors.join('\n'));
    EXPECT_EQ(group->name, "deck");
    ASSERT_EQ(group->regions.size(), 1u);
    const Region& block = *group->regions[0];
    EXPECT_EQ(block.name, "Block");
    // Two cubes have 12 faces; the square at x = 1 occurs twice and both copies go, which leaves
    // 10. All 12 nodes stay, because the corners of that square belong to outer faces as well.
    EXPECT_EQ(block.polys->GetNumberOfCells(), 10) << "the shared face goes with both its copies";
    EXPECT_EQ(block.points->GetNumberOfPoints(), 12);
    EXPECT_TRUE(facesPointOutwards(block));
    EXPECT_NE(block.actor, nullptr);

    // With a set for each cube the square at x = 1 occurs once in either set, so both regions keep
    // 6 faces and the 8 points of their own cube.
    ReaderSink split;
    group = readDeck(split, gridNodes() + "*ELEMENT, TYPE=C3D8, ELSET=Left\n" + leftCube
                                + "*ELEMENT, TYPE=C3D8, ELSET=Right\n" + rightCube);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->regions.size(), 2u);
    for (const Region* region : group->regions) {
        EXPECT_EQ(region->polys->GetNumberOfCells(), 6) << qPrintable(region->name);
        EXPECT_EQ(region->points->GetNumberOfPoints(), 8);
    }
    EXPECT_EQ(group->regions[0]->name, "Left");
    EXPECT_EQ(group->regions[1]->name, "Right");
}

// Runs one element of each kind through the reader and checks the region name, the number of faces
// and the direction they point in.
TEST_F(AbaqusReading, EachElementKindGivesItsFaces)
{
    // Nodes from 90 upwards stand for the nodes between the corners and are not defined in the
    // deck; as no message is expected, the faces must come from the corner nodes alone. Zero faces
    // marks a deck whose read has to fail, either because its type yields no face, as S8R and
    // DS4R, or because it names no type. Without ELSET the region is named by the number of the
    // block, here "1".
    const struct {
        const char* keyword;
        const char* elements;
        const char* region;
        int faces;
        bool solid;
    } cases[] = {
        {"*ELEMENT, TYPE=CPS3, ELSET=Plate", "1, 1, 2, 5\n", "Plate", 1, false},
        {"*ELEMENT, TYPE=S4R, ELSET=Wing, Shell", "1, 1, 2, 5, 4\n", "Wing", 1, false},
        {"*ELEMENT, TYPE=STRI65, ELSET=Plate", "1, 1, 2, 5, 90, 91, 92\n", "Plate", 1, false},
        {"*ELEMENT, TYPE=S8R, ELSET=Curved", "1, 1, 2, 5, 4, 90, 91, 92, 93\n", "Curved", 0, false},
        {"*ELEMENT, TYPE=C3D4, ELSET=Tet", "1, 1, 2, 4, 7\n", "Tet", 4, true},
        {"*ELEMENT, TYPE=C3D10, ELSET=Tet", "1, 1, 2, 4, 7, 90, 91, 92, 93, 94, 95\n", "Tet", 4, true},
        {"*ELEMENT, TYPE=C3D6, ELSET=Wedge", "1, 1, 2, 4, 7, 8, 10\n", "Wedge", 5, true},
        {"*ELEMENT, TYPE=C3D15, ELSET=Wedge", "1, 1, 2, 4, 7, 8, 10, 90, 91, 92, 93, 94, 95, 96, 97, 98\n", "Wedge", 5,
         true},
        {"*Element, type=C3D8R", "1, 1, 2, 5, 4, 7, 8, 11, 10\n", "1", 6, true},
        {"*ELEMENT, TYPE=DCC3D8, ELSET=Brick", "1, 1, 2, 5, 4, 7, 8, 11, 10\n", "Brick", 6, true},
        {"*ELEMENT, TYPE=C3D20, ELSET=Brick",
         "1, 1, 2, 5, 4, 7, 8, 11, 10, 90, 91, 92, 93, 94, 95, 96,\n97, 98, 99, 100, 101\n", "Brick", 6, true},
        {"*ELEMENT, TYPE=DS4R", "1, 1, 2, 5, 4\n", nullptr, 0, false},
        {"*ELEMENT, ELSET=Untyped", "1, 1, 2, 5, 4\n", nullptr, 0, false},
    };
    for (const auto& c : cases) {
        ReaderSink sink;
        const RegionGroup* group = readDeck(sink, gridNodes() + c.keyword + "\n" + c.elements);
        // A deck whose single element gives no face must fail as a whole, with a message and
        // without an empty group.
        if (c.faces == 0) {
            EXPECT_EQ(group, nullptr) << c.keyword << ": a deck without a face is a failed read";
            EXPECT_EQ(sink.errors, QStringList(dir.filePath("deck.inp") + " holds no cells that can be shown."));
            EXPECT_TRUE(sink.groups.empty()) << c.keyword;
            continue;
        }
        ASSERT_NE(group, nullptr) << c.keyword;
        EXPECT_TRUE(sink.errors.isEmpty()) << c.keyword;
        ASSERT_EQ(group->regions.size(), 1u) << c.keyword;
        const Region& region = *group->regions[0];
        EXPECT_EQ(region.name, c.region) << c.keyword;
        // Stops the test on a wrong count, because the check of flat elements below takes the
        // first face and needs it to exist.
        ASSERT_EQ(region.polys->GetNumberOfCells(), c.faces) << c.keyword;
        if (c.solid) {
            EXPECT_TRUE(facesPointOutwards(region)) << c.keyword;
        } else if (c.faces > 0) {
            // The flat elements list nodes 1, 2, 5 and, for quadrilaterals, 4, counter-clockwise
            // seen from above, so the normal must be close to (0, 0, 1). A reader that turned the
            // corner order round would give -1 here.
            EXPECT_GT(faceNormal(cellCorners(region)[0])[2], 0.99) << c.keyword;
        }
    }
}

// Checks where an element record ends: a trailing comma carries it on to the next data line,
// across a comment line if need be, and a line without one closes it.
TEST_F(AbaqusReading, ContinuationLinesFollowOnlyATrailingComma)
{
    // The cube written on one line is the reference for the split spellings below, so they are
    // compared corner by corner and not just by their number of faces.
    ReaderSink oneLine;
    const RegionGroup* reference = readDeck(oneLine, gridNodes() + "*ELEMENT, TYPE=C3D8, ELSET=Cube\n" + leftCube);
    ASSERT_NE(reference, nullptr);
    const Cells cube = cellCorners(*reference->regions[0]);
    ASSERT_EQ(cube.size(), 6u);

    // The counts tell the readings apart. Two tetrahedra that share only node 2 give 4 + 4 = 8
    // faces; if the second line were taken as more nodes of the first element, there would be 4.
    // The cube followed by a shell in the same set gives 6 + 1 = 7, which needs the keyword after
    // the trailing comma to be seen as a keyword.
    const struct {
        const char* elements;
        size_t faces;
    } cases[] = {
        {"*ELEMENT, TYPE=C3D8, ELSET=Cube\n1, 1, 2, 5, 4, 7, 8,\n11, 10\n", 6},
        {"*ELEMENT, TYPE=C3D8, ELSET=Cube\n1, 1, 2, 5, 4, 7, 8, 11,\n10\n", 6},
        {"*ELEMENT, TYPE=C3D8, ELSET=Cube\n1, 1, 2, 5, 4,\n** the top face\n7, 8, 11, 10\n", 6},
        // Without a trailing comma the next line is an element of its own.
        {"*ELEMENT, TYPE=C3D10, ELSET=Cube\n1, 1, 2, 4, 7, 90, 91, 92, 93, 94, 95\n2, 3, 6, 2, 9, 90, 91, 92, 93, 94, 95\n",
         8},
        // A keyword after a trailing comma opens its block.
        {"*ELEMENT, TYPE=C3D8, ELSET=Cube\n1, 1, 2, 5, 4, 7, 8, 11, 10,\n*ELEMENT, TYPE=S4, ELSET=Cube\n2, 2, 3, 6, 5\n", 7},
    };
    for (const auto& c : cases) {
        ReaderSink sink;
        const RegionGroup* group = readDeck(sink, gridNodes() + c.elements);
        ASSERT_NE(group, nullptr) << c.elements;
        EXPECT_TRUE(sink.errors.isEmpty()) << c.elements;
        ASSERT_EQ(group->regions.size(), 1u) << c.elements;
        const Cells cells = cellCorners(*group->regions[0]);
        EXPECT_EQ(cells.size(), c.faces) << c.elements;
        if (c.faces == 6) {
            EXPECT_EQ(cells, cube) << c.elements;
        }
    }
}

// Checks that a *SYSTEM block changes the coordinates of the nodes that follow it, that an empty
// one ends this, and that a system without a usable plane is reported.
TEST_F(AbaqusReading, SystemsMoveTheNodesAfterThem)
{
    // The points are a = (1,0,0), b = (1,1,0) and c = (0,1,0). The local x axis runs from a to b,
    // (0,1,0); the part of c - a = (-1,1,0) at right angles to it gives the y axis, (-1,0,0); z
    // stays (0,0,1).
    const QByteArray system = "1.0, 0.0, 0.0, 1.0, 1.0, 0.0\n0.0, 1.0, 0.0\n";
    // The nodes come in two blocks with another keyword between them, so the system has to last
    // beyond the first node block.
    const QByteArray nodes = "*NODE\n1, 1., 0., 0.\n*HEADING\n*NODE\n2, 0., 1., 0.\n3, 0., 0., 1.\n";
    const QByteArray triangle = "*ELEMENT, TYPE=CPS3, ELSET=T\n1, 1, 2, 3\n";
    // Node 1 at local (1,0,0) becomes a + x = (1,1,0), node 2 at (0,1,0) becomes a + y = (0,0,0),
    // and node 3 at (0,0,1) becomes a + z = (1,0,1).
    const Cells moved = {{{1, 1, 0}, {0, 0, 0}, {1, 0, 1}}};
    const Cells global = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // In the one-line system c is the origin, and c - a = (-1,0,0) leads to the same y axis and so
    // to the same moved triangle. In the last case the points (0,0,0), (1,0,0) and (2,0,0) lie on
    // one line and fix no y axis, so the nodes must stay where they are.
    const struct {
        QByteArray systems;
        Cells cells;
        bool reported;
    } cases[] = {
        {"*SYSTEM\n" + system, moved, false},
        {"*System\n" + system, moved, false},
        {"*SYSTEM\n" + system + "*SYSTEM\n", global, false},
        // The node keyword after a system of one line is no point of it: c stays at the origin.
        {"*SYSTEM\n1.0, 0.0, 0.0, 1.0, 1.0, 0.0\n", moved, false},
        {"*SYSTEM\n0.0, 0.0, 0.0, 1.0, 0.0, 0.0\n2.0, 0.0, 0.0\n", global, true},
    };
    for (const auto& c : cases) {
        ReaderSink sink;
        const RegionGroup* group = readDeck(sink, c.systems + nodes + triangle);
        ASSERT_NE(group, nullptr) << c.systems.constData();
        const QString message = "The coordinate system on line 2 of " + dir.filePath("deck.inp")
                                + " has its three points in one line; the nodes after it keep their coordinates.";
        EXPECT_EQ(sink.errors, c.reported ? QStringList(message) : QStringList()) << c.systems.constData();
        ASSERT_EQ(group->regions.size(), 1u) << c.systems.constData();
        const Cells cells = cellCorners(*group->regions[0]);
        ASSERT_EQ(cells.size(), 1u);
        // The moved coordinates are the result of floating-point arithmetic, hence the tolerance.
        for (int v = 0; v < 3; ++v)
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(cells[0][v][i], c.cells[0][v][i], 1e-12) << c.systems.constData();
    }
}

// Covers three ways of numbering: a second node block that starts again at 1, one that carries on,
// and elements that name nodes without a line.
TEST_F(AbaqusReading, NodeNumbersAreShiftedOnlyWhenTheyStartAgain)
{
    // Writes a unit square of four nodes, numbered from first, at height z; the height later tells
    // which block a node came from.
    auto square = [](int first, double z) {
        QByteArray text = "*Node\n";
        const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i)
            text += QString("%1, %2, %3, %4\n").arg(first + i).arg(corners[i][0]).arg(corners[i][1]).arg(z).toLatin1();
        return text;
    };
    const Cells low = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
    const Cells high = {{{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}}};

    // Both elements name nodes 1 to 4, yet each must get the block before it: A lies at z = 0 and
    // B at z = 5. If the second block overwrote the first, A would move to z = 5.
    ReaderSink parts;
    const RegionGroup* group = readDeck(parts, square(1, 0) + "*Element, type=S4, ELSET=A\n1, 1, 2, 3, 4\n"
                                                   + square(1, 5) + "*Element, type=S4, ELSET=B\n1, 1, 2, 3, 4\n");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->regions.size(), 2u);
    EXPECT_EQ(cellCorners(*group->regions[0]), low);
    EXPECT_EQ(cellCorners(*group->regions[1]), high);

    // The second block goes on with 5 to 8, so its numbers have to be taken as they stand; both
    // elements come after both blocks and use one each.
    ReaderSink continued;
    group = readDeck(continued, square(1, 0) + square(5, 5) + "*ELEMENT, TYPE=S4, ELSET=A\n1, 1, 2, 3, 4\n2, 5, 6, 7, 8\n");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->regions.size(), 1u);
    EXPECT_EQ(cellCorners(*group->regions[0]), (Cells{low[0], high[0]}));
    EXPECT_TRUE(continued.errors.isEmpty());

    ReaderSink undefined;
    const QString path = dir.filePath("deck.inp");
    group = readDeck(undefined, square(1, 0) + "*ELEMENT, TYPE=S4, ELSET=A\n1, 1, 2, 3, 9\n2, 1, 2, 3, 4\n"
                                    + "3, 0, 2, 3, 4\n4, 1, 2, 3, 12\n");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->regions.size(), 1u);
    EXPECT_EQ(cellCorners(*group->regions[0]), low) << "an undefined node never stands for another";
    EXPECT_EQ(undefined.errors, QStringList("2 elements of " + path
                                            + " use nodes that no node line defines and were left out; "
                                              "the first is on line 7."));
}

// Writes one quadrilateral in several layouts, which must all give the same region without a
// message.
TEST_F(AbaqusReading, DeckLayoutsReadTheSame)
{
    const QByteArray nodeLines = "1, 0.0, 0.0, 0.0\n2, 1.0, 0.0, 0.0\n3, 1.0, 1.0, 0.0\n4, 0.0, 1.0, 0.0\n";
    const QByteArray nodes = "*NODE\n" + nodeLines;
    const QByteArray element = "*ELEMENT, TYPE=S4, ELSET=Q\n1, 1, 2, 3, 4\n";
    const QByteArray plain = nodes + element;
    QByteArray crlf = plain;
    crlf.replace("\n", "\r\n");
    QByteArray longLine = plain;
    // Pads the first node line with 300 blanks, so a reader with a short line buffer would split
    // it.
    longLine.replace("1, 0.0, 0.0, 0.0", "1, 0.0, 0.0, 0.0" + QByteArray(300, ' '));
    // The third deck lacks its last line end. The fifth has a heading text, comments and a blank
    // line around the data. The last has output requests that begin like the node keyword; if
    // their lines were read as nodes, node 1 would move to (9, 9, 9) and the comparison of corners
    // would fail.
    const QByteArray variants[] = {
        plain,
        crlf,
        plain.left(plain.size() - 1),
        longLine,
        "*HEADING\nA deck\n*NODE\n** node ID, x, y, z\n" + nodeLines + "\n**\n" + element,
        nodes + "*NODE PRINT\n1, 9.0, 9.0, 9.0\n*NODE OUTPUT\n1, 9.0, 9.0, 9.0\n*Node Output\n1, 9.0, 9.0, 9.0\n"
            + "*NODE FILE\n1, 9.0, 9.0, 9.0\n" + element,
    };
    const Cells quad = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};
    for (const QByteArray& deck : variants) {
        ReaderSink sink;
        const RegionGroup* group = readDeck(sink, deck);
        ASSERT_NE(group, nullptr) << deck.constData();
        EXPECT_TRUE(sink.errors.isEmpty()) << deck.constData();
        ASSERT_EQ(group->regions.size(), 1u) << deck.constData();
        EXPECT_EQ(cellCorners(*group->regions[0]), quad) << deck.constData();
    }
}

// Each bad deck must give exactly one message and no group, whether it fails on opening, on a
// record, for lack of cells or on a coordinate.
TEST_F(AbaqusReading, BadDecksAreReportedAndAddNothing)
{
    ReaderSink sink;
    EXPECT_FALSE(AbaqusReader(sink.context()).read(dir.filePath("missing.inp")));
    EXPECT_EQ(sink.errors, QStringList("Unable to open file: " + dir.filePath("missing.inp")));
    EXPECT_TRUE(sink.groups.empty());

    const QByteArray deck = gridNodes() + "*ELEMENT, TYPE=C3D8, ELSET=Block\n" + leftCube + rightCube;
    const QString path = dir.filePath("deck.inp");
    // Cutting 8 bytes removes " 12, 11" and the line end, so the record stops after six nodes with
    // a trailing comma at the end of the file; cutting at ", 9" leaves five nodes and no comma.
    // The value 1e39 is finite as a double but beyond the float range of about 3.4e38, and must be
    // refused just like nan.
    const struct {
        QByteArray text;
        const char* message;
    } cases[] = {
        {deck.left(deck.size() - 8), "Line 16 of %1 holds too few node numbers for its element."},
        {deck.left(deck.lastIndexOf(", 9")), "Line 16 of %1 holds too few node numbers for its element."},
        {gridNodes() + "*ELEMENT, TYPE=C3D8, ELSET=Block\n1, 1, 2, 5, x, 7, 8, 11, 10\n",
         "Line 15 of %1 holds too few node numbers for its element."},
        {"", "%1 holds no cells that can be shown."},
        {deck.left(deck.indexOf("*ELEMENT")), "%1 holds no cells that can be shown."},
        {QByteArray(deck).replace("\n2, 1., 0., 0.\n", "\n2, nan, 0., 0.\n"),
         "Unable to read %1: region \"Block\": a vertex has a coordinate that is not a finite number."},
        {QByteArray(deck).replace("\n12, 2., 1., 1.\n", "\n12, 2., 1e39, 1.\n"),
         "Unable to read %1: region \"Block\": a vertex has a coordinate that is not a finite number."},
    };
    for (const auto& c : cases) {
        ReaderSink sink;
        EXPECT_EQ(readDeck(sink, c.text), nullptr) << c.message;
        EXPECT_EQ(sink.errors, QStringList(QString(c.message).arg(path)));
        EXPECT_TRUE(sink.groups.empty());
        // The global node pointer has to be cleared on the failing paths too.
        EXPECT_EQ(g_nodeCoords, nullptr);
    }
}

// Reads a whole deck in which the two parts lie among many keywords that hold neither nodes nor
// elements.
TEST_F(AbaqusReading, DecksReadAsAbaqusCaeWritesThem)
{
    // Two parts that each number their nodes from 1, keywords and parameters in the letter
    // cases Abaqus accepts, sets, sections, the assembly, materials and a step whose output
    // requests name element and node output but hold no elements or nodes.
    QByteArray deck = "*Heading\n** Job name: bracket Model name: Model-1\n** Generated by: Abaqus/CAE 2022\n"
                      "*Preprint, echo=NO, model=NO, history=NO, contact=NO\n**\n** PARTS\n**\n*Part, name=Bracket\n";
    deck += gridNodes().replace("*NODE", "*Node");
    // The bracket's elements name no set, and the sets defined after them must not rename the
    // region. The plate starts its nodes again at 1, so its element has to find the nodes at z = 5
    // and not the bracket's.
    deck += "*Element, type=C3D8R\n" + leftCube + rightCube
        + "*Nset, nset=Set-1, generate\n  1,  12,   1\n*Elset, elset=Set-1, generate\n 1,  2,  1\n"
          "** Section: Section-1\n*Solid Section, elset=Set-1, material=Steel\n,\n*End Part\n**\n"
          "*Part, name=Plate\n*node\n1, 0., 0., 5.\n2, 2., 0., 5.\n3, 2., 1., 5.\n4, 0., 1., 5.\n"
          "*ELEMENT, Type=s4r, Elset=Skin\n1, 1, 2, 3, 4\n*End Part\n**\n** ASSEMBLY\n**\n"
          "*Assembly, name=Assembly\n**\n*Instance, name=Bracket-1, part=Bracket\n*End Instance\n"
          "*Instance, name=Plate-1, part=Plate\n*End Instance\n*End Assembly\n** MATERIALS\n**\n"
          "*Material, name=Steel\n*Elastic\n 210000., 0.3\n** STEP: Step-1\n*Step, name=Step-1, nlgeom=NO\n*Static\n"
          "1., 1., 1e-05, 1.\n*Output, field, variable=PRESELECT\n*Element Output, directions=YES\nS, E\n"
          "*Node Output\nU, RF\n*End Step\n";
    ReaderSink sink;
    const RegionGroup* group = readDeck(sink, deck);
    ASSERT_NE(group, nullptr) << qPrintable(sink.errors.join('\n'));
    EXPECT_TRUE(sink.errors.isEmpty()) << qPrintable(sink.errors.join('\n'));
    ASSERT_EQ(group->regions.size(), 2u);
    const Region& bracket = *group->regions[0];
    EXPECT_EQ(bracket.name, "1") << "a block without a set takes its number";
    EXPECT_EQ(bracket.polys->GetNumberOfCells(), 10);
    EXPECT_EQ(bracket.points->GetNumberOfPoints(), 12);
    EXPECT_TRUE(facesPointOutwards(bracket));
    const Region& skin = *group->regions[1];
    EXPECT_EQ(skin.name, "Plate.Skin") << "a set is its part's, and its name keeps its own case";
    EXPECT_EQ(cellCorners(skin), (Cells{{{0, 0, 5}, {2, 0, 5}, {2, 1, 5}, {0, 1, 5}}}));
}

// Checks that sets of the same name in different parts stay separate regions, told apart by the
// part name in front.
TEST_F(AbaqusReading, EachPartKeepsItsOwnSets)
{
    // Two parts that each number their nodes from 1 and each put their elements in a set "All".
    const QByteArray deck = "*Heading\n*Part, name=Bracket\n" + gridNodes() + "*Element, type=C3D8R, elset=All\n"
                            + leftCube + "*End Part\n*Part, name=Plate\n*Node\n1, 0., 0., 5.\n2, 2., 0., 5.\n"
                              "3, 2., 1., 5.\n4, 0., 1., 5.\n*Element, type=S4R, elset=All\n1, 1, 2, 3, 4\n"
                              "*End Part\n*Assembly, name=Assembly\n*Instance, name=Bracket-1, part=Bracket\n"
                              "*End Instance\n*Instance, name=Plate-1, part=Plate\n 0., 0., 10.\n*End Instance\n"
                              "*End Assembly\n*Element, type=S4R, elset=All\n9, 1, 2, 3, 4\n";
    // A deck cut off inside its second part reads as far as it goes.
    const QByteArray cut = deck.left(deck.indexOf("*End Part\n*Assembly"));
    // The cut deck ends before the second *End Part, so it also lacks the element block after the
    // assembly: two regions instead of three.
    for (const QByteArray& text : {deck, cut}) {
        ReaderSink sink;
        const RegionGroup* group = readDeck(sink, text);
        ASSERT_NE(group, nullptr) << qPrintable(sink.errors.join('\n'));
        EXPECT_TRUE(sink.errors.isEmpty()) << qPrintable(sink.errors.join('\n'));
        ASSERT_EQ(group->regions.size(), text == deck ? 3u : 2u);
        EXPECT_EQ(group->regions[0]->name, "Bracket.All");
        EXPECT_EQ(group->regions[0]->polys->GetNumberOfCells(), 6);
        EXPECT_TRUE(facesPointOutwards(*group->regions[0]));
        // The instance line moves the plate by 10 in z; if it were applied, the corners would
        // stand at z = 15.
        const Cells plate{{{0, 0, 5}, {2, 0, 5}, {2, 1, 5}, {0, 1, 5}}};
        EXPECT_EQ(group->regions[1]->name, "Plate.All");
        EXPECT_EQ(cellCorners(*group->regions[1]), plate) << "instance offsets are not applied";
        // The last element block follows the assembly and brings no nodes of its own. Its numbers
        // 1 to 4 still mean the nodes read last, the plate's, so it shows the same square.
        if (text == deck) {
            EXPECT_EQ(group->regions[2]->name, "All") << "a set outside the parts keeps its name";
            EXPECT_EQ(cellCorners(*group->regions[2]), plate);
        }
    }
}
