#include "platform/CadMesher.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gtest/gtest.h>

#include <chrono>

namespace {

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
    CadMeshParameters parameters = CadMesher::programParameters(torus);
    parameters.deflection *= 1e-3;
    parameters.minSize *= 1e-3;
    parameters.seconds = 0.02;
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CadMesher::tessellate(torus, parameters));
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "the mesher must stop";
    EXPECT_NE(trace.find("faces could not be tessellated"), std::string::npos) << trace;
    EXPECT_EQ(meshedFaces(torus).first, 0);

    // At the program's sizes it meshes well within the time.
    BRepTools::Clean(torus);
    parameters = CadMesher::programParameters(torus);
    EXPECT_TRUE(CadMesher::tessellate(torus, parameters));
    EXPECT_EQ(meshedFaces(torus), std::make_pair(1, 1));
}
