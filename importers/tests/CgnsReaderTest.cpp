#include "importers/CgnsReader.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/FixtureWriter.h"
#include "support/ReaderSink.h"
#include "CellCorners.h"

#include <QFile>
#include <QTemporaryDir>
#include <cgnslib.h>
#include <gtest/gtest.h>
#include <vtkCellArray.h>

#include <cmath>

namespace {

using Cells = std::vector<std::vector<int>>;

// The cells as the corners of the zone's vertices they name, for comparing with cellCorners:
// the region's own points are numbered anew when its actor is built.
std::vector<std::vector<Corner>> zoneCorners(const Cells& cells, const std::vector<Corner>& vertices)
{
    std::vector<std::vector<Corner>> corners;
    for (const std::vector<int>& cell : cells) {
        corners.emplace_back();
        for (int vertex : cell)
            corners.back().push_back(vertices[vertex]);
    }
    return corners;
}

// The vertices of an ni by nj by nk block, i fastest, then j, then k.
std::vector<Corner> blockVertices(int ni, int nj, int nk)
{
    std::vector<Corner> vertices;
    for (int k = 0; k < nk; ++k)
        for (int j = 0; j < nj; ++j)
            for (int i = 0; i < ni; ++i)
                vertices.push_back({double(i), double(j), double(k)});
    return vertices;
}

// Writes a CGNS file through the library's own calls, one base at a time.
class CgnsFile
{
public:
    explicit CgnsFile(const QString& path) : path(path)
    {
        EXPECT_EQ(cg_open(QFile::encodeName(path).constData(), CG_MODE_WRITE, &file), CG_OK) << cg_get_error();
    }
    ~CgnsFile()
    {
        EXPECT_EQ(cg_close(file), CG_OK) << cg_get_error();
        FixtureWriter::keep(path);
    }

    void base(const char* name, int cellDimension = 3, int physicalDimension = 3)
    {
        EXPECT_EQ(cg_base_write(file, name, cellDimension, physicalDimension, &baseIndex), CG_OK) << cg_get_error();
    }

    // A zone of the given size array whose arrays have the given names and values.
    void zone(const char* name, ZoneType_t type, std::vector<cgsize_t> size,
              const std::vector<std::pair<const char*, std::vector<double>>>& arrays)
    {
        EXPECT_EQ(cg_zone_write(file, baseIndex, name, size.data(), type, &zoneIndex), CG_OK) << cg_get_error();
        for (const auto& array : arrays) {
            int index = 0;
            EXPECT_EQ(cg_coord_write(file, baseIndex, zoneIndex, RealDouble, array.first, array.second.data(), &index),
                      CG_OK)
                << cg_get_error();
        }
    }

    // An unstructured zone of Cartesian vertices.
    void pointZone(const char* name, const std::vector<Corner>& points, cgsize_t cellCount)
    {
        std::vector<double> xyz[3];
        for (const auto& point : points)
            for (int c = 0; c < 3; ++c)
                xyz[c].push_back(point[c]);
        zone(name, Unstructured, {cgsize_t(points.size()), cellCount, 0},
             {{"CoordinateX", xyz[0]}, {"CoordinateY", xyz[1]}, {"CoordinateZ", xyz[2]}});
    }

    void section(const char* name, ElementType_t type, cgsize_t start, cgsize_t end, const std::vector<cgsize_t>& nodes)
    {
        int index = 0;
        EXPECT_EQ(cg_section_write(file, baseIndex, zoneIndex, name, type, start, end, 0, nodes.data(), &index), CG_OK)
            << cg_get_error();
    }

