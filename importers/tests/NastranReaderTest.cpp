#include "importers/NastranReader.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/FixtureWriter.h"
#include "support/ReaderSink.h"
#include "CellCorners.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A card of 8-column fields (16 columns after the name with large), numbers right-justified.
QByteArray card(const QList<QByteArray>& fields, bool large = false)
{
    QByteArray line = fields.value(0).leftJustified(8);
    for (int i = 1; i < fields.size(); ++i)
        line += fields[i].rightJustified(large ? 16 : 8);
    return line + '\n';
}

const Corner origin = {0, 0, 0}, ex = {1, 0, 0}, ey = {0, 1, 0}, ez = {0, 0, 1}, down = {0, 0, -1};

// Grids 1 to 5 at origin, ex, ey, ez, down; in free field, small field and large field.
QByteArray freeGrids()
{
    return "GRID,1,,0.,0.,0.\nGRID,2,0,1.,0.,0.\nGRID,3,,0.,1.,0.\nGRID,4,,0.,0.,1.\nGRID,5,,0.,0.,-1.\n";
}

QByteArray smallGrids()
{
    QByteArray text;
    const char* xyz[5][3] = {{"0.", "0.", "0."}, {"1.", "0.", "0."}, {"0.", "1.", "0."}, {"0.", "0.", "1."}, {"0.", "0.", "-1."}};
    for (int g = 0; g < 5; ++g)
        text += card({"GRID", QByteArray::number(g + 1), "", xyz[g][0], xyz[g][1], xyz[g][2]});
    return text;
}

