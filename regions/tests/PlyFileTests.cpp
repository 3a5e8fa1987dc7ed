/*
 * Tests PLY reading in ASCII and both binary byte orders, and PLY writing. PlyBodyWriter turns one
 * sequence of put calls into any of these encodings; plyCube, LargePlyBody and some of the tests
 * join its body to a header whose properties must match those calls in type and order. Colours are
 * computed from the position by colorOf, so colorsFollowPoints can tell whether each colour still
 * sits on its own point after points were merged, dropped or renumbered. A refused file must give
 * a message, return false and leave the region list as it was.
 */
#include "MeshFileFixtures.h"

#include "regions/PlyFiles.h"
#include "support/FuzzRegressions.h"

#include <vtkUnsignedCharArray.h>

namespace {

// The colour depends on the position alone, so copies of a point agree in colour and merging them
// loses nothing. The point (2.5, -2.25, 0.5) has i = 1 and the colour 40, 180, 1. For points far
// from the cube the casts wrap modulo 256, which is harmless because writing and checking use the
// same function.
std::array<unsigned char, 3> colorOf(const Point& p)
{
    const int i = int(p[0] - 1.5f) + 2 * int(p[1] + 2.25f) + 4 * int(p[2] - 0.5f);
    return {static_cast<unsigned char>(10 + 30 * i), static_cast<unsigned char>(200 - 20 * i),
            static_cast<unsigned char>(i * i)};
}

// Writes values in the file's encoding.
class PlyBodyWriter
{
public:
    // A format that is neither ascii nor binary_big_endian is written as little-endian.
    explicit PlyBodyWriter(const std::string& format) : ascii(format == "ascii"), big(format == "binary_big_endian") {}

