#include "platform/CadMesher.h"
#include "platform/StoppableCall.h"
#include "platform/ThreadStop.h"
#include "platform/Trace.h"

#include "support/SharedMeshes.h"

#include <BRepAlgoAPI_Common.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <GProp_GProps.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <QFileInfo>
#include <QThreadPool>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Pln.hxx>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

// A quarter of the suite's limit per test: only a hang takes that long, however loaded the machine.
constexpr auto hang = std::chrono::seconds(45);

// A stop that says so once the time has passed since it was first asked, as the meshing begins.
std::function<bool()> stopAfter(std::chrono::milliseconds time)
{
    return [time, begun = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>()] {
        if (!*begun)
            *begun = std::chrono::steady_clock::now();
        return std::chrono::steady_clock::now() - **begun > time;
    };
}

// The faces of the shape that carry triangles, and all its faces.
std::pair<int, int> meshedFaces(const TopoDS_Shape& shape)
{
    int meshed = 0;
    int faces = 0;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next(), ++faces) {
        TopLoc_Location location;
        const Handle(Poly_Triangulation) triangles = BRep_Tool::Triangulation(TopoDS::Face(it.Current()), location);
        meshed += !triangles.IsNull() && triangles->NbTriangles() > 0;
    }
    return {meshed, faces};
}

// The program's sizes of the shape times the factor, meshed in the time.
CadMeshParameters finer(const TopoDS_Shape& shape, double factor, double seconds)
{
    CadMeshParameters parameters = CadMesher::programParameters(shape);
    parameters.deflection *= factor;
    parameters.minSize *= factor;
    parameters.seconds = seconds;
    return parameters;
}

// The area of a face's triangles.
double meshedArea(const TopoDS_Face& face)
{
    TopLoc_Location location;
    const Handle(Poly_Triangulation) triangles = BRep_Tool::Triangulation(face, location);
    double area = 0.0;
    for (int i = 1; !triangles.IsNull() && i <= triangles->NbTriangles(); ++i) {
        int a, b, c;
        triangles->Triangle(i).Get(a, b, c);
        const gp_Pnt p = triangles->Node(a);
        area += 0.5 * gp_Vec(p, triangles->Node(b)).Crossed(gp_Vec(p, triangles->Node(c))).Magnitude();
    }
    return area;
}

double faceArea(const TopoDS_Face& face)
{
    GProp_GProps properties;
    BRepGProp::SurfaceProperties(face, properties);
    return properties.Mass();
}

} // namespace

TEST(CadMesher, MeshesEveryFaceInTime)
{
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(2, 3, 4).Shape();
    EXPECT_TRUE(CadMesher::tessellate(box, CadMesher::limited(CadMesher::programParameters(box))));
    EXPECT_EQ(meshedFaces(box), std::make_pair(6, 6));
}

TEST(CadMesher, AFaceThatTakesTooLongEndsWithoutTriangles)
{
    // A torus at a thousandth of the program's deflection takes far longer than the time given.
    const TopoDS_Shape torus = BRepPrimAPI_MakeTorus(10.0, 3.0).Shape();
    CadMeshParameters parameters = finer(torus, 1e-3, 0.02);
    const auto start = std::chrono::steady_clock::now();
    std::string trace;
    {
        const TraceBuffer buffer;
        EXPECT_FALSE(CadMesher::tessellate(torus, parameters));
        trace = buffer.text();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, hang) << "the mesher must stop";
    EXPECT_NE(trace.find("faces could not be tessellated"), std::string::npos) << trace;
    EXPECT_EQ(meshedFaces(torus).first, 0);

    // At the program's sizes it meshes well within the time.
    BRepTools::Clean(torus);
    parameters = CadMesher::programParameters(torus);
    EXPECT_TRUE(CadMesher::tessellate(torus, parameters));
    EXPECT_EQ(meshedFaces(torus), std::make_pair(1, 1));
}