class NastranReading : public ::testing::Test
{
protected:
    QString write(const QByteArray& text, const QString& name = "deck.bdf")
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(FixtureWriter().text(text).save(path));
        return path;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(NastranReading, SmallFieldDeckKeepsOuterFacesPerPropertyInOrderOfFirstUse)
{
    // Two tetrahedra on the face 1 2 3, and a triangle of another property between them.
    const QByteArray deck = "$ two tetrahedra\nBEGIN BULK\n" + smallGrids() + card({"CTETRA", "1", "20", "1", "2", "3", "4"})
        + card({"CTRIA3", "3", "10", "1", "2", "5"}) + card({"CTETRA", "2", "20", "1", "3", "2", "5"})
        + card({"CTRIA3", "4", "10", "1", "2", "99"}) + "ENDDATA";
    ReaderSink sink;
    const QString path = write(deck);
    ASSERT_TRUE(NastranReader(sink.context()).read(path));
    EXPECT_EQ(sink.errors.join('\n').toStdString(),
              (path + ": 1 elements were left out because they name grid points that no GRID card defines "
                      "(element 4 names grid 99).")
                  .toStdString());
    EXPECT_EQ(g_nodeCoords, nullptr);
    ASSERT_EQ(sink.groups.size(), 1u);
    const RegionGroup& group = *sink.groups[0];
    EXPECT_EQ(group.name, "deck");
    ASSERT_EQ(group.regions.size(), 2u);
    const Region& solid = *group.regions[0];
    EXPECT_EQ(solid.name, "      20");
    EXPECT_EQ(solid.id, 20);
    EXPECT_EQ(cellCorners(solid), (std::vector<std::vector<Corner>>{{origin, ex, ez}, {ex, ey, ez}, {ey, origin, ez},
                                                                    {origin, ey, down}, {ey, ex, down}, {ex, origin, down}}));
    EXPECT_NE(solid.actor, nullptr);
    const Region& shell = *group.regions[1];
    EXPECT_EQ(shell.name, "      10");
    EXPECT_EQ(cellCorners(shell), (std::vector<std::vector<Corner>>{{origin, ex, down}}));
}

TEST_F(NastranReading, CoordinateSystemsPlaceGridPoints)
{
    // System 5 is the basic system moved by 1 along X, its axes unturned, so that grid 10
    // lands at (2, 2, 3); system 6 is given in system 5, with an exponent without its
    // letter; grid 13 leaves X3 blank after a grid whose X3 is 7.
    const QByteArray deck = card({"CORD2R", "5", "", "1.0", "0.0", "0.0", "1.0", "0.0", "1.0"}) + card({"+", "2.0", "0.0", "0.0"})
        + card({"CORD2R", "6", "5", "0.0", "1.0", "0.0", "0.0", "1.0", "1.0"}) + card({"+", "1.5-3", "1.0", "0.0"})
        + card({"GRID", "10", "5", "1.0", "2.0", "3.0"}) + card({"GRID", "11", "6", "1.0", "2.0", "3.0"})
        + card({"GRID", "12", "", "6.0", "0.0", "7.0"}) + "GRID    13              4.0     5.0\n"
        + "CORD1C  7       1       2       3\n" + card({"CQUAD4", "1", "30", "10", "11", "12", "13"});
    ReaderSink sink;
    testing::internal::CaptureStderr();
    const bool read = NastranReader(sink.context()).read(write(deck));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CORD1C not implemented yet\n");
    ASSERT_TRUE(read) << qPrintable(sink.errors.join('\n'));
    ASSERT_EQ(sink.groups.size(), 1u);
    ASSERT_EQ(sink.groups[0]->regions.size(), 1u);
    EXPECT_EQ(cellCorners(*sink.groups[0]->regions[0]),
              (std::vector<std::vector<Corner>>{{{2, 2, 3}, {2, 3, 3}, {6, 0, 7}, {4, 5, 0}}}));
}

TEST_F(NastranReading, FreeAndLargeFieldCardsWithContinuations)
{
    const QByteArray freeDeck = freeGrids() + "GRID,6,,1.,1.,1.\nGRID,7,,1.,0.,1.\nGRID,8,,0.,1.,1.\n"
        + "CHEXA,1,1,1,2,3,5,4,7\n+,6,8\nCTRIAX6,2,2,1,2,3,4,5,6\nCPENTA,3,3,1,2,3,4,7,8\n";
    ReaderSink freeSink;
    ASSERT_TRUE(NastranReader(freeSink.context()).read(write(freeDeck))) << qPrintable(freeSink.errors.join('\n'));
    const Corner g6 = {1, 1, 1}, g7 = {1, 0, 1}, g8 = {0, 1, 1};
    ASSERT_EQ(freeSink.groups.size(), 1u);
    const std::vector<Region*>& regions = freeSink.groups[0]->regions;
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0]->name, "1");
    EXPECT_EQ(cellCorners(*regions[0]),
              (std::vector<std::vector<Corner>>{{origin, ex, ey, down}, {origin, ex, g7, ez}, {ex, ey, g6, g7},
                                                {ey, down, g8, g6}, {down, origin, ez, g8}, {ez, g7, g6, g8}}));
    EXPECT_EQ(cellCorners(*regions[1]), (std::vector<std::vector<Corner>>{{origin, ey, down}}));
    EXPECT_EQ(cellCorners(*regions[2]),
              (std::vector<std::vector<Corner>>{{origin, ex, ey}, {ez, g7, g8}, {origin, ex, g7, ez},
                                                {ex, ey, g8, g7}, {ey, origin, ez, g8}}));

    QByteArray largeDeck;
    for (const QByteArray& line : smallGrids().split('\n'))
        if (line.startsWith("GRID")) {
            const int id = line.mid(8, 8).trimmed().toInt();
            largeDeck += card({"GRID*", QByteArray::number(id), "", line.mid(24, 8).trimmed(), line.mid(32, 8).trimmed()}, true)
                             .replace('\n', "\r\n")
                + "*       " + line.mid(40, 8).trimmed().rightJustified(16) + "\r\n";
        }
    largeDeck += card({"CTRIA3*", "1", "4", "1", "2"}, true) + "*              5\n";
    ReaderSink largeSink;
    ASSERT_TRUE(NastranReader(largeSink.context()).read(write(largeDeck))) << qPrintable(largeSink.errors.join('\n'));
    ASSERT_EQ(largeSink.groups.size(), 1u);
    ASSERT_EQ(largeSink.groups[0]->regions.size(), 1u);
    EXPECT_EQ(largeSink.groups[0]->regions[0]->name, "               4");
    EXPECT_EQ(cellCorners(*largeSink.groups[0]->regions[0]), (std::vector<std::vector<Corner>>{{origin, ex, down}}));
}

