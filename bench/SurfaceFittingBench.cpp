#include "app/MainWindowAccess.h"
#include "app/MyApplication.h"
#include "bench/ProcessFigures.h"
#include "fitting/CellGeometry.h"
#include "fitting/NurbsFitter.h"
#include "fitting/tests/GearSet.h"
#include "regions/CadDocWidget.h"
#include "regions/OffFiles.h"
#include "regions/PlyFiles.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "regions/StlFiles.h"
#include "support/SharedMeshes.h"
#include "ui_CadDocFrame.h"

#include <benchmark/benchmark.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <TopoDS_Compound.hxx>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QSurfaceFormat>
#include <QThreadPool>
#include <QVTKOpenGLNativeWidget.h>
#include <vtkCellArray.h>
#include <vtkFeatureEdges.h>
#include <vtkPolyData.h>
#include <vtkStripper.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The largest distance from the region's points to the face's surface.
double largestDeviation(const TopoDS_Face& face, vtkPoints* points)
{
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    double largest = 0.0;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        const double* p = points->GetPoint(i);
        GeomAPI_ProjectPointOnSurf projection(gp_Pnt(p[0], p[1], p[2]), surface);
        if (projection.NbPoints() > 0)
            largest = std::max(largest, projection.LowerDistance());
    }
    return largest;
}

// A paraboloid dish of radius 1 (largest side 2) of about state.range(0) well-shaped triangles.
void FitCurvedRegionToFace(benchmark::State& state)
{
    const int rings = std::max(2, int(std::lround(std::sqrt(state.range(0) / 12.0))));
    const std::unique_ptr<Region> dish = ringRegion(6 * rings, rings, 0.0, 1.0, paraboloid);
    TopoDS_Face face;
    for (auto _ : state) {
        NurbsFitter fitter(edgeTolerance(), dihedralAngle());
        face = fitter.makeFaceFromRegion(dish.get());
        benchmark::DoNotOptimize(face);
    }
    state.counters["triangles"] = double(dish->polys->GetNumberOfCells());
    state.counters["faceMade"] = face.IsNull() ? 0.0 : 1.0;
    state.counters["largestDeviation"] = face.IsNull() ? -1.0 : largestDeviation(face, dish->points);
}

// The CAD regions that the conversion makes take the preferences' edge colours: the program's
// window, made once, on the display the benchmark runs on.
bool programWindow(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("the conversion needs the program's window: set DISPLAY");
        return false;
    }
    static const MyApplication* window = [] {
        static int argc = 1;
        static char name[] = "karvello_bench";
        static char* argv[] = {name, nullptr};
        QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
        new QApplication(argc, argv);
        return new MyApplication;
    }();
    return window != nullptr;
}

// The faces of one run, deleted before the next.
class Faces
{
public:
    Faces() = default;
    Faces(const Faces&) = delete;
    Faces& operator=(const Faces&) = delete;
    ~Faces() { clear(); }
    std::vector<Region*>& emptied()
    {
        clear();
        return regions;
    }
    size_t size() const { return regions.size(); }
    // The faces, no longer deleted here.
    std::vector<Region*> released() { return std::exchange(regions, {}); }

private:
    void clear()
    {
        for (Region* region : regions)
            delete region;
        regions.clear();
    }
    std::vector<Region*> regions;
};

// "Convert to NURBS" of one organic region of about state.range(0) triangles: a bowl with
// waves, cut into as many faces as its fit needs.
void ConvertOrganicRegion(benchmark::State& state)
{
    if (!programWindow(state))
        return;
    const int rings = std::max(2, int(std::lround(std::sqrt(state.range(0) / 12.0))));
    const std::unique_ptr<Region> organic = ringRegion(6 * rings, rings, 0.0, 1.0, [](double x, double y) {
        return 0.3 * (x * x + y * y) + 0.1 * std::sin(7.0 * x) * std::cos(5.0 * y);
    });
    Faces faces;
    int lost = 0;
    for (auto _ : state) {
        NurbsFitter fitter(edgeTolerance(), dihedralAngle());
        fitter.convertRegion(organic.get(), faces.emptied());
        lost = fitter.piecesLeftOut;
    }
    state.counters["triangles"] = double(organic->polys->GetNumberOfCells());
    state.counters["faces"] = double(faces.size());
    state.counters["piecesLeftOut"] = lost;
}

