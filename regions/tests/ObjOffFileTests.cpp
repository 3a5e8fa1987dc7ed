/*
 * Tests reading and writing regions as OBJ and OFF text. The cases build a mesh file as a string,
 * put it in a FileFolder, pass its path to readObjFile or readOffFile and compare the region's
 * points and faces with what went in; the writer cases read the output back or compare its lines.
 * Two rules run through the expected values: OBJ counts vertices from 1 and OFF from 0, and a
 * region holds a face in the reverse of the file's corner order, which the writers turn back. A
 * refused file must give a message, return false and leave the region list as it was.
 */
#include "MeshFileFixtures.h"

#include "regions/ObjFiles.h"
#include "regions/OffFiles.h"

#include <cstdio>
#include <functional>

namespace {

// Nothing is put between the keyword and x, so callers bring the blank themselves: "v " for OBJ,
// and an empty keyword for OFF, whose vertex lines start with x.
std::string vertexLine(const char* keyword, const Point& p)
{
    return std::string(keyword) + text(p[0]) + " " + text(p[1]) + " " + text(p[2]) + "\n";
}

std::string coordinates(const Point& p, float w = 1)
{
    return text(p[0] * w) + " " + text(p[1] * w) + " " + text(p[2] * w);
}

// Besides the eight corners there are two lines at 9 9 9, one with a tab after the v and one
// indented, which must not count as vertices: BadFilesAreReportedAndAddNothing appends one more v
// line and expects it to be called vertex 9.
std::string objCube()
{
    std::string s = "# cube\nmtllib cube.mtl\no cube\n";
    for (const Point& p : cubeCorners())
        s += vertexLine("v ", p);
    s += "vt 0 0\nvn 0 0 1\nv\t9 9 9\n  v 9 9 9\ns off\n";
    // The four corners use the four forms of a reference: vertex/texture/normal, vertex//normal,
    // vertex/texture and a bare vertex. Only the face lines end in CRLF, so the \r directly
    // follows the bare last number.
    for (const Face& q : cubeQuads())
        s += "f " + std::to_string(q[0] + 1) + "/1/1 " + std::to_string(q[1] + 1) + "//1 " +
             std::to_string(q[2] + 1) + "/1 " + std::to_string(q[3] + 1) + "\r\n";
    return s;
}

std::string offCube()
{
    std::string s = "OFF\n8 6 12\n";
    for (const Point& p : cubeCorners())
        s += vertexLine("", p);
    for (const Face& q : cubeQuads())
        s += "4 " + std::to_string(q[0]) + " " + std::to_string(q[1]) + " " + std::to_string(q[2]) + " " +
             std::to_string(q[3]) + "\n";
    return s;
}

// A blank line becomes an empty string, while the newline at the very end adds no entry. The
// writer test relies on both when it counts lines.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

using Reader = bool (*)(const QString&, std::vector<Region*>&, const ReportSink&);
using Writer = bool (*)(const QString&, const std::vector<Region*>&, const ReportSink&);

TEST(ObjOffFiles, CubeReadsWritesAndReadsBack)
{
    FileFolder folder;
    // The region names come from different places: the OBJ region is called 1 although its file
    // says "o cube", while the OFF region takes the file's name without the suffix.
    const struct { const char* name; std::string file; Reader read; Writer write; QString regionName; } formats[] = {
        {"cube.obj", objCube(), readObjFile, writeObjFile, "1"},
        {"cube.off", offCube(), readOffFile, writeOffFile, "cube"},
    };
    for (const auto& format : formats) {
        SCOPED_TRACE(format.name);
        RegionList read;
        ASSERT_TRUE(format.read(folder.write(format.name, format.file), read.regions, showErrorBox));
        ASSERT_EQ(read.regions.size(), 1u);
        const Region* cube = read.regions[0];
        EXPECT_EQ(cube->name, format.regionName);
        EXPECT_EQ(cube->points->GetNumberOfPoints(), 8);
        EXPECT_EQ(cube->polys->GetNumberOfCells(), 6);
        EXPECT_TRUE(facesTurnInwards(cube));
        ASSERT_TRUE(cube->actor);

        const QString written = folder.path(QString("written-") + format.name);
        ASSERT_TRUE(format.write(written, read.regions, showErrorBox));
        RegionList again;
        ASSERT_TRUE(format.read(written, again.regions, showErrorBox));
        ASSERT_EQ(again.regions.size(), 1u);
        // Comparing coordinates in a multiset leaves the numbering of the points and the order of
        // the faces out of the comparison.
        EXPECT_EQ(facesByCoordinates(again.regions[0]), facesByCoordinates(cube));
    }
}

TEST(ObjFiles, ReferencesCountFromTheStartOrBackFromTheLastVertex)
{
    FileFolder folder;
    std::string file;
    // Vertex i lies at x = i, so a corner's x tells which vertex was taken. The squares in y put
    // the points on a parabola, where no three share a line.
    for (int i = 0; i < 24; ++i)
        file += "v " + std::to_string(i) + " " + std::to_string(i * i) + " 0\n";
    // The texture and normal numbers would be valid vertices too, so taking the wrong part of
    // 1/4/7 shows as a wrong x. After 24 vertices, -3 -2 -1 mean vertices 22, 23 and 24, at x =
    // 21, 22 and 23.
    file += "f 1/4/7 2/5/8 3/6/9\nf -3 -2 -1\nf";
    for (int i = 1; i <= 24; ++i)
        file += " " + std::to_string(i);
    file += "\n";
    RegionList read;
    ASSERT_TRUE(readObjFile(folder.write("refs.obj", file), read.regions));
    const std::vector<Face> faces = regionFaces(read.regions[0]);
    ASSERT_EQ(faces.size(), 3u);
    const std::vector<Point> points = regionPoints(read.regions[0]);
    // Stored in the regions' turn: the file's (a, b, c) as (c, b, a).
    auto x = [&](int face, int corner) { return points[size_t(faces[size_t(face)][size_t(corner)])][0]; };
    EXPECT_EQ(x(0, 0), 2.0f);
    EXPECT_EQ(x(0, 2), 0.0f);
    EXPECT_EQ(x(1, 0), 23.0f);
    EXPECT_EQ(x(1, 2), 21.0f);
    EXPECT_EQ(faces[2].size(), 24u);
}

TEST(ObjFiles, FacesOfMissingVerticesAreLeftOutWithAMessage)
{
    FileFolder folder;
    // The three faces in the middle fail in different ways: 9 is past the last of four vertices, 0
    // names none because counting starts at 1, and x is no number. Faces 1 2 3 and 2 3 4 remain,
    // so the read still succeeds with two cells.
    const std::string file = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 2 9\nf 0 1 2\nf 1 x 3\nf 2 3 4\n";
    RegionList read;
    bool result = false;
    const QString path = folder.write("missing.obj", file);
    // messagesOf returns the reported text, so the reader's own result leaves the lambda through a
    // captured variable. That starts as the opposite of the expected value, so a call that never
    // ran cannot pass.
    const std::string messages = messagesOf([&](auto report) { result = readObjFile(path, read.regions, report); });
    EXPECT_TRUE(result);
    EXPECT_NE(messages.find("3 faces of the OBJ file " + path.toStdString() + " refer to vertices that do not exist"),
              std::string::npos);
    ASSERT_EQ(read.regions.size(), 1u);
    EXPECT_EQ(read.regions[0]->polys->GetNumberOfCells(), 2);
}

// As modellers and scanners write them: comments, materials, groups, texture and normal
// lines, faces of vertex/texture/normal triples and negative references.
TEST(ObjFiles, FilesAsOtherProgramsWriteThem)
{
    FileFolder folder;
    std::string file = "# Exported by a modeller\n# 8 vertices, 6 faces\nmtllib cube.mtl\ng cube\nusemtl grey\n";
    for (const Point& p : cubeCorners())
        file += vertexLine("v  ", p);
    file += "vt 0.0 0.0\nvt 1.0 0.0\nvt 1.0 1.0\nvn 0.0 0.0 1.0\ns 1\ng sides\nusemtl red\n";
    for (const Face& q : cubeQuads()) {
        file += "f";
        // With eight vertices read, corner - 8 turns index 0 into -8, the first vertex, and 7 into
        // -1, the last. The texture number stays within the three vt lines.
        for (int corner : q)
            file += " " + std::to_string(corner - 8) + "/" + std::to_string(corner % 3 + 1) + "/1";
        file += "\n";
    }
    RegionList read;
    ASSERT_TRUE(readObjFile(folder.write("modeller.obj", file), read.regions));
    ASSERT_EQ(read.regions.size(), 1u);
    EXPECT_EQ(read.regions[0]->points->GetNumberOfPoints(), 8);
    EXPECT_EQ(read.regions[0]->polys->GetNumberOfCells(), 6);
    EXPECT_TRUE(facesTurnInwards(read.regions[0]));
}

// Scanners add a weight or vertex colours to the v lines; long face lines are continued after
// a backslash, also before a CRLF end.
TEST(ObjFiles, VertexColoursAndContinuedLines)
{
    FileFolder folder;
    std::string file = "o scan\r\n";
    for (const Point& p : cubeCorners())
        file += "v " + coordinates(p) + " 0.5 0.25 1\r\n";
    // The first break has a blank before the backslash and an indent after it, the second has
    // neither. There the join itself must part the references, or //1 and 4//1 would run together
    // as //14//1.
    for (const Face& q : cubeQuads())
        file += "f " + std::to_string(q[0] + 1) + "//1 " + std::to_string(q[1] + 1) + "//1 \\\r\n  " +
                std::to_string(q[2] + 1) + "//1\\\n" + std::to_string(q[3] + 1) + "//1\r\n";
    RegionList read;
    ASSERT_TRUE(readObjFile(folder.write("scan.obj", file), read.regions));
    EXPECT_EQ(read.regions[0]->points->GetNumberOfPoints(), 8);
    EXPECT_EQ(read.regions[0]->polys->GetNumberOfCells(), 6);
    EXPECT_TRUE(facesTurnInwards(read.regions[0]));
}

TEST(ObjOffFiles, ATriangleSoupOfAMillionCornersKeepsEveryFaceOnItsOwnPoints)
{
    FileFolder folder;
    const size_t triangles = 333334;
    std::string obj = "# soup\n", off = "OFF\n" + std::to_string(3 * triangles) + " " + std::to_string(triangles) + " 0\n";
    obj.reserve(100 * triangles);
    off.reserve(100 * triangles);
    std::vector<std::vector<Point>> expected;
    expected.reserve(triangles);
    char line[96];
    for (size_t v = 0; v < 3 * triangles; ++v) {
        // Quarters and whole numbers, which the fixed notation gives exactly.
        const Point p = soupCorner(v);
        // The returned length leaves out the closing zero and is the number of characters in the
        // buffer only while the text fits into 96 bytes, which these short numbers do.
        const int length = std::snprintf(line, sizeof line, "%.2f %.2f %.0f\n", p[0], p[1], p[2]);
        obj.append("v ").append(line, size_t(length));
        off.append(line, size_t(length));
    }
    for (size_t t = 0; t < triangles; ++t) {
        // Both arguments are worked out before append runs, so line already holds the new text
        // when it is copied. Triangle 0 becomes "f 1 2 3" here and "3 0 1 2" in the OFF file, and
        // is expected as corners 2, 1, 0.
        obj.append(line, size_t(std::snprintf(line, sizeof line, "f %zu %zu %zu\n", 3 * t + 1, 3 * t + 2, 3 * t + 3)));
        off.append(line, size_t(std::snprintf(line, sizeof line, "3 %zu %zu %zu\n", 3 * t, 3 * t + 1, 3 * t + 2)));
        expected.push_back({soupCorner(3 * t + 2), soupCorner(3 * t + 1), soupCorner(3 * t)});
    }
    const struct { QString path; Reader read; } formats[] = {
        {folder.write("soup.obj", obj), readObjFile},
        {folder.write("soup.off", off), readOffFile},
    };
    for (const auto& format : formats) {
        SCOPED_TRACE(format.path.toStdString());
        RegionList read;
        ASSERT_TRUE(format.read(format.path, read.regions, showErrorBox));
        ASSERT_EQ(read.regions.size(), 1u);
        EXPECT_EQ(read.regions[0]->points->GetNumberOfPoints(), vtkIdType(3 * triangles));
        EXPECT_EQ(facesOffTheirPoints(read.regions[0], expected), 0u);
    }
}

TEST(ObjOffFiles, WritersNumberTheVerticesAcrossRegions)
{
    FileFolder folder;
    RegionList list;
    // No face uses the fourth point, yet it must be written and counted. Its z of 1e-7 shows the
    // number formats: seven decimals in OBJ, an exponent in OFF.
    const std::vector<Point> p = {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}, {{0.25f, 0.5f, 1e-7f}}};
    list.regions = {makeTestRegion({p[0], p[1], p[2]}, {{0, 1, 2}}), makeTestRegion(p, {{0, 1, 2}})};

