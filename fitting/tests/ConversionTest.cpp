#include "GeneratedRegions.h"

#include "app/MyApplication.h"
#include "app/PreferencesDlg.h"
#include "fitting/NurbsFitter.h"
#include "regions/CadDocWidget.h"
#include "support/MainWindowTest.h"

#include <BRepCheck_Analyzer.hxx>
#include <QLineEdit>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

int countLines(const std::string& text, const std::string& start)
{
    int count = 0;
    for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1))
        if (at == 0 || text[at - 1] == '\n')
            ++count;
    return count;
}

QStringList names(const std::vector<Region*>& regions)
{
    QStringList list;
    for (const Region* region : regions)
        list << region->name;
    return list;
}

} // namespace

class Conversion : public MainWindowTest
{
protected:
    std::vector<Region*>& cadRegions() { return window->cadDoc->regions; }
};

TEST_F(Conversion, OpenPatchGivesOneCadFaceNamedLikeIt)
{
    for (auto height : {flat, paraboloid}) {
        const std::unique_ptr<Region> patch = ringRegion(32, 6, 0.0, 1.0, height);
        const std::vector<double> before = coordinates(patch->points);
        const size_t existing = cadRegions().size();
        NurbsFitter fitter;
        fitter.convertRegion(patch.get());
        ASSERT_EQ(cadRegions().size(), existing + 1);
        const Region* face = cadRegions().back();
        EXPECT_EQ(face->name, "ring");
        EXPECT_TRUE(face->isCadFace);
        EXPECT_NE(face->actor, nullptr);
        EXPECT_TRUE(face->hasColor());
        ASSERT_EQ(face->shape.ShapeType(), TopAbs_FACE);
        EXPECT_TRUE(BRepCheck_Analyzer(face->shape).IsValid());
        double bounds[6];
        face->points->GetBounds(bounds);
        EXPECT_NEAR(bounds[0], -1.0, 0.02);
        EXPECT_NEAR(bounds[1], 1.0, 0.02);
        EXPECT_NEAR(bounds[5], height(1.0, 0.0), 0.02);
        EXPECT_EQ(coordinates(patch->points), before);
        EXPECT_EQ(fitter.piecesLeftOut, 0);
    }
}

TEST_F(Conversion, ClosedSurfaceIsCutAcrossItsLongestSideAndEachHalfConverted)
{
    // A sphere's three equal sides give a cut across x; an ellipsoid long in z is cut across z.
    const struct {
        double c;
        int axis;
    } cases[] = {{1.0, 0}, {1.5, 2}};
    for (const auto& shape : cases) {
        for (Region* region : cadRegions())
            delete region;
        cadRegions().clear();
        const std::unique_ptr<Region> closed = ellipsoidRegion(24, 12, 1.0, 1.0, shape.c);
        const std::vector<double> before = coordinates(closed->points);
        NurbsFitter fitter;
        testing::internal::CaptureStderr();
        fitter.convertRegion(closed.get());
        const std::string trace = testing::internal::GetCapturedStderr();
        ASSERT_EQ(names(cadRegions()), QStringList({"sphere1", "sphere2"}));
        EXPECT_EQ(countLines(trace, "recursiveSubdivide\nsphere\n"), 1);
        EXPECT_EQ(countLines(trace, "separateAreas group numRegions = "), 1);
        EXPECT_EQ(countLines(trace, "separateAreas group numRegions = 2\n"), 1);
        const double tolerance = 0.05 * shape.c;
        double above[6], below[6];
        cadRegions()[0]->points->GetBounds(above);
        cadRegions()[1]->points->GetBounds(below);
        EXPECT_GT(above[2 * shape.axis], -tolerance);
        EXPECT_LT(below[2 * shape.axis + 1], tolerance);
        for (int axis = 0; axis < 3; ++axis) {
            if (axis != shape.axis)
                EXPECT_LT(above[2 * axis], -0.9) << axis;
        }
        EXPECT_EQ(coordinates(closed->points), before);
        EXPECT_EQ(fitter.piecesLeftOut, 0);
    }
}

TEST_F(Conversion, SubdivisionStopsAtItsDepthBound)
{
    // Two triangles folded at a right angle along the y axis: with no curved fit accepted, every
    // piece across the fold stays unconvertible however small it is cut.
    window->preferences->edgeToleranceEdit->setText("0");
    Region fold;
    fold.name = "fold";
    fold.points = vtkSmartPointer<vtkPoints>::New();
    const double corners[4][3] = {{0, 0, 0}, {0, 1, 0}, {1, 0.5, 0}, {0, 0.5, 1}};
    for (const auto& p : corners)
        fold.points->InsertNextPoint(p);
    fold.polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType triangles[2][3] = {{0, 2, 1}, {0, 1, 3}};
    for (const auto& cell : triangles)
        fold.polys->InsertNextCell(3, cell);
    NurbsFitter fitter;
    testing::internal::CaptureStderr();
    fitter.convertRegion(&fold);
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_GT(fitter.piecesLeftOut, 0);
    EXPECT_EQ(countLines(trace, "recursiveSubdivide: depth limit"), fitter.piecesLeftOut);
    const int cuts = countLines(trace, "separateAreas group numRegions = ");
    EXPECT_GT(cuts, NurbsFitter::maximumSubdivisionDepth);
    EXPECT_LT(cuts, 1 << NurbsFitter::maximumSubdivisionDepth);
    // The pieces that lie on one side of the fold are flat and converted.
    ASSERT_FALSE(cadRegions().empty());
    for (const Region* face : cadRegions())
        EXPECT_TRUE(face->name.startsWith("fold")) << face->name.toStdString();
}
