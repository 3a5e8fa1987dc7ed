#include "regions/CadDocWidget.h"
#include "regions/CadImport.h"
#include "regions/Region.h"
#include "platform/ThreadStop.h"
#include "regions/tests/CadFileFixtures.h"
#include "support/MainWindowTest.h"
#include "support/ReaderSink.h"

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <BRepLib.hxx>
#include <BRep_Tool.hxx>
#include <BinTools.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Line.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <vtkCellArray.h>

#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A 10 x 10 mm plate with four round holes of radius 1, whose hole wires run the same way as
// its outline (a writer that forgot to reverse them).
TopoDS_Shape plateWithUnreversedHoles()
{
    BRepBuilderAPI_MakeFace plate(gp_Pln(), 0.0, 10.0, 0.0, 10.0);
    for (const double x : {2.5, 7.5})
        for (const double y : {2.5, 7.5}) {
            const gp_Circ circle(gp_Ax2(gp_Pnt(x, y, 0.0), gp::DZ()), 1.0);
            plate.Add(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(circle)).Wire());
        }
    return plate.Face();
}

// The plate with one hole of radius 1 centred at (x, 5), reversed as a hole should be.
TopoDS_Shape plateWithOneHoleAt(double x)
{
    BRepBuilderAPI_MakeFace plate(gp_Pln(), 0.0, 10.0, 0.0, 10.0);
    TopoDS_Wire hole =
        BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(gp_Pnt(x, 5.0, 0.0), gp::DZ()), 1.0))).Wire();
    hole.Reverse();
    plate.Add(hole);
    return plate.Face();
}

// The face of the plane bounded by the wire, taken as it is.
TopoDS_Shape planeFaceOf(const TopoDS_Wire& wire)
{
    return BRepBuilderAPI_MakeFace(gp_Pln(), wire, Standard_True).Face();
}

// A 10 x 10 mm square whose edges do not meet: each has vertices of its own, and the last one
// stops short of where the first begins by the gap.
TopoDS_Shape squareWithAGap(double gap)
{
    const gp_Pnt corners[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, gap, 0}};
    BRep_Builder builder;
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    for (int i = 0; i < 4; ++i)
        builder.Add(wire, BRepBuilderAPI_MakeEdge(corners[i], corners[i + 1]).Edge());
    return planeFaceOf(wire);
}

// The same square with its edges joined but listed out of order.
TopoDS_Shape squareOutOfOrder()
{
    BRepBuilderAPI_MakePolygon square(gp_Pnt(0, 0, 0), gp_Pnt(10, 0, 0), gp_Pnt(10, 10, 0), gp_Pnt(0, 10, 0),
                                      Standard_True);
    std::vector<TopoDS_Shape> edges;
    for (TopExp_Explorer it(square.Wire(), TopAbs_EDGE); it.More(); it.Next())
        edges.push_back(it.Current());
    BRep_Builder builder;
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    for (const int i : {0, 2, 1, 3})
        builder.Add(wire, edges[size_t(i)]);
    wire.Closed(Standard_True);
    return planeFaceOf(wire);
}

// A face of the plane round the unit circle with as many edges, each a cubic through points
// from its vertex on past the next vertex by half a step and back to it, wiggling out and in
// with the waves the other way round from its neighbours: every edge runs back over itself,
// crossing itself at every wave, and the fixer's search for those crossings asks nothing for
// seconds.
TopoDS_Shape faceOfEdgesRunningBack(int edges, int waves)
{
    BRep_Builder builder;
    std::vector<TopoDS_Vertex> vertices(static_cast<size_t>(edges));
    for (int i = 0; i < edges; ++i) {
        const double a = 2.0 * M_PI * i / edges;
        builder.MakeVertex(vertices[size_t(i)], gp_Pnt(std::cos(a), std::sin(a), 0.0), 1e-7);
    }
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    const int points = 20 * waves + 21, degree = 3;
    TColStd_Array1OfReal knots(1, points - degree + 1);
    TColStd_Array1OfInteger multiplicities(1, knots.Length());
    for (int k = 1; k <= knots.Length(); ++k) {
        knots(k) = k - 1;
        multiplicities(k) = k == 1 || k == knots.Length() ? degree + 1 : 1;
    }
    const double step = 2.0 * M_PI / edges;
    for (int i = 0; i < edges; ++i) {
        TColgp_Array1OfPnt poles(1, points);
        for (int k = 0; k < points; ++k) {
            const double t = double(k) / (points - 1);
            const double a = t < 0.8 ? step * (i + 1.5 * t / 0.8) : step * (i + 1.0 + 0.5 * (1.0 - t) / 0.2);
            const double wave = k == 0 || k == points - 1 ? 0.0 : 0.02 * std::sin(waves * M_PI * t);
            const double r = 1.0 + (i % 2 ? wave : -wave);
            poles(k + 1) = gp_Pnt(r * std::cos(a), r * std::sin(a), 0.0);
        }
        const Handle(Geom_BSplineCurve) curve = new Geom_BSplineCurve(poles, knots, multiplicities, degree);
        const TopoDS_Vertex& next = vertices[size_t((i + 1) % edges)];
        builder.Add(wire, BRepBuilderAPI_MakeEdge(curve, vertices[size_t(i)], next).Edge());
    }
    const TopoDS_Face face = BRepBuilderAPI_MakeFace(gp_Pln(), wire, Standard_True).Face();
    for (TopExp_Explorer it(face, TopAbs_EDGE); it.More(); it.Next())
        BRepLib::BuildPCurveForEdgeOnPlane(TopoDS::Edge(it.Current()), face);
    return face;
}

