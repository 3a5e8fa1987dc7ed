/*
 * Checks what a Region builds from an Open CASCADE shape: triangles, a parameter grid, sampled
 * edges with a colour for every segment, and the actors that draw them. The tests build regions or
 * groups from small primitives and compare their arrays with counts worked out by hand, taking the
 * expected edge colours from the preferences of the fixture's window. An edge is sampled at 50
 * points, which gives 49 segments, and a grid has 50 by 50 points, so most expected numbers are
 * multiples of these.
 */
#include "app/MyQVTKWidget.h"
#include "app/PreferencesDlg.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/MainWindowTest.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <vtkActor.h>
#include <vtkAlgorithm.h>
#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkMapper.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPoints.h>
#include <vtkProperty.h>
#include <vtkUnsignedCharArray.h>

namespace {

// GetTuple hands the stored components out as doubles, so they are cast back to int. The result is
// opaque, and since QColor equality includes alpha it can only match an opaque preference colour.
QColor segmentColor(const Region& region, vtkIdType segment)
{
    double rgb[3];
    region.edgeColors->GetTuple(segment, rgb);
    return QColor(int(rgb[0]), int(rgb[1]), int(rgb[2]));
}

// Scans one tuple per drawn segment. A result equal to the number of tuples proves that the whole
// outline has one colour.
int segmentsOfColor(const Region& region, const QColor& color)
{
    int count = 0;
    for (vtkIdType s = 0; s < region.edgeColors->GetNumberOfTuples(); ++s)
        if (segmentColor(region, s) == color)
            ++count;
    return count;
}

} // namespace

using CadRegion = MainWindowTest;

TEST_F(CadRegion, BoxBecomesSixSharedEdgedFacesOfOneColour)
{
    const QColor shared = window->preferences->nurbsSharedEdgeColor;
    RegionGroup group(BRepPrimAPI_MakeBox(10, 20, 30).Shape());
    EXPECT_TRUE(group.name.isEmpty());
    // An assertion rather than an expectation, because the loop below indexes six regions.
    ASSERT_EQ(group.regions.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const Region& face = *group.regions[i];
        EXPECT_EQ(face.name, QString("surface%1").arg(i + 1));
        EXPECT_TRUE(face.isCadFace);
        // A flat rectangle needs at least two triangles; the mesher is free to make more.
        EXPECT_GE(face.polys->GetNumberOfCells(), 2);
        ASSERT_NE(face.actor, nullptr);
        ASSERT_NE(face.gridActor, nullptr);
        EXPECT_EQ(face.gridPoints->GetNumberOfPoints(), 2500);
        EXPECT_FALSE(face.gridActor->GetPickable());
        // Each of the four edges brings its own 50 points, so corners are stored once per edge and
        // not merged: 200 points and 196 segments.
        EXPECT_EQ(face.edgePoints->GetNumberOfPoints(), 4 * 50);
        EXPECT_EQ(face.edgeColors->GetNumberOfTuples(), 4 * 49);
        // Every edge of a box borders two faces, so all 196 segments take the shared colour
        // although each face is a region of its own.
        EXPECT_EQ(segmentsOfColor(face, shared), 4 * 49);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(face.color[c], group.regions[0]->color[c]);
        // The triangulation is dropped from the face once copied.
        TopLoc_Location location;
        EXPECT_TRUE(BRep_Tool::Triangulation(TopoDS::Face(face.shape), location).IsNull());
    }
    EXPECT_DOUBLE_EQ(group.regions[0]->edgeActor->GetProperty()->GetLineWidth(),
                     window->preferences->cadFaceEdgeThickSpinBox->value());
}

