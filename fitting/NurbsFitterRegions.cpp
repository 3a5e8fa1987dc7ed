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

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>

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

// A worker's fit waiting for fitDone's answer on the calling thread.
struct Question
{
    size_t region = 0;
    int fits = 0;
    bool answered = false;
    bool answer = true;
};

// Runs each(i) for every i below count on the pool's threads; returns when all have run.
void forEachOnPool(size_t count, const std::function<void(size_t)>& each, QThreadPool& pool)
{
    std::mutex mutex;
    std::condition_variable changed;
    size_t finished = 0;
    for (size_t i = 0; i < count; ++i) {
        pool.start([&, i] {
            each(i);
            const std::lock_guard<std::mutex> lock(mutex);
            ++finished;
            changed.notify_all();
        });
    }
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return finished == count; });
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
    std::atomic<bool> stop(cancelled);
    const int firstDraw = regionPaletteIndex();
    auto convertOne = [&](size_t i) {
        NurbsFitter worker(edgeTolerance, dihedralAngle);
        worker.borders = borders;
        worker.maximumFitsPerRegion = maximumFitsPerRegion;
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
    for (size_t i = 0; i < regions.size(); ++i) {
        pool.start([&, i] {
            convertOne(i);
            const std::lock_guard<std::mutex> lock(mutex);
            ++finished;
            changed.notify_all();
        });
    }
    // The progress is told here, so only the calling thread touches what fitDone shows; each
    // worker waits for its answer, so a Cancel ends every region after the fit that saw it.
    size_t told = 0;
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
            lock.unlock();
            if (regionsDone)
                regionsDone(int(told));
            lock.lock();
        }
    }
    lock.unlock();
    cancelled = stop;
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
