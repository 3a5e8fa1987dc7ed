#include "GeneratedRegions.h"

#include "app/MainWindowAccess.h"
#include "fitting/NurbsFitter.h"
#include "fitting/SurfaceFitting.h"
#include "regions/CadImport.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_Plane.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>
#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<vtkIdType> outerRing(int sectors, vtkIdType first)
{
    std::vector<vtkIdType> ids;
    for (int s = 0; s < sectors; ++s)
        ids.push_back(first + s);
    ids.push_back(first);
    return ids;
}

double diagonalOf(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    return std::sqrt(box.SquareExtent());
}

// OpenCASCADE's arrays reach their rows through a table offset by the lower bound, which GCC
// takes for a subscript out of bounds once the small array's accessors are inlined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
// A bilinear patch over the unit square at height z.
Handle(Geom_BSplineSurface) flatPatch(double z)
{
    TColgp_Array2OfPnt poles(1, 2, 1, 2);
    poles(1, 1) = gp_Pnt(0, 0, z);
    poles(1, 2) = gp_Pnt(0, 1, z);
    poles(2, 1) = gp_Pnt(1, 0, z);
    poles(2, 2) = gp_Pnt(1, 1, z);
    TColStd_Array1OfReal knots(1, 2);
    knots(1) = 0.0;
    knots(2) = 1.0;
    TColStd_Array1OfInteger multiplicities(1, 2);
    multiplicities.Init(2);
    return new Geom_BSplineSurface(poles, knots, knots, multiplicities, multiplicities, 1, 1);
}
#pragma GCC diagnostic pop

} // namespace

TEST(SurfaceFitting, FlatDiscGivesPlanarFace)
{
    const std::unique_ptr<Region> disc = ringRegion(48, 8, 0.0, 1.0, flat);
    const std::vector<double> before = coordinates(disc->points);
    const std::vector<vtkIdType> ids = outerRing(48, 1 + 7 * 48);
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    TopoDS_Face face;
    ASSERT_TRUE(fitter.surfInf(static_cast<vtkIdType>(ids.size()), ids.data(), disc.get(), face));
    EXPECT_FALSE(Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face)).IsNull());
    EXPECT_EQ(subshapeCount(face, TopAbs_WIRE), 1);
    EXPECT_TRUE(BRepCheck_Analyzer(face).IsValid());
    EXPECT_EQ(fitter.targetPoints, nullptr);
    EXPECT_EQ(coordinates(disc->points), before);

    const Handle(Geom_Plane) tilted = new Geom_Plane(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 1));
    EXPECT_FALSE(isPlanarRegion(disc.get(), tilted, 2.0));
}

TEST(SurfaceFitting, ParaboloidGivesBSplineFaceWithinEdgeTolerance)
{
    // A largest side (2.6) that is no power of two, so that scaling the points and back would show.
    const std::unique_ptr<Region> dish = ringRegion(64, 24, 0.0, 1.3, paraboloid);
    ASSERT_GT(dish->polys->GetNumberOfCells(), 3000);
    const std::vector<double> before = coordinates(dish->points);
    const std::vector<vtkIdType> ids = outerRing(64, 1 + 23 * 64);
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    TopoDS_Face face;
    ASSERT_TRUE(fitter.surfInf(static_cast<vtkIdType>(ids.size()), ids.data(), dish.get(), face));
    const Handle(Geom_BSplineSurface) surface = Handle(Geom_BSplineSurface)::DownCast(BRep_Tool::Surface(face));
    ASSERT_FALSE(surface.IsNull());
    EXPECT_EQ(subshapeCount(face, TopAbs_WIRE), 1);
    EXPECT_EQ(coordinates(dish->points), before);
    ASSERT_NE(fitter.targetPoints, nullptr);
    EXPECT_LT(fitter.targetPoints->GetNumberOfPoints(), dish->points->GetNumberOfPoints() / 2);

    // The accepted fit: the mean squared distance of the mesh points to the surface, in
    // coordinates scaled to the region's largest side, within the edge tolerance.
    double sum = 0.0;
    for (vtkIdType i = 0; i < dish->points->GetNumberOfPoints(); ++i) {
        const double* p = dish->points->GetPoint(i);
        GeomAPI_ProjectPointOnSurf projection(gp_Pnt(p[0], p[1], p[2]), surface);
        ASSERT_GT(projection.NbPoints(), 0);
        sum += std::pow(projection.LowerDistance() / 2.6, 2);
    }
    EXPECT_LE(sum / dish->points->GetNumberOfPoints(), edgeTolerance());
}

