#include "importers/DtfReader.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/FixtureWriter.h"
#include "support/ReaderSink.h"
#include "CellCorners.h"
#include "dtf/tests/DtfTestFile.h"
#include "dtf/utils.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <algorithm>
#include <functional>

namespace {

using Faces = std::vector<std::vector<Corner>>;

// Each face turned to start at its least corner, keeping its order, and the faces sorted:
// the library lists a zone's faces in an order of its own.
Faces normalised(Faces faces)
{
    for (auto& face : faces)
        std::rotate(face.begin(), std::min_element(face.begin(), face.end()), face.end());
    std::sort(faces.begin(), faces.end());
    return faces;
}

void addStructured(DtfTestFile& file, DtfTestStructZone& s, int ni, int nj, int nk)
{
    s.dims[0] = ni;
    s.dims[1] = nj;
    s.dims[2] = nk;
    std::vector<double> xyz[3];
    for (int k = 0; k < nk; ++k)
        for (int j = 0; j < nj; ++j)
            for (int i = 0; i < ni; ++i) {
                xyz[0].push_back(i);
                xyz[1].push_back(j);
                xyz[2].push_back(k);
            }
    for (int c = 0; c < 3; ++c)
        s.records[c] = file.addDoubles(xyz[c]);
}

const std::vector<double> tetX = {0, 1, 0, 0, 1}, tetY = {0, 0, 1, 0, 1}, tetZ = {0, 0, 0, 1, 1};

// Two tetrahedra sharing a face; their six outer triangles lie on the records Inlet and
// Wall, none on Outlet.
DtfTestUnstructZone tets(DtfTestFile& file, std::vector<int32_t> records = {1, 1, 3, 3, 1, 3})
{
    DtfTestUnstructZone u;
    u.nodes = 5;
    u.cells[2] = 2;
    u.cellNodes = file.addInts({1, 2, 3, 4, 2, 3, 4, 5});
    u.xyz[0] = file.addDoubles(tetX);
    u.xyz[1] = file.addDoubles(tetY);
    u.xyz[2] = file.addDoubles(tetZ);
    u.bfaces[1] = 6;
    u.bfaceNodes = file.addInts({1, 2, 4, 3, 1, 4, 1, 3, 2, 2, 3, 5, 3, 4, 5, 4, 2, 5});
    u.bfaceRecords = file.addInts(records);
    u.bc = file.addBcList({{1, "Inlet", "Inlet", {}, {}}, {2, "Outlet", "Outlet", {}, {}}, {3, "Wall", "Wall", {}, {}}},
                          false);
    return u;
}

Faces tetFaces(const std::vector<std::vector<int>>& faces)
{
    Faces corners;
    for (const auto& face : faces) {
        corners.emplace_back();
        for (int node : face)
            corners.back().push_back({tetX[size_t(node - 1)], tetY[size_t(node - 1)], tetZ[size_t(node - 1)]});
    }
    return normalised(corners);
}



// Sim 1: a 3 x 3 x 3 block, the tetrahedra, a flat zone of one triangle and a polyhedral
// zone stored as faces only, which the library completes, and writes back, when its faces
// are first asked for; sim 2: a 3 x 2 x 1 sheet.
DtfTestFile mixedFile()
{
    DtfTestFile file;
    DtfTestStructZone block, sheet;
    addStructured(file, block, 3, 3, 3);
    addStructured(file, sheet, 3, 2, 1);
    DtfTestUnstructZone flat;
    flat.nodes = 3;
    flat.cells[0] = 1;
    flat.cellNodes = file.addInts({1, 2, 3});
    flat.xyz[0] = file.addDoubles({0, 1, 0});
    flat.xyz[1] = file.addDoubles({0, 0, 1});
    flat.xyz[2] = file.addDoubles({0, 0, 0});
    const int zones[] = {file.addStructZone(block), file.addUnstructZone(tets(file)), file.addUnstructZone(flat),
                         addCubeBesidePrism(file)};
    file.addSimTable({file.addSim("flow", {zones[0], zones[1], zones[2], zones[3]}),
                      file.addSim("sheet", {file.addStructZone(sheet)})});
    return file;
}

class DtfReading : public ::testing::Test
{
protected:
    QString write(const DtfTestFile& file, const char* name = "model.dtf")
    {
        const QString path = folder.path() + "/" + name;
        file.write(QFile::encodeName(path).toStdString());
        FixtureWriter::keep(path);
        return path;
    }

