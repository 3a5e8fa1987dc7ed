#include "fitting/NurbsFitter.h"

#include "app/MainWindowAccess.h"
#include "fitting/BorderChains.h"
#include "platform/CadMesher.h"
#include "platform/ShapeValidity.h"
#include "platform/ThreadHandOff.h"
#include "platform/ThreadStop.h"
#include "platform/Trace.h"
#include "regions/Region.h"

#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <vtkActor.h>
#include <vtkCellArray.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>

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
    std::string trace;
    bool done = false;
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

// Which of a run's tasks a thread has taken; held apart from the run, as a task of the pool
// may come to it when the run is over.
class TakenOnce
{
public:
    explicit TakenOnce(size_t tasks)
        : taken(tasks, false)
    {
    }
    // Whether the task was still free: the caller takes it.
    bool take(size_t task)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (taken[task])
            return false;
        taken[task] = true;
        return true;
    }

private:
    std::mutex mutex;
    std::vector<bool> taken;
};

// Runs each(i) for every i below count on the pool's threads, each under the calling thread's
// ThreadStop, while the calling thread waits; returns when all have run, with the first
// exception any of them threw. What each traces is written out afterwards, in the order of i.
// The calling thread asks goOn, when given, at least every tenth of a second while it waits:
// once it says no, the items not begun are left out. It runs the items itself only once the pool
// has begun none for a second, as a pool that cannot start a thread never will.
void forEachOnPool(size_t count, const std::function<void(size_t)>& each, QThreadPool& pool,
                   const std::function<bool()>& goOn = {})
{
    std::mutex mutex;
    std::condition_variable changed;
    size_t begun = 0;
    size_t finished = 0;
    FirstFailure failure;
    std::vector<std::string> traces(count);
    std::atomic<bool> stopped(false);
    const auto ask = [&] {
        if (goOn && !stopped && !goOn())
            stopped = true;
    };
    const auto runOne = [&](size_t i) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ++begun;
        }
        std::exception_ptr thrown;
        // Memory that runs out for the trace fails the item as its work would.
        try {
            TraceBuffer buffer;
            try {
                if (!stopped)
                    each(i);
            } catch (...) {
                thrown = std::current_exception();
            }
            traces[i] = buffer.text();
        } catch (...) {
            if (!thrown)
                thrown = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(mutex);
        if (thrown)
            failure.keep(thrown);
        ++finished;
        changed.notify_all();
    };
    const auto taken = std::make_shared<TakenOnce>(count);
    // An item that cannot be handed over (out of memory) stops the loop: the items handed over
    // still refer to it, so it waits for them and throws after.
    for (size_t i = 0; i < count && !stopped; ++i) {
        try {
            startOnPool(pool, carryingStop([taken, &runOne, i] {
                            if (taken->take(i))
                                runOne(i);
                        }));
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex);
            failure.keep(std::current_exception());
            stopped = true;
        }
    }
    size_t next = 0;
    auto lastBegun = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex);
    while (!changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished == count; })) {
        lock.unlock();
        ask();
        lock.lock();
        if (begun > finished)
            lastBegun = std::chrono::steady_clock::now();
        // Stopped, the items not begun are only noted; with the pool begun none for a second,
        // they are run here one after another while it still begins none.
        const auto poolIdle = [&] {
            return begun == finished && std::chrono::steady_clock::now() - lastBegun >= std::chrono::seconds(1);
        };
        while (next < count && (stopped || poolIdle())) {
            const size_t i = next++;
            if (!taken->take(i))
                continue;
            lock.unlock();
            runOne(i);
            ask();
            lock.lock();
        }
    }
    lock.unlock();
    for (const std::string& text : traces)
        writeTrace(text);
    failure.rethrow();
}

// The face region rebuilt from the face.
void rebuildFrom(Region* face, const TopoDS_Face& shape, const RegionLook& look)
{
    face->shape = shape;
    CadMesher::tessellateAsProgram(face->shape);
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
    TopExp::MapShapesAndAncestors(face->shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
    face->fillRegionFromFace(&edgeFaces, look);
}

// Gives each face the palette entry of its draw, counted from first.
void colorFaces(Region* const* faces, const std::vector<int>& draws, int first)
{
    for (size_t k = 0; k < draws.size(); ++k) {
        const float* color = regionPaletteColor(first + draws[k]);
        std::copy(color, color + 3, faces[k]->color);
        faces[k]->applyColor(faces[k]->color);
    }
}

// The face region rebuilt from its face split where cuts end on its edges, when any does and
// the split face is valid and gives triangles, as every face the conversion hands over does.
void takeCutEnds(Region* face, BorderChains& borders, const RegionLook& look)
{
    const TopoDS_Face whole = TopoDS::Face(face->shape);
    const TopoDS_Face split = borders.withCutEnds(whole);
    if (split.IsNull() || !shapeValidity(split).value_or(false))
        return;
    rebuildFrom(face, split, look);
    if (face->actor)
        return;
    // Whole, the face only lacks the vertex where the cut ends: Stitch Together cuts its edge
    // there, where a face without triangles would vanish from the result.
    trace() << "face of " << face->name.toLatin1().constData() << " gives no triangles split where cuts end, kept whole"
            << std::endl;
    rebuildFrom(face, whole, look);
}

} // namespace

