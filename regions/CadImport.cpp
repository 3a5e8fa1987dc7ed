#include "regions/CadImport.h"

#include "app/MainWindowAccess.h"
#include "platform/CadMesher.h"
#include "platform/StoppableCall.h"
#include "platform/ThreadHandOff.h"
#include "platform/ThreadStop.h"
#include "platform/Trace.h"
#include "regions/CadDocWidget.h"
#include "regions/CadProgress.h"
#include "regions/CadReadingProcess.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepLib.hxx>
#include <BRepTopAdaptor_FClass2d.hxx>
#include <BRep_Builder.hxx>
#include <BndLib_Add2dCurve.hxx>
#include <Bnd_Box2d.hxx>
#include <BRep_Tool.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Plane.hxx>
#include <Geom_Surface.hxx>
#include <Message_ProgressScope.hxx>
#include <Precision.hxx>
#include <ShapeAnalysis.hxx>
#include <ShapeAnalysis_FreeBounds.hxx>
#include <ShapeAnalysis_Surface.hxx>
#include <ShapeAnalysis_Wire.hxx>
#include <ShapeFix_Face.hxx>
#include <ShapeFix_Shape.hxx>
#include <ShapeFix_Wire.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <vtkActor.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

Handle(TopTools_HSequenceOfShape) g_pendingShapes;
Handle(TopTools_HSequenceOfShape) g_exportShapes;

namespace {

// STEP keeps a loose face as a surface model whose one shell holds it: such a shell comes back
// as the face it stands for.
TopoDS_Shape unwrapSingleFaceShells(const TopoDS_Shape& shape)
{
    if (shape.IsNull())
        return shape;
    if (shape.ShapeType() == TopAbs_SHELL) {
        TopoDS_Iterator it(shape);
        if (!it.More() || it.Value().ShapeType() != TopAbs_FACE)
            return shape;
        const TopoDS_Shape face = it.Value();
        it.Next();
        return it.More() ? shape : face;
    }
    if (shape.ShapeType() != TopAbs_COMPOUND)
        return shape;
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (TopoDS_Iterator it(shape); it.More(); it.Next())
        builder.Add(compound, unwrapSingleFaceShells(it.Value()));
    return compound;
}

// Reads the file under a progress dialog, then splits what was read; reports what went wrong.
bool readCadFile(const QString& path, CadLoad (*load)(const QString&, const Message_ProgressRange&, QString&),
                 double maxTolerance, const ReportSink& report)
{
    g_pendingShapes->Clear();
    CadProgress progress("Reading file: " + path);
    // Reading and transfer take the first half of the bar, making the regions the second.
    Message_ProgressScope scope(progress.range(), "Reading", 2);
    QString failure;
    const CadLoad loaded = load(path, scope.Next(), failure);
    // A damaged file can give an empty compound.
    bool any = false;
    for (int i = 1; i <= g_pendingShapes->Length(); ++i)
        any = any || TopExp_Explorer(g_pendingShapes->Value(i), TopAbs_VERTEX).More();
    if (loaded != CadLoad::Loaded || !any || progress.cancelled()) {
        g_pendingShapes->Clear();
        progress.finish();
        if (loaded == CadLoad::Unreadable)
            report("Unable to read file: " + path + "\n" + failure);
        else if (loaded == CadLoad::Loaded && !progress.cancelled())
            report("No CAD geometry could be read from file: " + path);
        return false;
    }
    progress.setLabel("Tessellating the faces of: " + path);
    const int untessellated = facetFacesCreateRegions(&progress, maxTolerance);
    g_pendingShapes->Clear();
    const bool cancelled = progress.cancelled();
    progress.finish();
    if (cancelled)
        return false;
    if (untessellated > 0)
        report(
            QString("%1 faces of %2 could not be tessellated: they have no triangles.").arg(untessellated).arg(path));
    return true;
}

class RecordsMeshedAhead;

// Points the pointer at the object while it lives and at nothing after, however its scope is
// left: an exception leaves no pointer to a dead frame for the next split to read.
template <typename T>
class PointingAt
{
public:
    PointingAt(T*& pointer, T& object)
        : pointer(pointer)
    {
        pointer = &object;
    }
    ~PointingAt() { pointer = nullptr; }
    PointingAt(const PointingAt&) = delete;
    PointingAt& operator=(const PointingAt&) = delete;

private:
    T*& pointer;
};

// What facetFacesCreateRegions has done so far: the faces split, for its progress, the faces
// left without triangles, and the records being meshed ahead.
struct Splitting
{
    CadProgress* progress = nullptr;
    int faces = 0;
    int facesDone = 0;
    int untessellated = 0;
    RecordsMeshedAhead* ahead = nullptr;
    // Set as a failure leaves the split: what is still to be meshed ahead is not wanted.
    std::atomic<bool> failed{false};
};
Splitting* splitting = nullptr;

// Shows the faces split so far (and answers Cancel) from the GUI thread.
void showSplitting()
{
    if (splitting && splitting->progress && splitting->faces > 0)
        splitting->progress->advance(0.5 + 0.5 * splitting->facesDone / splitting->faces);
}

void facesDone(int faces, int withoutTriangles)
{
    if (!splitting)
        return;
    splitting->facesDone += faces;
    splitting->untessellated += withoutTriangles;
    showSplitting();
}

bool splittingCancelled()
{
    return splitting && (splitting->failed || (splitting->progress && splitting->progress->cancelled()));
}

int faceCount(const TopoDS_Shape& shape)
{
    int n = 0;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next())
        ++n;
    return n;
}

