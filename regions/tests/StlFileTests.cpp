/*
 * Exercises readStlFile and writeStlFile on STL text and bytes that are built in memory, stored in
 * a FileFolder and read from there. A typical test reads such a file into a RegionList, checks
 * names, points, faces and messages, and in some cases writes the regions out again to compare the
 * result. The reader appends to the vector it is given, so the regions already there affect the
 * names of the new ones. Messages pass through a report callback, whose text messagesOf collects.
 * Where corner order is checked, a region's face has the second and third corners of the file's
 * facet exchanged.
 */
#include "MeshFileFixtures.h"

#include "regions/StlFiles.h"

#include <limits>

namespace {

// The 36 vertex bytes of each 50-byte record of a binary solid starting at the offset.
std::vector<std::string> recordVertices(const std::string& bytes, size_t offset = 0)
{
    // The count stands behind the 80 header bytes. It is copied with memcpy because the offset
    // need not be aligned for a uint32_t.
    uint32_t count = 0;
    std::memcpy(&count, bytes.data() + offset + 80, 4);
    std::vector<std::string> vertices;
    // A record is 12 bytes of normal, 36 of vertices and 2 of attributes, so in a solid at offset
    // 0 the vertices of the second record start at 84 + 50 + 12 = 146. Files that differ only in
    // header text, normals or attributes therefore give equal results.
    for (uint32_t k = 0; k < count; ++k)
        vertices.push_back(bytes.substr(offset + 84 + 50 * k + 12, 36));
    return vertices;
}

// Keeps each line from "vertex" on, so indentation and line ends play no part in a comparison,
// while the way the numbers are written still does.
std::vector<std::string> vertexLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline leaves the CR of a CRLF line end on the line; kept, it would make equal vertex
        // lines of a CRLF and an LF file differ.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find("vertex") != std::string::npos)
            lines.push_back(line.substr(line.find("vertex")));
    }
    return lines;
}

TEST(StlFiles, CubeReadsWritesAndReadsBackInBothEncodings)
{
    FileFolder folder;
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "ascii");
        // The ASCII original has CRLF line ends, so the reader is tried on those too.
        const std::string original =
            binary ? binaryStl(cubeCorners(), cubeTriangles()) : asciiStl(cubeCorners(), cubeTriangles(), "", "\r\n");
        RegionList read;
        ASSERT_TRUE(readStlFile(folder.write("cube.stl", original), read.regions));
        ASSERT_EQ(read.regions.size(), 1u);
        const Region* cube = read.regions[0];
        EXPECT_EQ(cube->name, "1");
        // The 12 triangles give 36 corners in the file, so 8 points show that the reader joins
        // equal corners.
        EXPECT_EQ(cube->points->GetNumberOfPoints(), 8);
        EXPECT_EQ(cube->polys->GetNumberOfCells(), 12);
        EXPECT_TRUE(facesTurnInwards(cube));
        ASSERT_TRUE(cube->actor);

        const QString written = folder.path("written.stl");
        ASSERT_TRUE(writeStlFile(written, binary, false, read.regions));
        const std::string bytes = folder.read(written);
        // Only the vertices are compared, because the header text and the way normals are written
        // may differ between the two files.
        if (binary)
            EXPECT_EQ(recordVertices(bytes), recordVertices(original));
        else
            EXPECT_EQ(vertexLines(bytes), vertexLines(original));

        RegionList again;
        ASSERT_TRUE(readStlFile(written, again.regions));
        ASSERT_EQ(again.regions.size(), 1u);
        // Compared by coordinates, since the point numbers of two separate readings need not
        // agree.
        EXPECT_EQ(facesByCoordinates(again.regions[0]), facesByCoordinates(cube));
    }
}

