#include "app/MyApplication.h"
#include "bench/BenchApplication.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "regions/StlFiles.h"
#include "regions/UserDefinedRegionsDlg.h"
#include "regions/tests/MeshFixtures.h"
#include "support/SharedMeshes.h"

#include "ui_PolyDocFrame.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSurfaceFormat>
#include <QTimer>
#include <QVTKOpenGLNativeWidget.h>
#include <vtkCellArray.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void splitAtSharpEdges(benchmark::State& state, Region& region)
{
    size_t pieces = 0;
    for (auto _ : state) {
        RegionGroup group;
        region.splitRegionByFeatureAngle(&group, 0, 30.0);
        pieces = group.regions.size();
        state.PauseTiming();
        for (Region* piece : group.regions)
            delete piece;
        group.regions.clear();
        state.ResumeTiming();
    }
    state.counters["triangles"] = double(region.polys->GetNumberOfCells());
    state.counters["pieces"] = double(pieces);
}

// Sharp Edges on a field of cubes of about state.range(0) triangles (10^5: 384 pieces, 10^6: 3,456).
void SharpEdgesCubeField(benchmark::State& state)
{
    const bool large = state.range(0) >= 1000000;
    const std::unique_ptr<Region> region(meshfixtures::makeCubeField("boxes", large ? 24 : 8, large ? 12 : 11));
    splitAtSharpEdges(state, *region);
}

// The robot base that other programs wrote: 70,010 triangles that Sharp Edges cuts into 3,921
// pieces. Null, the benchmark skipped, where the shared meshes are absent.
Region* robotBase(benchmark::State& state)
{
    const QString path = QDir(sharedMeshes()).filePath("kuka_base.stl");
    std::vector<Region*> read;
    if (!QFileInfo(path).isFile() || !readStlFile(path, read, [](const QString&) {}) || read.size() != 1) {
        state.SkipWithError(("cannot read " + path.toStdString()).c_str());
        return nullptr;
    }
    read.front()->buildRegionActor();
    return read.front();
}

void SharpEdgesRobotBase(benchmark::State& state)
{
    const std::unique_ptr<Region> region(robotBase(state));
    if (region)
        splitAtSharpEdges(state, *region);
}

Region* millionTriangles(benchmark::State&)
{
    return meshfixtures::makeCubeField("boxes", 24, 12);
}

// The window's Sharp Edges command on the mesh, as a user runs it (split, tree, actors and
// render), then Select All of its pieces: select_all_ms. longest_stall_ms is the longest time the
// window's events waited during the command, timed by a timer ticking every 10 ms: what the user
// feels as the window not answering. With cancelAfterMs of 0 or more, Cancel is pressed once the
// progress dialog has been shown that long, and cancel_ms is the time from Cancel to the
// command's end (the document then as before).
void sharpEdgesCommand(benchmark::State& state, Region* (*mesh)(benchmark::State&), int cancelAfterMs)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("the command needs the program's window: set DISPLAY");
        return;
    }
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    makeBenchApplication();
    double selectAll = 0.0;
    double longestStall = 0.0;
    double cancelled = -1.0;
    size_t pieces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<MyApplication>();
        showWindow(window.get());
        PolyDocWidget* doc = window->polyDoc;
        Region* region = mesh(state);
        if (!region)
            return;
        doc->regions.push_back(region);
        doc->rebuildTree();
        doc->refreshActors();
        auto* dialog = new UserDefinedRegionsDlg(doc);
        doc->userDefinedRegionsDlg = dialog;
        dialog->startDividing();
        dialog->show();
        doc->ui->regionTreeWidget->topLevelItem(0)->setSelected(true);
        QElapsedTimer sinceTick;
        QElapsedTimer progressShown;
        QElapsedTimer sinceCancel;
        qint64 stall = 0;
        QTimer ticks;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            stall = std::max(stall, sinceTick.restart());
            auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (cancelAfterMs < 0 || !progress || sinceCancel.isValid())
                return;
            if (!progressShown.isValid())
                progressShown.start();
            if (progressShown.elapsed() >= cancelAfterMs) {
                sinceCancel.start();
                progress->cancel();
            }
        });
        ticks.start(10);
        state.ResumeTiming();
        sinceTick.start();
        dialog->on_sharpEdgesButton_clicked();
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (sinceCancel.isValid())
            cancelled = double(sinceCancel.elapsed());
        stall = std::max(stall, sinceTick.elapsed());
        ticks.stop();
        longestStall = double(stall);
        pieces = doc->regions.size();
        QElapsedTimer selecting;
        selecting.start();
        doc->on_selectAllButton_clicked();
        QCoreApplication::processEvents();
        selectAll = double(selecting.elapsed());
        for (Region* piece : doc->regions)
            delete piece;
        doc->regions.clear();
        doc->rebuildTree();
        window.reset();
        state.ResumeTiming();
    }
    state.counters["pieces"] = double(pieces);
    state.counters["select_all_ms"] = selectAll;
    state.counters["longest_stall_ms"] = longestStall;
    if (cancelAfterMs >= 0)
        state.counters["cancel_ms"] = cancelled;
}

} // namespace

BENCHMARK(SharpEdgesCubeField)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SharpEdgesRobotBase)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(sharpEdgesCommand, RobotBase, robotBase, -1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(sharpEdgesCommand, MillionTriangles, millionTriangles, -1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// Cancel a second after the progress shows.
BENCHMARK_CAPTURE(sharpEdgesCommand, MillionTrianglesCancelled, millionTriangles, 1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