// Batches of records small enough that Cancel is answered soon, large enough to keep every
// worker busy.
constexpr size_t recordBatch = 64;

bool makesGroup(const TopoDS_Shape& shape)
{
    return shape.ShapeType() == TopAbs_SOLID || shape.ShapeType() == TopAbs_SHELL;
}

// Colours a new CAD group by its place among the groups, names it and appends it.
void appendGroup(RegionGroup* group)
{
    CadDocWidget* cadDoc = cadDocument();
    group->applyColor(regionPaletteColor(int(cadDoc->groups.size())));
    group->name = group->shape.ShapeType() == TopAbs_SOLID ? "Solid" : "Shell";
    cadDoc->groups.push_back(group);
    const int faces = faceCount(group->shape);
    facesDone(faces, faces - int(group->regions.size()));
}

// Loose edges as wires: those that chain (within the largest tolerance of their vertices) join one.
void appendWireRegions(Handle(TopTools_HSequenceOfShape) edges)
{
    if (edges->IsEmpty())
        return;
    double tolerance = Precision::Confusion();
    for (int i = 1; i <= edges->Length(); ++i)
        for (TopExp_Explorer it(edges->Value(i), TopAbs_VERTEX); it.More(); it.Next())
            tolerance = std::max(tolerance, BRep_Tool::Tolerance(TopoDS::Vertex(it.Current())));
    Handle(TopTools_HSequenceOfShape) wires;
    ShapeAnalysis_FreeBounds::ConnectEdgesToWires(edges, tolerance, Standard_False, wires);
    for (int i = 1; !wires.IsNull() && i <= wires->Length(); ++i)
        splitShapeIntoRegions(wires->Value(i));
}

// The shapes that splitShapeIntoRegions makes records of, each tessellated on its own: solids,
// shells and faces, reached as it reaches them.
void collectRecordShapes(const TopoDS_Shape& shape, std::vector<TopoDS_Shape>& records)
{
    switch (shape.ShapeType()) {
    case TopAbs_COMPOUND:
    case TopAbs_COMPSOLID:
        for (TopoDS_Iterator it(shape); it.More(); it.Next())
            collectRecordShapes(it.Value(), records);
        break;
    case TopAbs_SOLID:
    case TopAbs_SHELL:
    case TopAbs_FACE:
        records.push_back(shape);
        break;
    default:
        break;
    }
}

// The shapes of the list that share no sub-shape of the given types with another shape of it.
std::vector<TopoDS_Shape> sharingNothing(const std::vector<TopoDS_Shape>& shapes,
                                         std::initializer_list<TopAbs_ShapeEnum> types)
{
    std::unordered_map<const TopoDS_TShape*, int> owners;
    for (int i = 0; i < int(shapes.size()); ++i)
        for (const TopAbs_ShapeEnum type : types)
            for (TopExp_Explorer it(shapes[size_t(i)], type); it.More(); it.Next()) {
                auto owner = owners.emplace(it.Current().TShape().get(), i).first;
                if (owner->second != i)
                    owner->second = -1;
            }
    std::vector<TopoDS_Shape> apart;
    for (int i = 0; i < int(shapes.size()); ++i) {
        bool alone = true;
        for (auto type = types.begin(); alone && type != types.end(); ++type)
            for (TopExp_Explorer it(shapes[size_t(i)], *type); alone && it.More(); it.Next())
                alone = owners[it.Current().TShape().get()] == i;
        if (alone)
            apart.push_back(shapes[size_t(i)]);
    }
    return apart;
}