TEST(StlFiles, EachSolidBecomesARegionNumberedAfterTheLooseRegions)
{
    FileFolder folder;
    const std::vector<Face> one = {{0, 1, 2}};
    // The second solid has a colour line, the third indents its facet lines further.
    std::string file = asciiStl(cubeCorners(), cubeTriangles()) + asciiStl(cubeCorners(), one, "color 1 0 0");
    std::string third = asciiStl(cubeCorners(), one);
    // The two blanks before the first "facet" become a tab and two blanks, so this facet line
    // starts deeper than those of the solids before it.
    third.replace(third.find("  facet"), 2, "\t  ");
    file += third;

    RegionList list;
    // These two stand for the numbers 1 and 2, so the solids of the file become 3, 4 and 5.
    list.regions = {makeTestRegion(cubeCorners(), one), makeTestRegion(cubeCorners(), one)};
    ASSERT_TRUE(readStlFile(folder.write("three.stl", file), list.regions));
    ASSERT_EQ(list.regions.size(), 5u);
    EXPECT_EQ(list.regions[2]->name, "3");
    EXPECT_EQ(list.regions[3]->name, "4");
    EXPECT_EQ(list.regions[4]->name, "5");
    EXPECT_EQ(list.regions[2]->polys->GetNumberOfCells(), 12);
    EXPECT_EQ(list.regions[4]->polys->GetNumberOfCells(), 1);

    // Written one binary solid per region, with a header and count each, and read back as such.
    const QString written = folder.path("three-binary.stl");
    const std::vector<Region*> solids(list.regions.begin() + 2, list.regions.end());
    ASSERT_TRUE(writeStlFile(written, true, false, solids));
    const std::string bytes = folder.read(written);
    // Each solid costs 80 bytes of header and 4 of count, and the facets are 12 + 1 + 1 = 14: 3 *
    // 84 + 14 * 50 = 952 bytes.
    ASSERT_EQ(bytes.size(), 3 * 84u + 50u * 14);
    EXPECT_EQ(recordVertices(bytes, 0).size(), 12u);
    // The first solid takes 84 + 12 * 50 = 684 bytes, so the second header starts there.
    EXPECT_EQ(recordVertices(bytes, 84 + 600).size(), 1u);
    RegionList again;
    ASSERT_TRUE(readStlFile(written, again.regions));
    ASSERT_EQ(again.regions.size(), 3u);
    EXPECT_EQ(again.regions[2]->name, "3");

    // As one solid, all triangles share one header.
    ASSERT_TRUE(writeStlFile(written, true, true, solids));
    EXPECT_EQ(folder.read(written).size(), 84u + 50u * 14);
}

TEST(StlFiles, BinaryHeaderBeginningWithSolidIsReadAsBinary)
{
    FileFolder folder;
    RegionList read;
    // An ASCII file starts with the same word, so the first bytes alone cannot settle the
    // encoding.
    const std::string file = binaryStl(cubeCorners(), cubeTriangles(), "solid made by a binary exporter\n");
    ASSERT_TRUE(readStlFile(folder.write("header.stl", file), read.regions));
    ASSERT_EQ(read.regions.size(), 1u);
    EXPECT_EQ(read.regions[0]->polys->GetNumberOfCells(), 12);
}

TEST(StlFiles, KeywordsReadInAnyLetterCase)
{
    FileFolder folder;
    std::string file = asciiStl(cubeCorners(), cubeTriangles(), "COLOR 0.5 0.5 0.5", "\r\n");
    // Changing "solid", "facet" and "loop" also changes them inside endsolid, endfacet and
    // endloop, and "end" then turns the rest of those words. "normal" is not in the list, so a
    // facet line mixes both cases.
    for (const char* word : {"solid", "facet", "outer", "loop", "vertex", "end"})
        for (size_t at = file.find(word); at != std::string::npos; at = file.find(word, at + 1))
            for (size_t k = 0; k < std::strlen(word); ++k)
                file[at + k] = char(std::toupper(file[at + k]));
    RegionList read;
    ASSERT_TRUE(readStlFile(folder.write("upper.stl", file), read.regions));
    ASSERT_EQ(read.regions.size(), 1u);
    EXPECT_EQ(read.regions[0]->points->GetNumberOfPoints(), 8);
    EXPECT_EQ(read.regions[0]->polys->GetNumberOfCells(), 12);
}