TEST(SurfaceFitting, ProjectionOfASurfacePointIsExact)
{
    const Handle(Geom_BSplineSurface) patch = flatPatch(0.0);
    const std::vector<gp_Pnt> grid = sampleGrid(patch);
    ASSERT_EQ(grid.size(), 4u);
    const double onSample[3] = {0.75, 0.25, 0.0};
    float u = 0.0f, v = 0.0f;
    EXPECT_EQ(projectPointOnSurface(onSample, patch, grid, u, v), 0.0);
    EXPECT_EQ(u, 0.75f);
    EXPECT_EQ(v, 0.25f);
    const double above[3] = {0.4, 0.6, 0.1};
    EXPECT_NEAR(projectPointOnSurface(above, patch, grid, u, v), 0.01, 1e-6);
    EXPECT_NEAR(u, 0.4, 1e-3);
    EXPECT_NEAR(v, 0.6, 1e-3);
}

TEST(SurfaceFitting, MatcherNeverGivesANegativeWeight)
{
    const Handle(Geom_BSplineSurface) patch = flatPatch(0.0);
    auto targets = vtkSmartPointer<vtkPoints>::New();
    targets->InsertNextPoint(0.5, 0.5, 1.0);
    const std::vector<SurfaceParameter> parameters = {{0.5f, 0.5f}};
    SurfaceMatcherSimple matcher(patch, targets, parameters);
    ASSERT_EQ(matcher.getNumberOfVariables(), 16);
    Vector<double> argument(16, 0.0);
    EXPECT_DOUBLE_EQ(matcher.getEvaluation(argument), 1.0);
    argument[3] = -5.0;
    argument[2] = 1.0;
    matcher.getEvaluation(argument);
    EXPECT_EQ(patch->Weight(1, 1), 1e-4);
    EXPECT_EQ(patch->Pole(1, 1).Z(), 1.0);
}

TEST(SurfaceFitting, InsertOptimalRowSplitsTheWorstSpanAndRespacesTheKnots)
{
    // Degree 1 over the unit square with knots 0, 0.5, 1 both ways; the targets leave it only
    // for u > 0.5, so the worst row is u span 1.
    Handle(Geom_BSplineSurface) surface = flatPatch(0.0);
    surface->InsertUKnot(0.5, 1, 0.0, true);
    surface->InsertVKnot(0.5, 1, 0.0, true);
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    fitter.targetPoints = vtkSmartPointer<vtkPoints>::New();
    double initialError = 0.0;
    for (int i = 0; i <= 10; ++i) {
        for (int j = 0; j <= 10; ++j) {
            const double z = i > 5 ? 0.1 * std::sin(M_PI * (i - 5) / 5.0) : 0.0;
            fitter.targetPoints->InsertNextPoint(i / 10.0, j / 10.0, z);
            initialError += z * z / 121.0;
        }
    }
    const double error = fitter.InsertOptimalRow(surface);
    ASSERT_EQ(surface->NbUKnots(), 4);
    EXPECT_EQ(surface->NbVKnots(), 3);
    EXPECT_EQ(surface->UKnot(2), 1.0 / 3.0);
    EXPECT_EQ(surface->UKnot(3), 2.0 / 3.0);
    EXPECT_GT(error, 0.0);
    EXPECT_LT(error, 0.5 * initialError);
}