// The shape as OpenCASCADE's binary format writes it, every number to the bit.
std::string bytesOf(const TopoDS_Shape& shape)
{
    std::ostringstream stream;
    BinTools::Write(shape, stream);
    return stream.str();
}

// A face as it comes in: its area and its number of edges.
struct HealedFace
{
    double area;
    int edges;
};

struct HealingCase
{
    const char* name;
    std::function<TopoDS_Shape()> face;
    std::vector<HealedFace> healed;
    // OpenCASCADE's IGES writer cannot write every broken face.
    bool iges;
};

std::vector<HealingCase> healingCases()
{
    const double holes = 4.0 * M_PI;
    return {{"unreversed holes", plateWithUnreversedHoles, {{100.0 - holes, 8}}, true},
            {"gap", [] { return squareWithAGap(0.004); }, {{100.0, 4}}, false},
            // Wider than the healing's precision, as OpenCASCADE's own transfer closes it.
            {"gap of 0.3 mm", [] { return squareWithAGap(0.3); }, {{100.0, 4}}, false},
            {"edges out of order", squareOutOfOrder, {{100.0, 4}}, true},
            // Split where the wires cross: the plate, its side cut in three, and the hole's disc.
            {"hole across the side", [] { return plateWithOneHoleAt(10.0); }, {{100.0, 6}, {M_PI, 3}}, true},
            // A face of its own for the hole: the plate, and the hole's disc.
            {"hole beside the outline", [] { return plateWithOneHoleAt(15.0); }, {{100.0, 4}, {M_PI, 1}}, true}};
}

double areaOf(const TopoDS_Shape& shape)
{
    GProp_GProps props;
    BRepGProp::SurfaceProperties(shape, props);
    return props.Mass();
}

int edgeCount(const TopoDS_Shape& shape)
{
    int n = 0;
    for (TopExp_Explorer it(shape, TopAbs_EDGE); it.More(); it.Next())
        ++n;
    return n;
}

// A triangle on the plane z = 0 with its corner at the origin, where its side along the x axis
// and its side from 35° come together: that side's line overshoots the corner, crossing the x axis
// 0.02 beside it and ending 0.014 off it, within the corner vertex's tolerance of 0.03, as fitted
// curves meet on a face that lies off them by the fit's error.
TopoDS_Face triangleWithSidesCrossingBesideACorner()
{
    const double slant = 35.0 * M_PI / 180.0, crossing = 0.02, below = 0.005;
    const gp_Pnt corner(0, 0, 0), end(10, 0, 0), top(10 * std::cos(slant), 10 * std::sin(slant), 0);
    const gp_Pnt overshoot(crossing - below * (top.X() - crossing) / top.Y(), -below, 0);
    TopoDS_Vertex atCorner = BRepBuilderAPI_MakeVertex(corner), atEnd = BRepBuilderAPI_MakeVertex(end),
                  atTop = BRepBuilderAPI_MakeVertex(top);
    BRep_Builder().UpdateVertex(atCorner, 0.03);
    const Handle(Geom_Line) slanted = new Geom_Line(top, gp_Dir(gp_Vec(top, overshoot)));
    BRepBuilderAPI_MakeWire wire(BRepBuilderAPI_MakeEdge(slanted, atTop, atCorner, 0.0, top.Distance(overshoot)),
                                 BRepBuilderAPI_MakeEdge(atCorner, atEnd), BRepBuilderAPI_MakeEdge(atEnd, atTop));
    return BRepBuilderAPI_MakeFace(gp_Pln(), wire.Wire());
}