// "Convert to NURBS" of a bowl with a hole in every third square of every third row of
// state.range(0) x state.range(0): one face of hundreds of holes, which OpenCASCADE's checker
// takes seconds over.
void ConvertPerforatedBowl(benchmark::State& state)
{
    if (!programWindow(state))
        return;
    const std::unique_ptr<Region> bowl = perforatedBowl(int(state.range(0)));
    Faces faces;
    for (auto _ : state) {
        NurbsFitter fitter(edgeTolerance(), dihedralAngle());
        fitter.convertRegion(bowl.get(), faces.emptied());
    }
    state.counters["holes"] = double(state.range(0) / 3 * (state.range(0) / 3));
    state.counters["faces"] = double(faces.size());
}

// "Convert to NURBS" of a closed organic scan as Sharp Edges leaves it, one region with ears and
// legs and a scanner's noise of a thousandth of its size: 20 × 4^state.range(0) triangles
// (20,480 and 81,920), cut into as many faces as its fit needs within the bound of fits.
void ConvertLobedBlob(benchmark::State& state)
{
    if (!programWindow(state))
        return;
    const std::unique_ptr<Region> blob = lobedBlob(int(state.range(0)), 0.03, 0.003);
    Faces faces;
    int fits = 0;
    double uncovered = 0.0;
    for (auto _ : state) {
        NurbsFitter fitter(edgeTolerance(), dihedralAngle());
        fitter.fitDone = [&](const Region&, int done) {
            fits = done;
            return true;
        };
        fitter.convertRegion(blob.get(), faces.emptied());
        uncovered = fitter.losses.empty() ? 0.0 : fitter.losses.front().uncoveredShare;
    }
    state.counters["triangles"] = double(blob->polys->GetNumberOfCells());
    state.counters["faces"] = double(faces.size());
    state.counters["fits"] = fits;
    state.counters["uncoveredShare"] = uncovered;
}

// "Convert to NURBS" of the regions as the command runs it, side by side on state.range(0)
// threads (0: one per core); with stitch, then Stitch Together of the faces in the program's
// CAD dock, timed apart.
void convertPart(benchmark::State& state, const std::vector<std::unique_ptr<Region>>& regions, bool shareBorders,
                 bool stitch = false)
{
    if (!programWindow(state))
        return;
    std::vector<Region*> chosen;
    vtkIdType triangles = 0;
    std::map<QString, double> areas;
    double area = 0.0;
    for (const auto& region : regions) {
        chosen.push_back(region.get());
        triangles += region->polys->GetNumberOfCells();
        areas[region->name] = cellsArea(region->points, region->polys);
        area += areas[region->name];
    }
    QThreadPool pool;
    if (state.range(0) > 0)
        pool.setMaxThreadCount(int(state.range(0)));
    Faces faces;
    int lost = 0;
    double uncovered = 0.0, uncoveredArea = 0.0;
    const PeakMemory memory;
    QElapsedTimer wall;
    wall.start();
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        NurbsFitter fitter(edgeTolerance(), dihedralAngle());
        if (shareBorders)
            fitter.shareBorders(chosen);
        fitter.convertRegions(chosen, faces.emptied(), pool);
        lost = int(fitter.losses.size());
        uncoveredArea = 0.0;
        for (const NurbsFitter::Loss& loss : fitter.losses) {
            uncovered = std::max(uncovered, loss.uncoveredShare);
            uncoveredArea += loss.uncoveredShare * areas[loss.region];
        }
    }
    // The conversion's whole time on every thread, beside the time on the clock: how many cores it kept busy.
    const double convertSeconds = wall.elapsed() / 1000.0;
    state.counters["convertSeconds"] = convertSeconds;
    state.counters["cpuSeconds"] = processCpuSeconds() - cpuBefore;
    state.counters["cpuPerWall"] = convertSeconds > 0.0 ? (processCpuSeconds() - cpuBefore) / convertSeconds : 0.0;
    state.counters["threads"] = pool.maxThreadCount();
    state.counters["regions"] = double(regions.size());
    state.counters["triangles"] = double(triangles);
    state.counters["faces"] = double(faces.size());
    state.counters["regionsWithLosses"] = lost;
    state.counters["largestUncoveredShare"] = uncovered;
    // Of all the regions' area: where the largest share is a speck's, the main regions' losses show here.
    state.counters["uncoveredShareOfAll"] = area > 0.0 ? uncoveredArea / area : 0.0;
    if (stitch) {
        g_mainWindow->actionClear->trigger();
        CadDocWidget* cad = g_mainWindow->cadDoc;
        cad->regions = faces.released();
        cad->rebuildTree();
        cad->ui->selectAllButton->click();
        QElapsedTimer clock;
        clock.start();
        cad->ui->sewButton->click();
        state.counters["stitchSeconds"] = clock.elapsed() / 1000.0;
        state.counters["solids"] = double(std::count_if(cad->groups.begin(), cad->groups.end(), [](const RegionGroup* group) {
            return group->name == "Solid" && BRepCheck_Analyzer(group->shape).IsValid();
        }));
        state.counters["groups"] = double(cad->groups.size());
        state.counters["looseFaces"] = double(cad->regions.size());
    }
    state.counters["peakMB"] = memory.megabytes();
}