// The curves of a large face's border lie off its fitted surface by the fit's error, and the
// edges get tolerances that large; a border edge between two corners of a small region beside
// it, as where a speck's sides meet the face, may be shorter. Each edge is joined to the next
// alone: the short edge keeps two vertices, and the healing keeps it, as the small region's
// face does. Each vertex stays where its curves end, where the faces beside have theirs:
// Stitch Together would cut the neighbour's edge at a vertex moved along it.
TEST(SurfaceFitting, BoundaryWireKeepsAnEdgeShorterThanTheEdgesTolerances)
{
    const double offSurface = 1e-3;
    const std::vector<gp_Pnt> corners = {{0.0, 0.0, offSurface},     {1.0, 0.0, offSurface},
                                         {1.0, 1.0, offSurface},     {0.50005, 0.9, offSurface},
                                         {0.49995, 0.9, offSurface}, {0.0, 1.0, offSurface}};
    std::vector<TopoDS_Shape> edges;
    for (size_t i = 0; i < corners.size(); ++i)
        edges.push_back(BRepBuilderAPI_MakeEdge(corners[i], corners[(i + 1) % corners.size()]).Edge());
    TopoDS_Face face;
    BRep_Builder().MakeFace(face, flatPatch(0.0), 1e-7);
    ASSERT_TRUE(addBoundaryWire(face, edges, true));
    TopoDS_Shape healed = face;
    healShape(healed, healingPrecisionFor(1.0), healingPrecisionFor(1.0));
    for (const TopoDS_Shape& shape : {TopoDS_Shape(face), healed}) {
        EXPECT_EQ(subshapeCount(shape, TopAbs_EDGE), int(corners.size()));
        TopTools_IndexedMapOfShape vertices;
        TopExp::MapShapes(shape, TopAbs_VERTEX, vertices);
        EXPECT_EQ(vertices.Extent(), int(corners.size()));
        for (TopExp_Explorer edge(shape, TopAbs_EDGE); edge.More(); edge.Next()) {
            const TopoDS_Edge forward = TopoDS::Edge(edge.Current().Oriented(TopAbs_FORWARD));
            EXPECT_GT(BRep_Tool::Tolerance(forward), 1e-4);
            const BRepAdaptor_Curve curve(forward);
            EXPECT_LT(BRep_Tool::Pnt(TopExp::FirstVertex(forward)).Distance(curve.Value(curve.FirstParameter())), 1e-9);
            EXPECT_LT(BRep_Tool::Pnt(TopExp::LastVertex(forward)).Distance(curve.Value(curve.LastParameter())), 1e-9);
        }
    }
    EXPECT_TRUE(BRepCheck_Analyzer(healed).IsValid());
}

TEST(FaceFromRegion, AnnulusGivesFaceWithOneHole)
{
    for (auto height : {flat, paraboloid}) {
        const std::unique_ptr<Region> annulus = ringRegion(72, 6, 0.4, 1.0, height);
        NurbsFitter fitter(edgeTolerance(), dihedralAngle());
        const TopoDS_Face face = fitter.makeFaceFromRegion(annulus.get());
        ASSERT_FALSE(face.IsNull());
        ASSERT_EQ(subshapeCount(face, TopAbs_WIRE), 2);
        EXPECT_EQ(fitter.holesLeftOut, 0);
        const TopoDS_Wire outer = BRepTools::OuterWire(face);
        ASSERT_FALSE(outer.IsNull());
        EXPECT_GT(diagonalOf(outer), 2.0);
        for (TopExp_Explorer wires(face, TopAbs_WIRE); wires.More(); wires.Next()) {
            if (!wires.Current().IsSame(outer)) {
                EXPECT_LT(diagonalOf(wires.Current()), 1.2);
            }
        }
        EXPECT_TRUE(BRepCheck_Analyzer(face).IsValid());
        // The hole runs against the outer wire, so it takes its area off the face.
        GProp_GProps properties;
        BRepGProp::SurfaceProperties(face, properties);
        const double ringArea = M_PI * (1.0 - 0.4 * 0.4);
        EXPECT_GT(properties.Mass(), 0.9 * ringArea);
        EXPECT_LT(properties.Mass(), (height == flat ? 1.0 : 1.3) * ringArea);
    }
}

