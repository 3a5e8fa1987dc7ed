#include "platform/CadMesher.h"

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <IMeshTools_Parameters.hxx>
#include <Message_ProgressIndicator.hxx>
#include <Poly_PolygonOnTriangulation.hxx>
#include <Poly_Triangulation.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <vector>

namespace {

constexpr double smallestSize = 1e-7;

using Clock = std::chrono::steady_clock;

// Tells the mesher to stop once its time is up; asked from the mesher's worker threads too.
class Deadline : public Message_ProgressIndicator
{
public:
    explicit Deadline(double seconds)
        : end(Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)))
    {
    }
    bool passed() const { return Clock::now() >= end; }

protected:
    Standard_Boolean UserBreak() override { return passed(); }
    void Show(const Message_ProgressScope&, const Standard_Boolean) override {}

private:
    const Clock::time_point end;
};

enum class Meshed { Done, NotDone, OutOfTime, Thrown };

Meshed mesh(const TopoDS_Shape& shape, const CadMeshParameters& parameters, IMeshTools_MeshAlgoType algorithm,
            double seconds)
{
    try {
        IMeshTools_Parameters settings;
        settings.MeshAlgo = algorithm;
        settings.Deflection = parameters.deflection;
        settings.Angle = parameters.angle;
        settings.MinSize = parameters.minSize;
        settings.InParallel = Standard_True;
        settings.Relative = Standard_False;
        Deadline deadline(seconds);
        BRepMesh_IncrementalMesh mesher(shape, settings, deadline.Start());
        if (deadline.passed())
            return Meshed::OutOfTime;
        return mesher.IsDone() ? Meshed::Done : Meshed::NotDone;
    } catch (const Standard_Failure& failure) {
        std::cerr << "ExpresMesh failed: " << failure.GetMessageString() << "\n";
    } catch (...) {
        std::cerr << "ExpresMesh failed\n";
    }
    return Meshed::Thrown;
}

std::vector<TopoDS_Face> facesWithoutTriangles(const TopoDS_Shape& shape)
{
    std::vector<TopoDS_Face> faces;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
        TopLoc_Location location;
        // Delabella can leave a face a triangulation without triangles.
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

int faceCount(const TopoDS_Shape& shape)
{
    int n = 0;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next())
        ++n;
    return n;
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

bool CadMesher::tessellate(const TopoDS_Shape& shape, const CadMeshParameters& parameters)
{
    if (shape.IsNull())
        return false;
    if (meshedWithin(shape, parameters.deflection))
        return true;
    // Delabella's 2-D triangulation grows about linearly with the nodes of a face, where the
    // default (Watson) grows with their square on a face of many holes; but it can leave a face
    // without triangles and say nothing, so each face it leaves bare gets Watson's.
    const Meshed meshed = mesh(shape, parameters, IMeshTools_MeshAlgoType_Delabella,
                               parameters.seconds * (1.0 + 0.01 * faceCount(shape)));
    if (meshed == Meshed::Thrown)
        // Half-meshed faces would pass for meshed ones.
        BRepTools::Clean(shape);
    else if (meshed == Meshed::NotDone)
        std::cerr << "ExpresMesh not done!\n";
    const std::vector<TopoDS_Face> bare = facesWithoutTriangles(shape);
    if (bare.empty())
        return true;
    // Each face still without triangles gets Watson's triangulation on its own, then a coarser
    // one in less time.
    const CadMeshParameters retry = coarser(parameters);
    int left = 0;
    for (const TopoDS_Face& face : bare) {
        if (mesh(face, parameters, IMeshTools_MeshAlgoType_Watson, parameters.seconds) == Meshed::Done &&
            facesWithoutTriangles(face).empty())
            continue;
        BRepTools::Clean(face);
        if (mesh(face, retry, IMeshTools_MeshAlgoType_Watson, 0.25 * parameters.seconds) == Meshed::Done &&
            facesWithoutTriangles(face).empty())
            continue;
        BRepTools::Clean(face);
        ++left;
    }
    if (left > 0)
        std::cerr << "ExpresMesh: " << left << " faces could not be tessellated\n";
    return left == 0;
}

bool CadMesher::tessellateAsProgram(const TopoDS_Shape& shape)
{
    return tessellate(shape, limited(programParameters(shape)));
}