TEST(CadMesher, FacesBoundedByCirclesAreMeshedWhole)
{
    // Each has faces whose boundary nodes lie on one circle (discs, quarter discs, rims of holes
    // round a face's origin), on which Delabella's own triangulation crashes.
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), gp_Pnt(1, 1, 1)).Shape();
    const TopoDS_Shape plate = BRepPrimAPI_MakeBox(gp_Pnt(-1, -1, -1), gp_Pnt(1, 1, 0)).Shape();
    const struct {
        const char* name;
        TopoDS_Shape shape;
    } cases[] = {
        {"common of a box and a cylinder", BRepAlgoAPI_Common(box, BRepPrimAPI_MakeCylinder(0.5, 2.0).Shape()).Shape()},
        {"cylinder through a box face",
         BRepAlgoAPI_Fuse(box, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0.5, 0.5, 0.5), gp::DZ()), 0.25, 2.0).Shape())
             .Shape()},
        {"hole round the origin",
         BRepAlgoAPI_Cut(plate, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -2), gp::DZ()), 0.5, 4.0).Shape())
             .Shape()},
        {"cone on a plane",
         BRepAlgoAPI_Fuse(plate, BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(0, 0, 0), gp::DZ()), 0.5, 0.0, 1.0).Shape())
             .Shape()},
        {"torus cut by a plane", BRepAlgoAPI_Common(BRepPrimAPI_MakeTorus(1.0, 0.3).Shape(),
                                                    BRepPrimAPI_MakeBox(gp_Pnt(-2, -2, -1), gp_Pnt(2, 2, 0)).Shape())
                                     .Shape()},
        {"hemisphere", BRepAlgoAPI_Common(BRepPrimAPI_MakeSphere(1.0).Shape(), plate).Shape()},
        {"cylinder alone", BRepPrimAPI_MakeCylinder(1.0, 2.0).Shape()},
        // The same circles round a B-spline surface's parameters, where Delabella still triangulates.
        {"common of a box and a cylinder as B-splines",
         BRepBuilderAPI_NurbsConvert(BRepAlgoAPI_Common(box, BRepPrimAPI_MakeCylinder(0.5, 2.0).Shape()).Shape()).Shape()},
        {"hole round the origin as B-splines",
         BRepBuilderAPI_NurbsConvert(
             BRepAlgoAPI_Cut(plate, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -2), gp::DZ()), 0.5, 4.0).Shape())
                 .Shape())
             .Shape()},
        {"cone on a plane as B-splines",
         BRepBuilderAPI_NurbsConvert(
             BRepAlgoAPI_Fuse(plate, BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(0, 0, 0), gp::DZ()), 0.5, 0.0, 1.0).Shape())
                 .Shape())
             .Shape()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.shape.IsNull());
        EXPECT_TRUE(CadMesher::tessellateAsProgram(c.shape));
        const auto [meshed, faces] = meshedFaces(c.shape);
        EXPECT_EQ(meshed, faces);
        // Whole faces: the triangles cover each within its deflection.
        for (TopExp_Explorer it(c.shape, TopAbs_FACE); it.More(); it.Next()) {
            const TopoDS_Face& face = TopoDS::Face(it.Current());
            EXPECT_NEAR(meshedArea(face), faceArea(face), 0.01 * faceArea(face));
        }
    }
}

TEST(CadMesher, AFaceWithTolerancesBeyondHealingIsRefusedAtOnce)
{
    // As the conversion once made one: a face a few tenths across whose edges and vertices carry
    // tolerances of twenty, beside a sound face.
    const TopoDS_Face face = BRepBuilderAPI_MakeFace(gp_Pln(), 0.0, 0.3, 0.0, 0.3).Face();
    BRep_Builder builder;
    for (TopExp_Explorer it(face, TopAbs_EDGE); it.More(); it.Next())
        builder.UpdateEdge(TopoDS::Edge(it.Current()), 20.0);
    for (TopExp_Explorer it(face, TopAbs_VERTEX); it.More(); it.Next())
        builder.UpdateVertex(TopoDS::Vertex(it.Current()), 21.0);
    TopoDS_Compound both;
    builder.MakeCompound(both);
    builder.Add(both, face);
    builder.Add(both, BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 1), gp::DZ()), 0.0, 0.3, 0.0, 0.3).Face());
    std::string trace;
    {
        const TraceBuffer buffer;
        EXPECT_FALSE(CadMesher::tessellateAsProgram(both));
        trace = buffer.text();
    }
    EXPECT_NE(trace.find("1 faces refused"), std::string::npos) << trace;
    EXPECT_EQ(meshedFaces(both), std::make_pair(1, 2));
    EXPECT_EQ(meshedFaces(face).first, 0);

    // Within the largest tolerance healing gives, or a tenth of its size, a face is meshed.
    for (const double size : {0.3, 100.0}) {
        const TopoDS_Face healed = BRepBuilderAPI_MakeFace(gp_Pln(), 0.0, size, 0.0, size).Face();
        const double tolerance = std::max(CadMesher::largestHealedTolerance, 0.1 * size);
        for (TopExp_Explorer it(healed, TopAbs_VERTEX); it.More(); it.Next())
            builder.UpdateVertex(TopoDS::Vertex(it.Current()), 0.99 * tolerance);
        EXPECT_TRUE(CadMesher::tessellateAsProgram(healed)) << size;
        EXPECT_EQ(meshedFaces(healed), std::make_pair(1, 1)) << size;
    }
}

TEST(CadMesher, TheFaceWhoseMeshingHungEndsWithinItsDeadline)
{
    const std::string path = sharedMeshes().toStdString() + "/regions/face-whose-meshing-hangs.brep";
    if (!QFileInfo::exists(QString::fromStdString(path)))
        GTEST_SKIP() << "no " << path;
    TopoDS_Shape face;
    BRep_Builder builder;
    ASSERT_TRUE(BRepTools::Read(face, path.c_str(), builder));
    const auto start = std::chrono::steady_clock::now();
    bool meshed = false;
    {
        const TraceBuffer buffer;
        meshed = CadMesher::tessellateAsProgram(face);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, hang);
    EXPECT_EQ(meshedFaces(face).first, meshed ? 1 : 0);
}

