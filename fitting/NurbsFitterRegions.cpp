#include "fitting/NurbsFitter.h"

#include "app/MainWindowAccess.h"
#include "fitting/BorderChains.h"
#include "platform/CadMesher.h"
#include "regions/Region.h"

#include <BRepCheck_Analyzer.hxx>
#include <QThreadPool>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <vtkActor.h>
#include <vtkCellArray.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <iostream>
#include <mutex>
#include <numeric>

namespace {

// What one region's worker hands back.
struct Converted
{
    std::vector<Region*> faces;
    std::vector<int> faceDraws;
    int paletteDraws = 0;
    std::vector<NurbsFitter::Loss> losses;
    int piecesLeftOut = 0;
    int holesLeftOut = 0;
};

// A worker's fit waiting for fitDone's answer on the calling thread, with the share of its
// region's area the faces made so far cover.
struct Question
{
    size_t region = 0;
    int fits = 0;
    double covered = 0.0;
    bool answered = false;
    bool answer = true;
};

// The first exception of the threads of a run, kept to be thrown again on the calling thread
// once every thread has let go of the run's state: one that left a pool's thread would end
// the program.
class FirstFailure
{
public:
    // Keeps the exception unless one is kept already; called with the run's lock held.
    void keep(const std::exception_ptr& thrown)
    {
        if (!failure)
            failure = thrown;
    }
    bool happened() const { return bool(failure); }
    void rethrow() const
    {
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    std::exception_ptr failure;
};

// Runs each(i) for every i below count on the pool's threads; returns when all have run, with
// the first exception any of them threw.
void forEachOnPool(size_t count, const std::function<void(size_t)>& each, QThreadPool& pool)
{
    std::mutex mutex;
    std::condition_variable changed;
    size_t finished = 0;
    FirstFailure failure;
    for (size_t i = 0; i < count; ++i) {
        pool.start([&, i] {
            std::exception_ptr thrown;
            try {
                each(i);
            } catch (...) {
                thrown = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(mutex);
            if (thrown)
                failure.keep(thrown);
            ++finished;
            changed.notify_all();
        });
    }
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return finished == count; });
    failure.rethrow();
}

// The face region rebuilt from the face.
void rebuildFrom(Region* face, const TopoDS_Face& shape)
{
    face->shape = shape;
    CadMesher::tessellateAsProgram(face->shape);
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
    TopExp::MapShapesAndAncestors(face->shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
    face->fillRegionFromFace(&edgeFaces);
}

// The face region rebuilt from its face split where cuts end on its edges, when any does and
// the split face is valid and gives triangles, as every face the conversion hands over does.
void takeCutEnds(Region* face, BorderChains& borders)
{
    const TopoDS_Face whole = TopoDS::Face(face->shape);
    const TopoDS_Face split = borders.withCutEnds(whole);
    if (split.IsNull() || !BRepCheck_Analyzer(split).IsValid())
        return;
    rebuildFrom(face, split);
    if (face->actor)
        return;
    // Whole, the face only lacks the vertex where the cut ends: Stitch Together cuts its edge
    // there, where a face without triangles would vanish from the result.
    std::cerr << "face of " << face->name.toLatin1().constData()
              << " gives no triangles split where cuts end, kept whole" << std::endl;
    rebuildFrom(face, whole);
}

} // namespace

void NurbsFitter::convertRegions(const std::vector<Region*>& regions, std::vector<Region*>& faces, QThreadPool& pool)
{
    // The shared borders are fitted first, side by side: the regions then only read them.
    if (borders) {
        borders->fitBorders(
            [this](const std::vector<Point3D>& polyline, bool closed) { return fitBorder(polyline, closed); },
            [&](size_t count, const std::function<void(size_t)>& each) { forEachOnPool(count, each, pool); });
    }
    std::vector<Converted> converted(regions.size());
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Question*> questions;
    size_t finished = 0;
    FirstFailure failure;
    std::atomic<bool> stop(cancelled);
    // The progress counts cells: a region's all once it is converted, while it is converted
    // the share of them its faces cover by area.
    std::vector<double> coveredShares(regions.size(), 0.0);
    std::vector<double> regionCells(regions.size(), 0.0);
    for (size_t i = 0; i < regions.size(); ++i)
        regionCells[i] = regions[i]->polys ? double(regions[i]->polys->GetNumberOfCells()) : 0.0;
    const int firstDraw = regionPaletteIndex();
    auto convertOne = [&](size_t i) {
        NurbsFitter worker(edgeTolerance, dihedralAngle);
        worker.borders = borders;
        worker.maximumFitsPerRegion = maximumFitsPerRegion;
        worker.cancelled = stop;
        worker.fitDone = [&](const Region&, int fits) {
            const double covered = worker.regionArea > 0.0 ? worker.coveredArea / worker.regionArea : 0.0;
            Question question{i, fits, std::min(covered, 1.0)};
            std::unique_lock<std::mutex> lock(mutex);
            questions.push_back(&question);
            changed.notify_all();
            changed.wait(lock, [&] { return question.answered; });
            return question.answer;
        };
        Converted& result = converted[i];
        Region* region = convertedAs(regions[i]);
        if (!region)
            return;
        worker.convertRegion(region, result.faces);
        result.faceDraws = std::move(worker.faceDraws);
        result.paletteDraws = worker.paletteDraws;
        result.losses = std::move(worker.losses);
        result.piecesLeftOut = worker.piecesLeftOut;
        result.holesLeftOut = worker.holesLeftOut;
    };
    // The regions start in the order they share the borders in: one that waits for a region
    // given before it never holds a thread that region still needs.
    std::vector<size_t> order(regions.size());
    std::iota(order.begin(), order.end(), size_t(0));
    if (borders) {
        std::vector<int> numbers;
        // A region that specks joined shares its borders as the region it became.
        for (Region* region : regions) {
            Region* converted = convertedAs(region);
            numbers.push_back(converted ? borderRegionOf(converted) : int(regions.size()));
        }
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return numbers[a] < numbers[b]; });
        borders->convertingSideBySide(numbers);
    }
    for (const size_t i : order) {
        pool.start([&, i] {
            std::exception_ptr thrown;
            try {
                convertOne(i);
            } catch (...) {
                thrown = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(mutex);
            if (thrown) {
                failure.keep(thrown);
                stop = true;
            }
            coveredShares[i] = 1.0;
            ++finished;
            changed.notify_all();
        });
    }
    // The progress is told here, so only the calling thread touches what fitDone shows; each
    // worker waits for its answer, so a Cancel ends every region after the fit that saw it.
    // What the calling thread throws ends the run as a worker's does, once the workers are done.
    const auto cellsConverted = [&] {
        double cells = 0.0;
        for (size_t i = 0; i < regions.size(); ++i)
            cells += coveredShares[i] * regionCells[i];
        return vtkIdType(std::lround(cells));
    };
    const auto tell = [&](std::unique_lock<std::mutex>& lock, const std::function<bool()>& call) {
        lock.unlock();
        bool go = false;
        try {
            go = call();
        } catch (...) {
            lock.lock();
            failure.keep(std::current_exception());
            return false;
        }
        lock.lock();
        return go;
    };
    size_t told = 0;
    std::unique_lock<std::mutex> lock(mutex);
    while (finished < regions.size() || told < finished || !questions.empty()) {
        changed.wait(lock, [&] { return !questions.empty() || finished > told; });
        bool moved = finished > told;
        told = finished;
        while (!questions.empty()) {
            Question* question = questions.front();
            questions.pop_front();
            const bool go = !stop && tell(lock, [&] {
                return !fitDone || fitDone(*regions[question->region], question->fits);
            });
            stop = stop || !go;
            if (question->covered > coveredShares[question->region]) {
                coveredShares[question->region] = question->covered;
                moved = true;
            }
            question->answer = go;
            question->answered = true;
            changed.notify_all();
        }
        if (moved && cellsDone && !failure.happened()) {
            const vtkIdType cells = cellsConverted();
            stop = !tell(lock, [&] {
                cellsDone(cells);
                return true;
            }) || stop;
        }
    }
    lock.unlock();
    cancelled = stop;
    if (failure.happened()) {
        for (Converted& result : converted)
            qDeleteAll(result.faces);
        failure.rethrow();
    }
    // Each new CAD region took the next palette colour as its worker made it: the faces get
    // those of the order one region after another would have drawn them in.
    int draws = firstDraw;
    for (Converted& result : converted) {
        for (size_t k = 0; k < result.faces.size(); ++k) {
            Region* face = result.faces[k];
            // Every cut is known now, also those made after the face was.
            if (borders)
                takeCutEnds(face, *borders);
            const float* color = regionPaletteColor(draws + result.faceDraws[k]);
            std::copy(color, color + 3, face->color);
            face->applyColor(face->color);
            faces.push_back(face);
        }
        draws += result.paletteDraws;
        losses.insert(losses.end(), result.losses.begin(), result.losses.end());
        piecesLeftOut += result.piecesLeftOut;
        holesLeftOut = result.holesLeftOut;
    }
}