// Tessellates the records of the shape before they are made, each with its own sizes as its
// constructor would, so that the constructor finds its triangles made: worker threads take the
// records in the order the split reaches them, while the GUI thread builds those already meshed.
// A record that shares a face or an edge with another is left to its constructor: the mesher
// writes into shared faces and edges. Once cancelled, the records not yet begun are left.
class RecordsMeshedAhead
{
public:
    explicit RecordsMeshedAhead(const TopoDS_Shape& shape)
    {
        std::vector<TopoDS_Shape> all;
        collectRecordShapes(shape, all);
        for (const TopoDS_Shape& record : sharingNothing(all, {TopAbs_FACE, TopAbs_EDGE}))
            records.Add(record);
        done = std::vector<bool>(size_t(records.Extent()), false);
        const int threads = std::min(records.Extent(), int(std::max(1u, std::thread::hardware_concurrency())));
        try {
            for (int i = 0; i < threads; ++i)
                workers.emplace_back([this] { work(); });
        } catch (...) {
            // A thread that cannot start fails the split; those started end first.
            next = records.Extent();
            joinWorkers();
            throw;
        }
    }
    ~RecordsMeshedAhead() { joinWorkers(); }
    RecordsMeshedAhead(const RecordsMeshedAhead&) = delete;
    RecordsMeshedAhead& operator=(const RecordsMeshedAhead&) = delete;

    // Returns once the record, when it is one of those meshed ahead, is done with, showing the
    // progress meanwhile.
    void waitFor(const TopoDS_Shape& record)
    {
        const int index = records.FindIndex(record);
        if (index == 0)
            return;
        std::unique_lock<std::mutex> lock(mutex);
        while (!done[size_t(index - 1)]) {
            finished.wait_for(lock, std::chrono::milliseconds(50));
            lock.unlock();
            showSplitting();
            lock.lock();
        }
    }

private:
    void joinWorkers()
    {
        for (std::thread& worker : workers)
            worker.join();
    }

    void work()
    {
        for (int index = next++; index < records.Extent(); index = next++) {
            if (!splittingCancelled()) {
                try {
                    CadMesher::tessellateAsProgram(records(index + 1));
                } catch (...) {
                    // The record's constructor meshes it again and meets the failure itself.
                }
            }
            const std::lock_guard<std::mutex> lock(mutex);
            done[size_t(index)] = true;
            finished.notify_all();
        }
    }

    TopTools_IndexedMapOfShape records;
    std::vector<bool> done;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::thread> workers;
};

// Waits for the record's meshing ahead, if any, before its constructor reads its triangles.
void waitUntilMeshed(const TopoDS_Shape& record)
{
    if (splitting && splitting->ahead)
        splitting->ahead->waitFor(record);
}

// Whether the wire fixer's repair of intersections between non-adjacent edges can find anything
// in the wire: only where two edges that share no vertex come within the precision of each other
// in the face's parameter plane, or where a vertex joins more than two edges (edges then meet
// that are not neighbours). Wires with degenerated edges or without curves on the face are left
// to the repair.
bool nonAdjacentEdgesApart(const TopoDS_Wire& wire, const TopoDS_Face& face)
{
    struct Piece
    {
        TopoDS_Edge edge;
        TopoDS_Vertex first, last;
        Bnd_Box2d box;
    };
    std::vector<Piece> pieces;
    TopTools_IndexedDataMapOfShapeListOfShape vertexEdges;
    for (TopExp_Explorer it(wire, TopAbs_EDGE); it.More(); it.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(it.Current());
        if (BRep_Tool::Degenerated(edge))
            return false;
        if (std::any_of(pieces.begin(), pieces.end(), [&edge](const Piece& p) { return p.edge.IsSame(edge); }))
            continue;
        double first = 0.0;
        double last = 0.0;
        const Handle(Geom2d_Curve) curve = BRep_Tool::CurveOnSurface(edge, face, first, last);
        if (curve.IsNull())
            return false;
        Piece piece;
        piece.edge = edge;
        TopExp::Vertices(edge, piece.first, piece.last);
        BndLib_Add2dCurve::Add(Geom2dAdaptor_Curve(curve, first, last), healingPrecision, piece.box);
        pieces.push_back(piece);
    }
    TopExp::MapShapesAndUniqueAncestors(wire, TopAbs_VERTEX, TopAbs_EDGE, vertexEdges);
    for (int i = 1; i <= vertexEdges.Extent(); ++i)
        if (vertexEdges(i).Extent() > 2)
            return false;
    const auto share = [](const Piece& a, const Piece& b) {
        return a.first.IsSame(b.first) || a.first.IsSame(b.last) || a.last.IsSame(b.first) || a.last.IsSame(b.last);
    };
    for (size_t i = 0; i < pieces.size(); ++i)
        for (size_t j = i + 1; j < pieces.size(); ++j)
            if (!share(pieces[i], pieces[j]) && !pieces[i].box.IsOut(pieces[j].box))
                return false;
    return true;
}