// The whole solids before a damaged or empty one are kept, and the user is told what was
// given up; padding and a line of text after the last solid are no solid and pass unremarked.
TEST(StlFiles, WhatFollowsTheLastWholeSolidEndsTheReading)
{
    FileFolder folder;
    const std::vector<Face> one = {{0, 1, 2}};
    const std::string binary = binaryStl(cubeCorners(), cubeTriangles());
    const std::string ascii = asciiStl(cubeCorners(), one);
    const std::string leftOut = "was read up to solid ";
    // An empty message stands for no report at all. In the second case 84 + 50 * 3 bytes hold
    // three whole records of the 12 declared. The infinite coordinate sits in a binary solid
    // behind an ASCII one, so the encoding has to be settled for each solid by itself. The whole
    // solid behind the empty one is not read: an empty solid ends the reading, unlike one whose
    // facets all collapse.
    const struct { const char* name; std::string file; size_t solids; std::string message; } cases[] = {
        {"text after a binary solid", binary + std::string(100, 'x') + "\n", 1, ""},
        {"a binary solid cut short after one", binary + binary.substr(0, 84 + 50 * 3), 1,
         leftOut + "2; that solid and what follows it were left out: the file is cut short: solid 2 declares 12 "
                   "facets, but only 3 are in the file."},
        {"bytes too few for a header", binary + std::string(40, '\0'), 1, ""},
        {"zero bytes of padding", binary + std::string(512, '\0'), 1, ""},
        {"an ascii solid cut short after two", ascii + ascii + ascii.substr(0, ascii.size() - 40), 2,
         leftOut + "3; that solid and what follows it were left out: the file ends inside solid 3."},
        {"an ascii solid cut in its first facet", ascii + "solid part\n  facet normal 0 0 1\n", 1,
         leftOut + "2; that solid and what follows it were left out: the file ends inside solid 2."},
        {"an infinite coordinate in the second solid",
         ascii + binaryStl({{{0, 0, 0}}, {{1, 0, 0}}, {{0, std::numeric_limits<float>::infinity(), 0}}}, one), 1,
         leftOut + "2; that solid and what follows it were left out: solid 2 has a vertex coordinate that is not a "
                   "finite number."},
        {"an empty solid before a whole one", ascii + "solid empty\nendsolid empty\n" + ascii, 1,
         leftOut + "2; that solid and what follows it were left out: solid 2 has no facets."},
        {"a line of text after the endsolid", ascii + "exported by some program, version 12.4, on a quiet day\n", 1, ""},
        {"blank lines and text after the endsolid", ascii + std::string(90, '\n') + "end of file\r\n", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegionList list;
        bool result = false;
        const QString path = folder.write("tail.stl", c.file);
        const std::string messages = messagesOf([&](auto report) { result = readStlFile(path, list.regions, report); });
        EXPECT_TRUE(result);
        // The whole report is compared, so an additional message fails the case as surely as a
        // changed one.
        EXPECT_EQ(messages, c.message.empty() ? "" : "The STL file " + path.toStdString() + " " + c.message + "\n");
        EXPECT_EQ(list.regions.size(), c.solids);
    }
}

// A solid that would show nothing is left out, the user is told, and the solids after it are read.
TEST(StlFiles, SolidsWhoseFacetsAllCollapseAreLeftOutWithAMessage)
{
    FileFolder folder;
    const std::string cube = asciiStl(cubeCorners(), cubeTriangles());
    // Each of these facets names a corner more than once, so none of them has an area.
    const std::string lines = asciiStl(cubeCorners(), {{0, 1, 1}, {3, 3, 3}});
    RegionList list;
    bool result = false;
    const QString path = folder.write("lines.stl", cube + lines + lines + cube);
    const std::string messages = messagesOf([&](auto report) { result = readStlFile(path, list.regions, report); });
    EXPECT_TRUE(result);
    // The message numbers solids by their place in the file, 2 and 3 here, while regions are
    // numbered by what is kept: the fourth solid becomes region "2".
    EXPECT_EQ(messages, "The STL file " + path.toStdString() + " was read without solids 2, 3, whose facets all collapse.\n");
    ASSERT_EQ(list.regions.size(), 2u);
    EXPECT_EQ(list.regions[1]->name, "2");
    EXPECT_EQ(list.regions[1]->polys->GetNumberOfCells(), 12);
}

// As exporters lay them out: a binary header that begins with "solid" padded with blanks, one
// whose text even reads like the start of an ASCII solid, solid names with blanks, an
// "endsolid" line without the name, and blank lines between the solids.
TEST(StlFiles, FilesAsExportersWriteThem)
{
    FileFolder folder;
    std::string padded = "solid Part1";
    // The text has 11 characters, so 69 blanks fill up the 80-byte header.
    padded.resize(80, ' ');
    std::string ascii = asciiStl(cubeCorners(), cubeTriangles());
    ascii.replace(0, ascii.find('\n'), "solid Body 1 of Assembly 2");
    ascii.replace(ascii.rfind("endsolid"), std::string::npos, "endsolid\n");
    // A byte-order mark before text has to be skipped. At the start of a binary header the same
    // three bytes belong to the 80, and skipping them there would shift the count and every record
    // by three.
    const struct { const char* name; std::string file; size_t solids; } cases[] = {
        {"header padded with blanks", binaryStl(cubeCorners(), cubeTriangles(), padded), 1},
        {"header like an ascii start", binaryStl(cubeCorners(), cubeTriangles(), "solid\n  facet normal 0 0 1\n"), 1},
        {"names with blanks, blank lines between", ascii + "\n\r\n" + ascii + "\n", 2},
        {"byte-order mark before the text", "\xEF\xBB\xBF" + ascii, 1},
        {"binary header that begins like a byte-order mark",
         binaryStl(cubeCorners(), cubeTriangles(), "\xEF\xBB\xBFsolid exported as UTF-8\n"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegionList list;
        const QString path = folder.write("exported.stl", c.file);
        EXPECT_EQ(messagesOf([&](auto report) { EXPECT_TRUE(readStlFile(path, list.regions, report)); }), "");
        ASSERT_EQ(list.regions.size(), c.solids);
        for (const Region* region : list.regions) {
            EXPECT_EQ(region->points->GetNumberOfPoints(), 8);
            EXPECT_EQ(region->polys->GetNumberOfCells(), 12);
            EXPECT_TRUE(facesTurnInwards(region));
        }
    }
}

TEST(StlFiles, ATriangleSoupOfAMillionCornersKeepsEveryFaceOnItsOwnPoints)
{
    FileFolder folder;
    // 333334 triangles have 1,000,002 corners, just over the million.
    const size_t triangles = 333334;
    std::string file(80, '\0');
    // The text has exactly 25 characters, so the header stays at 80 bytes; with another length the
    // count would move off its place.
    file.replace(0, 25, "solid binary soup export ");
    appendBytes(file, uint32_t(triangles));
    std::vector<std::vector<Point>> expected;
    expected.reserve(triangles);
    for (size_t t = 0; t < triangles; ++t) {
        // The normal is left at zero. Its 12 bytes, the 36 of the corners and the 2 of the
        // attributes make up the 50 of a record.
        for (int k = 0; k < 3; ++k)
            appendBytes(file, 0.0f);
        for (size_t v = 3 * t; v < 3 * t + 3; ++v)
            for (float c : soupCorner(v))
                appendBytes(file, c);
        appendBytes(file, uint16_t(0));
        // The second and third corners change places on reading: triangle 0 with corners 0, 1, 2
        // is expected as 0, 2, 1.
        expected.push_back({soupCorner(3 * t), soupCorner(3 * t + 2), soupCorner(3 * t + 1)});
    }
    RegionList read;
    ASSERT_TRUE(readStlFile(folder.write("soup.stl", file), read.regions));
    ASSERT_EQ(read.regions.size(), 1u);
    // Three points per triangle, as no two corners of the soup coincide; a smaller count would
    // mean that different corners were joined.
    EXPECT_EQ(read.regions[0]->points->GetNumberOfPoints(), vtkIdType(3 * triangles));
    EXPECT_EQ(facesOffTheirPoints(read.regions[0], expected), 0u);
}

// An ASCII solid of some megabytes is parsed in pieces side by side, as exporters write it with
// LF line ends, and with CRLF line ends, blank lines between facets, a colour line, a second
// solid after it; and faults far into the solid.
TEST(StlFiles, LargeAsciiSolidsReadAsLineAfterLine)
{
    FileFolder folder;
    const size_t facets = 30000;
    std::vector<Point> corners;
    std::vector<Face> triangles;
    std::vector<std::vector<Point>> expected;
    for (size_t t = 0; t < facets; ++t) {
        // Taken before the three corners are added, so it is the number of the first one: facet 2
        // has the corners 6, 7 and 8.
        const int v = int(corners.size());
        for (size_t k = 3 * t; k < 3 * t + 3; ++k)
            corners.push_back(soupCorner(k));
        triangles.push_back({v, v + 1, v + 2});
        expected.push_back({corners[size_t(v)], corners[size_t(v) + 2], corners[size_t(v) + 1]});
    }
    std::string large = asciiStl(corners, triangles, "color 0.5 0.5 0.5", "\r\n");
    // "endfacet" and its CRLF are 10 characters, so at + 10 is the start of the next line. An
    // empty line and one of a blank and a tab go in there, at facets 0, 997 and so on up to 29910,
    // which makes 31 places.
    for (size_t at = large.find("endfacet", 0), k = 0; at != std::string::npos; at = large.find("endfacet", at + 1), ++k)
        if (k % 997 == 0)
            large.insert(at + 10, "\r\n \t\r\n");
    // The cube behind the large solid shows that reading goes on at the right place once the
    // pieces are put together.
    const std::string spaced = large + asciiStl(cubeCorners(), cubeTriangles());
    const std::string plain = asciiStl(corners, triangles, "", "\n") + asciiStl(cubeCorners(), cubeTriangles());

    const struct { const char* name; const std::string& file; } forms[] = {{"blank lines", spaced}, {"a line each", plain}};
    for (const auto& [name, file] : forms) {
        SCOPED_TRACE(name);
        RegionList read;
        ASSERT_TRUE(readStlFile(folder.write("large.stl", file), read.regions));
        ASSERT_EQ(read.regions.size(), 2u);
        EXPECT_EQ(facesOffTheirPoints(read.regions[0], expected), 0u);
        EXPECT_EQ(read.regions[1]->polys->GetNumberOfCells(), 12);

        // The n-th vertex line of the file, as an offset.
        auto vertexLine = [&file](size_t n) {
            size_t at = 0;
            // Counts from zero, so n = 0 gives the first one. The first search starts at offset 1,
            // which misses nothing because the file opens with its solid line.
            for (size_t k = 0; k <= n; ++k)
                at = file.find("vertex", at + 1);
            return at;
        };
        auto lineEnd = [&file](size_t at) { return file.find_first_of("\r\n", at); };
        std::string twoNumbers = file, noVertex = file;
        // Counted from zero, vertex 3 * 27000 + 1 is the second one of the facet that the message,
        // counting from one, calls 27001. The line end is kept, so the lines around it stay as
        // they are.
        twoNumbers.replace(vertexLine(3 * 27000 + 1), lineEnd(vertexLine(3 * 27000 + 1)) - vertexLine(3 * 27000 + 1),
                           "vertex 1 2");
        // The third vertex line of facet 20001 now begins with "endloop", so its loop seems to
        // close after two vertices.
        noVertex.replace(vertexLine(3 * 20000 + 2), 6, "endloop");
        const struct { const char* name; std::string bytes; std::string message; } cases[] = {
            {"vertex of two numbers", twoNumbers, "a vertex of facet 27001 of solid 1 does not give three numbers."},
            {"lost vertex line", noVertex, "facet 20001 of solid 1 lacks a vertex line."},
            {"cut short", file.substr(0, file.rfind("endloop", file.size() / 2)), "the file ends inside solid 1."},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            RegionList list;
            // The fault lies in the first solid, so no whole solid comes before it and the reading
            // fails; a fault in a later solid would keep the earlier ones and return true.
            const std::string messages = messagesOf([&](auto report) { EXPECT_FALSE(readStlFile(folder.write("bad.stl", c.bytes), list.regions, report)); });
            EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
            EXPECT_TRUE(list.regions.empty());
        }
    }
}

TEST(StlFiles, WritingFansPolygonsInTheFilesTurnWithUnitNormals)
{
    FileFolder folder;
    RegionList list;
    const std::vector<Point> square = {{{0, 0, 0}}, {{2, 0, 0}}, {{2, 2, 0}}, {{0, 2, 0}}};
    list.regions = {makeTestRegion(square, {{0, 1, 2, 3}}), makeTestRegion(square, {}, true)};
    const QString path = folder.path("quad.stl");
    ASSERT_TRUE(writeStlFile(path, true, false, list.regions));
    const std::string bytes = folder.read(path);
    // The cloud gives no solid; the quadrilateral (a, b, c, d) gives (a, c, b) and (a, d, c).
    ASSERT_EQ(bytes.size(), 84u + 100u);
    const int expected[2][3] = {{0, 2, 1}, {0, 3, 2}};
    for (int t = 0; t < 2; ++t) {
        float record[12];
        // Twelve floats are 48 of the record's 50 bytes: the normal first, the vertices from index
        // 3 on. For (a, c, b) the edges (2, 2, 0) and (2, 0, 0) have the cross product (0, 0, -4),
        // which at unit length is (0, 0, -1).
        std::memcpy(record, bytes.data() + 84 + 50 * t, sizeof record);
        EXPECT_FLOAT_EQ(record[2], -1.0f);
        for (int v = 0; v < 3; ++v)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(record[3 + 3 * v + k], square[size_t(expected[t][v])][size_t(k)]);
    }

    ASSERT_TRUE(writeStlFile(path, false, false, list.regions));
    const std::string ascii = folder.read(path);
    // The solid is named after the path it is written to. The closing line has no name: the last 9
    // characters are "endsolid" and its line feed.
    EXPECT_EQ(ascii.substr(0, ascii.find('\n')), "solid " + path.toStdString());
    EXPECT_NE(ascii.find("  facet normal 0 0 -1\n    outer loop\n      vertex 0 0 0\n      vertex 2 2 0\n"),
              std::string::npos);
    EXPECT_EQ(ascii.substr(ascii.size() - 9), "endsolid\n");
}

TEST(StlFiles, BadFilesAreReportedAndAddNothing)
{
    FileFolder folder;
    const std::string binary = binaryStl(cubeCorners(), cubeTriangles());
    const std::string ascii = asciiStl(cubeCorners(), cubeTriangles());
    std::string shortVertex = ascii;
    // Replaces what stands between the first "vertex ", 7 characters long, and the end of that
    // line.
    shortVertex.replace(shortVertex.find("vertex ") + 7, shortVertex.find('\n', shortVertex.find("vertex ")) -
                        shortVertex.find("vertex ") - 7, "1 2");
    std::string countTooLarge = binary;
    // Byte 80 is the lowest one of the little-endian count, so 12 becomes 200 while the other
    // three bytes stay zero.
    countTooLarge[80] = char(200);
    // Each message is a part to be found in the report. The first case keeps five whole records
    // and 20 bytes of a sixth, which does not count as present.
    const struct { const char* name; std::string bytes; std::string message; } cases[] = {
        {"truncated binary", binary.substr(0, 84 + 50 * 5 + 20), "declares 12 facets, but only 5"},
        {"count beyond the file", countTooLarge, "declares 200 facets"},
        {"truncated ascii", ascii.substr(0, ascii.size() / 2), "ends inside solid 1"},
        {"vertex of two numbers", shortVertex, "does not give three numbers"},
        {"no facets", binaryStl(cubeCorners(), {}), "No solid"},
        {"coordinate not finite", asciiStl({{{0, 0, 0}}, {{1, 0, 0}}, {{0, std::nanf(""), 0}}}, {{0, 1, 2}}),
         "solid 1 has a vertex coordinate that is not a finite number"},
        {"facets that all collapse", binaryStl(cubeCorners(), {{0, 0, 1}, {2, 2, 2}}),
         "No solid could be read from the STL file " + folder.path("bad.stl").toStdString() +
             ": the facets of solid 1 all collapse."},
        {"empty", "", "No solid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegionList list;
        // A region that is there before the call shows that a failure leaves the list alone. It
        // does not shift the numbers in the messages, which count the solids of the file.
        list.regions = {makeTestRegion(cubeCorners(), {{0, 1, 2}})};
        const QString path = folder.write("bad.stl", c.bytes);
        bool result = true;
        const std::string messages = messagesOf([&](auto report) { result = readStlFile(path, list.regions, report); });
        EXPECT_FALSE(result);
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        EXPECT_EQ(list.regions.size(), 1u);
    }

    RegionList list;
    const std::string missing =
        messagesOf([&](auto report) { EXPECT_FALSE(readStlFile(folder.path("none.stl"), list.regions, report)); });
    EXPECT_EQ(missing, "Unable to open file: " + folder.path("none.stl").toStdString() + "\n");
    const std::string unwritable = messagesOf([&](auto report) {
        // The folder no/such does not exist, so the file cannot even be opened.
        EXPECT_FALSE(writeStlFile(folder.path("no/such/folder.stl"), true, false, {}, report));
    });
    EXPECT_EQ(unwritable, "Unable to open file " + folder.path("no/such/folder.stl").toStdString() + "\n");
}

TEST(StlFiles, AFailedWriteIsReported)
{
    RegionList list;
    list.regions = {makeTestRegion(cubeCorners(), cubeTriangles())};
    bool result = true;
    // On Linux /dev/full opens like a file but refuses what is written for lack of space, so this
    // reaches the failure that comes after a successful open. The cube takes only 684 bytes, which
    // may wait in a buffer, so the error may not show before the flush or close.
    const std::string messages =
        messagesOf([&](auto report) { result = writeStlFile("/dev/full", true, false, list.regions, report); });
    EXPECT_FALSE(result);
    EXPECT_EQ(messages, "Unable to write file: /dev/full\n");
}

} // namespace