TEST(CadMesher, AStopEndsTheMeshingOfItsThreadWhateverPhaseTheMesherIsIn)
{
    // Far finer than its time allows: its edges take a second, its surface nodes alone (15
    // million, classified against a boundary of 17,000) hours, so only the stop can end it, in
    // whatever phase the machine's speed has the mesher in when it says so.
    const TopoDS_Shape torus = BRepPrimAPI_MakeTorus(10.0, 3.0).Shape();
    const CadMeshParameters parameters = finer(torus, 1e-4, 120.0);
    const struct {
        const char* name;
        std::function<bool()> stop;
    } cases[] = {
        {"before the meshing", [] { return true; }},
        {"after 0.3 s", stopAfter(std::chrono::milliseconds(300))},
        {"after 2 s", stopAfter(std::chrono::milliseconds(2000))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BRepTools::Clean(torus);
        const auto start = std::chrono::steady_clock::now();
        std::string trace;
        {
            const TraceBuffer buffer;
            const ThreadStop stop(c.stop);
            EXPECT_FALSE(CadMesher::tessellate(torus, parameters));
            trace = buffer.text();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, hang) << "the stop must end it";
        EXPECT_NE(trace.find("faces could not be tessellated"), std::string::npos) << trace;
        EXPECT_EQ(meshedFaces(torus).first, 0);
    }

    // Its scope over, the thread meshes as before.
    BRepTools::Clean(torus);
    EXPECT_TRUE(CadMesher::tessellateAsProgram(torus));
    EXPECT_EQ(meshedFaces(torus), std::make_pair(1, 1));
}

TEST(CadMesher, MeshingLeftRunningEndsAtTheMesherNextAsk)
{
    // Tries left running at their time or at the stop, in the classification of their surface
    // nodes (1.5 and 15 million, which takes minutes and hours where nothing asks), ask as they
    // go and so all end within seconds (as do those earlier tests of the program left running).
    QThreadPool& threads = stoppableCallThreads();
    const int running = threads.activeThreadCount();
    const TopoDS_Shape torus = BRepPrimAPI_MakeTorus(10.0, 3.0).Shape();
    const struct {
        const char* name;
        CadMeshParameters parameters;
        std::function<bool()> stop;
    } cases[] = {
        {"at their time", finer(torus, 1e-3, 10.0), [] { return false; }},
        {"at the stop", finer(torus, 1e-4, 120.0), stopAfter(std::chrono::milliseconds(2000))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BRepTools::Clean(torus);
        {
            const TraceBuffer buffer;
            const ThreadStop stop(c.stop);
            EXPECT_FALSE(CadMesher::tessellate(torus, c.parameters));
        }
        const auto start = std::chrono::steady_clock::now();
        while (threads.activeThreadCount() > running && std::chrono::steady_clock::now() - start < hang)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_LE(threads.activeThreadCount(), running) << "meshing left running goes on";
    }
}

TEST(CadMesher, AShapeMeshedWithinTheDeflectionKeepsItsTriangles)
{
    // Every edge keeps its polygons on the faces' triangles (a seam both), so a second call finds
    // the shape meshed and keeps the very triangles of the first.
    const struct {
        const char* name;
        TopoDS_Shape shape;
    } cases[] = {
        {"box", BRepPrimAPI_MakeBox(2, 3, 4).Shape()},
        {"cylinder", BRepPrimAPI_MakeCylinder(1.0, 2.0).Shape()},
        {"torus", BRepPrimAPI_MakeTorus(10.0, 3.0).Shape()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(CadMesher::tessellateAsProgram(c.shape));
        std::vector<Handle(Poly_Triangulation)> first;
        for (TopExp_Explorer it(c.shape, TopAbs_FACE); it.More(); it.Next()) {
            TopLoc_Location location;
            first.push_back(BRep_Tool::Triangulation(TopoDS::Face(it.Current()), location));
            for (TopExp_Explorer edge(it.Current(), TopAbs_EDGE); edge.More(); edge.Next())
                EXPECT_FALSE(BRep_Tool::PolygonOnTriangulation(TopoDS::Edge(edge.Current()), first.back(), location)
                                 .IsNull());
        }
        ASSERT_TRUE(CadMesher::tessellateAsProgram(c.shape));
        size_t face = 0;
        for (TopExp_Explorer it(c.shape, TopAbs_FACE); it.More(); it.Next(), ++face) {
            TopLoc_Location location;
            EXPECT_EQ(BRep_Tool::Triangulation(TopoDS::Face(it.Current()), location), first[face]);
        }
    }
}