// Whether that repair finds nothing on the face, whose wires no fix extends (no singular point
// where a degenerated edge would go, no natural bound to add). The repair rebuilds the whole face
// once per wire, so on a face of many holes it costs the square of the holes even when it
// changes nothing. Its wires must also be tight: each edge meets the next at their common
// vertex and no tolerance exceeds the precision, so that no fix of a gap moves a curve further
// than that, however far the shape's tolerances may grow.
bool nothingForNonAdjacentRepair(const TopoDS_Face& face)
{
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    if (surface.IsNull() || (surface->IsUClosed() && surface->IsVClosed()) ||
        ShapeAnalysis_Surface(surface).HasSingularities(healingPrecision))
        return false;
    for (TopExp_Explorer it(face, TopAbs_VERTEX); it.More(); it.Next())
        if (BRep_Tool::Tolerance(TopoDS::Vertex(it.Current())) > healingPrecision)
            return false;
    for (TopExp_Explorer it(face, TopAbs_EDGE); it.More(); it.Next())
        if (BRep_Tool::Tolerance(TopoDS::Edge(it.Current())) > healingPrecision)
            return false;
    bool wires = false;
    for (TopoDS_Iterator it(face); it.More(); it.Next()) {
        if (it.Value().ShapeType() != TopAbs_WIRE || !nonAdjacentEdgesApart(TopoDS::Wire(it.Value()), face) ||
            ShapeAnalysis_Wire(TopoDS::Wire(it.Value()), face, healingPrecision).CheckConnected())
            return false;
        wires = true;
    }
    return wires;
}

// A box in a face's parameter plane, and the wire or hole it bounds.
struct OwnedBox
{
    int owner;
    Bnd_Box2d box;
};

// Grows the box by the edge's curve on the face, widened by the precision; false when the edge
// has no curve on the face.
bool addCurveOnFace(const TopoDS_Edge& edge, const TopoDS_Face& face, Bnd_Box2d& box)
{
    double first = 0.0;
    double last = 0.0;
    const Handle(Geom2d_Curve) curve = BRep_Tool::CurveOnSurface(edge, face, first, last);
    if (curve.IsNull())
        return false;
    BndLib_Add2dCurve::Add(Geom2dAdaptor_Curve(curve, first, last), healingPrecision, box);
    return true;
}

// Whether no two boxes of different owners meet. Sorted along u, a box can meet only those that
// begin before it ends, so boxes spread over the plane are not tried against every other.
bool ownersApart(std::vector<OwnedBox> boxes)
{
    const auto umin = [](const Bnd_Box2d& box) {
        double u0 = 0.0, v0 = 0.0, u1 = 0.0, v1 = 0.0;
        box.Get(u0, v0, u1, v1);
        return u0;
    };
    const auto umax = [](const Bnd_Box2d& box) {
        double u0 = 0.0, v0 = 0.0, u1 = 0.0, v1 = 0.0;
        box.Get(u0, v0, u1, v1);
        return u1;
    };
    std::sort(boxes.begin(), boxes.end(),
              [&umin](const OwnedBox& a, const OwnedBox& b) { return umin(a.box) < umin(b.box); });
    for (size_t i = 0; i < boxes.size(); ++i) {
        const double end = umax(boxes[i].box);
        for (size_t j = i + 1; j < boxes.size() && umin(boxes[j].box) <= end; ++j)
            if (boxes[i].owner != boxes[j].owner && !boxes[i].box.IsOut(boxes[j].box))
                return false;
    }
    return true;
}

// Whether the face fixer's repair of intersecting wires can find anything on the face. It looks
// only for crossings between edges of two different wires, and on a plane, where a parameter is
// a length, the fixes before it move no curve by more than the precision: edges whose boxes,
// grown by the precision, meet no box of another wire leave it nothing to do. The repair itself
// builds every pair of wires, the square of the holes on a face of many. Sorting the boxes along
// u finds the pairs that meet without trying every pair. Called where no wire has anything for
// the non-adjacent repair, so no fix splits a wire into several.
bool nothingForIntersectingWiresRepair(const TopoDS_Face& face)
{
    int wires = 0;
    for (TopoDS_Iterator it(face); it.More(); it.Next())
        ++wires;
    if (wires < 2)
        return true;
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    if (surface.IsNull() || surface->DynamicType() != STANDARD_TYPE(Geom_Plane))
        return false;
    std::vector<OwnedBox> boxes;
    int wire = 0;
    for (TopoDS_Iterator it(face); it.More(); it.Next(), ++wire)
        for (TopExp_Explorer edges(it.Value(), TopAbs_EDGE); edges.More(); edges.Next()) {
            OwnedBox edge{wire, {}};
            if (!addCurveOnFace(TopoDS::Edge(edges.Current()), face, edge.box))
                return false;
            boxes.push_back(edge);
        }
    return ownersApart(std::move(boxes));
}

