#include "fitting/NurbsFitter.h"

#include "app/MainWindowAccess.h"
#include "fitting/BorderChains.h"
#include "platform/CadMesher.h"
#include "platform/ThreadHandOff.h"
#include "platform/Trace.h"
#include "regions/Region.h"

#include <BRepCheck_Analyzer.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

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

// A worker's fit waiting for fitDone's answer on the calling thread.
struct Question
{
    size_t region = 0;
    int fits = 0;
    bool answered = false;
    bool answer = true;
};

// Runs each(i) for every i below count on the pool's threads; returns when all have run. What
// each traces is written out afterwards, in the order of i.
void forEachOnPool(size_t count, const std::function<void(size_t)>& each, QThreadPool& pool)
{
    std::mutex mutex;
    std::condition_variable changed;
    size_t finished = 0;
    std::vector<std::string> traces(count);
    for (size_t i = 0; i < count; ++i) {
        startOnPool(pool, [&, i] {
            {
                TraceBuffer buffer;
                each(i);
                traces[i] = buffer.text();
            }
            const std::lock_guard<std::mutex> lock(mutex);
            ++finished;
            changed.notify_all();
        });
    }
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return finished == count; });
    for (const std::string& text : traces)
        writeTrace(text);
}

// The face region rebuilt from its face split where cuts end on its edges, when any does and
// the split face is valid.
void takeCutEnds(Region* face, BorderChains& borders, const RegionLook& look)
{
    const TopoDS_Face split = borders.withCutEnds(TopoDS::Face(face->shape));
    if (split.IsNull() || !BRepCheck_Analyzer(split).IsValid())
        return;
    face->shape = split;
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
    std::atomic<bool> stop(cancelled);
    auto convertOne = [&](size_t i) {
        NurbsFitter worker(edgeTolerance, dihedralAngle, settings);
        worker.borders = borders;
        worker.cancelled = stop;
        worker.fitDone = [&](const Region&, int fits) {
            Question question{i, fits};
            std::unique_lock<std::mutex> lock(mutex);
            questions.push_back(&question);
            changed.notify_all();
            changed.wait(lock, [&] { return question.answered; });
            return question.answer;
        };
        Converted& result = converted[i];
        const TraceBuffer buffer;
        worker.convertUncolored(regions[i], result.faces);
        result.faceDraws = std::move(worker.faceDraws);
        result.paletteDraws = worker.paletteDraws;
        result.losses = std::move(worker.losses);
        result.piecesLeftOut = worker.piecesLeftOut;
        result.holesLeftOut = worker.holesLeftOut;
        result.trace = buffer.text();
    };
    for (size_t i = 0; i < regions.size(); ++i) {
        startOnPool(pool, [&, i] {
            convertOne(i);
            const std::lock_guard<std::mutex> lock(mutex);
            converted[i].done = true;
            ++finished;
            changed.notify_all();
        });
    }
    // The progress is told here, so only the calling thread touches what fitDone shows; each
    // worker waits for its answer, so a Cancel ends every region after the fit that saw it.
    // Each region's trace is written once those of the regions before it are.
    size_t told = 0;
    size_t written = 0;
    std::unique_lock<std::mutex> lock(mutex);
    while (finished < regions.size() || told < finished || !questions.empty()) {
        changed.wait(lock, [&] { return !questions.empty() || finished > told; });
        while (!questions.empty()) {
            Question* question = questions.front();
            questions.pop_front();
            lock.unlock();
            const bool go = !stop && (!fitDone || fitDone(*regions[question->region], question->fits));
            lock.lock();
            stop = stop || !go;
            question->answer = go;
            question->answered = true;
            changed.notify_all();
        }
        if (finished > told) {
            told = finished;
            const size_t before = written;
            while (written < regions.size() && converted[written].done)
                ++written;
            lock.unlock();
            for (size_t i = before; i < written; ++i)
                writeTrace(converted[i].trace);
            if (regionsDone)
                regionsDone(int(told));
            lock.lock();
        }
    }
    lock.unlock();
    cancelled = stop;
    // The faces take the colours they would have taken one region after another.
    int draws = 0;
    for (const Converted& result : converted)
        draws += result.paletteDraws;
    int first = takeRegionPaletteEntries(draws);
    for (Converted& result : converted) {
        // Every cut is known now, also those made after the face was.
        if (borders)
            for (Region* face : result.faces)
                takeCutEnds(face, *borders, settings.look);
        colorFaces(result.faces.data(), result.faceDraws, first);
        first += result.paletteDraws;
        faces.insert(faces.end(), result.faces.begin(), result.faces.end());
        losses.insert(losses.end(), result.losses.begin(), result.losses.end());
        piecesLeftOut += result.piecesLeftOut;
        holesLeftOut += result.holesLeftOut;
    }
}
