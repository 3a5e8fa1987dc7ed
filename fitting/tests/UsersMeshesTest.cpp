#include "ConversionChecks.h"

#include "platform/MemoryReserve.h"
#include "regions/PolyDocWidget.h"
#include "regions/RegionGroup.h"
#include "regions/UserDefinedRegionsDlg.h"
#include "support/FileCommand.h"
#include "support/ModalAnswerer.h"
#include "support/SharedMeshes.h"
#include "ui_CadDocFrame.h"
#include "ui_PolyDocFrame.h"

#include <BRepCheck_Analyzer.hxx>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <TopExp_Explorer.hxx>
#include <vtkCellArray.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <set>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

// Meshes that other programs wrote, read from the shared folder beside the checkout: the main
// job as users meet it, through the program's own commands.
namespace {

// What one run of the main job made of a mesh.
struct Outcome
{
    size_t regions = 0;
    int faces = 0;
    double convertSeconds = 0.0;
    QString lossReport;
    int validSolids = 0;
    int openShells = 0;
    int looseFaces = 0;
    int stepFaces = 0;
    int bareStepFaces = 0;
    double meshVolume = 0.0;
    double meshArea = 0.0;
    double solidsVolume = 0.0;
    double facesArea = 0.0;
};

// The volume the triangles of the regions bound, cavities taken away where their triangles face
// into them: the sum of the signed volumes of the tetrahedra they span with the origin.
double enclosedVolume(const std::vector<Region*>& regions)
{
    double volume = 0.0;
    for (const Region* region : regions) {
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        for (vtkIdType k = 0; k < region->polys->GetNumberOfCells(); ++k) {
            region->polys->GetCellAtId(k, npts, pts);
            const gp_XYZ first = pointOf(region->points, pts[0]);
            for (vtkIdType i = 1; i + 1 < npts; ++i)
                volume += first.Dot(pointOf(region->points, pts[i]).Crossed(pointOf(region->points, pts[i + 1]))) / 6.0;
        }
    }
    return std::abs(volume);
}

// The largest share of a region's area that the loss report says no face covers.
double largestUncoveredShare(const QString& lossReport)
{
    double largest = 0.0;
    const QRegularExpression share("([0-9.e+-]+) % of its area uncovered");
    for (auto match = share.globalMatch(lossReport); match.hasNext();)
        largest = std::max(largest, match.next().captured(1).toDouble() / 100.0);
    return largest;
}

// The loss report's lines that say what of the mesh no face covers: a region without a cell
// with an area leaves nothing to cover.
QStringList uncoveringLines(const QString& lossReport)
{
    QStringList lines;
    for (const QString& line : lossReport.split('\n').mid(1)) {
        if (!line.endsWith(": no cell with an area"))
            lines << line;
    }
    return lines;
}

std::ostream& operator<<(std::ostream& out, const Outcome& outcome)
{
    return out << outcome.regions << " regions, " << outcome.faces << " faces in " << outcome.convertSeconds
               << " s; stitched: " << outcome.validSolids << " valid solids, " << outcome.openShells << " open shells, "
               << outcome.looseFaces << " loose faces; STEP: " << outcome.stepFaces << " faces, " << outcome.bareStepFaces
               << " without triangles; volume " << outcome.solidsVolume / outcome.meshVolume << ", area "
               << outcome.facesArea / outcome.meshArea << " of the mesh's\n"
               << outcome.lossReport.toStdString();
}

struct UsersMesh
{
    const char* file;
    QAction* MyApplication::*import;
    // The valid closed solids its bodies become; 0 for an open scan, whose regions need only be covered.
    int solids;
};

void PrintTo(const UsersMesh& mesh, std::ostream* out)
{
    *out << mesh.file;
}

} // namespace

class UsersMeshes : public Conversion
{
protected:
    void SetUp() override
    {
        if (!QFileInfo(sharedMeshes()).isDir())
            GTEST_SKIP() << "no meshes of other programs at " << sharedMeshes().toStdString();
        Conversion::SetUp();
    }

    // Import, Select All, Create Regions > Sharp Edges at the default angle, Close.
    void importAndSplit(QAction* import, const QString& path)
    {
        EXPECT_EQ(runFileCommand(import, path).boxText, QString());
        PolyDocWidget* poly = window->polyDoc;
        ASSERT_FALSE(poly->regions.empty() && poly->groups.empty());
        poly->ui->selectAllButton->click();
        poly->ui->newRegionsToolButton->click();
        QTest::mouseClick(poly->userDefinedRegionsDlg->ui.sharpEdgesButton, Qt::LeftButton);
        poly->userDefinedRegionsDlg->close();
    }