// Whether the face fixer's orientation of wires would leave the face as it is: every wire is
// long enough to keep, and either the face has one wire that bounds it from outside, or it is a
// plane with one such outer wire that holds all the others, which run the other way and keep
// apart. The fixer classifies every wire against every other, the square of the holes on a face
// of many; this classifies each hole against the outer wire only. Called where neither the
// non-adjacent repair nor the repair of intersecting wires has anything to do, so that no fix
// splits or crosses the wires.
bool nothingForOrientationRepair(const TopoDS_Face& face)
{
    const TopoDS_Face forward = TopoDS::Face(face.Oriented(TopAbs_FORWARD));
    const auto alone = [&forward](const TopoDS_Shape& wire) {
        TopoDS_Face single = TopoDS::Face(forward.EmptyCopied());
        single.Orientation(TopAbs_FORWARD);
        BRep_Builder().Add(single, wire);
        return single;
    };
    std::vector<TopoDS_Shape> wires;
    for (TopoDS_Iterator it(forward, Standard_False); it.More(); it.Next()) {
        const TopoDS_Shape& wire = it.Value();
        if (wire.ShapeType() != TopAbs_WIRE ||
            (wire.Orientation() != TopAbs_FORWARD && wire.Orientation() != TopAbs_REVERSED))
            return false;
        // The fixer drops a wire without edges, and one of a single edge as long as nothing.
        TopoDS_Iterator edges(wire, Standard_False);
        if (!edges.More())
            return false;
        const TopoDS_Edge edge = TopoDS::Edge(edges.Value());
        edges.Next();
        double first = 0.0;
        double last = 0.0;
        if (!edges.More() && (BRep_Tool::Curve(edge, first, last).IsNull() ||
                              GCPnts_AbscissaPoint::Length(BRepAdaptor_Curve(edge)) < healingPrecision))
            return false;
        wires.push_back(wire);
    }
    if (wires.size() < 2)
        return wires.empty() || ShapeAnalysis::IsOuterBound(alone(wires.front()));
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(forward);
    if (surface.IsNull() || surface->DynamicType() != STANDARD_TYPE(Geom_Plane))
        return false;
    std::vector<TopoDS_Shape> holes;
    TopoDS_Face outer;
    for (const TopoDS_Shape& wire : wires) {
        TopoDS_Face single = alone(wire);
        if (!ShapeAnalysis::IsOuterBound(single)) {
            holes.push_back(wire);
        } else if (outer.IsNull()) {
            outer = single;
        } else {
            return false;
        }
    }
    if (outer.IsNull())
        return false;
    BRepTopAdaptor_FClass2d inOuter(outer, Precision::PConfusion());
    std::vector<OwnedBox> boxes;
    for (const TopoDS_Shape& hole : holes) {
        OwnedBox box{int(boxes.size()), {}};
        for (TopExp_Explorer it(hole, TopAbs_EDGE); it.More(); it.Next()) {
            const TopoDS_Edge& edge = TopoDS::Edge(it.Current());
            double first = 0.0;
            double last = 0.0;
            const Handle(Geom2d_Curve) curve = BRep_Tool::CurveOnSurface(edge, forward, first, last);
            if (curve.IsNull() || inOuter.Perform(curve->Value(0.5 * (first + last)), Standard_False) != TopAbs_IN ||
                !addCurveOnFace(edge, forward, box.box))
                return false;
        }
        boxes.push_back(box);
    }
    return ownersApart(std::move(boxes));
}

// Whether the test holds for every face of the shape.
bool everyFace(const TopoDS_Shape& shape, bool (*test)(const TopoDS_Face&))
{
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next())
        if (!test(TopoDS::Face(it.Current())))
            return false;
    return true;
}

} // namespace

void resetShapeSequences()
{
    g_pendingShapes = new TopTools_HSequenceOfShape;
    g_exportShapes = new TopTools_HSequenceOfShape;
}

namespace {

// The file is parsed apart from the program (see CadReadingProcess); the dialog's Cancel stops it.
CadLoad loadApart(CadReadingProcess::Format format, const QString& path, const Message_ProgressRange& range,
                  bool unwrapShells, QString& failure)
{
    Message_ProgressScope scope(range, "Reading", 1);
    std::vector<TopoDS_Shape> shapes;
    const bool read = readCadShapesApart(
        format, path, shapes,
        [&scope] {
            scope.Show();
            return scope.UserBreak();
        },
        failure);
    if (scope.UserBreak())
        return CadLoad::Cancelled;
    if (!read)
        return CadLoad::Unreadable;
    for (const TopoDS_Shape& shape : shapes)
        g_pendingShapes->Append(unwrapShells ? unwrapSingleFaceShells(shape) : shape);
    return CadLoad::Loaded;
}

} // namespace