    const QString obj = folder.path("two.obj");
    ASSERT_TRUE(writeObjFile(obj, list.regions));
    const std::vector<std::string> objLines = linesOf(folder.read(obj));
    // Two header lines, then each region's vertices followed by its face. The second region's
    // corners 0, 1, 2 come after three vertices and count from 1, so they are 4, 5, 6 and appear
    // turned as "f 6 5 4".
    ASSERT_EQ(objLines.size(), 2u + 3 + 1 + 4 + 1);
    EXPECT_EQ(objLines[0], "# OBJ Exported from Karvello 1.00");
    EXPECT_EQ(objLines[1], "#");
    EXPECT_EQ(objLines[5], "f 3 2 1");
    EXPECT_EQ(objLines[9], "v 0.2500000 0.5000000 0.0000001");
    EXPECT_EQ(objLines[10], "f 6 5 4");

    const QString off = folder.path("two.off");
    ASSERT_TRUE(writeOffFile(off, list.regions));
    const std::vector<std::string> offLines = linesOf(folder.read(off));
    // Here the vertices of both regions come before the first face. The second face is shifted by
    // three but counts from 0, which gives "3 5 4 3", where the leading 3 is its number of
    // corners.
    ASSERT_EQ(offLines.size(), 3u + 7 + 2);
    EXPECT_EQ(offLines[0], "OFF");
    EXPECT_EQ(offLines[1], "7 2 0");
    EXPECT_EQ(offLines[2], "");
    EXPECT_EQ(offLines[9], "0.25 0.5 1e-07");
    EXPECT_EQ(offLines[10], "3 2 1 0");
    EXPECT_EQ(offLines[11], "3 5 4 3");