    // The polygonal dock's loose regions, then those of its groups.
    std::vector<Region*> polygonalRegions() const
    {
        PolyDocWidget* poly = window->polyDoc;
        std::vector<Region*> regions(poly->regions.begin(), poly->regions.end());
        for (const RegionGroup* group : poly->groups)
            regions.insert(regions.end(), group->regions.begin(), group->regions.end());
        return regions;
    }

    // Select All, Convert to NURBS, the loss report answered.
    void convertAll(Outcome& outcome)
    {
        PolyDocWidget* poly = window->polyDoc;
        const std::vector<Region*> regions = polygonalRegions();
        outcome.regions = regions.size();
        outcome.meshVolume = enclosedVolume(regions);
        for (const Region* region : regions)
            outcome.meshArea += meshArea(region);
        poly->ui->selectAllButton->click();
        ModalAnswerer lossReport(ModalAnswerer::pressButton(QMessageBox::Ok), 3600 * 1000);
        QElapsedTimer clock;
        clock.start();
        poly->ui->convert2NurbsButton->click();
        outcome.convertSeconds = clock.elapsed() / 1000.0;
        outcome.lossReport = lossReport.text;
        outcome.faces = int(cadRegions().size());
        for (const Region* face : cadRegions())
            outcome.facesArea += faceArea(face->shape);
    }

    // Select All and Stitch Together in the CAD dock, Export STEP, and the STEP read back.
    void stitchAndExport(Outcome& outcome)
    {
        CadDocWidget* cad = window->cadDoc;
        cad->ui->selectAllButton->click();
        cad->ui->sewButton->click();
        int stitched = 0;
        for (const RegionGroup* group : cad->groups) {
            stitched += int(group->regions.size());
            if (group->name == "Solid" && BRepCheck_Analyzer(group->shape).IsValid()) {
                ++outcome.validSolids;
                GProp_GProps properties;
                BRepGProp::VolumeProperties(group->shape, properties);
                outcome.solidsVolume += properties.Mass();
            }
            else
                outcome.openShells += subshapeCount(group->shape, TopAbs_SHELL);
        }
        outcome.looseFaces = int(cad->regions.size());
        QTemporaryDir folder;
        const QString path = folder.filePath("part.step");
        EXPECT_EQ(runFileCommand(window->actionExportStep, path).boxText, QString());
        window->actionClear->trigger();
        resetShapeSequences();
        ASSERT_TRUE(readStepFile(path, [](const QString& text) { ADD_FAILURE() << text.toStdString(); }));
        std::vector<const Region*> read(cad->regions.begin(), cad->regions.end());
        for (const RegionGroup* group : cad->groups)
            read.insert(read.end(), group->regions.begin(), group->regions.end());
        for (const Region* face : read) {
            if (face->shape.ShapeType() != TopAbs_FACE)
                continue;
            ++outcome.stepFaces;
            if (!face->polys || face->polys->GetNumberOfCells() == 0)
                ++outcome.bareStepFaces;
        }
        EXPECT_EQ(outcome.stepFaces, stitched + outcome.looseFaces);
    }
};

class UsersMeshJob : public UsersMeshes, public ::testing::WithParamInterface<UsersMesh>
{
};

TEST_P(UsersMeshJob, BecomesClosedSolidsOrCoveredSurfacesThatStepHolds)
{
    const UsersMesh& mesh = GetParam();
    Outcome outcome;
    importAndSplit(window.get()->*mesh.import, QDir(sharedMeshes()).filePath(mesh.file));
    convertAll(outcome);
    stitchAndExport(outcome);
    std::cout << mesh.file << ": " << outcome << "\n";
    if (mesh.solids > 0) {
        EXPECT_EQ(uncoveringLines(outcome.lossReport), QStringList()) << outcome.lossReport.toStdString();
        EXPECT_EQ(outcome.validSolids, mesh.solids);
        EXPECT_EQ(outcome.openShells, 0);
        EXPECT_EQ(outcome.looseFaces, 0);
        EXPECT_NEAR(outcome.solidsVolume, outcome.meshVolume, 0.02 * outcome.meshVolume);
        EXPECT_NEAR(outcome.facesArea, outcome.meshArea, 0.03 * outcome.meshArea);
    }
    else
        EXPECT_LE(largestUncoveredShare(outcome.lossReport), 0.01) << outcome.lossReport.toStdString();
    EXPECT_EQ(outcome.bareStepFaces, 0);
}