CadLoad loadBrepShapes(const QString& path, const Message_ProgressRange& range, QString& failure)
{
    return loadApart(CadReadingProcess::Format::Brep, path, range, false, failure);
}

CadLoad loadIgesShapes(const QString& path, const Message_ProgressRange& range, QString& failure)
{
    return loadApart(CadReadingProcess::Format::Iges, path, range, false, failure);
}

CadLoad loadStepShapes(const QString& path, const Message_ProgressRange& range, QString& failure)
{
    return loadApart(CadReadingProcess::Format::Step, path, range, true, failure);
}

bool readBrepFile(const QString& path, const ReportSink& report)
{
    return readCadFile(path, loadBrepShapes, healingPrecision, report);
}

bool readIgesFile(const QString& path, const ReportSink& report)
{
    return readCadFile(path, loadIgesShapes, exchangeMaxTolerance, report);
}

bool readStepFile(const QString& path, const ReportSink& report)
{
    return readCadFile(path, loadStepShapes, exchangeMaxTolerance, report);
}

bool readBrepFile(const QString& path)
{
    return readBrepFile(path, showErrorBox);
}

bool readIgesFile(const QString& path)
{
    return readIgesFile(path, showErrorBox);
}

bool readStepFile(const QString& path)
{
    return readStepFile(path, showErrorBox);
}

bool readAcisFile(const QString&)
{
    facetFacesCreateRegions();
    g_pendingShapes->Clear();
    return true;
}

bool readParasolidFile(const QString&)
{
    facetFacesCreateRegions();
    g_pendingShapes->Clear();
    return true;
}

void healShapeUnderProgress(TopoDS_Shape& shape, CadProgress& progress, double maxTolerance)
{
    const ThreadStop stop(progress.cancelAsked());
    healShape(shape, maxTolerance);
}

namespace {

// Destroys the records appended to the CAD document after the first groups and regions.
void removeRecordsAfter(size_t groups, size_t regions)
{
    CadDocWidget* cadDoc = cadDocument();
    for (size_t i = groups; i < cadDoc->groups.size(); ++i)
        delete cadDoc->groups[i];
    for (size_t i = regions; i < cadDoc->regions.size(); ++i)
        delete cadDoc->regions[i];
    cadDoc->groups.resize(groups);
    cadDoc->regions.resize(regions);
}

// facetFacesCreateRegions, healing each pending shape first when told the tolerance.
int createRegions(CadProgress* progress, std::optional<double> healingTolerance)
{
    std::cerr << "facetFacesCreateRegions() numShapes = " << g_pendingShapes->Length() << "\n";
    CadDocWidget* cadDoc = cadDocument();
    const size_t groupsBefore = cadDoc->groups.size();
    const size_t regionsBefore = cadDoc->regions.size();
    Splitting state;
    state.progress = progress;
    for (int i = 1; progress && i <= g_pendingShapes->Length(); ++i)
        state.faces += faceCount(g_pendingShapes->Value(i));
    try {
        const PointingAt<Splitting> split(splitting, state);
        for (int i = 1; i <= g_pendingShapes->Length() && !splittingCancelled(); ++i) {
            TopoDS_Shape shape = g_pendingShapes->Value(i);
            if (shape.IsNull())
                continue;
            if (healingTolerance && progress)
                healShapeUnderProgress(shape, *progress, *healingTolerance);
            else if (healingTolerance)
                healShape(shape, *healingTolerance);
            if (splittingCancelled())
                break;
            RecordsMeshedAhead ahead(shape);
            const PointingAt<RecordsMeshedAhead> meshing(state.ahead, ahead);
            try {
                splitShapeIntoRegions(shape);
            } catch (...) {
                state.failed = true;
                throw;
            }
        }
    } catch (...) {
        // Whatever failed, the import adds nothing.
        removeRecordsAfter(groupsBefore, regionsBefore);
        throw;
    }
    if (progress && progress->cancelled())
        removeRecordsAfter(groupsBefore, regionsBefore);
    if (state.untessellated > 0)
        std::cerr << "facetFacesCreateRegions: " << state.untessellated << " faces without triangles\n";
    return state.untessellated;
}

} // namespace

int facetFacesCreateRegions(CadProgress* progress, double maxTolerance)
{
    return createRegions(progress, maxTolerance);
}

int splitPendingShapes(CadProgress* progress)
{
    return createRegions(progress, std::nullopt);
}