// A part of the housing's size: closed walls, specks of a scan, flat faces with holes, and
// curved patches, about 10,000 triangles in 140 regions, each region on its own.
void ConvertHousingSizedPart(benchmark::State& state)
{
    std::vector<std::unique_ptr<Region>> regions;
    for (int i = 0; i < 24; ++i)
        regions.push_back(cylinderWall(36, 5.0 + i, 12.0));
    for (int i = 0; i < 60; ++i)
        regions.push_back(crumpledSpeck());
    for (int i = 0; i < 40; ++i)
        regions.push_back(ringRegion(36, 2, 0.4, 1.0 + 0.05 * i, flat));
    for (int i = 0; i < 16; ++i)
        regions.push_back(ringRegion(24, 3, 0.0, 1.0 + 0.1 * i, paraboloid));
    convertPart(state, regions, false);
}

// The regions Sharp Edges at the default angle splits the part into.
std::vector<std::unique_ptr<Region>> sharpEdgeRegions(const std::unique_ptr<Region>& part)
{
    part->buildRegionActor();
    RegionGroup split;
    part->splitRegionByFeatureAngle(&split, 0, dihedralAngle());
    std::vector<std::unique_ptr<Region>> regions;
    for (Region* region : split.regions)
        regions.emplace_back(region);
    split.regions.clear();
    return regions;
}

// A part of the gear set's size: a gear blank of 110 teeth as a CAD program exports it to STL,
// about 20,000 triangles, split at its sharp edges into about 450 regions (each tooth's flanks,
// tip and root, the two sides, the bore and its chamfers) that share their borders.
void ConvertGearSizedPart(benchmark::State& state)
{
    convertPart(state, sharpEdgeRegions(tessellated(gearBlank(110), 0.0002, 0.09, "gear")), true);
}

// The sensor housing as a CAD program exports it to STL at a deflection of state.range(1)
// thousandths (50: about 2,000 triangles; 10: the finer export users convert), split at its
// sharp edges into 15 regions (eleven of them closed bands between two rims) that share their
// borders; then Stitch Together of its faces.
void ConvertAndStitchSensorHousing(benchmark::State& state)
{
    const double deflection = 1e-3 * double(state.range(1));
    convertPart(state, sharpEdgeRegions(tessellated(sensorHousing(), deflection, 0.3, "housing")), true, true);
}

// "Convert to NURBS" of a closed organic scan after Sharp Edges, as the command runs it: a lobed
// scan of 20 × 4^state.range(1) triangles (5,120 and 20,480) with rounder lobes than
// ConvertLobedBlob's and a scanner's noise of a five-hundredth of its size, and four spikes that
// Sharp Edges cuts out as specks of a few triangles, so that its main region borders them.
void ConvertSpikedBlob(benchmark::State& state)
{
    const int subdivisions = int(state.range(1));
    const std::unique_ptr<Region> blob = lobedBlob(subdivisions, 0.1, 0.006);
    // Finer scans keep the coarser ones' points first: the spikes stand at the same places,
    // each a little higher than the scan's edges are long.
    raiseSpikes(blob.get(), {100, 900, 1700, 2300}, 0.08 * std::pow(2.0, 4 - subdivisions));
    convertPart(state, sharpEdgeRegions(blob), true);
}