INSTANTIATE_TEST_SUITE_P(
    OtherProgramsMeshes, UsersMeshJob,
    // The others take a minute or more (ADIS16480.stl), and the scans (bunny.ply, horse.ply)
    // still stitch into open shells with faces left bare: the benchmarks measure them.
    ::testing::Values(UsersMesh{"featuretype.stl", &MyApplication::actionImportSTL, 1},
                      UsersMesh{"gears.stl", &MyApplication::actionImportSTL, 7},
                      UsersMesh{"42400-IDGH.stl", &MyApplication::actionImportSTL, 1},
                      UsersMesh{"ymotor_holder.stl", &MyApplication::actionImportSTL, 1},
                      UsersMesh{"gear80t_hub.stl", &MyApplication::actionImportSTL, 1}),
    [](const ::testing::TestParamInfo<UsersMesh>& info) {
        return QFileInfo(info.param.file).completeBaseName().remove(QRegularExpression("[^A-Za-z0-9]")).toStdString();
    });

// The regions cut out of the meshes, each alone and beside a neighbour.
class UsersRegionFile : public UsersMeshes, public ::testing::WithParamInterface<const char*>
{
};

// A region converts beside a neighbour as it does alone: at most a hundredth of it left uncovered,
// either way. Each file is a test of its own, so no test waits for two conversions.
TEST_P(UsersRegionFile, ConvertsWithAtMostAHundredthUncovered)
{
    Outcome outcome;
    importAndSplit(window->actionImportSTL, QDir(QDir(sharedMeshes()).filePath("regions")).filePath(GetParam()));
    convertAll(outcome);
    std::cout << GetParam() << ": " << outcome << "\n";
    EXPECT_LE(largestUncoveredShare(outcome.lossReport), 0.01) << outcome.lossReport.toStdString();
}

INSTANTIATE_TEST_SUITE_P(OtherProgramsRegions, UsersRegionFile,
                         ::testing::Values("featuretype-wall.stl", "featuretype-wall-with-square.stl",
                                           "ADIS16480-wall.stl", "ADIS16480-wall-with-face.stl",
                                           "42400-IDGH-surface.stl", "42400-IDGH-surface-with-band.stl"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return QFileInfo(info.param).completeBaseName().remove('-').toStdString();
                         });

// A region of a mesh split at its sharp edges, converted alone.
struct SplitRegion
{
    const char* file;
    const char* region;
};

void PrintTo(const SplitRegion& split, std::ostream* out)
{
    *out << split.file << " " << split.region;
}

class UsersSplitRegion : public UsersMeshes, public ::testing::WithParamInterface<SplitRegion>
{
protected:
    // The region of that name and the regions that share a point with it, in the document's order.
    std::vector<Region*> regionAndNeighbours(const char* name, Region*& named)
    {
        const std::vector<Region*> regions = polygonalRegions();
        named = nullptr;
        for (Region* region : regions)
            if (region->name == name)
                named = region;
        if (!named)
            return {};
        std::set<std::array<double, 3>> corners;
        for (vtkIdType i = 0; i < named->points->GetNumberOfPoints(); ++i) {
            const double* p = named->points->GetPoint(i);
            corners.insert({p[0], p[1], p[2]});
        }
        std::vector<Region*> near;
        for (Region* region : regions)
            for (vtkIdType i = 0; i < region->points->GetNumberOfPoints(); ++i) {
                const double* p = region->points->GetPoint(i);
                if (corners.count({p[0], p[1], p[2]})) {
                    near.push_back(region);
                    break;
                }
            }
        return near;
    }
};

// The region, converted beside the regions it touches with their borders shared, is covered whole.
TEST_P(UsersSplitRegion, ConvertsWholeBesideItsNeighbours)
{
    importAndSplit(window->actionImportSTL, QDir(sharedMeshes()).filePath(GetParam().file));
    Region* named = nullptr;
    const std::vector<Region*> regions = regionAndNeighbours(GetParam().region, named);
    ASSERT_NE(named, nullptr);
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    fitter.shareBorders(regions);
    fitter.convertRegions(regions, cadRegions(), pool);
    std::cout << regions.size() << " regions, " << cadRegions().size() << " faces\n"
              << fitter.lossReport().toStdString() << "\n";
    for (const NurbsFitter::Loss& loss : fitter.losses)
        EXPECT_NE(loss.region, named->name) << fitter.lossReport().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    OtherProgramsSplitRegions, UsersSplitRegion,
    // A sliver 0.003 wide whose long sides meet its neighbours' edges only at their ends.
    ::testing::Values(SplitRegion{"gears.stl", "1(139)"}),
    [](const ::testing::TestParamInfo<SplitRegion>& info) {
        QString name = QFileInfo(info.param.file).completeBaseName() + info.param.region;
        return name.remove(QRegularExpression("[^A-Za-z0-9]")).toStdString();
    });