void NurbsFitter::convertRegion(Region* region, std::vector<Region*>& faces)
{
    const size_t first = faces.size();
    faceDraws.clear();
    paletteDraws = 0;
    convertUncolored(region, faces);
    colorFaces(faces.data() + first, faceDraws, takeRegionPaletteEntries(paletteDraws));
}

void NurbsFitter::convertRegions(const std::vector<Region*>& regions, std::vector<Region*>& faces, QThreadPool& pool)
{
    std::vector<Converted> converted(regions.size());
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Question*> questions;
    size_t finished = 0;
    FirstFailure failure;
    std::atomic<bool> stop(cancelled);
    // The work on every thread asks the run's stop and the caller's; the calling thread turns a
    // stop of the caller's into the run's.
    const std::function<bool()> callerStop = ThreadStop::current();
    const ThreadStop runStop([&stop, &callerStop] { return stop.load() || (callerStop && callerStop()); });
    const auto askCaller = [&] {
        if (!stop && callerStop && callerStop())
            stop = true;
    };
    // The progress counts cells: a region's all once it is converted, while it is converted
    // the share of them its faces cover by area.
    std::vector<double> coveredShares(regions.size(), 0.0);
    std::vector<double> regionCells(regions.size(), 0.0);
    for (size_t i = 0; i < regions.size(); ++i)
        regionCells[i] = regions[i]->polys ? double(regions[i]->polys->GetNumberOfCells()) : 0.0;
    // The progress is told on the calling thread alone, so only it touches what fitDone shows;
    // each worker waits for its answer, so a Cancel ends every region after the fit that saw it.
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
    // Whether the answer moved the progress on.
    const auto answer = [&](std::unique_lock<std::mutex>& lock, Question& question) {
        const bool go =
            !stop && tell(lock, [&] { return !fitDone || fitDone(*regions[question.region], question.fits); });
        stop = stop || !go;
        question.answer = go;
        question.answered = true;
        if (question.covered <= coveredShares[question.region])
            return false;
        coveredShares[question.region] = question.covered;
        return true;
    };
    const auto tellCells = [&](std::unique_lock<std::mutex>& lock) {
        if (!cellsDone || failure.happened())
            return;
        const vtkIdType cells = cellsConverted();
        stop = !tell(lock, [&] { return cellsDone(cells); }) || stop;
    };
    // While the calling thread converts a region itself, its fits are answered as they are made
    // and the workers' fits go on unasked.
    const std::thread::id callingThread = std::this_thread::get_id();
    bool callingThreadConverts = false;
    auto convertOne = [&](size_t i) {
        NurbsFitter worker(edgeTolerance, dihedralAngle, settings);
        worker.borders = borders;
        worker.aheadPool = &pool;
        worker.cancelled = stop;
        worker.fitDone = [&](const Region&, int fits) {
            const double covered = worker.regionArea > 0.0 ? worker.coveredArea / worker.regionArea : 0.0;
            Question question{i, fits, std::min(covered, 1.0)};
            std::unique_lock<std::mutex> lock(mutex);
            if (std::this_thread::get_id() == callingThread) {
                if (answer(lock, question))
                    tellCells(lock);
                return question.answer;
            }
            if (callingThreadConverts) {
                coveredShares[i] = std::max(coveredShares[i], question.covered);
                return !stop;
            }
            questions.push_back(&question);
            changed.notify_all();
            changed.wait(lock, [&] { return question.answered; });
            return question.answer;
        };
        Converted& result = converted[i];
        const TraceBuffer buffer;
        Region* region = convertedAs(regions[i]);
        if (!region)
            return;
        worker.convertUncolored(region, result.faces);
        result.faceDraws = std::move(worker.faceDraws);
        result.paletteDraws = worker.paletteDraws;
        result.losses = std::move(worker.losses);
        result.piecesLeftOut = worker.piecesLeftOut;
        result.holesLeftOut = worker.holesLeftOut;
        result.trace = buffer.text();
    };
    // The progress is asked while the workers fit or mesh beside the regions.
    const auto goOn = [&] {
        askCaller();
        std::unique_lock<std::mutex> asking(mutex);
        tellCells(asking);
        return !stop;
    };
    // The shared borders are fitted first, side by side: the regions then only read them.
    if (borders) {
        borders->fitBorders(
            [this](const std::vector<Point3D>& polyline, bool closed) { return fitBorder(polyline, closed); },
            [&](size_t count, const std::function<void(size_t)>& each) { forEachOnPool(count, each, pool, goOn); });
    }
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
        borders->convertingSideBySide(numbers, &pool);
    }
    size_t begun = 0;
    const auto runOne = [&](size_t i) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ++begun;
        }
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
        converted[i].done = true;
        ++finished;
        changed.notify_all();
    };
    // Each region is converted by the first thread that takes it: once the run stops, the
    // calling thread takes those no worker began (a pool that cannot start a thread never
    // would), and a worker that comes to one after that leaves it.
    const auto taken = std::make_shared<TakenOnce>(regions.size());
    // A region that cannot be handed over (out of memory) stops the run, which waits for the
    // regions handed over, as they refer to it, and throws after.
    for (const size_t i : order) {
        try {
            startOnPool(pool, carryingStop([&runOne, taken, i] {
                            if (taken->take(i))
                                runOne(i);
                        }));
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex);
            failure.keep(std::current_exception());
            stop = true;
            break;
        }
    }
    // Each region's trace is written once those of the regions before it are.
    size_t told = 0;
    size_t written = 0;
    auto lastConverting = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex);
    while (finished < regions.size() || told < finished || !questions.empty()) {
        // Woken at least every tenth of a second, so that a Cancel is seen while a fit's library
        // call runs on: the workers' meshing and healing ask stop.
        const bool woken = changed.wait_for(lock, std::chrono::milliseconds(100),
                                            [&] { return !questions.empty() || finished > told; });
        lock.unlock();
        askCaller();
        lock.lock();
        bool moved = finished > told || !woken;
        told = finished;
        while (!questions.empty()) {
            Question* question = questions.front();
            questions.pop_front();
            moved = answer(lock, *question) || moved;
            changed.notify_all();
        }
        if (stop) {
            std::vector<size_t> left;
            for (const size_t i : order)
                if (taken->take(i))
                    left.push_back(i);
            if (!left.empty()) {
                lock.unlock();
                // Stopped, each only notes that it was not converted.
                for (const size_t i : left)
                    runOne(i);
                lock.lock();
            }
        }
        const size_t before = written;
        while (written < regions.size() && converted[written].done)
            ++written;
        if (written > before) {
            lock.unlock();
            for (size_t i = before; i < written; ++i)
                writeTrace(converted[i].trace);
            lock.lock();
        }
        if (moved)
            tellCells(lock);
        // A pool that cannot start its threads (the address space used up) or that other work
        // holds begins no region: when none has been converted for a second, the calling thread
        // converts the next one itself. No worker converts then, so none waits for an answer.
        const auto now = std::chrono::steady_clock::now();
        if (stop || begun > finished) {
            lastConverting = now;
        } else if (finished < regions.size() && now - lastConverting >= std::chrono::seconds(1)) {
            const auto next = std::find_if(order.begin(), order.end(), [&](size_t i) { return taken->take(i); });
            if (next != order.end()) {
                callingThreadConverts = true;
                lock.unlock();
                runOne(*next);
                lock.lock();
                callingThreadConverts = false;
            }
        }
    }
    lock.unlock();
    cancelled = stop;
    if (failure.happened()) {
        for (Converted& result : converted)
            qDeleteAll(result.faces);
        failure.rethrow();
    }
    // The faces take the colours they would have taken one region after another.
    int draws = 0;
    for (const Converted& result : converted)
        draws += result.paletteDraws;
    int first = takeRegionPaletteEntries(draws);
    // Every cut is known now, also those made after the face was. The faces split where cuts
    // end are meshed again side by side: on a part of many holes that is most of the run, and
    // the progress is asked on the way. After a Cancel the faces not split yet stay whole, each
    // without the vertex where a cut ends on its edge: Stitch Together cuts the edge there.
    if (borders && !cancelled) {
        std::vector<Region*> made;
        for (const Converted& result : converted)
            made.insert(made.end(), result.faces.begin(), result.faces.end());
        try {
            forEachOnPool(
                made.size(), [&](size_t i) { takeCutEnds(made[i], *borders, settings.look); }, pool, goOn);
        } catch (...) {
            qDeleteAll(made);
            throw;
        }
        cancelled = stop;
        if (failure.happened()) {
            qDeleteAll(made);
            failure.rethrow();
        }
    }
    for (Converted& result : converted) {
        colorFaces(result.faces.data(), result.faceDraws, first);
        first += result.paletteDraws;
        faces.insert(faces.end(), result.faces.begin(), result.faces.end());
        losses.insert(losses.end(), result.losses.begin(), result.losses.end());
        piecesLeftOut += result.piecesLeftOut;
        holesLeftOut += result.holesLeftOut;
    }
}