class CadImportHealing : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        resetShapeSequences();
        ASSERT_TRUE(dir.isValid());
    }

    QTemporaryDir dir;
};

} // namespace

// Faces that a careless writer leaves broken come in healed from either exchange format: the
// holes cut out of the plate, the outline closed and in order, wires that cross split where
// they cross, a hole outside the outline made a face of its own.
TEST_F(CadImportHealing, BrokenFacesComeInHealedFromStepAndIges)
{
    for (const HealingCase& healing : healingCases())
        for (const bool iges : {false, true}) {
            if (iges && !healing.iges)
                continue;
            SCOPED_TRACE(std::string(healing.name) + (iges ? " in IGES" : " in STEP"));
            const QString path = dir.filePath(iges ? "face.igs" : "face.step");
            if (iges)
                writeIges(path, healing.face());
            else
                writeStep(path, {healing.face()});
            const size_t before = window->cadDoc->regions.size();
            ReaderSink sink;
            ASSERT_TRUE(iges ? readIgesFile(path, sink.report()) : readStepFile(path, sink.report()));
            EXPECT_EQ(sink.errors.join("\n").toStdString(), "");
            ASSERT_EQ(window->cadDoc->regions.size(), before + healing.healed.size());
            for (size_t i = 0; i < healing.healed.size(); ++i) {
                const Region* region = window->cadDoc->regions[before + i];
                ASSERT_EQ(region->shape.ShapeType(), TopAbs_FACE);
                EXPECT_TRUE(BRepCheck_Analyzer(region->shape).IsValid());
                EXPECT_NEAR(areaOf(region->shape), healing.healed[i].area, 1e-3 * healing.healed[i].area);
                EXPECT_EQ(edgeCount(region->shape), healing.healed[i].edges);
                EXPECT_TRUE(region->polys && region->polys->GetNumberOfCells() > 0);
            }
        }
}

// The fixer asks no progress indicator within a face: a stop of the thread that never says so
// heals alike, on a thread of its own, and one that does ends a healing that runs long within
// seconds, leaving no shape.
TEST(ShapeHealing, AStopEndsALongHealingWithinSecondsAndOtherwiseHealsAlike)
{
    constexpr double precision = 1e-3;
    TopoDS_Shape alone = faceOfEdgesRunningBack(4, 10), stopped = faceOfEdgesRunningBack(4, 10);
    healShape(alone, precision, precision);
    {
        const ThreadStop never([] { return false; });
        healShape(stopped, precision, precision);
    }
    ASSERT_FALSE(stopped.IsNull());
    EXPECT_NE(bytesOf(alone), bytesOf(faceOfEdgesRunningBack(4, 10))) << "the healing changed nothing";
    EXPECT_EQ(bytesOf(stopped), bytesOf(alone));

    TopoDS_Shape face = faceOfEdgesRunningBack(24, 40);
    const auto start = std::chrono::steady_clock::now();
    {
        const ThreadStop stop(
            [&start] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(200); });
        healShape(face, precision, precision);
    }
    // Left to end, the healing gives a face; a quarter of the suite's limit per test only catches a hang.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(45)) << "the stop must end it";
    EXPECT_TRUE(face.IsNull());
}

// Two sides crossing beside the corner they share, within its tolerance, make a valid face that
// the fixer trims back to the crossing, moving the corner 0.02 along: kept, the corner stays
// where the faces beside have it, and the face stays valid.
TEST(ShapeHealing, KeptCornersStayWhereTheirSidesCrossBesideThem)
{
    const TopoDS_Face built = triangleWithSidesCrossingBesideACorner();
    ASSERT_TRUE(BRepCheck_Analyzer(built).IsValid());
    const auto cornerMoves = [](const TopoDS_Shape& face) {
        double nearest = 1e300;
        for (TopExp_Explorer it(face, TopAbs_VERTEX); it.More(); it.Next())
            nearest = std::min(nearest, BRep_Tool::Pnt(TopoDS::Vertex(it.Current())).Distance(gp::Origin()));
        return nearest;
    };
    for (const bool keepCorners : {false, true}) {
        TopoDS_Shape healed = BRepBuilderAPI_Copy(built).Shape();
        healShape(healed, 0.01, 0.01, keepCorners);
        ASSERT_FALSE(healed.IsNull());
        EXPECT_TRUE(BRepCheck_Analyzer(healed).IsValid()) << keepCorners;
        if (keepCorners)
            EXPECT_LT(cornerMoves(healed), 1e-9);
        else
            EXPECT_NEAR(cornerMoves(healed), 0.02, 1e-6);
    }
}
