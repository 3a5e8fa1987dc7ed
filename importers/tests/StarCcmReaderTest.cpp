#include "importers/StarCcmReader.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/ReaderSink.h"
#include "CcmioTestBackend.h"
#include "CellCorners.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

const QString path = "/data/run/engine.ccm";

// Ten vertices with IDs 1 .. 10, vertex k at (k, 2, -1), and three boundaries:
// a quadrilateral and a triangle, a triangle of the vertices 5, 7, 8 and 9 (positions 4 and
// 6 to 8), and one more triangle.
CcmioTestBackend engine()
{
    CcmioTestBackend file;
    file.path = QFile::encodeName(path);
    for (int k = 0; k < 10; ++k) {
        file.vertexIds.push_back(k + 1);
        file.coordinates.insert(file.coordinates.end(), {float(k), 2.0f, -1.0f});
    }
    file.boundaries = {{4, 1, 2, 3, 4, 3, 1, 4, 6}, {3, 5, 7, 8, 3, 5, 8, 9}, {3, 2, 3, 10}};
    return file;
}

Corner vertex(int k)
{
    return {double(k), 2.0, -1.0};
}

} // namespace

TEST(StarCcmReading, GivesARegionPerBoundaryInTheLibrarysOrder)
{
    CcmioTestBackend file = engine();
    ReaderSink sink;
    ASSERT_TRUE(StarCcmReader(sink.context(), file).read(path)) << sink.errors.join('\n').toStdString();
    EXPECT_TRUE(sink.errors.isEmpty());
    EXPECT_EQ(file.openEntities, 0) << "the vertices, topology, solution and file are closed";
    ASSERT_EQ(sink.groups.size(), 1u);
    const RegionGroup& group = *sink.groups[0];
    EXPECT_EQ(group.name, "engine");
    ASSERT_EQ(group.regions.size(), 3u);
    EXPECT_EQ(group.regions[0]->name, "1");
    EXPECT_EQ(cellCorners(*group.regions[0]), (std::vector<std::vector<Corner>>{
                                                  {vertex(0), vertex(1), vertex(2), vertex(3)},
                                                  {vertex(0), vertex(3), vertex(5)}}));
    const Region& second = *group.regions[1];
    EXPECT_EQ(second.name, "2");
    EXPECT_EQ(second.points->GetNumberOfPoints(), 4) << "a region keeps only the vertices its faces use";
    EXPECT_EQ(cellCorners(second), (std::vector<std::vector<Corner>>{{vertex(4), vertex(6), vertex(7)},
                                                                     {vertex(4), vertex(7), vertex(8)}}));
    EXPECT_EQ(group.regions[2]->name, "3");
    EXPECT_EQ(cellCorners(*group.regions[2]),
              (std::vector<std::vector<Corner>>{{vertex(1), vertex(2), vertex(9)}}));
}

TEST(StarCcmReading, VertexIdsAreLookedUpInTheVertexMapAndScaled)
{
    CcmioTestBackend file;
    file.path = QFile::encodeName(path);
    file.hasSolution = false;
    file.scale = 0.001f;
    file.vertexIds = {10, 20, 30, 40};
    file.coordinates = {0, 0, 0, 1000, 0, 0, 1000, 1000, 0, 0, 1000, 0};
    file.boundaries = {{3, 20, 30, 40}};
    ReaderSink sink;
    ASSERT_TRUE(StarCcmReader(sink.context(), file).read(path)) << sink.errors.join('\n').toStdString();
    EXPECT_EQ(file.openEntities, 0);
    ASSERT_EQ(sink.groups.size(), 1u);
    ASSERT_EQ(sink.groups[0]->regions.size(), 1u);
    EXPECT_EQ(cellCorners(*sink.groups[0]->regions[0]),
              (std::vector<std::vector<Corner>>{{{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}));

    file.boundaries.clear();
    ReaderSink empty;
    EXPECT_FALSE(StarCcmReader(empty.context(), file).read(path));
    EXPECT_EQ(empty.errors, QStringList(path + " holds no cells that can be shown."));
    EXPECT_TRUE(empty.groups.empty());
}

TEST(StarCcmReading, BadFilesAreReportedAndAddNothing)
{
    const struct {
        void (*change)(CcmioTestBackend&);
        QString readPath;
        QString message;
    } cases[] = {
        {[](CcmioTestBackend&) {}, "/data/run/notes.txt", "Error opening state"},
        {[](CcmioTestBackend& f) { f.hasState = false; }, path, "Error opening state"},
        {[](CcmioTestBackend& f) { f.processorReadable = false; }, path, "Could not read the file."},
        {[](CcmioTestBackend& f) { f.boundaries[1][3] = 11; }, path,
         "Boundary 2 of " + path + " uses vertex ID 11, which is none of its vertices."},
        {[](CcmioTestBackend& f) { f.boundaries[1][3] = 0; }, path,
         "Boundary 2 of " + path + " uses vertex ID 0, which is none of its vertices."},
        {[](CcmioTestBackend& f) { f.boundaries[2][0] = 4; }, path,
         "The faces of boundary 3 of " + path + " are incomplete."},
        {[](CcmioTestBackend& f) { f.boundaries[2][0] = 0; }, path,
         "The faces of boundary 3 of " + path + " are incomplete."},
    };
    for (const auto& c : cases) {
        CcmioTestBackend file = engine();
        c.change(file);
        ReaderSink sink;
        EXPECT_FALSE(StarCcmReader(sink.context(), file).read(c.readPath)) << c.message.toStdString();
        EXPECT_EQ(sink.errors, QStringList(c.message));
        EXPECT_TRUE(sink.groups.empty());
        EXPECT_EQ(file.openEntities, 0) << c.message.toStdString();
    }
}

TEST(StarCcmReading, WithoutTheVendorsLibraryTheImportSaysSo)
{
    ReaderSink sink;
    EXPECT_FALSE(StarCcmReader(sink.context()).read(path));
    EXPECT_EQ(sink.errors, QStringList("STAR-CCM+ files cannot be read: this build of Karvello has no STAR-CCM+ "
                                       "file library (libccmio)."));
    EXPECT_TRUE(sink.groups.empty());
}
