#include "importers/DtfReader.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/FixtureWriter.h"
#include "support/FuzzRegressions.h"
#include "support/ReaderSink.h"
#include "CellCorners.h"
#include "dtf/tests/DtfTestFile.h"
#include "dtf/io.h"
#include "dtf/utils.h"

#include <QDir>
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

// A file of 2.7.20 beside the tetrahedra, whose polyhedral zone still has its volume
// conditions in the legacy form: completing the zone reads its cell groups, which first
// upgrades every legacy list of the file. Corrupt, a cell lies in a volume the list lacks.
DtfTestFile legacyFile(bool corrupt = false)
{
    DtfTestFile file(false, "2.7.20");
    DtfTestPolyZone poly = cubeBesidePrism(file);
    // Each volume owns its parameter arrays.
    auto volume = [&](const char* type, const char* material, const char* name, int32_t key, int32_t flag) {
        return DtfTestLegacyVolume{type, material, name, key,
                                   {file.addInts({flag}), file.addStrings({"QFLAG"}), file.addDoubles({1000, 0.5}),
                                    file.addStrings({"Rho", "K"}), -1, -1}};
    };
    poly.lists[19] = file.addLegacyVolume({volume("Fluid", "water", "v1", 7, 0), volume("Solid", "steel", "v2", 9, 1)});
    poly.lists[20] = file.addLegacyCells(2, file.addInts({1, 2}), file.addInts({1, corrupt ? 3 : 2}));
    file.addSimTable({file.addSim("flow", {file.addUnstructZone(tets(file)), file.addPolyZone(poly)})});
    return file;
}

class DtfReading : public ::testing::Test
{
protected:
    void TearDown() override { dtf_set_disk_hook(nullptr); }

    QString write(const DtfTestFile& file, const char* name = "model.dtf")
    {
        const QString path = folder.path() + "/" + name;
        file.write(QFile::encodeName(path).toStdString());
        FixtureWriter::keep(path);
        return path;
    }

    // A damaged file, as it lies on the disk.
    QString writeBytes(const QByteArray& bytes)
    {
        const QString path = folder.path() + "/bad.dtf";
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
            ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }

    QString writeBytes(const std::vector<uint8_t>& bytes)
    {
        return writeBytes(QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())));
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