namespace {

// Exchange files often give an edge of a plane no curve in the plane's parameters: each fix, and
// later the mesher, then projects the edge anew whenever it asks for that curve. Projected once
// and kept on the edge, the same curve serves them all (a fifth of the healing's time).
void keepCurvesOnPlanes(const TopoDS_Shape& shape)
{
    for (TopExp_Explorer face(shape, TopAbs_FACE); face.More(); face.Next())
        for (TopExp_Explorer edge(face.Current(), TopAbs_EDGE); edge.More(); edge.Next())
            BRepLib::BuildPCurveForEdgeOnPlane(TopoDS::Edge(edge.Current()), TopoDS::Face(face.Current()));
}

// Replaces the shape by its healed form, or keeps it when the fixer fails; whether the fixer
// may have changed it.
bool healOnItsOwn(TopoDS_Shape& shape, double maxTolerance, double precision, bool keepCorners)
{
    Handle(ShapeFix_Shape) fixer = new ShapeFix_Shape(shape);
    Handle(ShapeFix_Wire) wire = fixer->FixWireTool();
    wire->ModifyTopologyMode() = Standard_True;
    wire->ModifyGeometryMode() = Standard_True;
    fixer->SetPrecision(precision);
    fixer->SetMaxTolerance(maxTolerance);
    for (Standard_Integer* mode :
         {&wire->FixReorderMode(), &wire->FixSmallMode(), &wire->FixConnectedMode(), &wire->FixEdgeCurvesMode(),
          &wire->FixDegeneratedMode(), &wire->FixSelfIntersectionMode(), &wire->FixLackingMode(),
          &wire->FixGaps3dMode(), &wire->FixGaps2dMode(), &wire->FixReversed2dMode(), &wire->FixRemoveCurve3dMode(),
          &wire->FixAddPCurveMode(), &wire->FixAddCurve3dMode(), &wire->FixSeamMode(), &wire->FixShiftedMode(),
          &wire->FixSameParameterMode(), &wire->FixVertexToleranceMode(), &wire->FixNotchedEdgesMode(),
          &wire->FixSelfIntersectingEdgeMode(), &wire->FixIntersectingEdgesMode(),
          &wire->FixNonAdjacentIntersectingEdgesMode(), &wire->FixTailMode()})
        *mode = 1;
    if (keepCorners)
        wire->FixIntersectingEdgesMode() = 0;
    try {
        keepCurvesOnPlanes(shape);
        if (everyFace(shape, nothingForNonAdjacentRepair)) {
            wire->FixNonAdjacentIntersectingEdgesMode() = 0;
            if (everyFace(shape, nothingForIntersectingWiresRepair)) {
                fixer->FixFaceTool()->FixIntersectingWiresMode() = 0;
                if (everyFace(shape, nothingForOrientationRepair))
                    fixer->FixFaceTool()->FixOrientationMode() = 0;
            }
        }
        const bool fixed = fixer->Perform();
        shape = fixer->Shape();
        return fixed;
    } catch (const Standard_Failure&) {
        trace() << "healShape failed; the shape is kept as it was\n";
    }
    // The fixer writes into the shape as it goes: it may have done so before it failed.
    return true;
}

// The shapes inside the compounds of the shape (the shape itself when it is none), depth first.
void collectCompoundParts(const TopoDS_Shape& shape, std::vector<TopoDS_Shape>& parts)
{
    if (shape.ShapeType() != TopAbs_COMPOUND) {
        parts.push_back(shape);
        return;
    }
    for (TopoDS_Iterator it(shape); it.More(); it.Next())
        collectCompoundParts(it.Value(), parts);
}

// The shape's compounds again, holding the parts in the order collectCompoundParts found them.
TopoDS_Shape withParts(const TopoDS_Shape& shape, const std::vector<TopoDS_Shape>& parts, size_t& next)
{
    if (shape.ShapeType() != TopAbs_COMPOUND)
        return parts[next++];
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (TopoDS_Iterator it(shape); it.More(); it.Next())
        builder.Add(compound, withParts(it.Value(), parts, next));
    return compound;
}

// healShape on the calling thread.
bool healHere(TopoDS_Shape& shape, double maxTolerance, double precision, bool keepCorners)
{
    // The fixer heals the parts of a compound one after another, each on its own: parts that
    // share nothing are healed side by side instead (the fixer writes into what it heals).
    std::vector<TopoDS_Shape> parts;
    collectCompoundParts(shape, parts);
    if (parts.size() < 2 || sharingNothing(parts, {TopAbs_VERTEX, TopAbs_EDGE, TopAbs_FACE}).size() != parts.size())
        return healOnItsOwn(shape, maxTolerance, precision, keepCorners);
    std::vector<char> fixed(parts.size(), 0);
    parallelFor(0, int(parts.size()), [&parts, &fixed, maxTolerance, precision, keepCorners](int i) {
        fixed[size_t(i)] = healOnItsOwn(parts[size_t(i)], maxTolerance, precision, keepCorners);
    });
    size_t next = 0;
    shape = withParts(shape, parts, next);
    return std::find(fixed.begin(), fixed.end(), 1) != fixed.end();
}

} // namespace