    const Writer writers[] = {writeObjFile, writeOffFile};
    // On Linux /dev/full can be opened but refuses data as if the disk were full, so this reaches
    // the errors of writing, not those of opening.
    for (Writer write : writers) {
        bool result = true;
        const std::string messages =
            messagesOf([&](auto report) { result = write("/dev/full", list.regions, report); });
        EXPECT_FALSE(result);
        EXPECT_EQ(messages, "Unable to write file: /dev/full\n");
    }
}

TEST(OffFiles, TokensNeedNoLineBreaks)
{
    FileFolder folder;
    RegionList read;
    ASSERT_TRUE(readOffFile(folder.write("flat.tri.off", "OFF 3 1 0 0 0 0 1 0 0 0 1 0 3 0 1 2"), read.regions));
    ASSERT_EQ(read.regions.size(), 1u);
    EXPECT_EQ(read.regions[0]->name, "flat.tri");
    // The file's face turned is (0,1,0), (1,0,0), (0,0,0); this is the same cycle started at
    // (0,0,0).
    const std::vector<Point> turned = {{{0, 0, 0}}, {{0, 1, 0}}, {{1, 0, 0}}};
    EXPECT_EQ(facesByCoordinates(read.regions[0]), (std::multiset<std::vector<Point>>{turned}));
}