TEST_F(NastranReading, CommentsEndTheLinesTheyStandOn)
{
    // As pre-processors annotate decks: comments after a card's fields, and comment lines,
    // indented or not, between a card and its continuation.
    const QByteArray plain = freeGrids() + "CHEXA,1,1,1,2,3,5,4,7\n+,6,8\nGRID,6,,1.,1.,1.\nGRID,7,,1.,0.,1.\n"
        + card({"GRID", "8", "", "0.", "1.", "1."}) + card({"CQUAD4", "2", "2", "1", "2", "6", "3"});
    const QByteArray annotated = freeGrids() + "CHEXA,1,1,1,2,3,5,4,7, $ the lower face first\n"
        + "$ the upper face\n        $$ of the cube\n+,6,8 $ done\n"
        + "GRID,6,,1.,1.,1.$corner\nGRID,7,,1.,0.,1. $ corner\n"
        + card({"GRID", "8", "", "0.", "1.", "1.", "$ at y"}) + card({"CQUAD4", "2", "2", "1", "2", "6", "3", "$shell"});
    ReaderSink plainSink;
    ASSERT_TRUE(NastranReader(plainSink.context()).read(write(plain))) << qPrintable(plainSink.errors.join('\n'));
    ReaderSink sink;
    ASSERT_TRUE(NastranReader(sink.context()).read(write(annotated))) << qPrintable(sink.errors.join('\n'));
    EXPECT_TRUE(sink.errors.isEmpty()) << qPrintable(sink.errors.join('\n'));
    ASSERT_EQ(plainSink.groups.size(), 1u);
    ASSERT_EQ(sink.groups.size(), 1u);
    const std::vector<Region*>& expected = plainSink.groups[0]->regions;
    const std::vector<Region*>& regions = sink.groups[0]->regions;
    ASSERT_EQ(expected.size(), 2u);
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(expected[0]->polys->GetNumberOfCells(), 6);
    for (size_t r = 0; r < regions.size(); ++r) {
        EXPECT_EQ(regions[r]->name.trimmed(), expected[r]->name.trimmed());
        EXPECT_EQ(cellCorners(*regions[r]), cellCorners(*expected[r])) << "region " << r;
    }
}

TEST_F(NastranReading, BadDecksAreReportedAndAddNothing)
{
    ReaderSink missingSink;
    EXPECT_FALSE(NastranReader(missingSink.context()).read(dir.filePath("missing.bdf")));
    EXPECT_EQ(missingSink.errors, QStringList("Unable to open file: " + dir.filePath("missing.bdf")));
    EXPECT_TRUE(missingSink.groups.empty());

    const struct {
        QByteArray deck;
        const char* message;
    } cases[] = {
        {smallGrids() + card({"CHEXA", "1", "1", "1", "2", "3", "4", "5", "5"}).trimmed(), "%1 holds no elements that can be shown."},
        {smallGrids() + card({"CTETRA*", "1", "1", "1", "2"}, true), "%1 holds no elements that can be shown."},
        {"", "%1 holds no elements that can be shown."},
        {smallGrids(), "%1 holds no elements that can be shown."},
        {smallGrids() + card({"CTRIA3", "1", "1", "1", "2", "77"}), "%1 holds no elements that can be shown."},
        {card({"CORD2R", "5", "", "1.0", "0.0", "0.0", "2.0", "0.0", "0.0"}) + card({"+", "3.0", "0.0", "0.0"}) + smallGrids()
             + card({"CTRIA3", "1", "1", "1", "2", "3"}),
         "%1 defines coordinate system 5 by points that span no plane."},
        // The region is named by its property field as the card holds it.
        {card({"GRID", "1", "", "0.", "inf", "0."}) + smallGrids().mid(smallGrids().indexOf("GRID", 4))
             + card({"CTRIA3", "1", "7", "1", "2", "3"}),
         "Unable to read %1: region \"       7\": a vertex has a coordinate that is not a finite number."},
        {smallGrids() + card({"GRID", "6", "", "1.+39", "0.", "0."}) + card({"CTRIA3", "1", "7", "1", "2", "6"}),
         "Unable to read %1: region \"       7\": a vertex has a coordinate that is not a finite number."},
    };
    for (const auto& c : cases) {
        ReaderSink sink;
        const QString path = write(c.deck);
        EXPECT_FALSE(NastranReader(sink.context()).read(path)) << c.message;
        EXPECT_EQ(sink.errors.value(sink.errors.size() - 1).toStdString(), QString(c.message).replace("%1", path).toStdString());
        EXPECT_TRUE(sink.groups.empty()) << c.message;
        EXPECT_EQ(g_nodeCoords, nullptr);
    }
}