    // In binary the type T decides how many bytes are written, so callers cast to the exact type
    // the header declares; a plain int where the header says uchar would shift everything after
    // it. In ASCII the value goes through double, so a uchar of 10 is written as the number 10 and
    // not as a line feed. The bytes are copied in the machine's order and reversed for big-endian,
    // which presumes a little-endian machine.
    template <typename T>
    PlyBodyWriter& put(T value)
    {
        if (ascii) {
            body += text(double(value)) + " ";
            return *this;
        }
        char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        if (big)
            std::reverse(raw, raw + sizeof(T));
        body.append(raw, sizeof(T));
        return *this;
    }
    // Binary records follow each other without a separator, so only ASCII gets a line end.
    void endRecord()
    {
        if (ascii)
            body += "\n";
    }
    std::string body;

private:
    bool ascii;
    bool big;
};

// The cube with four vertices of its own for every side, listed last side first, so that
// merging has to join them and renumber them, with an int and a double property in between,
// an edge element between the vertices and the faces, and per-vertex colours.
std::string plyCube(const std::string& format, bool withFaces)
{
    const std::vector<Point> corners = cubeCorners();
    const std::vector<Face> quads = cubeQuads();
    std::string header = "ply\nformat " + format + " 1.0\ncomment made by the test\n";
    // The int and the double between the coordinates keep x, y and z from lying side by side, so a
    // reader has to work out each property's offset. The put calls below must keep this order and
    // these types.
    header += "element vertex 24\nproperty float x\nproperty int flags\nproperty float y\nproperty double weight\n"
              "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n";
    header += "element edge 1\nproperty int vertex1\nproperty list ushort int more\n";
    if (withFaces)
        header += "element face 6\nproperty list uchar int vertex_indices\nproperty short material\n";
    header += "end_header\n";

    PlyBodyWriter body(format);
    // Side s gets the vertices from 4 * (5 - s) on: side 5 has 0 to 3 and side 0 has 20 to 23. The
    // faces below are written from side 0 upwards with the same formula, so the first face uses
    // the last vertices.
    for (int side = 5; side >= 0; --side)
        for (int corner : quads[size_t(side)]) {
            const Point& p = corners[size_t(corner)];
            const auto c = colorOf(p);
            body.put(p[0]).put(int32_t(-7)).put(p[1]).put(0.125).put(p[2]).put(c[0]).put(c[1]).put(c[2]);
            body.endRecord();
        }
    // The one edge record: vertex1 is 3, then a list of two ints, 1 and 2. Because of the list its
    // length is not fixed by the header, and a reader must walk through it to find the first face.
    body.put(int32_t(3)).put(uint16_t(2)).put(int32_t(1)).put(int32_t(2));
    body.endRecord();
    if (withFaces)
        for (int side = 0; side < 6; ++side) {
            body.put(uint8_t(4));
            for (int k = 0; k < 4; ++k)
                body.put(int32_t(4 * (5 - side) + k));
            body.put(int16_t(side));
            body.endRecord();
        }
    return header + body.body;
}

// Checks the array's type, its three components, its name and its length first, because the loop
// reads three values per point by flat index and would otherwise run past a shorter array.
bool colorsFollowPoints(const Region* region)
{
    auto* colors = vtkUnsignedCharArray::SafeDownCast(region->pointColors);
    if (!colors || colors->GetNumberOfComponents() != 3 || std::string(colors->GetName()) != "Colors" ||
        colors->GetNumberOfTuples() != region->points->GetNumberOfPoints())
        return false;
    const std::vector<Point> points = regionPoints(region);
    for (size_t i = 0; i < points.size(); ++i) {
        const auto expected = colorOf(points[i]);
        for (int k = 0; k < 3; ++k)
            if (colors->GetValue(vtkIdType(3 * i + size_t(k))) != expected[size_t(k)])
                return false;
    }
    return true;
}

TEST(PlyFiles, CubeReadsInEveryEncodingWithItsColoursAndReadsBackWritten)
{
    FileFolder folder;
    for (const std::string format : {"ascii", "binary_little_endian", "binary_big_endian"}) {
        SCOPED_TRACE(format);
        RegionList read;
        ASSERT_TRUE(readPlyFile(folder.write("cube.ply", plyCube(format, true)), read.regions));
        ASSERT_EQ(read.regions.size(), 1u);
        const Region* cube = read.regions[0];
        EXPECT_EQ(cube->name, "1");
        // The file has 24 vertices, three copies of each cube corner, and merging must bring them
        // down to 8.
        EXPECT_EQ(cube->points->GetNumberOfPoints(), 8);
        ASSERT_TRUE(cube->polys);
        EXPECT_EQ(cube->polys->GetNumberOfCells(), 6);
        EXPECT_TRUE(facesTurnInwards(cube));
        EXPECT_TRUE(colorsFollowPoints(cube));
        ASSERT_TRUE(cube->actor);

        const QString written = folder.path("written.ply");
        ASSERT_TRUE(writePlyFile(written, read.regions));
        RegionList again;
        ASSERT_TRUE(readPlyFile(written, again.regions));
        EXPECT_EQ(facesByCoordinates(again.regions[0]), facesByCoordinates(cube));
    }
}

TEST(PlyFiles, AFileWithoutFacesGivesAColouredCloud)
{
    FileFolder folder;
    RegionList read;
    ASSERT_TRUE(readPlyFile(folder.write("cloud.ply", plyCube("binary_big_endian", false)), read.regions));
    ASSERT_EQ(read.regions.size(), 1u);
    // A cloud has no polys at all, not an empty cell array. The edge element is still in the file
    // and must be passed over.
    EXPECT_FALSE(read.regions[0]->polys);
    EXPECT_EQ(read.regions[0]->points->GetNumberOfPoints(), 8);
    EXPECT_TRUE(colorsFollowPoints(read.regions[0]));

    // A scanner's missed returns ("nan") are left out of the cloud, their colours with them.
    const std::string header = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                               "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
                               "end_header\n";
    // The second read appends to the same list, so its cloud is regions[1]. The colours in the
    // text are what colorOf gives for the two valid points; had the black of the nan point stayed,
    // the second point would carry the wrong colour. With faces in the file, a coordinate that is
    // not finite is refused instead, as BadFilesAreReportedAndAddNothing shows.
    ASSERT_TRUE(readPlyFile(folder.write("missed.ply", header + "1.5 -2.25 0.5 10 200 0\nnan nan nan 0 0 0\n"
                                                                "2.5 -2.25 0.5 40 180 1\n"),
                            read.regions));
    EXPECT_EQ(regionPoints(read.regions[1]), (std::vector<Point>{{{1.5f, -2.25f, 0.5f}}, {{2.5f, -2.25f, 0.5f}}}));
    EXPECT_TRUE(colorsFollowPoints(read.regions[1]));
}

TEST(PlyFiles, FacesKeepAllTheirVertices)
{
    FileFolder folder;
    std::string file = "ply\nformat ascii 1.0\nelement vertex 12\nproperty float x\nproperty float y\n"
                       "property float z\nelement face 1\nproperty list uchar uint vertex_index\nend_header\n";
    std::string face = "12";
    // Twelve corners go beyond the ten that the OFF reader accepts for a face. The header lines
    // end in LF and the body lines in CRLF, and the \r must not spoil the last number of a line.
    for (int i = 0; i < 12; ++i) {
        file += std::to_string(i) + " " + std::to_string(i * i) + " 0\r\n";
        face += " " + std::to_string(i);
    }
    RegionList read;
    ASSERT_TRUE(readPlyFile(folder.write("twelve.ply", file + face + "\r\n"), read.regions));
    ASSERT_EQ(regionFaces(read.regions[0]).size(), 1u);
    EXPECT_EQ(regionFaces(read.regions[0])[0].size(), 12u);
}

// What other programs write: comments and obj_info in the header, colours with alpha, either
// name of the index list and other list types, an element without properties.
TEST(PlyFiles, HeadersAsOtherProgramsWriteThem)
{
    FileFolder folder;
    // The material element has a huge count but no properties, so it takes up no data; it must
    // neither be refused as larger than the file nor be stepped through record by record. The
    // count of the index list is a uchar in two cases and an int in the third.
    const struct { const char* name; std::string list; std::string element; } cases[] = {
        {"scanner", "property list uchar int vertex_indices", "element material 9000000000000000000\n"},
        {"modeller", "property list uchar uint vertex_index", "obj_info num_cols 4\n"},
        {"converter", "property list int int vertex_indices", "comment TextureFile none\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = "ply\r\nformat ascii 1.0\r\ncomment exported by " + std::string(c.name) + "\r\n" +
                           c.element +
                           "element vertex 8\nproperty float x\nproperty float y\nproperty float z\n"
                           "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n"
                           "element face 6\n" +
                           c.list + "\nend_header\n";
        for (const Point& p : cubeCorners()) {
            const auto color = colorOf(p);
            // The alpha of 255 follows the three colours. colorsFollowPoints demands exactly three
            // components, so it must be read past and not kept.
            file += text(p[0]) + " " + text(p[1]) + " " + text(p[2]) + " " + std::to_string(color[0]) + " " +
                    std::to_string(color[1]) + " " + std::to_string(color[2]) + " 255\n";
        }
        for (const Face& q : cubeQuads())
            file += "4 " + std::to_string(q[0]) + " " + std::to_string(q[1]) + " " + std::to_string(q[2]) + " " +
                    std::to_string(q[3]) + "\n";
        RegionList read;
        ASSERT_TRUE(readPlyFile(folder.write("producer.ply", file), read.regions));
        ASSERT_EQ(read.regions.size(), 1u);
        EXPECT_EQ(read.regions[0]->polys->GetNumberOfCells(), 6);
        EXPECT_TRUE(facesTurnInwards(read.regions[0]));
        EXPECT_TRUE(colorsFollowPoints(read.regions[0]));
    }
}

// Binary files as scanners and converters write them: a CRLF header with comments and
// obj_info, the sized type names, double coordinates among other vertex properties, and face
// properties on both sides of the index list.
TEST(PlyFiles, BinaryFilesAsOtherProgramsWriteThem)
{
    FileFolder folder;
    for (const std::string format : {"binary_little_endian", "binary_big_endian"}) {
        SCOPED_TRACE(format);
        // The body starts right after the CRLF of end_header; taking the \n for data would shift
        // all values by one byte. A vertex record has 4 + 24 + 3 + 4 = 35 bytes, a face record 4 +
        // 1 + 16 + 2 = 23.
        std::string file = "ply\r\nformat " + format + " 1.0\r\ncomment VCGLIB generated\r\nobj_info scanner 7\r\n"
                           "element vertex 8\r\nproperty float32 nx\r\nproperty float64 x\r\nproperty float64 y\r\n"
                           "property float64 z\r\nproperty uint8 red\r\nproperty uint8 green\r\nproperty uint8 blue\r\n"
                           "property float32 quality\r\nelement face 6\r\nproperty int32 material\r\n"
                           "property list uint8 int32 vertex_indices\r\nproperty uint16 flags\r\nend_header\r\n";
        PlyBodyWriter body(format);
        for (const Point& p : cubeCorners()) {
            const auto c = colorOf(p);
            body.put(0.0f).put(double(p[0])).put(double(p[1])).put(double(p[2])).put(c[0]).put(c[1]).put(c[2]).put(0.5f);
        }
        for (const Face& q : cubeQuads()) {
            body.put(int32_t(2)).put(uint8_t(4));
            for (int corner : q)
                body.put(int32_t(corner));
            body.put(uint16_t(0xFFFF));
        }
        RegionList read;
        ASSERT_TRUE(readPlyFile(folder.write("scan.ply", file + body.body), read.regions));
        const Region* cube = read.regions[0];
        const std::vector<Point> points = regionPoints(cube), corners = cubeCorners();
        EXPECT_EQ(points.size(), 8u);
        // Sets leave the order of the points out of the comparison. The coordinates match exactly
        // because each float passes through double without loss.
        EXPECT_EQ(std::set<Point>(points.begin(), points.end()), std::set<Point>(corners.begin(), corners.end()));
        EXPECT_EQ(cube->polys->GetNumberOfCells(), 6);
        EXPECT_TRUE(facesTurnInwards(cube));
        EXPECT_TRUE(colorsFollowPoints(cube));
    }
}

// Every face has corners of its own, all lying on a grid of shared places, so that merging
// has to join about six copies of each place and the merge table grows several times.
TEST(PlyFiles, AHundredThousandColouredFacesKeepTheirPointsAndColours)
{
    FileFolder folder;
    // 225 places a side give 224 * 224 = 50176 cells, so 100352 triangles with 301056 corners on
    // 50625 places.
    const int side = 225;
    // Two different pairs i, j differ in x or y, so only true copies of a place can merge. The
    // third coordinate just makes the surface uneven.
    auto place = [](int i, int j) { return Point{0.5f * float(i), 0.25f * float(j), float((i * j) % 7)}; };
    std::vector<Point> corners;
    std::vector<std::vector<Point>> expected;
    for (int j = 0; j + 1 < side; ++j)
        for (int i = 0; i + 1 < side; ++i) {
            const Point a = place(i, j), b = place(i + 1, j), c = place(i + 1, j + 1), d = place(i, j + 1);
            // Both triangles of a cell go round in the same direction. The expected corners are in
            // reverse, as a region stores them.
            for (const auto& t : {std::vector<Point>{a, b, c}, std::vector<Point>{a, c, d}}) {
                corners.insert(corners.end(), t.begin(), t.end());
                expected.push_back({t[2], t[1], t[0]});
            }
        }
    PlyBodyWriter body("binary_little_endian");
    for (const Point& p : corners) {
        const auto color = colorOf(p);
        body.put(p[0]).put(p[1]).put(p[2]).put(color[0]).put(color[1]).put(color[2]);
    }
    for (size_t f = 0; f < expected.size(); ++f)
        body.put(uint8_t(3)).put(int32_t(3 * f)).put(int32_t(3 * f + 1)).put(int32_t(3 * f + 2));
    const std::string header = "ply\nformat binary_little_endian 1.0\nelement vertex " +
                               std::to_string(corners.size()) +
                               "\nproperty float x\nproperty float y\nproperty float z\nproperty uchar red\n"
                               "property uchar green\nproperty uchar blue\nelement face " +
                               std::to_string(expected.size()) + "\nproperty list uchar int vertex_indices\nend_header\n";
    RegionList read;
    ASSERT_TRUE(readPlyFile(folder.write("grid.ply", header + body.body), read.regions));
    ASSERT_EQ(read.regions.size(), 1u);
    ASSERT_GE(expected.size(), 100000u);
    // The point count alone could be right with faces attached to the wrong points, so the next
    // check compares each face's corners by position, and the last one the colours.
    EXPECT_EQ(size_t(read.regions[0]->points->GetNumberOfPoints()), distinctPoints(corners));
    EXPECT_EQ(facesOffTheirPoints(read.regions[0], expected), 0u);
    EXPECT_TRUE(colorsFollowPoints(read.regions[0]));
}

TEST(PlyFiles, ACloudOfAMillionPointsKeepsThemInFileOrder)
{
    FileFolder folder;
    const size_t count = 1000000;
    PlyBodyWriter body("binary_big_endian");
    std::vector<Point> points;
    points.reserve(count);
    for (size_t v = 0; v < count; ++v) {
        points.push_back(soupCorner(v));
        body.put(points.back()[0]).put(points.back()[1]).put(points.back()[2]);
    }
    const std::string header = "ply\nformat binary_big_endian 1.0\nelement vertex " + std::to_string(count) +
                               "\nproperty float x\nproperty float y\nproperty float z\nend_header\n";
    RegionList read;
    ASSERT_TRUE(readPlyFile(folder.write("cloud.ply", header + body.body), read.regions));
    ASSERT_EQ(read.regions.size(), 1u);
    EXPECT_FALSE(read.regions[0]->polys);
    // The vectors are compared element by element, so the order counts as well as the values. That
    // rules out a reader whose parts finish and store their points in a different order.
    EXPECT_TRUE(regionPoints(read.regions[0]) == points);
}

TEST(PlyFiles, WrittenHeaderNamesFloatsAndUcharIntLists)
{
    FileFolder folder;
    RegionList list;
    // The second region has two points and no face. Its points still count, which makes 5 vertices
    // and 1 face, and the face 0 1 2 is written turned as "3 2 1 0".
    list.regions = {makeTestRegion({{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}}, {{0, 1, 2}}),
                    makeTestRegion({{{0.5f, 0, 0}}, {{1, 1e-7f, 0}}}, {}, true)};
    const QString path = folder.path("two.ply");
    ASSERT_TRUE(writePlyFile(path, list.regions));
    EXPECT_EQ(folder.read(path), "ply\nformat ascii 1.0\ncomment written by Karvello 1.00\nelement vertex 5\n"
                                 "property float x\nproperty float y\nproperty float z\nelement face 1\n"
                                 "property list uchar int vertex_indices\nend_header\n"
                                 "0 0 0\n1 0 0\n0 1 0\n0.5 0 0\n1 1e-07 0\n3 2 1 0\n");
    bool result = true;
    const std::string messages =
        messagesOf([&](auto report) { result = writePlyFile("/dev/full", list.regions, report); });
    EXPECT_FALSE(result);
    EXPECT_EQ(messages, "Unable to write file: /dev/full\n");
}

TEST(PlyFiles, BadFilesAreReportedAndAddNothing)
{
    FileFolder folder;
    const std::string binary = plyCube("binary_little_endian", true);
    const std::string ascii = plyCube("ascii", true);
    std::string beyond = ascii;
    // The last occurrence is the sixth face, which holds vertices 0 to 3. With 24 vertices the
    // highest index is 23, so 24 is the first that does not exist.
    beyond.replace(beyond.rfind("4 0 1 2 3"), 9, "4 0 1 2 24");
    // These replacements rely on find meeting the header before the body. The lengths 9 and 7 are
    // those of the searched words and must change with them.
    std::string manyVertices = binary;
    manyVertices.replace(manyVertices.find("vertex 24"), 9, "vertex 2400000");
    std::string unknownType = binary;
    unknownType.replace(unknownType.find("float y"), 7, "float128 y");
    std::string noCoordinates = binary;
    noCoordinates.replace(noCoordinates.find("float z"), 7, "float w");
    // The face count of 9000000000000000000 fits into 64 bits, but multiplied by the size of a
    // record it does not, so a size check by plain multiplication would overflow. Without its name
    // the format line reads "format 1.0", and 1.0 is taken for the name. The unused vertex is a
    // 25th record put in ahead of the edge record "3 2 1 2", with eight values in the order of the
    // header. The cut binary loses 10 bytes of a last face record of 19.
    const struct { const char* name; std::string file; std::string message; } cases[] = {
        {"truncated binary", binary.substr(0, binary.size() - 10), "ends or breaks off within its face elements"},
        {"index beyond the vertices", beyond, "face 6 refers to vertex 24"},
        {"vertex count beyond the file", manyVertices, "declares 2400000 elements vertex"},
        {"unknown type", unknownType, "unknown type float128"},
        {"no coordinates", noCoordinates, "no x, y and z"},
        {"header without its end", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n", "no end_header"},
        {"huge face count", replaced(binary, "face 6", "face 9000000000000000000"),
         "declares 9000000000000000000 elements face"},
        {"index nan", replaced(ascii, "4 0 1 2 3", "4 0 1 2 nan"), "face 6 refers to vertex nan, which does not exist"},
        {"index inf", replaced(ascii, "4 0 1 2 3", "4 0 1 2 inf"), "face 6 refers to vertex inf, which does not exist"},
        {"index 1.5", replaced(ascii, "4 0 1 2 3", "4 0 1 2 1.5"), "face 6 refers to vertex 1.5, which does not exist"},
        {"count 3.5", replaced(ascii, "4 0 1 2 3", "3.5 0 1 2 3"), "face 6 lists 3.5 vertices, which do not exist"},
        {"count nan", replaced(ascii, "4 0 1 2 3", "nan 0 1 2 3"), "face 6 lists nan vertices, which do not exist"},
        {"coordinate not finite", replaced(ascii, "\n1.5 ", "\ninf "), "a vertex has a coordinate that is not a finite"},
        {"coordinate no face uses not finite",
         replaced(replaced(ascii, "vertex 24", "vertex 25"), "\n3 2 1 2", "\nnan -7 0 0.125 0 0 0 0\n3 2 1 2"),
         "a vertex has a coordinate that is not a finite"},
        {"middle-endian format", replaced(binary, "binary_little_endian", "binary_middle_endian"),
         "the format binary_middle_endian is unknown"},
        {"format without its name", replaced(ascii, "format ascii", "format"), "the format 1.0 is unknown"},
        {"faces that all collapse", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                    "property float z\nelement face 2\nproperty list uchar int vertex_indices\n"
                                    "end_header\n1 2 3\n1 2 3\n1 2 3\n3 0 1 2\n3 2 1 0\n", "it gives no face"},
        {"count not a whole number in the header", replaced(binary, "vertex 24", "vertex 2.4e1"), "has no count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegionList list;
        list.regions = {makeTestRegion(cubeCorners(), {{0, 1, 2}})};
        const QString path = folder.write("bad.ply", c.file);
        bool result = true;
        const std::string messages = messagesOf([&](auto report) { result = readPlyFile(path, list.regions, report); });
        EXPECT_FALSE(result);
        EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
        EXPECT_EQ(list.regions.size(), 1u);
    }
}

// A large body is read in pieces side by side (binary in blocks of records, ASCII in pieces of
// whole lines whose borders fall inside records); faults far into it are still named by the
// first faulty vertex or face, and faces of mixed sizes far into it are all read, in order.
class LargePlyBody
{
public:
    // The vertices form a grid of 400 by 250 distinct places. The highest index a face uses by
    // itself is 89999 + 400 + 1 = 90400, below the vertex count, so a body is valid unless the
    // changes spoil it.
    static constexpr int side = 400, vertexCount = 100000, faceCount = 90000;
    // What to alter in an otherwise valid body, with vertices and faces counted from 0. A bad
    // corner is a face with the index that replaces its last one; a quad of -1 matches no face, so
    // all faces are triangles.
    struct Changes
    {
        std::vector<int> colourless;
        std::vector<std::pair<int, int>> badCorners;
        int quad = -1;
    };

    static std::string file(const std::string& format, const Changes& changes)
    {
        PlyBodyWriter body(format);
        for (int v = 0; v < vertexCount; ++v) {
            const bool colourless = std::count(changes.colourless.begin(), changes.colourless.end(), v) > 0;
            const float shade = colourless ? std::nanf("") : 0.25f * float(v % 4);
            body.put(float(v % side)).put(float(v / side)).put(0.5f * float(v % 3)).put(shade).put(shade).put(shade);
            body.endRecord();
        }
        for (int f = 0; f < faceCount; ++f) {
            // Face f joins f, f + 1 and f + 400, the place one row further. The quad puts f + 401
            // in before the last corner, so its binary record is four bytes longer than the others
            // and the records after it no longer lie at multiples of one size.
            int last = f + side;
            for (const auto& [face, corner] : changes.badCorners)
                if (face == f)
                    last = corner;
            if (f == changes.quad)
                body.put(uint8_t(4)).put(int32_t(f)).put(int32_t(f + 1)).put(int32_t(f + side + 1)).put(int32_t(last));
            else
                body.put(uint8_t(3)).put(int32_t(f)).put(int32_t(f + 1)).put(int32_t(last));
            body.endRecord();
        }
        return "ply\nformat " + format + " 1.0\nelement vertex " + std::to_string(vertexCount) +
               "\nproperty float x\nproperty float y\nproperty float z\nproperty float red\n"
               "property float green\nproperty float blue\nelement face " + std::to_string(faceCount) +
               "\nproperty list uchar int vertex_indices\nend_header\n" + body.body;
    }
};

TEST(PlyFiles, LargeBodiesNameTheirFirstFaultAndKeepMixedFaces)
{
    FileFolder folder;
    using Changes = LargePlyBody::Changes;
    // The faults are listed with the later one first, so the message must follow the order of the
    // file and not the order of this table. Vertex 70000 counted from 0 is reported as vertex
    // 70001, but an index is quoted as it stands in the file: face 60001 refers to vertex 100000,
    // the first one past the end. In the third case the quad at 50000 comes before the fault, so
    // the face number must stay right across a record of another size.
    const struct { const char* name; Changes changes; std::string message; } faults[] = {
        {"colours not numbers", {{90000, 70000}, {}, -1}, "vertex 70001 has a colour that is not a number"},
        {"indices beyond the vertices", {{}, {{80000, -1}, {60000, LargePlyBody::vertexCount}}, -1},
         "face 60001 refers to vertex 100000, which does not exist"},
        {"index beyond after a quad", {{}, {{75000, LargePlyBody::vertexCount + 5}}, 50000},
         "face 75001 refers to vertex 100005, which does not exist"},
    };
    for (const std::string format : {"binary_big_endian", "ascii"}) {
        SCOPED_TRACE(format);
        for (const auto& c : faults) {
            SCOPED_TRACE(c.name);
            RegionList list;
            const QString path = folder.write("large.ply", LargePlyBody::file(format, c.changes));
            bool result = true;
            const std::string messages =
                messagesOf([&](auto report) { result = readPlyFile(path, list.regions, report); });
            EXPECT_FALSE(result);
            EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
            // Even with faults this far into the file, what was read before them must not reach
            // the list.
            EXPECT_TRUE(list.regions.empty());
        }
        RegionList list;
        ASSERT_TRUE(readPlyFile(folder.write("mixed.ply", LargePlyBody::file(format, {{}, {}, 70000})), list.regions));
        ASSERT_EQ(list.regions.size(), 1u);
        const Region& region = *list.regions[0];
        ASSERT_EQ(region.polys->GetNumberOfCells(), LargePlyBody::faceCount);
        vtkIdType corners = 0;
        for (vtkIdType f = 0; f < LargePlyBody::faceCount; ++f)
            corners += region.polys->GetCellSize(f);
        // One quad among triangles adds a single corner, so the total is 3 * 90000 + 1 = 270001.
        EXPECT_EQ(corners, 3 * LargePlyBody::faceCount + 1);
    }
}

// A large ASCII body gives the region its binary form gives: the same points in the same
// order, faces and colours, whether its records take a line each, as producing programs write
// them, or some of them break over lines or stand apart by blank lines; cut short, it is refused.
TEST(PlyFiles, LargeAsciiBodiesReadAsTheirBinaryForm)
{
    FileFolder folder;
    const LargePlyBody::Changes mixed{{}, {}, 70000};
    RegionList binary;
    ASSERT_TRUE(readPlyFile(folder.write("binary.ply", LargePlyBody::file("binary_little_endian", mixed)),
                            binary.regions));
    ASSERT_EQ(binary.regions.size(), 1u);
    const std::string ascii = LargePlyBody::file("ascii", mixed);
    // A quarter of the way in lies among the vertices and three quarters among the faces.
    // lateVertex is the start of a line, while lateFace is the position of a line end itself.
    const size_t lateVertex = ascii.find("\n", ascii.size() / 4) + 1, lateFace = ascii.find("\n", 3 * ascii.size() / 4);
    std::string broken = ascii;
    // The character after lateFace is the count of the next face, so the search from lateFace + 2
    // finds the blank behind it, and the count is left on one line with its indices on the next.
    // The later place is changed first, because inserting at lateVertex moves everything behind
    // it.
    broken.replace(broken.find(' ', lateFace + 2), 1, "\r\n").insert(lateVertex, "\n\n");
    std::string crlf;
    for (char c : ascii)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const struct { const char* name; std::string file; } forms[] = {
        {"a line per record", ascii},
        {"crlf line ends", crlf},
        {"records broken and apart", broken},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        RegionList read;
        ASSERT_TRUE(readPlyFile(folder.write("ascii.ply", form.file), read.regions));
        ASSERT_EQ(read.regions.size(), 1u);
        EXPECT_TRUE(regionPoints(read.regions[0]) == regionPoints(binary.regions[0]));
        EXPECT_TRUE(regionFaces(read.regions[0]) == regionFaces(binary.regions[0]));
        auto* colors = vtkUnsignedCharArray::SafeDownCast(read.regions[0]->pointColors);
        auto* binaryColors = vtkUnsignedCharArray::SafeDownCast(binary.regions[0]->pointColors);
        ASSERT_TRUE(colors && binaryColors);
        ASSERT_EQ(colors->GetNumberOfValues(), binaryColors->GetNumberOfValues());
        // The colour bytes must match in the same order too. The two sizes were compared before,
        // so the loop cannot run past the second array.
        EXPECT_TRUE(std::equal(colors->GetPointer(0), colors->GetPointer(0) + colors->GetNumberOfValues(),
                               binaryColors->GetPointer(0)));
    }
    RegionList list;
    bool result = true;
    // The text ends exactly after a complete face, without its line end. No record is broken, so
    // only the comparison with the declared count of 90000 can show that faces are absent.
    const QString cut = folder.write("cut.ply", ascii.substr(0, lateFace));
    const std::string messages = messagesOf([&](auto report) { result = readPlyFile(cut, list.regions, report); });
    EXPECT_FALSE(result);
    EXPECT_NE(messages.find("ends or breaks off within its face elements"), std::string::npos) << messages;
    EXPECT_TRUE(list.regions.empty());
}

// Inputs fuzzing found: a colour of "nan" once went into a colour byte unchecked.
TEST(PlyFiles, FuzzedFilesAreRefusedAndAddNothing)
{
    const QStringList inputs = fuzzRegressionInputs("ply");
    // Without this check an empty or unfound input folder would let the loop run zero times and
    // the test pass.
    ASSERT_FALSE(inputs.isEmpty());
    for (const QString& path : inputs) {
        SCOPED_TRACE(path.toStdString());
        RegionList list;
        list.regions = {makeTestRegion(cubeCorners(), {{0, 1, 2}})};
        bool result = true;
        const std::string messages = messagesOf([&](auto report) { result = readPlyFile(path, list.regions, report); });
        EXPECT_FALSE(result);
        // The inputs may fail for different reasons, so only the common beginning of the message
        // is looked for, not the cause.
        EXPECT_NE(messages.find("Unable to read PLY file"), std::string::npos) << messages;
        EXPECT_EQ(list.regions.size(), 1u);
    }
}

} // namespace