// A group's faces get their drawn surfaces (the normals run) while the faces are sampled side by
// side: the first frame has nothing left to run, the surfaces are what a rebuilt actor draws, and
// they still follow their points.
TEST_F(CadRegion, FacesComeWithTheirSurfacesRunAndFollowTheirPoints)
{
    RegionGroup group(BRepPrimAPI_MakeCylinder(5, 10).Shape());
    ASSERT_EQ(group.regions.size(), 3u);
    for (Region* face : group.regions) {
        SCOPED_TRACE(face->name.toStdString());
        vtkMapper* mapper = face->actor->GetMapper();
        vtkDataObject* drawn = mapper->GetInputAlgorithm()->GetOutputDataObject(0);
        // Read before Update: a filter that ran would stamp its output with a newer time, so an
        // equal time afterwards means nothing was executed.
        const vtkMTimeType ran = drawn->GetMTime();
        mapper->Update();
        EXPECT_EQ(drawn->GetMTime(), ran) << "the mapper found the surface up to date";
        // A deep copy keeps these values independent of the pipeline that the rebuild below may
        // replace.
        auto sampled = vtkSmartPointer<vtkPolyData>::New();
        sampled->DeepCopy(mapper->GetInput());

        face->buildRegionActor(true);
        // Brings the new mapper's input up to date, so that the data read from it next is filled.
        face->actor->GetMapper()->Update();
        vtkPolyData* rebuilt = vtkPolyData::SafeDownCast(face->actor->GetMapper()->GetInput());
        ASSERT_TRUE(rebuilt);
        ASSERT_EQ(rebuilt->GetNumberOfPoints(), sampled->GetNumberOfPoints());
        ASSERT_EQ(rebuilt->GetNumberOfPolys(), sampled->GetNumberOfPolys());
        vtkDataArray* normals = rebuilt->GetPointData()->GetNormals();
        vtkDataArray* sampledNormals = sampled->GetPointData()->GetNormals();
        ASSERT_TRUE(normals && sampledNormals);
        for (vtkIdType i = 0; i < rebuilt->GetNumberOfPoints(); ++i)
            for (int k = 0; k < 3; ++k) {
                // GetPoint(i) returns a pointer into a buffer of the points it is called on.
                // Comparing two calls in one expression works because the two data sets hold
                // separate points.
                EXPECT_EQ(rebuilt->GetPoint(i)[k], sampled->GetPoint(i)[k]);
                EXPECT_EQ(normals->GetComponent(i, k), sampledNormals->GetComponent(i, k));
            }
    }
    // Starts from regions whose actors were not rebuilt, so the surface made during sampling is
    // the one that has to follow its points.
    RegionGroup fresh(BRepPrimAPI_MakeCylinder(5, 10).Shape());
    Region* moved = fresh.regions[1];
    moved->points->SetPoint(0, 1.0, 2.0, 40.0);
    // SetPoint does not change the modification time. Without this call the pipeline would take
    // the old surface for current and Update would do nothing.
    moved->points->Modified();
    vtkMapper* mapper = moved->actor->GetMapper();
    mapper->Update();
    // Index 5 is the largest z. The cylinder ends at 10, so 40 can only come from the moved point.
    EXPECT_DOUBLE_EQ(mapper->GetInput()->GetBounds()[5], 40.0);
}

TEST_F(CadRegion, LoneFaceDrawsItsEdgesInTheFaceEdgeColourOverItsParameterGrid)
{
    const QColor faceEdge = window->preferences->nurbsFaceEdgeColor;
    Region face(BRepBuilderAPI_MakeFace(gp_Pln(), -1.0, 3.0, 0.0, 2.0).Face());
    ASSERT_NE(face.actor, nullptr);
    // The shape holds no second face to share an edge with, so the whole outline takes the face
    // edge colour.
    EXPECT_EQ(segmentsOfColor(face, faceEdge), face.edgeColors->GetNumberOfTuples());
    EXPECT_EQ(face.edgeColors->GetNumberOfTuples(), 4 * 49);
    // On the default plane u runs along x and v along y from the origin, so the bounds of the grid
    // equal the parameter limits given to MakeFace.
    double bounds[6];
    face.gridPoints->GetBounds(bounds);
    EXPECT_NEAR(bounds[0], -1.0, 1e-12);
    EXPECT_NEAR(bounds[1], 3.0, 1e-12);
    EXPECT_NEAR(bounds[2], 0.0, 1e-12);
    EXPECT_NEAR(bounds[3], 2.0, 1e-12);
    double first[3], last[3];
    face.gridPoints->GetPoint(0, first);
    face.gridPoints->GetPoint(1, last);
    // 50 samples across a width of 4 are 4/49 apart, about 0.0816. If v ran fastest, the first two
    // points would have the same x and the difference would be 0.
    EXPECT_NEAR(last[0] - first[0], 4.0 / 49, 1e-6) << "u runs fastest";
}

