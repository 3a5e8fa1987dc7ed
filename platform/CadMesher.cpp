#include "platform/CadMesher.h"

#include "platform/CadMeshAlgoFactory.h"
#include "platform/StoppableCall.h"
#include "platform/ThreadStop.h"
#include "platform/Trace.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepMesh_Context.hxx>
#include <BRepMesh_FaceDiscret.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <IMeshTools_Parameters.hxx>
#include <Message_ProgressIndicator.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr double smallestSize = 1e-7;

using Clock = std::chrono::steady_clock;

// Tells the mesher to stop once its time is up or the stop of the thread that meshes says so;
// asked from the mesher's worker threads too. Once the thread has left the meshing to run on
// alone, it says stop without asking the thread's stop, which may be gone by then.
class Deadline : public Message_ProgressIndicator
{
public:
    explicit Deadline(double seconds)
        : end(Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)))
        , stop(ThreadStop::current())
    {
    }
    bool passed()
    {
        const std::lock_guard<std::mutex> lock(asking);
        return left || Clock::now() >= end || (stop && stop());
    }
    void leave()
    {
        const std::lock_guard<std::mutex> lock(asking);
        left = true;
    }

protected:
    Standard_Boolean UserBreak() override { return passed(); }
    void Show(const Message_ProgressScope&, const Standard_Boolean) override {}

private:
    const Clock::time_point end;
    const std::function<bool()> stop;
    std::mutex asking;
    bool left = false;
};

enum class Meshed { Done, NotDone, OutOfTime, Thrown };

// What meshing a copy of a shape gave, with the trace line of a failure.
struct Meshing
{
    Meshed meshed = Meshed::Thrown;
    std::string failure;
};

Meshing meshCopy(const TopoDS_Shape& copy, const CadMeshParameters& parameters,
                 const Handle(IMeshTools_MeshAlgoFactory)& algorithms, const Handle(Deadline)& deadline)
{
    Meshing meshing;
    try {
        BRepMesh_IncrementalMesh mesher;
        mesher.SetShape(copy);
        IMeshTools_Parameters& settings = mesher.ChangeParameters();
        settings.Deflection = parameters.deflection;
        settings.Angle = parameters.angle;
        settings.MinSize = parameters.minSize;
        settings.InParallel = Standard_True;
        settings.Relative = Standard_False;
        const Handle(IMeshTools_Context) context = new BRepMesh_Context;
        context->SetFaceDiscret(new BRepMesh_FaceDiscret(algorithms));
        mesher.Perform(context, deadline->Start());
        if (deadline->passed())
            meshing.meshed = Meshed::OutOfTime;
        else
            meshing.meshed = mesher.IsDone() ? Meshed::Done : Meshed::NotDone;
    } catch (const Standard_Failure& failure) {
        meshing.failure = std::string("ExpresMesh failed: ") + failure.GetMessageString() + "\n";
    } catch (...) {
        meshing.failure = "ExpresMesh failed\n";
    }
    return meshing;
}

// Gives the shape's faces the triangulations of the copy's faces, and their edges the polygons
// on them (both a seam's), as the mesher would have left them on the shape itself.
void takeTriangulations(const TopoDS_Shape& copy, const TopoDS_Shape& shape)
{
    BRep_Builder builder;
    TopExp_Explorer face(shape, TopAbs_FACE);
    for (TopExp_Explorer meshed(copy, TopAbs_FACE); meshed.More() && face.More(); meshed.Next(), face.Next()) {
        TopLoc_Location location;
        const Handle(Poly_Triangulation) triangles = BRep_Tool::Triangulation(TopoDS::Face(meshed.Current()), location);
        if (triangles.IsNull())
            continue;
        builder.UpdateFace(TopoDS::Face(face.Current()), triangles);
        TopExp_Explorer edge(face.Current(), TopAbs_EDGE);
        for (TopExp_Explorer meshedEdge(meshed.Current(), TopAbs_EDGE); meshedEdge.More() && edge.More();
             meshedEdge.Next(), edge.Next()) {
            const TopoDS_Edge& from = TopoDS::Edge(meshedEdge.Current());
            const TopoDS_Edge to = TopoDS::Edge(edge.Current().Oriented(TopAbs_FORWARD));
            const Handle(Poly_PolygonOnTriangulation) forward =
                BRep_Tool::PolygonOnTriangulation(TopoDS::Edge(from.Oriented(TopAbs_FORWARD)), triangles, location);
            if (forward.IsNull())
                continue;
            if (BRep_Tool::IsClosed(from, triangles, location))
                builder.UpdateEdge(to, forward,
                                   BRep_Tool::PolygonOnTriangulation(TopoDS::Edge(from.Oriented(TopAbs_REVERSED)),
                                                                     triangles, location),
                                   triangles, location);
            else
                builder.UpdateEdge(to, forward, triangles, location);
        }
    }
}