    void polySection(const char* name, ElementType_t type, cgsize_t start, cgsize_t end,
                     const std::vector<cgsize_t>& nodes, const std::vector<cgsize_t>& offsets)
    {
        int index = 0;
        EXPECT_EQ(cg_poly_section_write(file, baseIndex, zoneIndex, name, type, start, end, 0, nodes.data(),
                                        offsets.data(), &index),
                  CG_OK)
            << cg_get_error();
    }

private:
    QString path;
    int file = -1;
    int baseIndex = 0;
    int zoneIndex = 0;
};

std::vector<std::pair<const char*, std::vector<double>>> blockCoordinates(int ni, int nj, int nk)
{
    std::vector<double> xyz[3];
    for (const Corner& vertex : blockVertices(ni, nj, nk))
        for (int c = 0; c < 3; ++c)
            xyz[c].push_back(vertex[c]);
    return {{"CoordinateX", xyz[0]}, {"CoordinateY", xyz[1]}, {"CoordinateZ", xyz[2]}};
}

const std::vector<Corner> eightPoints = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                        {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

class CgnsReading : public ::testing::Test
{
protected:
    QString path(const QString& name = "model.cgns") const { return dir.filePath(name); }

    QTemporaryDir dir;
    ReaderSink sink;
};

} // namespace

TEST_F(CgnsReading, StructuredZonesGiveTheirSurfaceFaces)
{
    {
        CgnsFile file(path());
        file.base("Base");
        file.zone("Block", Structured, {2, 2, 2, 1, 1, 1, 0, 0, 0}, blockCoordinates(2, 2, 2));
        file.zone("Slab", Structured, {4, 3, 2, 3, 2, 1, 0, 0, 0}, blockCoordinates(4, 3, 2));
        file.base("Surface", 2);
        file.zone("Sheet", Structured, {3, 2, 2, 1, 0, 0}, blockCoordinates(3, 2, 1));
    }
    ASSERT_TRUE(CgnsReader(sink.context()).read(path()));
    EXPECT_TRUE(sink.errors.isEmpty()) << qPrintable(sink.errors.join('\n'));
    ASSERT_EQ(sink.groups.size(), 1u);
    const RegionGroup& group = *sink.groups[0];
    EXPECT_EQ(group.name, "model");
    ASSERT_EQ(group.regions.size(), 3u);

    const Region& block = *group.regions[0];
    EXPECT_EQ(block.name, "Block1");
    EXPECT_EQ(block.points->GetNumberOfPoints(), 8);
    EXPECT_EQ(cellCorners(block),
              zoneCorners({{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}, {1, 0, 4, 5}, {3, 2, 6, 7}},
                          blockVertices(2, 2, 2)));

    // 2 (4 - 1)(3 - 1) + 2 (3 - 1)(2 - 1) + 2 (4 - 1)(2 - 1) boundary faces.
    const Region& slab = *group.regions[1];
    EXPECT_EQ(slab.polys->GetNumberOfCells(), 22);
    EXPECT_NE(slab.actor, nullptr);

    EXPECT_EQ(cellCorners(*group.regions[2]), zoneCorners({{0, 1, 4, 3}, {1, 2, 5, 4}}, blockVertices(3, 2, 1)));
}

TEST_F(CgnsReading, UnstructuredSectionsGiveTheirSurfaceElementsOnly)
{
    {
        CgnsFile file(path());
        file.base("Base");
        file.pointZone("Wing", eightPoints, 2);
        file.section("Tris", TRI_3, 1, 2, {1, 2, 3, 2, 4, 3});
        file.section("Quads", QUAD_4, 3, 4, {1, 2, 3, 4, 5, 6, 7, 8});
        file.section("Cells", HEXA_8, 5, 5, {1, 2, 3, 4, 5, 6, 7, 8});
        file.polySection("Mixed", MIXED, 6, 8, {TRI_3, 1, 2, 3, TETRA_4, 1, 2, 3, 4, QUAD_4, 2, 3, 4, 5}, {0, 4, 9, 14});
        // A polygon of more nodes than any fixed buffer would hold, then a triangle.
        std::vector<cgsize_t> polygon;
        for (int i = 0; i < 24; ++i)
            polygon.push_back(1 + i % 8);
        polygon.insert(polygon.end(), {6, 7, 8});
        file.polySection("Faces", NGON_n, 9, 10, polygon, {0, 24, 27});
    }
    ASSERT_TRUE(CgnsReader(sink.context()).read(path()));
    EXPECT_TRUE(sink.errors.isEmpty()) << qPrintable(sink.errors.join('\n'));
    ASSERT_EQ(sink.groups.size(), 1u);
    ASSERT_EQ(sink.groups[0]->regions.size(), 1u);
    const Region& wing = *sink.groups[0]->regions[0];
    EXPECT_EQ(wing.name, "Wing1");
    Cells expected = {{0, 1, 2}, {1, 3, 2}, {0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 2}, {1, 2, 3, 4}, {}, {5, 6, 7}};
    for (int i = 0; i < 24; ++i)
        expected[6].push_back(i % 8);
    EXPECT_EQ(cellCorners(wing), zoneCorners(expected, eightPoints));
}

TEST_F(CgnsReading, CoordinatesOfEverySystemBecomeCartesian)
{
    const double pi = std::acos(-1.0);
    const struct {
        const char* names[3];
        double values[3];
        Corner point;
    } cases[] = {
        {{"CoordinateY", "CoordinateZ", "CoordinateX"}, {2, 3, 1}, {1, 2, 3}},
        {{"CoordinateZ", "CoordinateR", "CoordinateTheta"}, {5, 2, pi / 2}, {0, 2, 5}},
        {{"CoordinateR", "CoordinateTheta", "CoordinatePhi"}, {2, pi / 2, pi / 2}, {0, 2, 0}},
        {{"CoordinatePhi", "CoordinateR", "CoordinateTheta"}, {0, 3, pi / 3}, {3 * std::sin(pi / 3), 0, 1.5}},
        {{"CoordinateTheta", "CoordinateX", "CoordinateR"}, {pi / 2, 4, 2}, {4, 2, 0}},
    };
    for (const auto& c : cases) {
        const QString name = path(QString("%1.cgns").arg(c.names[0]));
        {
            CgnsFile file(name);
            file.base("Base");
            std::vector<std::pair<const char*, std::vector<double>>> arrays;
            for (int i = 0; i < 3; ++i)
                arrays.push_back({c.names[i], {c.values[i], c.values[i] + 1, c.values[i] + 2}});
            file.zone("Zone", Unstructured, {3, 1, 0}, arrays);
            file.section("Tri", TRI_3, 1, 1, {1, 2, 3});
        }
        ReaderSink sink;
        ASSERT_TRUE(CgnsReader(sink.context()).read(name)) << c.names[0];
        ASSERT_EQ(sink.groups.size(), 1u);
        const Region& region = *sink.groups[0]->regions[0];
        ASSERT_EQ(region.points->GetNumberOfPoints(), 3);
        double point[3];
        region.points->GetPoint(0, point);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(point[i], c.point[i], 1e-6) << c.names[0] << " " << c.names[1] << " " << c.names[2];
    }
}

TEST_F(CgnsReading, ZonesOfEveryBaseAreNumberedAfterTheLooseRegions)
{
    {
        CgnsFile file(path());
        for (const char* name : {"Wing", "Tail"}) {
            file.base(name);
            file.pointZone(name, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1);
            file.section("Tri", TRI_3, 1, 1, {1, 2, 3});
        }
    }
    sink.regions.push_back(new Region);
    ASSERT_TRUE(CgnsReader(sink.context()).read(path()));
    ASSERT_EQ(sink.groups.size(), 1u);
    ASSERT_EQ(sink.groups[0]->regions.size(), 2u);
    EXPECT_EQ(sink.groups[0]->regions[0]->name, "Wing2");
    EXPECT_EQ(sink.groups[0]->regions[1]->name, "Tail2");
    EXPECT_EQ(sink.regions.size(), 1u);
}

TEST_F(CgnsReading, BadFilesAreReportedAndAddNothing)
{
    const QString good = path("good.cgns");
    {
        CgnsFile file(good);
        file.base("Base");
        file.zone("Block", Structured, {2, 2, 2, 1, 1, 1, 0, 0, 0}, blockCoordinates(2, 2, 2));
    }
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = goodFile.readAll();

    const QString missing = path("missing.cgns");
    const QString truncated = path("truncated.cgns");
    ASSERT_TRUE(FixtureWriter().text(bytes.left(bytes.size() / 2)).save(truncated));
    const QString text = path("text.cgns");
    ASSERT_TRUE(FixtureWriter().text("*NODE\n1, 0.0, 0.0, 0.0\n").save(text));
    const QString density = path("density.cgns");
    const QString sum81 = path("sum81.cgns");
    for (const auto& [name, second] : {std::pair{density, "CoordinateY"}, std::pair{sum81, "CoordinateTheta"}}) {
        CgnsFile file(name);
        file.base("Base");
        file.zone("Zone", Unstructured, {3, 1, 0}, {{"CoordinateX", {0, 1, 0}}, {second, {0, 0, 1}}, {"Density", {1, 1, 1}}});
    }
    const QString outside = path("outside.cgns");
    {
        CgnsFile file(outside);
        file.base("Base");
        file.pointZone("Wing", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1);
        file.section("Tri", TRI_3, 1, 1, {1, 2, 4});
    }

    const struct {
        QString path;
        QString message;
    } cases[] = {
        {missing, "Unable to open file: " + missing},
        {truncated, "Unable to open file: " + truncated},
        {text, "Unable to open file: " + text},
        {density, "Coordinate system not handled."},
        {sum81, "Coordinate system not handled."},
        {outside, "Section \"Tri\" of region \"Wing1\" in " + outside + " is corrupt."},
    };
    for (const auto& c : cases) {
        ReaderSink sink;
        EXPECT_FALSE(CgnsReader(sink.context()).read(c.path)) << qPrintable(c.path);
        EXPECT_EQ(sink.errors, QStringList(c.message));
        EXPECT_TRUE(sink.groups.empty());
    }
}

TEST_F(CgnsReading, TwoDimensionalZonesLieInThePlaneZIsZero)
{
    // A planar case as mesh generators write it: a base of cell and physical dimension 2,
    // zones with an X and a Y array only, a structured block and an unstructured zone with
    // its cells and its boundary edges.
    const std::vector<Corner> square = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    {
        CgnsFile file(path());
        file.base("Plane", 2, 2);
        const auto xyz = blockCoordinates(3, 2, 1);
        file.zone("dom-1", Structured, {3, 2, 2, 1, 0, 0}, {xyz[0], xyz[1]});
        file.zone("dom-2", Unstructured, {6, 3, 0}, {xyz[0], xyz[1]});
        file.section("QUAD_4", QUAD_4, 1, 1, {1, 2, 5, 4});
        file.section("TRI_3", TRI_3, 2, 3, {2, 3, 6, 2, 6, 5});
        file.section("BAR_2", BAR_2, 4, 5, {1, 2, 2, 3});
    }
    ASSERT_TRUE(CgnsReader(sink.context()).read(path())) << qPrintable(sink.errors.join('\n'));
    EXPECT_TRUE(sink.errors.isEmpty()) << qPrintable(sink.errors.join('\n'));
    ASSERT_EQ(sink.groups.size(), 1u);
    const std::vector<Region*>& regions = sink.groups[0]->regions;
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(cellCorners(*regions[0]), zoneCorners({{0, 1, 4, 3}, {1, 2, 5, 4}}, square));
    EXPECT_EQ(cellCorners(*regions[1]), zoneCorners({{0, 1, 4, 3}, {1, 2, 5}, {1, 5, 4}}, square));
}