TEST_F(CadRegion, CylinderSeamCountsAsShared)
{
    const QColor shared = window->preferences->nurbsSharedEdgeColor;
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(1.0, 2.0).Shape();
    TopoDS_Face lateral;
    for (TopExp_Explorer it(cylinder, TopAbs_FACE); it.More(); it.Next()) {
        // The explorer visits the seam once per orientation, so the lateral face counts 4 edges,
        // two circles and the seam twice, while a cap counts 1.
        int edges = 0;
        for (TopExp_Explorer e(it.Current(), TopAbs_EDGE); e.More(); e.Next())
            ++edges;
        if (edges == 4)
            lateral = TopoDS::Face(it.Current());
    }
    ASSERT_FALSE(lateral.IsNull());
    // The region gets the lateral face without the caps, so the circles have no second face here
    // and only the seam can count as shared: 98 of 196 segments.
    Region face(lateral);
    ASSERT_EQ(face.edgeColors->GetNumberOfTuples(), 4 * 49);
    // Seam visited twice and listed twice by its own face: shared; the two circles are not.
    EXPECT_EQ(segmentsOfColor(face, shared), 2 * 49);
}

TEST_F(CadRegion, WireDrawsOnlyItsEdges)
{
    // Three sides of a unit square, left open. No face is involved, so there is nothing to
    // triangulate and no surface actor.
    BRepBuilderAPI_MakeWire wire(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Edge(),
                                 BRepBuilderAPI_MakeEdge(gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0)).Edge(),
                                 BRepBuilderAPI_MakeEdge(gp_Pnt(1, 1, 0), gp_Pnt(0, 1, 0)).Edge());
    Region region(wire.Wire());
    EXPECT_FALSE(region.isCadFace);
    EXPECT_EQ(region.points, nullptr);
    EXPECT_EQ(region.actor, nullptr);
    // Three edges of 50 points give 150 points and 3 * 49 = 147 segments.
    EXPECT_EQ(region.edgePoints->GetNumberOfPoints(), 150);
    EXPECT_EQ(region.edgeColors->GetNumberOfTuples(), 147);
    EXPECT_EQ(segmentsOfColor(region, window->preferences->nurbsFaceEdgeColor), 147);
    EXPECT_EQ(region.color[0], 1.0f);
    EXPECT_EQ(region.color[2], 1.0f);

    Region circle(BRepBuilderAPI_MakeEdge(gp_Circ(gp::XOY(), 2.0)).Edge());
    ASSERT_EQ(circle.edgePoints->GetNumberOfPoints(), 50);
    double first[3], last[3];
    circle.edgePoints->GetPoint(0, first);
    circle.edgePoints->GetPoint(49, last);
    // A full circle ends where it began, so the first and the 50th sample coincide up to rounding;
    // the closing point is stored, not dropped.
    EXPECT_NEAR(first[0], last[0], 1e-12);
    EXPECT_NEAR(first[1], last[1], 1e-12);
}

TEST_F(CadRegion, FacesTakeConsecutivePaletteColours)
{
    Region first(BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face());
    Region second(BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face());
    // The index has moved on by one for each face, so after two faces the second used index - 1
    // and the first index - 2. Counting back from the current value keeps the test independent of
    // how many colours were taken earlier.
    const auto expected = MyQVTKWidget::paletteColor(g_paletteIndex - 1);
    EXPECT_EQ(second.color[0], expected[0]);
    EXPECT_EQ(second.color[1], expected[1]);
    EXPECT_EQ(second.color[2], expected[2]);
    const auto before = MyQVTKWidget::paletteColor(g_paletteIndex - 2);
    EXPECT_EQ(first.color[0], before[0]);
    EXPECT_EQ(first.color[1], before[1]);
    EXPECT_EQ(first.color[2], before[2]);
}