// The library's changes while reading (the polyhedral zone completed, the legacy volume
// conditions upgraded) stay in memory: no scratch folder is needed, nothing is ever written
// back, and the user's file and its folder stay exactly as they were, however the disk fails.
TEST_F(DtfReading, ImportsNeverWriteTheFileNorNeedAScratchFolder)
{
    struct Case
    {
        const char* what;
        DtfTestFile file;
        std::vector<QString> regions;
    };
    DtfTestFile current;
    current.addSimTable({current.addSim("flow", {current.addUnstructZone(tets(current))})});
    const std::vector<QString> tetRecords = {"Inlet->S1Z1-1", "Outlet->S1Z1-1", "Wall->S1Z1-1"};
    const Case cases[] = {
        {"a current file", current, tetRecords},
        {"a polyhedral zone to complete", mixedFile(),
         {"S1Z1", "Inlet->S1Z2-1", "Outlet->S1Z2-1", "Wall->S1Z2-1", "Default_added_in_DTF->S1Z4-1", "S2Z1"}},
        {"legacy volume conditions", legacyFile(), {"Inlet->S1Z1-1", "Outlet->S1Z1-1", "Wall->S1Z1-1", "Default_added_in_DTF->S1Z2-1"}},
    };
    // The temporary folder is a path under a plain file, which not even root can make.
    QFile blocker(folder.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct TemporaryFolder
    {
        const bool set = qEnvironmentVariableIsSet("TMPDIR");
        const QByteArray was = qgetenv("TMPDIR");
        ~TemporaryFolder() { set ? qputenv("TMPDIR", was) : qunsetenv("TMPDIR"); }
    } restored;
    qputenv("TMPDIR", QFile::encodeName(blocker.fileName() + "/tmp"));
    std::vector<std::string> steps;
    // Writes to the private copy succeed; every step that would store a file fails.
    dtf_set_disk_hook([&](const char* step) {
        steps.push_back(step);
        return std::string(step) == "write";
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = write(c.file);
        const std::vector<uint8_t> before = readFileBytes(QFile::encodeName(path).toStdString());
        steps.clear();
        ReaderSink read;
        ASSERT_TRUE(DtfReader(read.context()).read(path)) << read.errors.join("\n").toStdString();
        EXPECT_TRUE(read.errors.isEmpty());
        ASSERT_EQ(1u, read.groups.size());
        std::vector<QString> names;
        for (const Region* region : read.groups[0]->regions)
            names.push_back(region->name);
        EXPECT_EQ(c.regions, names);
        EXPECT_TRUE(std::all_of(steps.begin(), steps.end(), [](const std::string& s) { return s == "write"; }));
        EXPECT_EQ(c.regions != tetRecords, !steps.empty()) << "only files that need a change are changed, in memory";
        EXPECT_EQ(before, readFileBytes(QFile::encodeName(path).toStdString()));
        EXPECT_EQ((QStringList{"blocker", "model.dtf"}), QDir(folder.path()).entryList(QDir::Files | QDir::Hidden));
    }

    // Not even the private copy can be written: a current file is still read, one that
    // needs a change is refused with the reason.
    dtf_set_disk_hook([](const char*) { return false; });
    ReaderSink unchanged;
    EXPECT_TRUE(DtfReader(unchanged.context()).read(write(current)));
    ReaderSink changed;
    EXPECT_FALSE(DtfReader(changed.context()).read(write(legacyFile())));
    EXPECT_TRUE(changed.groups.empty());
    EXPECT_EQ(1, changed.errors.size());
    EXPECT_TRUE(changed.errors.join("").contains("Error writing to DTF file")) << changed.errors.join("").toStdString();
}

TEST_F(DtfReading, AReadOnlyFileIsReadWhole)
{
    const QString path = write(mixedFile());
    QFile::setPermissions(path, QFile::ReadOwner);
    ASSERT_TRUE(DtfReader(sink.context()).read(path)) << sink.errors.join("\n").toStdString();
    ASSERT_EQ(1u, sink.groups.size());
    EXPECT_EQ(6u, sink.groups[0]->regions.size());
}

std::vector<uint8_t> oneSim(DtfTestFile& file, const std::vector<int32_t>& zones)
{
    file.addSimTable({file.addSim("flow", zones)});
    return file.bytes();
}

// One sim of one zone of each layout the reader reads, as made by the given change.
std::vector<uint8_t> unstructured(const std::function<void(DtfTestFile&, DtfTestUnstructZone&)>& change)
{
    DtfTestFile file;
    DtfTestUnstructZone u = tets(file);
    change(file, u);
    return oneSim(file, {file.addUnstructZone(u)});
}

std::vector<uint8_t> structured(const std::function<void(DtfTestStructZone&)>& change)
{
    DtfTestFile file;
    DtfTestStructZone s;
    addStructured(file, s, 3, 3, 3);
    change(s);
    return oneSim(file, {file.addStructZone(s)});
}

std::vector<uint8_t> poly(const std::function<void(DtfTestFile&, DtfTestPolyZone&)>& change)
{
    DtfTestFile file;
    DtfTestPolyZone p = cubeBesidePrism(file);
    change(file, p);
    return oneSim(file, {file.addPolyZone(p)});
}

// The file as a copy cut short leaves it.
std::vector<uint8_t> truncated(std::vector<uint8_t> bytes)
{
    bytes.resize(bytes.size() * 2 / 3);
    return bytes;
}

// Each layout cut short and made inconsistent, counts beyond what the file holds and zones of
// no size: each is refused with its reason and the document keeps what it had.
TEST_F(DtfReading, DamagedFilesOfEveryLayoutAreRefusedAndLoseNothingLoaded)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    const auto same = [](auto&...) {};
    const Case cases[] = {
        {"unstructured, truncated", truncated(unstructured(same)), "Error reading from DTF file"},
        {"structured, truncated", truncated(structured(same)), "Error reading from DTF file"},
        {"polyhedral, truncated", truncated(poly(same)), "Error reading from DTF file"},
        {"volume conditions, truncated", truncated(legacyFile().bytes()), "Error reading from DTF file"},
        {"unstructured, more nodes than the file holds",
         unstructured([](DtfTestFile&, DtfTestUnstructZone& u) { u.nodes = 2000000000; }), "(sim 1, zone 1)"},
        {"unstructured, more boundary faces than the file holds",
         unstructured([](DtfTestFile&, DtfTestUnstructZone& u) { u.bfaces[1] = 600000000; }), "(sim 1, zone 1)"},
        {"unstructured, cells on nodes the zone lacks",
         unstructured([](DtfTestFile& file, DtfTestUnstructZone& u) { u.cellNodes = file.addInts({1, 2, 3, 4, 2, 3, 4, 6}); }),
         "(sim 1, zone 1)"},
        {"unstructured, no nodes but faces",
         unstructured([](DtfTestFile&, DtfTestUnstructZone& u) { u.nodes = 0; }), "(sim 1, zone 1)"},
        {"structured, dimensions beyond its coordinates", structured([](DtfTestStructZone& s) { s.dims[2] = 4; }),
         "Structured Mesh dimensions are wrong"},
        {"structured, dimensions whose product overflows",
         structured([](DtfTestStructZone& s) { s.dims[0] = s.dims[1] = s.dims[2] = 2000000; }),
         "Structured Mesh dimensions are wrong"},
        {"structured, a dimension of 0", structured([](DtfTestStructZone& s) { s.dims[1] = 0; }), "dimensions 3 x 0 x 3"},
        {"polyhedral, a face on a node the zone lacks",
         poly([](DtfTestFile& file, DtfTestPolyZone& p) {
             p.lists[3] = file.addInts({1, 4, 3, 2, 5, 6, 7, 8, 1, 2, 6, 5, 1, 5, 8, 4, 4, 8, 7, 3, 2, 3, 7, 6, 2, 9, 10,
                                        11, 3, 6, 7, 14, 13, 12, 2, 6, 12, 9, 9, 12, 13, 10, 10, 13, 14, 99, 11, 14, 7, 3});
         }),
         "Polyzone Base face->node data has an invalid node number"},
        {"polyhedral, more faces than the file holds",
         poly([](DtfTestFile&, DtfTestPolyZone& p) { p.faces = 1000000000; }), "(sim 1, zone 1)"},
        {"polyhedral, no faces", poly([](DtfTestFile&, DtfTestPolyZone& p) { p.faces = 0; }), "no cells"},
        {"volume conditions, a cell in a volume the list lacks", legacyFile(true).bytes(),
         "VC Data is corrupted, cannot perform conversion to the new format"},
        {"only a zone of no size",
         [] {
             DtfTestFile file;
             return oneSim(file, {file.addUnstructZone(DtfTestUnstructZone())});
         }(),
         "no cells"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReaderSink bad;
        bad.groups.push_back(new RegionGroup);
        const QString path = writeBytes(c.bytes);
        EXPECT_FALSE(DtfReader(bad.context()).read(path));
        EXPECT_EQ(1u, bad.groups.size());
        ASSERT_EQ(1, bad.errors.size()) << bad.errors.join("\n").toStdString();
        EXPECT_TRUE(bad.errors[0].contains(c.message)) << bad.errors[0].toStdString();
        EXPECT_TRUE(bad.errors[0].contains(path)) << bad.errors[0].toStdString();
    }
}

// A zone of no size gives nothing, and the zones after it are read.
TEST_F(DtfReading, AZoneOfNoSizeIsSkipped)
{
    DtfTestFile file;
    oneSim(file, {file.addUnstructZone(DtfTestUnstructZone()), file.addUnstructZone(tets(file))});
    ASSERT_TRUE(DtfReader(sink.context()).read(write(file))) << sink.errors.join("\n").toStdString();
    ASSERT_EQ(1u, sink.groups.size());
    ASSERT_EQ(3u, sink.groups[0]->regions.size());
    EXPECT_EQ("Inlet->S1Z2-1", sink.groups[0]->regions[0]->name);
}

// Inputs fuzzing found, for the reader and for the library asked directly: each once made
// the library allocate what the file could not hold.
TEST_F(DtfReading, FuzzedFilesAreRefusedAndLoseNothingLoaded)
{
    const QStringList inputs = fuzzRegressionInputs("dtf") + fuzzRegressionInputs("dtfapi");
    ASSERT_FALSE(inputs.isEmpty());
    for (const QString& input : inputs) {
        SCOPED_TRACE(input.toStdString());
        const QString path = writeBytes(fuzzInputFirstFile(input));
        ReaderSink bad;
        bad.groups.push_back(new RegionGroup);
        EXPECT_FALSE(DtfReader(bad.context()).read(path));
        EXPECT_EQ(1u, bad.groups.size());
        ASSERT_EQ(1, bad.errors.size()) << bad.errors.join("\n").toStdString();
        EXPECT_TRUE(bad.errors[0].contains(path)) << bad.errors[0].toStdString();
    }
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
         "Unable to open file "},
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
        const QString path = writeBytes(c.bytes());
        EXPECT_FALSE(DtfReader(bad.context()).read(path)) << c.what;
        EXPECT_TRUE(bad.groups.empty()) << c.what;
        ASSERT_EQ(1, bad.errors.size()) << c.what;
        EXPECT_TRUE(bad.errors[0].contains(c.message)) << c.what << ": " << bad.errors[0].toStdString();
    }
    ReaderSink missing;
    EXPECT_FALSE(DtfReader(missing.context()).read(folder.path() + "/none.dtf"));
    EXPECT_EQ(QStringList{"Unable to open file " + folder.path() + "/none.dtf"}, missing.errors);
}

} // namespace