TEST(FaceFromRegion, HoleWithoutWireIsCountedAndGivesNoFace)
{
    // The inner ring's points all merged into one place: the hole's loop has no extent.
    const std::unique_ptr<Region> pinched = ringRegion(72, 6, 0.4, 1.0, flat);
    for (vtkIdType i = 0; i < 72; ++i)
        pinched->points->SetPoint(i, 0.0, 0.0, 0.0);
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    const TopoDS_Face face = fitter.makeFaceFromRegion(pinched.get());
    EXPECT_TRUE(face.IsNull());
    EXPECT_EQ(fitter.holesLeftOut, 1);
}

TEST(SurfaceFitting, NoisyPatchNeverGetsMorePolesThanTargets)
{
    // Few points with noise far above the tolerance: a surface through all of them would need
    // more poles than there are targets and swing between them.
    const std::unique_ptr<Region> patch = gridRegion(4, 4, 1.0, 1.0, [](double x, double y) {
        return 0.2 * x * x + 0.05 * noiseAt(x, y);
    });
    const std::vector<vtkIdType> ids = {0, 1, 2, 3, 4, 9, 14, 19, 24, 23, 22, 21, 20, 15, 10, 5, 0};
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    TopoDS_Face face;
    testing::internal::CaptureStderr();
    const bool made = fitter.surfInf(static_cast<vtkIdType>(ids.size()), ids.data(), patch.get(), face);
    const std::string trace = testing::internal::GetCapturedStderr();
    ASSERT_NE(fitter.targetPoints, nullptr);
    EXPECT_NE(trace.find("refineSimple "), std::string::npos);
    if (made) {
        const Handle(Geom_BSplineSurface) surface
            = Handle(Geom_BSplineSurface)::DownCast(BRep_Tool::Surface(face));
        ASSERT_FALSE(surface.IsNull());
        EXPECT_LE(surface->NbUPoles() * surface->NbVPoles(), fitter.targetPoints->GetNumberOfPoints());
    } else {
        EXPECT_TRUE(face.IsNull());
    }
}

TEST(FaceFromRegion, LongBoundaryWithMixedOrientationIsOneLoop)
{
    // 1200 boundary edges, more than one default stripper polyline holds; every other
    // triangle is reversed, which must not make its edges boundary edges.
    const std::unique_ptr<Region> disc = ringRegion(1200, 1, 0.0, 1.0, flat);
    auto mixed = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < disc->polys->GetNumberOfCells(); ++k) {
        disc->polys->GetCellAtId(k, npts, pts);
        const vtkIdType cell[3] = {pts[0], k % 2 ? pts[2] : pts[1], k % 2 ? pts[1] : pts[2]};
        mixed->InsertNextCell(3, cell);
    }
    disc->polys = mixed;
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    const TopoDS_Face face = fitter.makeFaceFromRegion(disc.get());
    ASSERT_FALSE(face.IsNull());
    EXPECT_EQ(subshapeCount(face, TopAbs_WIRE), 1);
    EXPECT_TRUE(BRepCheck_Analyzer(face).IsValid());
}

TEST(FaceFromRegion, ClosedSurfaceGivesNoFace)
{
    // An octahedron.
    Region closed;
    closed.points = vtkSmartPointer<vtkPoints>::New();
    const double corners[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& p : corners)
        closed.points->InsertNextPoint(p);
    closed.polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType faces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                                   {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    for (const auto& cell : faces)
        closed.polys->InsertNextCell(3, cell);
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    EXPECT_TRUE(fitter.makeFaceFromRegion(&closed).IsNull());
}