namespace {

// While it lives, the address space cannot grow and the heaps hold only about the room free:
// the program has used up its address space but for that, as under a limit it nearly reached.
class AddressSpaceRoom
{
public:
    explicit AddressSpaceRoom(size_t room)
    {
        taken.reserve(1 << 20);
        getrlimit(RLIMIT_AS, &saved);
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlimit limit = {rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)), saved.rlim_max};
        setrlimit(RLIMIT_AS, &limit);
        // A request the thread's heap cannot serve is tried in the next heap: failures in a row
        // have gone round them all. Taken from the C library, so the memory reserve stays.
        for (int failures = 0; failures < 64 && taken.size() < taken.capacity();) {
            if (void* block = std::malloc(blockBytes)) {
                taken.push_back(block);
                failures = 0;
            } else {
                ++failures;
            }
        }
        // The room given back evenly, so that every heap has its share.
        const size_t back = std::min(taken.size(), room / blockBytes);
        for (size_t k = 0; k < back; ++k) {
            void*& block = taken[k * taken.size() / back];
            std::free(block);
            block = nullptr;
        }
    }
    ~AddressSpaceRoom()
    {
        for (void* block : taken)
            std::free(block);
        setrlimit(RLIMIT_AS, &saved);
    }
    AddressSpaceRoom(const AddressSpaceRoom&) = delete;
    AddressSpaceRoom& operator=(const AddressSpaceRoom&) = delete;

private:
    static constexpr size_t blockBytes = 64 << 10;
    rlimit saved;
    std::vector<void*> taken;
};

const char* const limitedConversion = "UsersMeshes.DISABLED_ConvertsOrTellsOutOfMemoryWithTheRoomGiven";

} // namespace

// Run by the test below (and scripts/conversion-out-of-memory.sh) in a child process, with the
// megabytes the heaps keep free once the address space is used up in KARVELLO_CONVERSION_ROOM:
// Convert to NURBS of featuretype either converts, or tells "Out of memory" alone and adds no
// face; the regions stay as they were either way.
TEST_F(UsersMeshes, DISABLED_ConvertsOrTellsOutOfMemoryWithTheRoomGiven)
{
    const int room = qEnvironmentVariableIntValue("KARVELLO_CONVERSION_ROOM");
    ASSERT_GT(room, 0);
    // As the program arms it when it starts.
    armMemoryReserve();
    importAndSplit(window->actionImportSTL, QDir(sharedMeshes()).filePath("featuretype.stl"));
    const std::vector<Region*> before = polygonalRegions();
    std::vector<vtkIdType> cells;
    for (const Region* region : before)
        cells.push_back(region->polys->GetNumberOfCells());
    PolyDocWidget* poly = window->polyDoc;
    poly->ui->selectAllButton->click();
    // Room made for the boxes' texts before memory runs out.
    QStringList boxes;
    boxes.reserve(8);
    QTimer answering;
    QObject::connect(&answering, &QTimer::timeout, [&boxes] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes << box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    answering.start(10);
    {
        const AddressSpaceRoom limited(size_t(room) << 20);
        poly->ui->convert2NurbsButton->click();
    }
    const bool outOfMemory = boxes.contains("Out of memory");
    std::cout << "conversion: " << (outOfMemory ? "out of memory" : "converted") << ", " << cadRegions().size()
              << " faces\n";
    if (outOfMemory) {
        EXPECT_EQ(boxes, QStringList("Out of memory"));
        EXPECT_TRUE(cadRegions().empty()) << cadRegions().size();
    } else {
        EXPECT_FALSE(cadRegions().empty());
    }
    ASSERT_EQ(polygonalRegions(), before);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(before[i]->polys->GetNumberOfCells(), cells[i]) << i;
}

// Memory that runs out anywhere in Convert to NURBS is told, loses nothing and neither ends nor
// hangs the program: the conversion runs in child processes with less and less room.
TEST_F(UsersMeshes, RunningOutOfMemoryInTheConversionIsToldAndEndsNothing)
{
    int toldOutOfMemory = 0;
    for (const int room : {8, 48, 160}) {
        SCOPED_TRACE(room);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KARVELLO_CONVERSION_ROOM", QString::number(room));
        child.setProcessEnvironment(environment);
        child.setStandardErrorFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(),
                    {QString("--gtest_filter=") + limitedConversion, "--gtest_also_run_disabled_tests"});
        // Several times what the child takes: one still running then waits for good.
        const bool ended = child.waitForFinished(50000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        const QByteArray output = child.readAllStandardOutput();
        EXPECT_TRUE(ended) << "the conversion still ran";
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "the program ended: " << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
        toldOutOfMemory += output.contains("conversion: out of memory");
    }
    EXPECT_GE(toldOutOfMemory, 1) << "no room was small enough to run out";
}