    QTemporaryDir folder;
    ReaderSink sink;
};

TEST_F(DtfReading, StructuredZonesGiveTheirOuterQuadsAndOtherZonesARegionPerRecord)
{
    const QString path = write(mixedFile());
    const std::vector<uint8_t> before = readFileBytes(QFile::encodeName(path).toStdString());
    ASSERT_TRUE(DtfReader(sink.context()).read(path)) << sink.errors.join("\n").toStdString();
    EXPECT_TRUE(sink.errors.isEmpty());
    // The library completed the polyhedral zone in its own copy only.
    EXPECT_EQ(before, readFileBytes(QFile::encodeName(path).toStdString()));

    ASSERT_EQ(1u, sink.groups.size());
    const RegionGroup& group = *sink.groups[0];
    EXPECT_EQ("model", group.name);
    std::vector<QString> names;
    for (const Region* region : group.regions)
        names.push_back(region->name);
    const std::vector<QString> expected = {"S1Z1",          "Inlet->S1Z2-1", "Outlet->S1Z2-1",
                                           "Wall->S1Z2-1",  "Default_added_in_DTF->S1Z4-1", "S2Z1"};
    ASSERT_EQ(expected, names);

    // The block's six sides; its centre node is used by none.
    const Region& block = *group.regions[0];
    EXPECT_EQ(24, block.polys->GetNumberOfCells());
    EXPECT_EQ(26, block.points->GetNumberOfPoints());
    const Faces quads = cellCorners(block);
    EXPECT_EQ((std::vector<Corner>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), quads[0]);
    EXPECT_EQ((std::vector<Corner>{{0, 1, 2}, {0, 0, 2}, {1, 0, 2}, {1, 1, 2}}), quads[1]);
    for (const auto& quad : quads) {
        bool onSide = false;
        for (int c = 0; c < 3; ++c)
            for (double side : {0.0, 2.0})
                onSide = onSide || std::all_of(quad.begin(), quad.end(), [&](const Corner& p) { return p[c] == side; });
        EXPECT_TRUE(onSide);
    }

    EXPECT_EQ(tetFaces({{1, 2, 4}, {3, 1, 4}, {3, 4, 5}}), normalised(cellCorners(*group.regions[1])));
    EXPECT_EQ(5, group.regions[1]->points->GetNumberOfPoints());
    EXPECT_EQ(0, group.regions[2]->polys->GetNumberOfCells());
    EXPECT_EQ(0, group.regions[2]->points->GetNumberOfPoints());
    EXPECT_EQ(tetFaces({{1, 3, 2}, {2, 3, 5}, {4, 2, 5}}), normalised(cellCorners(*group.regions[3])));

    // Every face of the cube and the prism but the one they share.
    const Region& poly = *group.regions[4];
    EXPECT_EQ(11, poly.polys->GetNumberOfCells());
    EXPECT_EQ(14, poly.points->GetNumberOfPoints());

    const Region& sheet = *group.regions[5];
    EXPECT_EQ(2, sheet.polys->GetNumberOfCells());
    EXPECT_EQ(6, sheet.points->GetNumberOfPoints());
    for (const Region* region : group.regions)
        EXPECT_TRUE(region->actor) << region->name.toStdString();
}

TEST_F(DtfReading, APolyhedralZoneOfUndefinedDimensionIsSkippedWhateverErrorCameBefore)
{
    DtfTestFile file;
    DtfTestPolyZone undefined;
    undefined.twoD = -1;
    undefined.nodes = 3;
    undefined.xyz[0] = file.addDoubles({0, 1, 0});
    undefined.xyz[1] = file.addDoubles({0, 0, 1});
    undefined.xyz[2] = file.addDoubles({0, 0, 0});
    file.addSimTable({file.addSim("flow", {file.addPolyZone(undefined), file.addUnstructZone(tets(file))})});
    const QString path = write(file);
    for (const int earlier : {0, 13, 26}) {
        ReaderSink read;
        dtf_last_error = earlier;
        ASSERT_TRUE(DtfReader(read.context()).read(path)) << earlier << ": " << read.errors.join("\n").toStdString();
        EXPECT_TRUE(read.errors.isEmpty()) << earlier;
        ASSERT_EQ(1u, read.groups.size());
        ASSERT_EQ(3u, read.groups[0]->regions.size()) << earlier << ": the tetrahedra's records only";
        EXPECT_EQ("Inlet->S1Z2-1", read.groups[0]->regions[0]->name);
    }
}

TEST_F(DtfReading, AReadOnlyFileIsReadWhole)
{
    const QString path = write(mixedFile());
    QFile::setPermissions(path, QFile::ReadOwner);
    ASSERT_TRUE(DtfReader(sink.context()).read(path)) << sink.errors.join("\n").toStdString();
    ASSERT_EQ(1u, sink.groups.size());
    EXPECT_EQ(6u, sink.groups[0]->regions.size());
}

TEST_F(DtfReading, BadFilesAreReportedAndAddNothing)
{
    struct Case
    {
        const char* what;
        std::function<std::vector<uint8_t>()> bytes;
        const char* message;
    };
    const Case cases[] = {
        {"not a DTF file",
         [] {
             std::vector<uint8_t> bytes = mixedFile().bytes();
             bytes.resize(100);
             return bytes;
         },
         "Unable to open file: "},
        {"a boundary face on a record the zone lacks",
         [] {
             DtfTestFile file;
             file.addSimTable({file.addSim("flow", {file.addUnstructZone(tets(file, {1, 1, 3, 4, 1, 3}))})});
             return file.bytes();
         },
         "names BC record 4 of 3"},
        {"more coordinates than nodes",
         [] {
             DtfTestFile file;
             DtfTestUnstructZone u = tets(file);
             u.xyz[1] = file.addDoubles({0, 0, 1, 0, 1, 7, 8});
             file.addSimTable({file.addSim("flow", {file.addUnstructZone(u)})});
             return file.bytes();
         },
         "Number of elements"},
        {"a face on a node the zone lacks",
         [] {
             DtfTestFile file;
             DtfTestUnstructZone u = tets(file);
             u.bfaceNodes = file.addInts({1, 2, 4, 3, 1, 4, 1, 3, 2, 2, 3, 5, 3, 4, 5, 4, 2, 9});
             file.addSimTable({file.addSim("flow", {file.addUnstructZone(u)})});
             return file.bytes();
         },
         "(sim 1, zone 1)"},
    };
    for (const Case& c : cases) {
        ReaderSink bad;
        const QString path = folder.path() + "/bad.dtf";
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const std::vector<uint8_t> bytes = c.bytes();
        out.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        out.close();
        EXPECT_FALSE(DtfReader(bad.context()).read(path)) << c.what;
        EXPECT_TRUE(bad.groups.empty()) << c.what;
        ASSERT_EQ(1, bad.errors.size()) << c.what;
        EXPECT_TRUE(bad.errors[0].contains(c.message)) << c.what << ": " << bad.errors[0].toStdString();
    }
    ReaderSink missing;
    EXPECT_FALSE(DtfReader(missing.context()).read(folder.path() + "/none.dtf"));
    EXPECT_EQ(QStringList{"Unable to open file: " + folder.path() + "/none.dtf"}, missing.errors);
}

} // namespace