// The meshes users bring, at their sizes and as the programs that make them write them.
// A gear set of 19,680 triangles: the pinion and the wheel, apart, in one STL from a CAD program.
std::unique_ptr<Region> gearSetStl()
{
    BRep_Builder builder;
    TopoDS_Compound all;
    builder.MakeCompound(all);
    for (const TopoDS_Shape& body : gearSet())
        builder.Add(all, body);
    return asStl(all, 0.0007, 0.1, "gears");
}

// A scanned block of 11,166 even triangles with a scanner's noise of 0.03 % of its size; its
// rounded edges leave Sharp Edges only the bottom's outline and the bores' rims.
std::unique_ptr<Region> scannedBlock()
{
    return scanned(roundedBlock(), 2.0, 0.02, "scan");
}

// The machined plate in 3,476 triangles from a CAD program.
std::unique_ptr<Region> machinedPlateStl()
{
    return asStl(machinedPlate(), 0.02, 0.2, "plate");
}

// The sensor housing in 7,456 triangles from a CAD program.
std::unique_ptr<Region> sensorHousingStl()
{
    return asStl(sensorHousing(), 0.0031, 0.3, "housing");
}

// Closed organic scans of 81,920 triangles with a scanner's noise of 0.04 % of their size:
// rounded lobes, and sharper ones.
std::unique_ptr<Region> roundScan()
{
    return lobedBlob(6, 0.1, 0.001);
}

std::unique_ptr<Region> lobedScan()
{
    return lobedBlob(6, 0.03, 0.001);
}

// The user's job on the mesh: Sharp Edges at the default angle, Convert to NURBS of every region
// on state.range(0) threads, Stitch Together of every face.
void ConvertAndStitchUsersMesh(benchmark::State& state, std::unique_ptr<Region> (*mesh)())
{
    convertPart(state, sharpEdgeRegions(mesh()), true, true);
}

// The main job on the scanned block at about state.range(1) thousand triangles, the same shape
// finer: the sides of its even triangles shrink with the square root of their number. Its
// seconds and CPU seconds per size show whether the time grows faster than the part and how
// many cores it keeps busy (on state.range(0) threads, 0: one per core).
void ConvertAndStitchScannedBlockBySize(benchmark::State& state)
{
    const double length = 2.0 * std::sqrt(11.166 / double(state.range(1)));
    convertPart(state, sharpEdgeRegions(scanned(roundedBlock(), length, 0.02, "scan")), true, true);
}

// ConvertAndStitchUsersMesh on a mesh that another program wrote, read from the shared folder by
// the program's own reader for its kind (STL or PLY).
void ConvertAndStitchSharedMesh(benchmark::State& state, const char* file)
{
    if (!programWindow(state))
        return;
    const QString path = QDir(sharedMeshes()).filePath(file);
    if (!QFileInfo(path).isFile()) {
        state.SkipWithError(("no meshes of other programs at " + sharedMeshes().toStdString()).c_str());
        return;
    }
    std::vector<Region*> read;
    std::string failure;
    const ReportSink report = [&](const QString& text) { failure = text.toStdString(); };
    using MeshReader = bool (*)(const QString&, std::vector<Region*>&, const ReportSink&);
    const MeshReader readMeshFile = path.endsWith(".ply", Qt::CaseInsensitive)   ? MeshReader(readPlyFile)
                                    : path.endsWith(".off", Qt::CaseInsensitive) ? MeshReader(readOffFile)
                                                                                 : MeshReader(readStlFile);
    if (!readMeshFile(path, read, report)) {
        state.SkipWithError(("cannot read " + path.toStdString() + ": " + failure).c_str());
        return;
    }
    std::vector<std::unique_ptr<Region>> regions;
    for (Region* region : read) {
        const std::unique_ptr<Region> part(region);
        for (std::unique_ptr<Region>& piece : sharpEdgeRegions(part))
            regions.push_back(std::move(piece));
    }
    convertPart(state, regions, true, true);
}