// Meshes with the faces' algorithms of the factory. The library's longest phases ask nothing, so
// a copy of the shape is meshed where the thread can leave it once its time is up or its stop
// says so; the meshing left so runs on alone until the library next asks, on what it holds
// itself.
Meshed mesh(const TopoDS_Shape& shape, const CadMeshParameters& parameters,
            const Handle(IMeshTools_MeshAlgoFactory)& algorithms, double seconds)
{
    const Handle(Deadline) deadline = new Deadline(seconds);
    // Its geometry too: healing may change a curve in place while meshing left running reads it.
    const TopoDS_Shape copy = BRepBuilderAPI_Copy(shape, Standard_True, Standard_False).Shape();
    const auto meshing = std::make_shared<Meshing>();
    if (!callUnlessStopped([copy, parameters, algorithms, deadline,
                            meshing] { *meshing = meshCopy(copy, parameters, algorithms, deadline); },
                           [&deadline] { return deadline->passed(); })) {
        deadline->leave();
        return Meshed::OutOfTime;
    }
    trace() << meshing->failure;
    if (meshing->meshed != Meshed::Thrown)
        takeTriangulations(copy, shape);
    return meshing->meshed;
}

std::vector<TopoDS_Face> facesWithoutTriangles(const TopoDS_Shape& shape)
{
    std::vector<TopoDS_Face> faces;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
        TopLoc_Location location;
        // The first triangulation can leave a face a triangulation without triangles.
        const Handle(Poly_Triangulation) triangles = BRep_Tool::Triangulation(TopoDS::Face(it.Current()), location);
        if (triangles.IsNull() || triangles->NbTriangles() == 0)
            faces.push_back(TopoDS::Face(it.Current()));
    }
    return faces;
}

// Whether every face carries triangles within the deflection, with every edge's polygon on them:
// the mesher would keep them all as they are, but only after checking every face and edge again.
bool meshedWithin(const TopoDS_Shape& shape, double deflection)
{
    bool faces = false;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
        TopLoc_Location location;
        const Handle(Poly_Triangulation) triangles = BRep_Tool::Triangulation(TopoDS::Face(it.Current()), location);
        if (triangles.IsNull() || triangles->NbTriangles() == 0 || triangles->Deflection() > deflection)
            return false;
        for (TopExp_Explorer edge(it.Current(), TopAbs_EDGE); edge.More(); edge.Next())
            if (BRep_Tool::PolygonOnTriangulation(TopoDS::Edge(edge.Current()), triangles, location).IsNull())
                return false;
        faces = true;
    }
    return faces;
}

// The largest tolerance of the face, its edges and its vertices.
double largestTolerance(const TopoDS_Face& face)
{
    double tolerance = BRep_Tool::Tolerance(face);
    for (TopExp_Explorer it(face, TopAbs_EDGE); it.More(); it.Next())
        tolerance = std::max(tolerance, BRep_Tool::Tolerance(TopoDS::Edge(it.Current())));
    for (TopExp_Explorer it(face, TopAbs_VERTEX); it.More(); it.Next())
        tolerance = std::max(tolerance, BRep_Tool::Tolerance(TopoDS::Vertex(it.Current())));
    return tolerance;
}

// Whether the face carries tolerances no healing of the program gives, and over a tenth of its
// own size: the mesher's search for crossing links on such a face can go on without end, and
// does not ask whether its time is up.
bool beyondHealing(const TopoDS_Face& face)
{
    const double tolerance = largestTolerance(face);
    if (tolerance <= CadMesher::largestHealedTolerance)
        return false;
    Bnd_Box box;
    BRepBndLib::AddOptimal(face, box, Standard_False, Standard_False);
    return box.IsVoid() || tolerance > 0.1 * std::sqrt(box.SquareExtent());
}

// The shape without its faces beyond healing, which are left without triangles: the shape
// itself when there are none, a compound of the others when there are.
TopoDS_Shape withoutFacesBeyondHealing(const TopoDS_Shape& shape, int& refused)
{
    TopoDS_Compound others;
    BRep_Builder builder;
    builder.MakeCompound(others);
    refused = 0;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
        if (beyondHealing(TopoDS::Face(it.Current()))) {
            BRepTools::Clean(it.Current());
            ++refused;
        } else {
            builder.Add(others, it.Current());
        }
    }
    if (refused == 0)
        return shape;
    trace() << "ExpresMesh: " << refused << " faces refused: their tolerances exceed "
            << CadMesher::largestHealedTolerance << " and a tenth of their size\n";
    return others;
}