bool healShape(TopoDS_Shape& shape, double maxTolerance, double precision, bool keepCorners)
{
    // The fixer asks no progress indicator within a face, where one wire fix can run for
    // minutes: under a stop the healing runs apart on a shape of its own, which the stop leaves
    // to it.
    struct Healing
    {
        TopoDS_Shape shape;
        std::string trace;
        bool fixed = false;
    };
    const std::optional<Healing> healed =
        valueUnlessStopped([healing = Healing{shape, {}}, maxTolerance, precision, keepCorners]() mutable {
            const TraceBuffer buffer;
            healing.fixed = healHere(healing.shape, maxTolerance, precision, keepCorners);
            healing.trace = buffer.text();
            return healing;
        });
    shape.Nullify();
    if (!healed)
        return true;
    trace() << healed->trace;
    shape = healed->shape;
    return healed->fixed;
}

namespace {

// The solids and shells of the shape being split, in the order the splitting meets them: made a
// batch at a time, the faces of a whole batch built side by side, and appended one by one.
struct GroupBatches
{
    std::vector<TopoDS_Shape> solids;
    std::vector<RegionGroup*> made;
    size_t next = 0;
};
GroupBatches* groupBatches = nullptr;

void collectGroupShapes(const TopoDS_Shape& shape, std::vector<TopoDS_Shape>& solids)
{
    if (makesGroup(shape)) {
        solids.push_back(shape);
    } else if (shape.ShapeType() == TopAbs_COMPOUND || shape.ShapeType() == TopAbs_COMPSOLID) {
        for (TopoDS_Iterator it(shape); it.More(); it.Next())
            collectGroupShapes(it.Value(), solids);
    }
}

// The group of the next solid or shell; null when cancelled before its batch was made.
RegionGroup* nextGroup()
{
    GroupBatches& batches = *groupBatches;
    if (batches.next == batches.made.size()) {
        if (splittingCancelled())
            return nullptr;
        const auto first = batches.solids.begin() + std::ptrdiff_t(batches.next);
        const auto last = first + std::ptrdiff_t(std::min(recordBatch, batches.solids.size() - batches.next));
        std::for_each(first, last, waitUntilMeshed);
        const std::vector<RegionGroup*> batch = RegionGroup::uncoloredGroups({first, last});
        batches.made.insert(batches.made.end(), batch.begin(), batch.end());
    }
    return batches.made[batches.next++];
}

void splitRecords(const TopoDS_Shape& shape)
{
    if (splittingCancelled())
        return;
    CadDocWidget* cadDoc = cadDocument();
    switch (shape.ShapeType()) {
    case TopAbs_COMPOUND:
    case TopAbs_COMPSOLID: {
        Handle(TopTools_HSequenceOfShape) edges = new TopTools_HSequenceOfShape;
        for (TopoDS_Iterator it(shape); it.More(); it.Next()) {
            if (it.Value().ShapeType() == TopAbs_EDGE)
                edges->Append(it.Value());
            else
                splitRecords(it.Value());
        }
        appendWireRegions(edges);
        break;
    }
    case TopAbs_SOLID:
    case TopAbs_SHELL:
        if (RegionGroup* group = nextGroup())
            appendGroup(group);
        break;
    case TopAbs_FACE: {
        waitUntilMeshed(shape);
        auto* region = new Region(TopoDS::Face(shape));
        region->name = "Face";
        cadDoc->regions.push_back(region);
        facesDone(1, region->actor ? 0 : 1);
        break;
    }
    case TopAbs_WIRE: {
        auto* region = new Region(shape);
        region->name = "Wire";
        cadDoc->regions.push_back(region);
        break;
    }
    case TopAbs_EDGE: {
        Handle(TopTools_HSequenceOfShape) edges = new TopTools_HSequenceOfShape;
        edges->Append(shape);
        appendWireRegions(edges);
        break;
    }
    default:
        std::cerr << "Unhandled shape ShapeType = " << int(shape.ShapeType()) << "\n";
        break;
    }
}

} // namespace

void splitShapeIntoRegions(const TopoDS_Shape& shape)
{
    if (groupBatches) {
        splitRecords(shape);
        return;
    }
    GroupBatches batches;
    collectGroupShapes(shape, batches.solids);
    const PointingAt<GroupBatches> batching(groupBatches, batches);
    // Groups made ahead of a cancel or a failure are never appended.
    const auto dropUnappended = [&batches] {
        for (size_t i = batches.next; i < batches.made.size(); ++i)
            delete batches.made[i];
    };
    try {
        splitRecords(shape);
    } catch (...) {
        dropUnappended();
        throw;
    }
    dropUnappended();
}
