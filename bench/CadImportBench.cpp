#include "app/MyApplication.h"
#include "app/MyQVTKWidget.h"
#include "bench/BenchApplication.h"
#include "bench/ProcessFigures.h"
#include "regions/CadDocWidget.h"
#include "regions/CadImport.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRep_Builder.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESControl_Writer.hxx>
#include <Interface_Static.hxx>
#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <TopoDS_Compound.hxx>
#include <vtkCellArray.h>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

enum Model { Assembly, PerforatedPlate };

// About `faces` faces: an assembly-like compound of boxes and cylinders side by side, or one
// perforated plate whose two flat faces each hold the many holes.
TopoDS_Shape model(Model kind, int faces)
{
    if (kind == PerforatedPlate) {
        const int holes = faces;
        const int side = int(std::ceil(std::sqrt(double(holes))));
        BRepBuilderAPI_MakeFace plate(gp_Pln(), -1.0, 2.0 * side, -1.0, 2.0 * side);
        for (int k = 0; k < holes; ++k) {
            const gp_Circ circle(gp_Ax2(gp_Pnt(2.0 * (k % side), 2.0 * (k / side), 0.0), gp::DZ()), 0.5);
            TopoDS_Wire hole = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle)).Wire();
            hole.Reverse();
            plate.Add(hole);
        }
        return BRepPrimAPI_MakePrism(plate.Face(), gp_Vec(0.0, 0.0, 1.0)).Shape();
    }
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (int i = 0, made = 0; made < faces; ++i) {
        const gp_Pnt corner(2.0 * (i % 100), 2.0 * (i / 100), 0.0);
        if (i % 2) {
            builder.Add(compound, BRepPrimAPI_MakeBox(corner, 1.0, 1.0, 1.0).Shape());
            made += 6;
        } else {
            builder.Add(compound, BRepPrimAPI_MakeCylinder(gp_Ax2(corner, gp::DZ()), 0.5, 1.0).Shape());
            made += 3;
        }
    }
    return compound;
}

// The file as a CAD program's STEP (AP214) or IGES (B-rep mode) writer leaves it.
void writeModel(const TopoDS_Shape& shape, const QString& path, bool iges)
{
    if (iges) {
        IGESControl_Controller::Init();
        IGESControl_Writer writer("MM", 1);
        writer.AddShape(shape);
        writer.ComputeModel();
        writer.Write(QFile::encodeName(path).constData());
        return;
    }
    STEPControl_Writer writer;
    Interface_Static::SetCVal("write.step.schema", "AP214IS");
    writer.Transfer(shape, STEPControl_AsIs);
    writer.Write(QFile::encodeName(path).constData());
}

// The largest memory of the companion programs that this run has waited for, in megabytes.
double companionPeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss / 1024.0;
}

// OpenCASCADE's own reading and transfer of the file in this process, with the healing its
// transfer runs by default: the reference. The import's companion transfers without it and the
// import heals once itself (healShape).
double referenceSeconds(const QString& path, bool iges, double& peakMegabytes)
{
    const PeakMemory memory;
    QElapsedTimer clock;
    clock.start();
    const QByteArray name = QFile::encodeName(path);
    if (iges) {
        IGESControl_Reader reader;
        if (reader.ReadFile(name.constData()) == IFSelect_RetDone)
            reader.TransferRoots();
    } else {
        STEPControl_Reader reader;
        if (reader.ReadFile(name.constData()) == IFSelect_RetDone)
            reader.TransferRoots();
    }
    const double seconds = clock.elapsed() / 1000.0;
    peakMegabytes = memory.megabytes();
    return seconds;
}

// The Import > CAD command's reading of a model of range(1) faces (range(0): the model), beside
// OpenCASCADE's reading and transfer of the same file; `ratio` is the first over the second.
// Peak memory of this process during the import (`peakMB`) and during the reference
// (`referencePeakMB`), and of the companion that parses the file (`companionPeakMB`: the largest
// of the run so far, so run one benchmark at a time for it). `load` is the machine's load average
// over the last minute at the start. `records`, `faces` and `triangles` count what was imported.
// The import ends, as the command does, with the flight to the front view drawn in the shown
// main window (`flightSeconds` of the import); it needs a display.
void CadImportOfManyFaces(benchmark::State& state, bool iges)
{
    makeBenchApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath(iges ? "model.igs" : "model.step");
    writeModel(model(Model(state.range(0)), int(state.range(1))), path, iges);
    double importSeconds = 0.0;
    double flight = 0.0;
    double reference = 0.0;
    double peak = 0.0;
    double referencePeak = 0.0;
    const double load = loadAverage();
    size_t records = 0;
    size_t faces = 0;
    vtkIdType triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<MyApplication>();
        showWindow(window.get());
        reference = referenceSeconds(path, iges, referencePeak);
        state.ResumeTiming();
        const PeakMemory memory;
        QElapsedTimer clock;
        clock.start();
        resetShapeSequences();
        if (!(iges ? readIgesFile(path) : readStepFile(path))) {
            state.SkipWithError("the import failed");
            break;
        }
        // What the command does after a read that succeeded.
        window->cadDoc->rebuildTree();
        window->cadDoc->refreshActors();
        const qint64 flightStart = clock.elapsed();
        g_mainWidget->onFrontView();
        importSeconds = clock.elapsed() / 1000.0;
        flight = importSeconds - flightStart / 1000.0;
        peak = memory.megabytes();
        records = window->cadDoc->groups.size() + window->cadDoc->regions.size();
        faces = window->cadDoc->regions.size();
        triangles = 0;
        for (const Region* region : window->cadDoc->regions)
            triangles += region->polys ? region->polys->GetNumberOfCells() : 0;
        for (const RegionGroup* group : window->cadDoc->groups) {
            faces += group->regions.size();
            for (const Region* region : group->regions)
                triangles += region->polys ? region->polys->GetNumberOfCells() : 0;
        }
    }
    state.counters["importSeconds"] = importSeconds;
    state.counters["flightSeconds"] = flight;
    state.counters["transferSeconds"] = reference;
    state.counters["ratio"] = reference > 0.0 ? importSeconds / reference : 0.0;
    state.counters["peakMB"] = peak;
    state.counters["referencePeakMB"] = referencePeak;
    state.counters["companionPeakMB"] = companionPeakMegabytes();
    state.counters["load"] = load;
    state.counters["records"] = double(records);
    state.counters["faces"] = double(faces);
    state.counters["triangles"] = double(triangles);
}

} // namespace

BENCHMARK_CAPTURE(CadImportOfManyFaces, step, false)
    ->Args({Assembly, 10000})
    ->Args({PerforatedPlate, 625})
    ->Args({PerforatedPlate, 2500})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(CadImportOfManyFaces, iges, true)
    ->Args({Assembly, 10000})
    ->Args({PerforatedPlate, 625})
    ->Args({PerforatedPlate, 2500})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
