// One edit of a lattice near the control-point limit in the volume editor, from the call to the
// rendered frame (the window shown; run under Xvfb for the tests' software rendering): a move of
// one control point inside the lattice and of one on a boundary face, the selection of one point,
// a plane inserted at a pick on a lattice line, and the undo of that insertion. Beside them, as the
// floor every edit stands on, a frame of the same scene rendered with nothing changed. "load" is
// the machine's load average over the last minute.
//
// Reference, the same run when the points were sphere glyphs and every edit rebuilt the whole
// display and refilled the plane tree (load 27-37 on 8 cores): a move 19.6 s, a selection 22.8 s,
// an insertion 25.1 s. With the markers edited in place (load 20-22): 1.06 s, 1.05 s, 1.58 s, and
// the undo 1.65 s; nearly all of it is the software rendering of the frame itself.
// With boundary faces of 933,000 samples each (load 7-8): a move 190 ms, a move on a face 139 ms,
// a selection 157 ms, an insertion 197 ms, the undo 169 ms; at load 12-15 (medians of 12): 631,
// 373, 266, 361 and 315 ms. With faces of 37,600 samples, lines drawn without a surface filter
// and point items without stored texts (load 6.5-7): the unchanged frame 169 ms, a move 148 ms,
// on a face 139 ms, a selection 159 ms, an insertion 185 ms, the undo 191 ms; at load 12-15
// (medians of 12): 334, 269, 208, 192, 256 and 262 ms. The figures follow the load far more than
// the code: the frame is rasterised by llvmpipe's threads beside all else that runs.
// Then with a single sample per pixel, each straight run of a lattice line drawn as one segment
// and the heap keeping the rasteriser's per-frame buffers (medians of 3 runs of 3, the reference
// run just before, load 9.8-12.0 against 12.4-13.1): the unchanged frame 70 ms (before 352), a
// move 91 (411), on a face 87 (371), a selection 76 (370), an insertion 158 (284), the undo 138
// (250). The CPU column is the processor time of all threads, the rasteriser's included, over the
// whole iteration (the insertion's and the undo's iterations hold both).

#include "bench/BenchApplication.h"

#include "app/MyApplication.h"
#include "app/MyQVTKWidget.h"
#include "volumes/DeformVolume.h"
#include "volumes/ModifyVolumeDlg.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <vtkRenderWindow.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

enum Edit { Frame, MovePoint, MoveFacePoint, SelectPoint, InsertPlane, Undo };

// 99 x 100 x 10 control points: one S plane short of the limit.
constexpr int latticeU = 99;
constexpr int latticeV = 100;
constexpr int latticeW = 10;

template <typename Work> double seconds(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void latticeEdit(benchmark::State& state)
{
    makeBenchApplication();
    const Edit edit = Edit(state.range(0));
    auto window = std::make_unique<MyApplication>();
    showWindow(window.get());
    auto* volume = new DeformVolume(latticeU, latticeV, latticeW);
    volume->pushSnapshot();
    window->volumes.push_back(volume);
    window->setCurrentVolume(0);
    g_mainWidget->refreshVolumes();
    g_mainWidget->onFrontView();
    window->modifyVolumeAction->trigger();
    ModifyVolumeDlg* editor = window->modifyVolume;
    // The point in the middle of the w = 5 plane is selected and moved (or the one in the middle of
    // the w = 0 face, which moves a boundary surface); the pick is a third along the S edge after it.
    const int layer = edit == MoveFacePoint ? 0 : 5;
    const double setup = seconds([&] { editor->selectNearestControlPoint(latticeU / 2, latticeV / 2, layer); });
    int step = 0;
    for (auto _ : state) {
        ++step;
        double elapsed = 0.0;
        switch (edit) {
        case Frame:
            elapsed = seconds([&] { g_mainWidget->renderWindow()->Render(); });
            break;
        case MovePoint:
        case MoveFacePoint:
            elapsed = seconds([&] {
                editor->xTransSliderMoved(step % 2 ? 60 : 40);
                editor->updateUndo();
            });
            break;
        case SelectPoint:
            editor->groupsTreeWidget->clearSelection();
            elapsed = seconds([&] { editor->selectNearestControlPoint(latticeU / 2 + step % 2, latticeV / 2, 5); });
            break;
        case InsertPlane:
            elapsed = seconds([&] { editor->insertPlaneAtPick(latticeU / 2 + 1.0 / 3.0, latticeV / 2, 5); });
            editor->on_undoButton_clicked();
            break;
        case Undo:
            editor->insertPlaneAtPick(latticeU / 2 + 1.0 / 3.0, latticeV / 2, 5);
            elapsed = seconds([&] { editor->on_undoButton_clicked(); });
            break;
        }
        state.SetIterationTime(elapsed);
    }
    double load = 0.0;
    getloadavg(&load, 1);
    state.counters["load"] = load;
    state.counters["points"] = volume->pointCount();
    state.counters["first select s"] = setup;
    editor->on_doneButton_clicked();
}

} // namespace

BENCHMARK(latticeEdit)
    ->ArgName("edit")
    ->Arg(Frame)
    ->Arg(MovePoint)
    ->Arg(MoveFacePoint)
    ->Arg(SelectPoint)
    ->Arg(InsertPlane)
    ->Arg(Undo)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseManualTime();