int faceCount(const TopoDS_Shape& shape)
{
    int n = 0;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next())
        ++n;
    return n;
}

// The time of the first try: the parameters' (a little more per face for a larger shape), or
// less for a shape of one curved face. On such a face the node insertion after Delabella's first
// triangulation ends within a second, or runs far past its time in a search for crossing links
// that does not ask whether time is up; Watson's triangulation then takes well under a second.
double firstTryTime(const TopoDS_Shape& shape, const CadMeshParameters& parameters)
{
    const int faces = faceCount(shape);
    if (faces == 1) {
        TopExp_Explorer it(shape, TopAbs_FACE);
        if (BRepAdaptor_Surface(TopoDS::Face(it.Current()), Standard_False).GetType() != GeomAbs_Plane)
            return 0.3 * parameters.seconds;
    }
    return parameters.seconds * (1.0 + 0.01 * faces);
}

} // namespace

CadMeshParameters CadMesher::shapeParameters(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    if (!shape.IsNull())
        BRepBndLib::Add(shape, box);
    const double diagonal = box.IsVoid() ? 1.0 : std::max(std::sqrt(box.SquareExtent()), smallestSize);
    CadMeshParameters parameters;
    parameters.minSize = diagonal * 1e-3;
    parameters.maxSize = diagonal * 0.1;
    parameters.deflection = diagonal * 2e-3;
    parameters.angle = 0.5;
    return parameters;
}

CadMeshParameters CadMesher::programParameters(const TopoDS_Shape& shape)
{
    const CadMeshParameters defaults = shapeParameters(shape);
    CadMeshParameters parameters;
    parameters.minSize = 0.4 * defaults.minSize;
    parameters.maxSize = 0.8 * defaults.maxSize;
    parameters.deflection = 0.5 * defaults.deflection;
    parameters.angle = 0.08;
    return parameters;
}

CadMeshParameters CadMesher::limited(CadMeshParameters parameters)
{
    parameters.maxSize = std::max(parameters.maxSize, smallestSize);
    parameters.deflection = std::max(parameters.deflection, smallestSize);
    return parameters;
}

CadMeshParameters CadMesher::coarser(CadMeshParameters parameters)
{
    parameters.minSize *= 10.0;
    parameters.deflection *= 10.0;
    parameters.angle = std::max(parameters.angle, 0.5);
    return parameters;
}

bool CadMesher::tessellate(const TopoDS_Shape& whole, const CadMeshParameters& parameters)
{
    if (whole.IsNull())
        return false;
    if (meshedWithin(whole, parameters.deflection))
        return true;
    int refused = 0;
    const TopoDS_Shape shape = withoutFacesBeyondHealing(whole, refused);
    // A first triangulation of all a face's boundary nodes at once grows about linearly with
    // them, where the default (Watson's, node by node) grows with their square on a face of many
    // holes; but it can leave a face without triangles and say nothing, so each face it leaves
    // bare gets Watson's.
    const Meshed meshed = mesh(shape, parameters, new CadMeshAlgoFactory, firstTryTime(shape, parameters));
    if (meshed == Meshed::Thrown)
        // Half-meshed faces would pass for meshed ones.
        BRepTools::Clean(shape);
    else if (meshed == Meshed::NotDone)
        trace() << "ExpresMesh not done!\n";
    const std::vector<TopoDS_Face> bare = facesWithoutTriangles(shape);
    if (bare.empty())
        return refused == 0;
    // Each face still without triangles gets Watson's triangulation on its own, then a coarser
    // one in less time.
    const CadMeshParameters retry = coarser(parameters);
    const Handle(IMeshTools_MeshAlgoFactory) watson = new CadMeshAlgoFactory(CadMeshAlgoFactory::Triangulation::Watson);
    int left = 0;
    for (const TopoDS_Face& face : bare) {
        if (mesh(face, parameters, watson, parameters.seconds) == Meshed::Done &&
            facesWithoutTriangles(face).empty())
            continue;
        BRepTools::Clean(face);
        if (mesh(face, retry, watson, 0.25 * parameters.seconds) == Meshed::Done &&
            facesWithoutTriangles(face).empty())
            continue;
        BRepTools::Clean(face);
        ++left;
    }
    if (left > 0)
        trace() << "ExpresMesh: " << left << " faces could not be tessellated\n";
    return left == 0 && refused == 0;
}

bool CadMesher::tessellateAsProgram(const TopoDS_Shape& shape)
{
    return tessellate(shape, limited(programParameters(shape)));
}