// The boundary edges alone of the sensor housing's regions after Sharp Edges (as
// ConvertAndStitchSensorHousing, deflection state.range(0) thousandths), on one thread: every
// boundary loop of every region fitted into edges as a region's face takes them.
void FitSensorHousingBoundaryEdges(benchmark::State& state)
{
    const auto regions = sharpEdgeRegions(tessellated(sensorHousing(), 1e-3 * double(state.range(0)), 0.3, "housing"));
    std::vector<vtkSmartPointer<vtkPolyData>> loops;
    for (const auto& region : regions) {
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->SetPoints(region->points);
        mesh->SetPolys(region->polys);
        vtkNew<vtkFeatureEdges> boundary;
        boundary->SetInputData(mesh);
        boundary->BoundaryEdgesOn();
        boundary->FeatureEdgesOff();
        boundary->NonManifoldEdgesOff();
        boundary->ManifoldEdgesOff();
        vtkNew<vtkStripper> stripper;
        stripper->SetInputConnection(boundary->GetOutputPort());
        stripper->JoinContiguousSegmentsOn();
        stripper->Update();
        loops.emplace_back(stripper->GetOutput());
    }
    size_t fitted = 0, points = 0;
    for (auto _ : state) {
        NurbsFitter fitter(edgeTolerance(), dihedralAngle());
        fitted = points = 0;
        for (const auto& polylines : loops) {
            vtkIdType count = 0;
            const vtkIdType* ids = nullptr;
            for (polylines->GetLines()->InitTraversal(); polylines->GetLines()->GetNextCell(count, ids);) {
                if (count < 4 || ids[0] != ids[count - 1])
                    continue;
                fitted += fitter.fitBoundaryEdges(count, ids, polylines->GetPoints()).size();
                points += size_t(count - 1);
            }
        }
    }
    state.counters["regions"] = double(regions.size());
    state.counters["loopPoints"] = double(points);
    state.counters["edges"] = double(fitted);
}

} // namespace

BENCHMARK_CAPTURE(ConvertAndStitchUsersMesh, GearSet, gearSetStl)->Arg(3)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(ConvertAndStitchUsersMesh, ScannedBlock, scannedBlock)->Arg(3)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(ConvertAndStitchUsersMesh, MachinedPlate, machinedPlateStl)
    ->Arg(3)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(ConvertAndStitchUsersMesh, SensorHousing, sensorHousingStl)
    ->Arg(3)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(ConvertAndStitchUsersMesh, RoundScan, roundScan)->Arg(3)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(ConvertAndStitchUsersMesh, LobedScan, lobedScan)->Arg(3)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(ConvertAndStitchSharedMesh, featuretype, "featuretype.stl")
    ->Arg(0)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(ConvertAndStitchSharedMesh, ADIS16480, "ADIS16480.stl")->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(ConvertAndStitchSharedMesh, gears, "gears.stl")->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(ConvertAndStitchSharedMesh, 42400IDGH, "42400-IDGH.stl")->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(ConvertAndStitchSharedMesh, bunny, "bunny.ply")->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(ConvertAndStitchSharedMesh, horse, "horse.ply")->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(ConvertAndStitchSharedMesh, mks_frame, "mks_frame.stl")->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(ConvertAndStitchSharedMesh, counter, "counter.unitsmm.stl")
    ->Arg(0)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(ConvertAndStitchSharedMesh, xend_idler, "xend_idler.stl")->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(ConvertAndStitchSharedMesh, octopus_brackets, "octopus_brackets.stl")->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(ConvertAndStitchSharedMesh, gear80t_hub, "gear80t_hub.stl")->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(ConvertAndStitchSharedMesh, fanuc_link2, "fanuc_link2.stl")->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(ConvertAndStitchSharedMesh, block, "block.off")->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(ConvertAndStitchSharedMesh, ymotor_holder, "ymotor_holder.stl")->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(ConvertAndStitchSharedMesh, spot, "spot.ply")->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(ConvertAndStitchSharedMesh, extruder_cover, "extruder_cover.stl")->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(ConvertAndStitchScannedBlockBySize)
    ->Args({0, 3})
    ->Args({0, 10})
    ->Args({0, 30})
    ->Args({0, 100})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(FitSensorHousingBoundaryEdges)->Arg(50)->Arg(10)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(ConvertSpikedBlob)->Args({0, 4})->Args({0, 5})->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(ConvertHousingSizedPart)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(ConvertAndStitchSensorHousing)
    ->Args({1, 50})
    ->Args({0, 50})
    ->Args({1, 10})
    ->Args({0, 10})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(ConvertGearSizedPart)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(ConvertLobedBlob)->Arg(5)->Arg(6)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(ConvertPerforatedBowl)->Arg(75)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(ConvertOrganicRegion)->Arg(7000)->Arg(10000)->Arg(100000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(FitCurvedRegionToFace)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kSecond)->Iterations(1);