namespace {

// A card of the given form as pre-processors write it: small field with numbers
// right-justified and "+" continuations, large field with numbers left-justified and "*"
// continuations, free field on one line.
enum class Form { Small, Large, Free };

QByteArray formatCard(const QByteArray& name, const QList<QByteArray>& fields, Form form)
{
    if (form == Form::Free)
        return name + ',' + fields.join(',') + '\n';
    const bool large = form == Form::Large;
    const int perLine = large ? 4 : 8;
    QByteArray text = (large ? name + '*' : name).leftJustified(8);
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0 && i % perLine == 0) {
            const QByteArray mark = (large ? "*C" : "+C") + QByteArray::number(i / perLine);
            text += mark.leftJustified(8) + '\n' + mark.leftJustified(8);
        }
        text += large ? fields[i].leftJustified(16) : fields[i].rightJustified(8);
    }
    return text + '\n';
}

// Every element card the reader knows, on the twelve corners of two unit cubes side by side
// (grid 1 + x + 3y + 6z at (x, y, z)), in a deck with case control, comments and properties.
QByteArray wholeDeck(Form form)
{
    QByteArray deck = "$ Exported by a pre-processor\nSOL 101\nCEND\nTITLE = bracket\n  DISPLACEMENT = ALL\nBEGIN BULK\n"
                      "$ Grid points\n";
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                deck += formatCard("GRID", {QByteArray::number(1 + x + 3 * y + 6 * z), "", QByteArray::number(x) + ".",
                                            QByteArray::number(y) + ".", QByteArray::number(z) + "."},
                                   form);
    const struct {
        const char* name;
        QList<QByteArray> fields;
    } elements[] = {
        {"CHEXA", {"1", "1", "1", "2", "5", "4", "7", "8", "11", "10"}},
        {"CPENTA", {"2", "2", "2", "3", "6", "8", "9", "12"}},
        {"CTETRA", {"3", "3", "2", "6", "5", "11"}},
        {"CTRIA3", {"4", "4", "1", "2", "4"}},
        {"CTRIA6", {"5", "4", "4", "5", "1", "2", "3", "6"}},
        {"CQUAD4", {"6", "5", "7", "8", "11", "10"}},
        {"CQUAD8", {"7", "5", "1", "2", "8", "7", "3", "4", "5", "6"}},
        {"CTRIAX6", {"8", "6", "1", "2", "3", "4", "5", "6"}},
    };
    deck += "$ Elements\n";
    for (const auto& element : elements)
        deck += formatCard(element.name, element.fields, form);
    return deck + "PSOLID  1       1\nMAT1    1       2.1+5           0.3\nENDDATA\n";
}

} // namespace

TEST_F(NastranReading, LargeAndFreeFieldDecksReadAsTheSameDeckInSmallField)
{
    ReaderSink smallSink;
    ASSERT_TRUE(NastranReader(smallSink.context()).read(write(wholeDeck(Form::Small))))
        << qPrintable(smallSink.errors.join('\n'));
    EXPECT_TRUE(smallSink.errors.isEmpty()) << qPrintable(smallSink.errors.join('\n'));
    ASSERT_EQ(smallSink.groups.size(), 1u);
    const std::vector<Region*>& expected = smallSink.groups[0]->regions;
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(expected[0]->polys->GetNumberOfCells(), 6) << "the hexahedron's faces";

    for (const Form form : {Form::Large, Form::Free}) {
        ReaderSink sink;
        ASSERT_TRUE(NastranReader(sink.context()).read(write(wholeDeck(form)))) << qPrintable(sink.errors.join('\n'));
        EXPECT_TRUE(sink.errors.isEmpty()) << qPrintable(sink.errors.join('\n'));
        ASSERT_EQ(sink.groups.size(), 1u);
        const std::vector<Region*>& regions = sink.groups[0]->regions;
        ASSERT_EQ(regions.size(), expected.size());
        for (size_t r = 0; r < regions.size(); ++r) {
            EXPECT_EQ(regions[r]->id, expected[r]->id);
            EXPECT_EQ(regions[r]->name.trimmed(), expected[r]->name.trimmed());
            EXPECT_EQ(regions[r]->points->GetNumberOfPoints(), expected[r]->points->GetNumberOfPoints());
            EXPECT_EQ(cellCorners(*regions[r]), cellCorners(*expected[r])) << "region " << r;
        }
    }
}