// The cube's OFF text: the head, then a line per vertex and per face with what the writer
// adds to each.
std::string offCubeWith(const std::string& head, const std::function<std::string(const Point&)>& vertex,
                        const std::string& faceTail = "", const std::string& lineEnd = "\n")
{
    // The head brings its own line ends, while lineEnd follows each vertex and face. What the
    // vertex function returns may itself contain breaks: the comments case puts a lone # on the
    // line after each corner.
    std::string s = head;
    for (const Point& p : cubeCorners())
        s += vertex(p) + lineEnd;
    for (const Face& q : cubeQuads())
        s += "4 " + std::to_string(q[0]) + " " + std::to_string(q[1]) + " " + std::to_string(q[2]) + " " +
             std::to_string(q[3]) + faceTail + lineEnd;
    return s;
}

// As Geomview and other programs write OFF: comments anywhere, the keyword's variants with
// normals, colours, texture coordinates or homogeneous coordinates on each vertex line, colours
// after a face's indices, the counts on the keyword's line, even run into it, or no keyword.
TEST(OffFiles, FilesAsOtherProgramsWriteThem)
{
    FileFolder folder;
    RegionList plain;
    ASSERT_TRUE(readOffFile(folder.write("plain.off", offCube()), plain.regions));
    const auto cube = facesByCoordinates(plain.regions[0]);
    // A default argument is not part of a function's type, so coordinates cannot go directly into
    // a std::function of one argument; this lambda supplies the default.
    const auto at = [](const Point& p) { return coordinates(p); };
    // On a line of its own a vertex may have fewer values than its keyword allows: COFF is tried
    // with four colour values and with three, and both must give the same cube. In the nOFF case
    // the extra 3 ahead of the counts is the number of dimensions.
    const struct { const char* name; std::string file; } cases[] = {
        {"comments", offCubeWith("# made by Geomview\nOFF # the keyword\n# counts\n8 6 12 # edges unused\n\n",
                                 [](const Point& p) { return coordinates(p) + " # a corner\n#"; }, " # side")},
        {"COFF of four whole-number colour values",
         offCubeWith("COFF\n8 6 0\n", [](const Point& p) { return coordinates(p) + " 255 128 0 255"; })},
        {"COFF of three colour fractions",
         offCubeWith("COFF\r\n8 6 0\r\n", [](const Point& p) { return coordinates(p) + " 0.5 0.25 1"; }, "", "\r\n")},
        {"NOFF", offCubeWith("NOFF\n8 6 0\n", [](const Point& p) { return coordinates(p) + " 0 0 1"; })},
        {"CNOFF", offCubeWith("CNOFF\n8 6 0\n", [](const Point& p) { return coordinates(p) + " 0 0 1 1 0 0 1"; })},
        {"STOFF", offCubeWith("STOFF\n8 6 0\n", [](const Point& p) { return coordinates(p) + " 0.25 0.75"; })},
        {"4OFF", offCubeWith("4OFF\n8 6 0\n", [](const Point& p) { return coordinates(p, 4) + " 4"; })},
        {"nOFF of three", offCubeWith("nOFF\n3\n8 6 0\n", at)},
        {"face colours", offCubeWith("OFF\n8 6 0\n", at, " 0.8 0.1 0.1 1")},
        {"face colour index", offCubeWith("OFF\n8 6 0\n", at, " 3")},
        {"counts on the keyword line", offCubeWith("OFF 8 6 0\n", at)},
        {"no keyword", offCubeWith("8 6 12\n", at)},
        {"vertex count run into the keyword", offCubeWith("OFF8 6 12\n", at)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegionList read;
        const QString path = folder.write("written.off", c.file);
        EXPECT_EQ(messagesOf([&](auto report) { EXPECT_TRUE(readOffFile(path, read.regions, report)); }), "");
        ASSERT_EQ(read.regions.size(), 1u);
        EXPECT_EQ(read.regions[0]->points->GetNumberOfPoints(), 8);
        EXPECT_EQ(facesByCoordinates(read.regions[0]), cube);
    }
}

// Without its own line a vertex takes exactly the values its keyword names.
TEST(OffFiles, VertexValuesNeedNoLineBreaksEither)
{
    FileFolder folder;
    RegionList read;
    // Each vertex has ten values: three coordinates, three for the normal and four for the colour.
    // If only three colour values were taken, the second vertex would start one number early, at
    // (1, 1, 0) instead of (1, 0, 0).
    ASSERT_TRUE(readOffFile(folder.write("flat.off", "CNOFF 3 1 0  0 0 0 0 0 1 1 0 0 1  1 0 0 0 0 1 0 1 0 1  "
                                                     "0 1 0 0 0 1 0 0 1 1  3 0 1 2"),
                            read.regions));
    const std::vector<Point> turned = {{{0, 0, 0}}, {{0, 1, 0}}, {{1, 0, 0}}};
    EXPECT_EQ(facesByCoordinates(read.regions[0]), (std::multiset<std::vector<Point>>{turned}));
}

TEST(ObjOffFiles, BadFilesAreReportedAndAddNothing)
{
    FileFolder folder;
    const std::string cube = offCube();
    // Each message is a fragment that must occur in the report. 1e39 is a valid double but beyond
    // the float range of about 3.4e38, so it counts as not finite, while -1e999 is beyond a double
    // and is not accepted as a number at all. A vertex that is not finite is refused even when no
    // face uses it.
    const struct { const char* name; Reader read; std::string file; std::string message; } cases[] = {
        {"truncated obj", readObjFile, objCube().substr(0, 54), "vertex 2 does not have three numbers x, y and z"},
        {"corrupt obj", readObjFile, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 4 5 6\n\x7f\x45\x4c\x46\x02\x01\n", "it gives no face"},
        {"empty obj", readObjFile, "", "it gives no face"},
        {"obj whose faces collapse", readObjFile, "v 1 2 3\nf 1 1 1\n", "it gives no face"},
        {"obj cut within its last vertex", readObjFile, objCube() + "o lid\nv 1.0 2.",
         "vertex 9 does not have three numbers x, y and z"},
        {"obj cut within an exponent", readObjFile, objCube() + "o lid\nv 1.0 2.0 3e", "vertex 9 does not have"},
        {"obj vertex of two numbers", readObjFile, replaced(objCube(), "v 1.5 ", "v "), "vertex 7 does not have"},
        {"obj vertex of no numbers", readObjFile, "v \n" + objCube(), "vertex 1 does not have"},
        {"obj coordinate that is no number", readObjFile, replaced(objCube(), "v 1.5 ", "v x "),
         "vertex 7 does not have"},
        {"obj coordinate nan", readObjFile, replaced(objCube(), "v 1.5 ", "v nan "),
         "a vertex has a coordinate that is not a finite number"},
        {"obj coordinate beyond a float", readObjFile, replaced(objCube(), "v 1.5 ", "v 1e39 "),
         "a vertex has a coordinate that is not a finite number"},
        {"obj coordinate beyond a double", readObjFile, replaced(objCube(), "v 1.5 ", "v -1e999 "),
         "vertex 7 does not have"},
        {"obj vertex no face uses not finite", readObjFile, objCube() + "v 0 inf 0\n",
         "a vertex has a coordinate that is not a finite number"},
        {"off without faces", readOffFile, "OFF\n3 0 0\n0 0 0\n1 0 0\n0 1 0\n", "it gives no face"},
        {"truncated off", readOffFile, cube.substr(0, cube.size() - 6), "ends or breaks off within face 6"},
        {"off index beyond the vertices", readOffFile, "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n",
         "refers to vertex 3"},
        {"off face of eleven vertices", readOffFile, "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n11 0 1 2 0 1 2 0 1 2 0 1\n",
         "more than 10 vertices"},
        {"off counts beyond the file", readOffFile, "OFF\n3000000000 1 0\n0 0 0\n", "do not fit the file"},
        {"off without counts", readOffFile, "OFF\n", "counts are missing"},
        {"corrupt off", readOffFile, "OFF\n3 1 0\n0 0 0\n1 0 \x7f\x45\x4c\x46\n0 1 0\n3 0 1 2\n",
         "breaks off within its vertices"},
        {"off coordinate not finite", readOffFile, "OFF\n3 1 0\n0 0 0\n1 nan 0\n0 1 0\n3 0 1 2\n",
         "a vertex has a coordinate that is not a finite number"},
        {"binary off", readOffFile, "OFF BINARY\n\0\0\0\x03", "binary OFF files cannot be read"},
        {"4off point at infinity", readOffFile, "4OFF\n3 1 0\n0 0 0 1\n1 0 0 0\n0 1 0 1\n3 0 1 2\n",
         "vertex 2 lies at infinity"},
        {"noff of four dimensions", readOffFile, "nOFF\n4\n1 0 0\n0 0 0 0\n", "do not have 1, 2 or 3 coordinates"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegionList list;
        // A region is in the list beforehand, so the size check at the end shows that nothing was
        // added and that the list was not emptied either.
        list.regions = {makeTestRegion(cubeCorners(), {{0, 1, 2}})};
        const QString path = folder.write("bad.file", c.file);
        bool result = true;
        const std::string messages = messagesOf([&](auto report) { result = c.read(path, list.regions, report); });
        EXPECT_FALSE(result);
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        EXPECT_EQ(list.regions.size(), 1u);
    }
    const Reader readers[] = {readObjFile, readOffFile};
    for (Reader read : readers) {
        RegionList list;
        const std::string missing =
            messagesOf([&](auto report) { EXPECT_FALSE(read(folder.path("none"), list.regions, report)); });
        EXPECT_EQ(missing, "Unable to open file: " + folder.path("none").toStdString() + "\n");
    }
}

} // namespace
