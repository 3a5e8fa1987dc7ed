#include "ConversionChecks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>

#include "app/MyApplication.h"
#include "app/MyQVTKWidget.h"
#include "app/PreferencesDlg.h"
#include "fitting/NurbsFitter.h"
#include "platform/ThreadHandOff.h"
#include "platform/ThreadStop.h"
#include "regions/CadDocWidget.h"
#include "support/AllocationFailure.h"
#include "support/MainWindowTest.h"
#include "support/ThreadStartFailure.h"

#include "regions/PolyDocWidget.h"
#include "regions/RegionGroup.h"
#include "ui_PolyDocFrame.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <Geom_BSplineSurface.hxx>
#include <GProp_GProps.hxx>
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QTreeWidget>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>
#include <gp_XYZ.hxx>
#include <gtest/gtest.h>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkUnsignedCharArray.h>
#include <vtkStaticCellLocator.h>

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

// The faces of the regions converted side by side on as many threads, sharing their borders.
std::vector<Region*> convertedSideBySide(NurbsFitter& fitter, const std::vector<Region*>& regions, int threads)
{
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    fitter.shareBorders(regions);
    std::vector<Region*> faces;
    fitter.convertRegions(regions, faces, pool);
    return faces;
}

// A wall of 36 sectors and the rings of quads round the z axis between its own rim at height
// own and the rim of radius 1 at z = 1 it shares with the wall stacked on it. Its own rim rises
// by 0.01 per unit of x, so that it is the larger, and has its point at 10° moved to the angle
// (degrees), so that its segment from 0° is its longest.
std::unique_ptr<Region> stackedWall(double own, double moved, int rings)
{
    auto region = emptyRegion("wall");
    constexpr int sectors = 36;
    for (int ring = 0; ring <= rings; ++ring) {
        const double z = own + (1.0 - own) * ring / rings;
        for (int s = 0; s < sectors; ++s) {
            const double a = (ring == 0 && s == 1 ? moved : 360.0 * s / sectors) * M_PI / 180.0;
            const double x = std::cos(a), y = std::sin(a);
            region->points->InsertNextPoint(x, y, ring == 0 ? z + 0.01 * x : z);
        }
    }
    addRingBands(region->polys, 0, rings, sectors,
                 [](int ring, int s) -> vtkIdType { return vtkIdType(ring) * sectors + s % sectors; });
    region->buildRegionActor();
    return region;
}

// While it lives, the command converts one region after another.
class OneRegionAtATime
{
public:
    OneRegionAtATime() { QThreadPool::globalInstance()->setMaxThreadCount(1); }
    OneRegionAtATime(const OneRegionAtATime&) = delete;
    OneRegionAtATime& operator=(const OneRegionAtATime&) = delete;
    ~OneRegionAtATime() { QThreadPool::globalInstance()->setMaxThreadCount(threads); }

private:
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
};

// Noisy dishes named dish0, dish1, ..., kept in dishes.
std::vector<Region*> namedDishes(int count, std::vector<std::unique_ptr<Region>>& dishes)
{
    std::vector<Region*> chosen;
    for (int i = 0; i < count; ++i) {
        dishes.push_back(noisyDish(0.3));
        dishes.back()->name = "dish" + QString::number(i);
        chosen.push_back(dishes.back().get());
    }
    return chosen;
}

// Checks that the run cancelled lists every region chosen, in order, as either cut short or not
// converted; returns how many were cut short.
int expectEachListedAfterCancel(const NurbsFitter& fitter, const std::vector<Region*>& chosen)
{
    EXPECT_TRUE(fitter.cancelled);
    EXPECT_EQ(fitter.losses.size(), chosen.size());
    int cutShort = 0;
    for (size_t i = 0; i < std::min(chosen.size(), fitter.losses.size()); ++i) {
        const NurbsFitter::Loss& loss = fitter.losses[i];
        EXPECT_EQ(loss.region, chosen[i]->name);
        EXPECT_NE(loss.cutShort, loss.untouched) << loss.region.toStdString();
        cutShort += loss.cutShort;
    }
    return cutShort;
}

} // namespace

TEST_F(Conversion, OpenPatchGivesOneCadFaceNamedLikeIt)
{
    for (auto height : {flat, paraboloid}) {
        const std::unique_ptr<Region> patch = ringRegion(32, 6, 0.0, 1.0, height);
        const std::vector<double> before = coordinates(patch->points);
        const size_t existing = cadRegions().size();
        NurbsFitter fitter(edgeTolerance(), dihedralAngle());
        fitter.convertRegion(patch.get(), cadRegions());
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

TEST_F(Conversion, CoarseCurvedPatchWithInnerPointsIsOneFace)
{
    // Three rings of 24 points: the inner points carry the surface, the flat triangles' centres
    // lie below it by their sag.
    for (const double radius : {1.0, 1.5, 2.0}) {
        const std::unique_ptr<Region> patch = ringRegion(24, 3, 0.0, radius, paraboloid);
        const size_t existing = cadRegions().size();
        NurbsFitter fitter(edgeTolerance(), dihedralAngle());
        fitter.convertRegion(patch.get(), cadRegions());
        EXPECT_EQ(cadRegions().size(), existing + 1) << radius;
        EXPECT_TRUE(fitter.losses.empty()) << fitter.lossReport().toStdString();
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
        NurbsFitter fitter(edgeTolerance(), dihedralAngle());
        testing::internal::CaptureStderr();
        fitter.convertRegion(closed.get(), cadRegions());
        const std::string trace = testing::internal::GetCapturedStderr();
        // Each half is converted whole, by one face or by the faces of its own cuts.
        const QStringList made = names(cadRegions());
        ASSERT_FALSE(made.isEmpty());
        const int firstOfBelow = int(std::find_if(made.begin(), made.end(), [](const QString& name) {
                                         return name.startsWith("sphere2");
                                     }) - made.begin());
        ASSERT_GT(firstOfBelow, 0) << made.join(" ").toStdString();
        ASSERT_LT(firstOfBelow, made.size()) << made.join(" ").toStdString();
        for (int i = 0; i < made.size(); ++i)
            EXPECT_TRUE(made[i].startsWith(i < firstOfBelow ? "sphere1" : "sphere2")) << made[i].toStdString();
        EXPECT_EQ(countLines(trace, "recursiveSubdivide\nsphere\n"), 1);
        EXPECT_EQ(countLines(trace, "separateAreas group numRegions = "), countLines(trace, "recursiveSubdivide\n"));
        EXPECT_EQ(trace.find("separateAreas group numRegions = "), trace.find("separateAreas group numRegions = 2\n"));
        const double tolerance = 0.05 * shape.c;
        // The bounds of the faces of each half.
        double above[6] = {1e300, -1e300, 1e300, -1e300, 1e300, -1e300}, below[6];
        std::copy(above, above + 6, below);
        for (int i = 0; i < made.size(); ++i) {
            double bounds[6];
            cadRegions()[size_t(i)]->points->GetBounds(bounds);
            double* half = i < firstOfBelow ? above : below;
            for (int axis = 0; axis < 3; ++axis) {
                half[2 * axis] = std::min(half[2 * axis], bounds[2 * axis]);
                half[2 * axis + 1] = std::max(half[2 * axis + 1], bounds[2 * axis + 1]);
            }
        }
        EXPECT_GT(above[2 * shape.axis], -tolerance);
        EXPECT_LT(below[2 * shape.axis + 1], tolerance);
        for (int axis = 0; axis < 3; ++axis) {
            if (axis != shape.axis) {
                EXPECT_LT(above[2 * axis], -0.9) << axis;
            }
        }
        EXPECT_EQ(coordinates(closed->points), before);
        EXPECT_EQ(fitter.piecesLeftOut, 0);
    }
}

TEST_F(Conversion, SpeckThatNoSurfaceFitsBecomesOnePlanarFacePerTriangle)
{
    // Two triangles folded at a right angle along the y axis, with no curved fit accepted:
    // halving them would make slivers that fail again, down to the depth bound.
    window->preferences->edgeToleranceEdit->setText("0");
    const std::unique_ptr<Region> fold = foldRegion();
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    testing::internal::CaptureStderr();
    fitter.convertRegion(fold.get(), cadRegions());
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countLines(trace, "recursiveSubdivide\n"), 0);
    EXPECT_EQ(names(cadRegions()), QStringList({"fold_1", "fold_2"}));
    EXPECT_EQ(fitter.piecesLeftOut, 0);
    EXPECT_TRUE(fitter.losses.empty()) << fitter.lossReport().toStdString();
}

TEST_F(Conversion, PiecesThatNoSurfaceFitsEndInPlanarFacesWithinTheDepthBound)
{
    // A grid folded along x = 0.9, with no curved fit accepted: the pieces across the fold are
    // cut until they are few triangles, each a planar face. Tilted against all three axes, its
    // pieces' boxes are as deep as they are wide, so that a cut halves their sides only every
    // third time: their pieces across the fold keep more cells down to the depth bound, and cut
    // on past it, they would spend the fits on ever more pieces across the fold.
    window->preferences->edgeToleranceEdit->setText("0");
    gp_Trsf tilted;
    tilted.SetRotation(gp_Ax1(gp_Pnt(0.0, 0.0, 0.0), gp_Dir(1.0, -1.0, 0.5)), 0.9);
    const struct {
        const char* grid;
        gp_Trsf placement;
    } cases[] = {{"along the axes", gp_Trsf()}, {"tilted", tilted}};
    for (const auto& c : cases) {
        const std::unique_ptr<Region> fold
            = named(gridRegion(20, 10, 2.0, 1.0, [](double x, double) { return std::max(0.0, x - 0.9); }), "fold");
        for (vtkIdType i = 0; i < fold->points->GetNumberOfPoints(); ++i) {
            const gp_Pnt placed = gp_Pnt(pointOf(fold->points, i)).Transformed(c.placement);
            fold->points->SetPoint(i, placed.X(), placed.Y(), placed.Z());
        }
        NurbsFitter fitter(edgeTolerance(), dihedralAngle());
        testing::internal::CaptureStderr();
        fitter.convertRegion(fold.get(), cadRegions());
        const std::string trace = testing::internal::GetCapturedStderr();
        const int cuts = countLines(trace, "separateAreas group numRegions = ");
        EXPECT_GT(cuts, 1) << c.grid;
        EXPECT_LT(cuts, 1 << NurbsFitter::maximumSubdivisionDepth) << c.grid;
        EXPECT_EQ(fitter.piecesLeftOut, 0) << c.grid;
        EXPECT_TRUE(fitter.losses.empty()) << c.grid << ": " << fitter.lossReport().toStdString();
        double area = 0.0;
        for (const Region* face : cadRegions()) {
            EXPECT_TRUE(face->name.startsWith("fold")) << face->name.toStdString();
            EXPECT_EQ(BRepAdaptor_Surface(TopoDS::Face(face->shape)).GetType(), GeomAbs_Plane) << face->name.toStdString();
            area += faceArea(face->shape);
        }
        EXPECT_NEAR(area, meshArea(fold.get()), 1e-6 * meshArea(fold.get())) << c.grid;
        for (Region* face : cadRegions())
            delete face;
        cadRegions().clear();
    }
}

TEST_F(Conversion, PieceAtTheDepthBoundIsCutAlongTheCreaseItHoldsBeforeItsTriangles)
{
    // A slightly noisy grid with a ridge across it that runs out into the flat at both ends, as
    // where a wall runs into a curved surface: no edge parts the grid, and the pieces along the
    // ridge fail down to the depth bound. Cut along the ridge there, each side is a face of its
    // own, not a planar face per triangle.
    const std::unique_ptr<Region> ridge = named(gridRegion(40, 20, 4.0, 2.0,
                                                           [](double x, double y) {
                                                               return 4.0 * std::sin(M_PI * x / 4.0)
                                                                          * std::abs(y - 0.63 - 0.19 * x)
                                                                      + 0.002 * noiseAt(x, y);
                                                           }),
                                                "ridge");
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    fitter.convertRegion(ridge.get(), cadRegions());
    EXPECT_TRUE(fitter.losses.empty()) << fitter.lossReport().toStdString();
    const auto triangles = std::count_if(cadRegions().begin(), cadRegions().end(),
                                         [](const Region* face) { return face->name.contains('_'); });
    EXPECT_LT(triangles, 10) << cadRegions().size() << " faces";
    double area = 0.0;
    for (const Region* face : cadRegions())
        area += faceArea(face->shape);
    EXPECT_NEAR(area, meshArea(ridge.get()), 0.01 * meshArea(ridge.get()));
}

TEST_F(Conversion, BoundOfFitsCoversTheLargestPiecesFirstAndFacesKeepTheOrderOfTheCuts)
{
    // A flat grid with one corner bent up, and no curved fit accepted: every piece round the
    // corner fails down to single triangles, every other piece is one planar face. Spent on the
    // corner's pieces first, the few fits would leave the grid all but uncovered.
    window->preferences->edgeToleranceEdit->setText("0");
    const std::unique_ptr<Region> bent = named(
        gridRegion(20, 10, 2.0, 1.0, [](double x, double y) { return std::max(0.0, 2.0 * (x + y - 2.95)); }), "bent");
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    fitter.settings.maximumFitsPerRegion = 10;
    fitter.convertRegion(bent.get(), cadRegions());
    ASSERT_EQ(fitter.losses.size(), 1u);
    EXPECT_TRUE(fitter.losses[0].fitBoundReached);
    // Each failed half leaves its other half, one face: all but a sixteenth is covered.
    EXPECT_LT(fitter.losses[0].uncoveredShare, 0.1) << fitter.lossReport().toStdString();
    // The later halves were fitted first, yet each piece's faces come before those of the
    // pieces after it, as the names say: one digit per cut, "1" before "2".
    const QStringList made = names(cadRegions());
    QStringList inOrderOfTheCuts = made;
    inOrderOfTheCuts.sort();
    EXPECT_GE(made.size(), 3);
    EXPECT_EQ(made, inOrderOfTheCuts);
}

TEST_F(Conversion, TrianglesWaitingAtTheBoundOfFitsStillBecomePlanarFaces)
{
    // A small grid with one corner bent up, and no curved fit accepted: the bound of fits is
    // reached with the triangles of the specks round the corner still waiting, the smallest
    // pieces. Each becomes a planar face all the same, so the grid is covered whole, and no more
    // fits are told than the bound.
    window->preferences->edgeToleranceEdit->setText("0");
    const std::unique_ptr<Region> bent = named(
        gridRegion(8, 4, 2.0, 1.0, [](double x, double y) { return std::max(0.0, 2.0 * (x + y - 2.55)); }), "bent");
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    constexpr int bound = 8;
    fitter.settings.maximumFitsPerRegion = bound;
    int told = 0;
    fitter.fitDone = [&](const Region&, int) { return ++told > 0; };
    testing::internal::CaptureStderr();
    fitter.convertRegion(bent.get(), cadRegions());
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countLines(trace, "conversion: " + std::to_string(bound) + " fits done for one region"), 1);
    EXPECT_EQ(told, bound);
    EXPECT_EQ(fitter.piecesLeftOut, 0);
    EXPECT_TRUE(fitter.losses.empty()) << fitter.lossReport().toStdString();
    double area = 0.0;
    int triangles = 0;
    for (const Region* face : cadRegions()) {
        area += faceArea(face->shape);
        triangles += face->name.contains('_');
    }
    EXPECT_GT(triangles, 0);
    EXPECT_NEAR(area, meshArea(bent.get()), 1e-6 * meshArea(bent.get()));
}

TEST_F(Conversion, ThinTriangleAlongABorderThatBowsPastItsSidesIsOneFaceOnThatBorder)
{
    // A thin triangle whose two short sides border a fan: the border turns so little at the
    // triangle's tip that one curve runs through it, bowing off both sides by more than the
    // triangle is high. The triangle's face takes that curve as the fan's does and is a third
    // larger than the triangle, yet a planar face of one triangle cannot fold: it stands for
    // the triangle, and the two faces cover the pair edge to edge.
    auto tip = emptyRegion("tip");
    auto fan = emptyRegion("fan");
    constexpr int top = 10;
    for (Region* region : {tip.get(), fan.get()}) {
        region->points->InsertNextPoint(0.0, 0.0, 0.0);
        region->points->InsertNextPoint(1.0, 0.05, 0.0);
        region->points->InsertNextPoint(2.0, 0.0, 0.0);
    }
    const vtkIdType corners[3] = {0, 2, 1};
    tip->polys->InsertNextCell(3, corners);
    for (int i = 0; i <= top; ++i)
        fan->points->InsertNextPoint(2.0 * i / top, 1.0, 0.0);
    const vtkIdType first[3] = {0, 1, 3}, last[3] = {1, 2, 3 + top};
    fan->polys->InsertNextCell(3, first);
    for (vtkIdType i = 0; i < top; ++i) {
        const vtkIdType cell[3] = {1, 4 + i, 3 + i};
        fan->polys->InsertNextCell(3, cell);
    }
    fan->polys->InsertNextCell(3, last);
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    const std::vector<Region*> faces = convertedSideBySide(fitter, {tip.get(), fan.get()}, 1);
    cadRegions().insert(cadRegions().end(), faces.begin(), faces.end());
    EXPECT_TRUE(fitter.losses.empty()) << fitter.lossReport().toStdString();
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0]->name, "tip");
    EXPECT_GT(faceArea(faces[0]->shape), 1.05 * meshArea(tip.get()));
    EXPECT_NEAR(faceArea(faces[0]->shape) + faceArea(faces[1]->shape), meshArea(tip.get()) + meshArea(fan.get()),
                1e-6 * meshArea(fan.get()));
}

TEST_F(Conversion, TriangleWhoseSideTheBorderCollapsesGoesWithTheTriangleBesideIt)
{
    // A fold that no surface fits, converted triangle by triangle, along a straight border whose
    // one edge ends a thousandth beyond the fold's corner at 0.999: within the join's reach of
    // the edge's vertex, the corner falls onto it, and the triangle between them alone gives a
    // sliver of two edges or no face. It goes with the triangle beside it, whose face covers both.
    window->preferences->edgeToleranceEdit->setText("0");
    auto fold = emptyRegion("fold");
    auto flat = emptyRegion("flat");
    const double corners[5][3] = {{0, 0, 0}, {0.999, 0, 0}, {1, 0, 0}, {0.5, 0, 1}, {-0.5, 0.7, 0.7}};
    for (const auto& p : corners)
        fold->points->InsertNextPoint(p);
    const vtkIdType folded[3][3] = {{1, 2, 3}, {0, 1, 3}, {0, 3, 4}};
    for (const auto& cell : folded)
        fold->polys->InsertNextCell(3, cell);
    const double below[4][3] = {{0, 0, 0}, {0.999, 0, 0}, {1, 0, 0}, {0.5, -1, 0}};
    for (const auto& p : below)
        flat->points->InsertNextPoint(p);
    const vtkIdType flatCells[2][3] = {{0, 3, 1}, {1, 3, 2}};
    for (const auto& cell : flatCells)
        flat->polys->InsertNextCell(3, cell);
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    const std::vector<Region*> faces = convertedSideBySide(fitter, {fold.get(), flat.get()}, 1);
    cadRegions().insert(cadRegions().end(), faces.begin(), faces.end());
    EXPECT_TRUE(fitter.losses.empty()) << fitter.lossReport().toStdString();
    QStringList lenses;
    double area = 0.0;
    for (const Region* face : faces) {
        if (subshapeCount(face->shape, TopAbs_VERTEX) < 3)
            lenses << face->name;
        area += faceArea(face->shape);
    }
    EXPECT_EQ(lenses, QStringList());
    EXPECT_EQ(names(faces), QStringList({"fold_2", "fold_3", "flat"}));
    EXPECT_NEAR(area, meshArea(fold.get()) + meshArea(flat.get()), 1e-3 * meshArea(fold.get()));
}

TEST_F(Conversion, TrianglesOfARoughPatchOnALargerPartLieAlongTheCurvesTheirCutsShare)
{
    // A patch rough by a hundredth of its size, beside a plate that makes the part 8 across: no
    // surface fits the patch's pieces, and its triangles end between the curves of the cuts,
    // which stray from them as far as the pieces beside them may, with their corners where
    // those curves join, within the part's join reach but further off than a triangle that small
    // may stray by itself.
    const std::unique_ptr<Region> rough
        = named(gridRegion(12, 12, 1.0, 1.0, [](double x, double y) { return 0.01 * noiseAt(x, y); }), "rough");
    const std::unique_ptr<Region> plate = named(gridRegion(2, 2, 5.0, 5.0, flat), "plate");
    for (vtkIdType i = 0; i < plate->points->GetNumberOfPoints(); ++i) {
        const gp_XYZ p = pointOf(plate->points, i);
        plate->points->SetPoint(i, p.X() + 3.0, p.Y(), p.Z());
    }
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    testing::internal::CaptureStderr();
    const std::vector<Region*> faces = convertedSideBySide(fitter, {rough.get(), plate.get()}, 1);
    const std::string trace = testing::internal::GetCapturedStderr();
    cadRegions().insert(cadRegions().end(), faces.begin(), faces.end());
    EXPECT_EQ(countLines(trace, "conversion: triangle "), 0) << trace;
    EXPECT_TRUE(fitter.losses.empty()) << fitter.lossReport().toStdString();
    // The pieces converted triangle by triangle are named with the triangle's number.
    int triangles = 0;
    double area = 0.0;
    for (const Region* face : faces) {
        triangles += face->name.contains('_');
        if (face->name.startsWith("rough"))
            area += faceArea(face->shape);
    }
    EXPECT_GT(triangles, 10);
    EXPECT_NEAR(area, meshArea(rough.get()), 0.01 * meshArea(rough.get()));
}

TEST_F(Conversion, RegionWithoutAreaIsReportedOnceAndNotCut)
{
    // Every point in one place: no face, and no cut makes it smaller.
    Region point;
    point.name = "point";
    point.points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 4; ++i)
        point.points->InsertNextPoint(1.0, 2.0, 3.0);
    point.polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& cell : triangles)
        point.polys->InsertNextCell(3, cell);
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    testing::internal::CaptureStderr();
    fitter.convertRegion(&point, cadRegions());
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countLines(trace, "separateAreas group numRegions = "), 0) << trace;
    EXPECT_EQ(fitter.piecesLeftOut, 1);
    ASSERT_EQ(fitter.losses.size(), 1u);
    EXPECT_EQ(fitter.losses[0].region, "point");
    EXPECT_TRUE(fitter.losses[0].noArea);
    EXPECT_TRUE(fitter.lossReport().contains("\npoint: no cell with an area")) << fitter.lossReport().toStdString();
    EXPECT_TRUE(cadRegions().empty());
}

TEST_F(Conversion, SmallAndSliverRegionsBecomeOnePlanarFaceBoundedByTheirEdges)
{
    const struct {
        const char* name;
        std::vector<std::array<double, 3>> points;
        std::vector<std::vector<vtkIdType>> cells;
        int edges;
    } cases[] = {
        {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}, 3},
        {"sliver triangle", {{0, 0, 0}, {10, 0, 0}, {10, 0.02, 0.01}}, {{0, 1, 2}}, 3},
        {"chamfer strip", {{0, 0, 0}, {10, 0, 0}, {10, 0.1, 0.1}, {0, 0.1, 0.1}}, {{0, 1, 2}, {0, 2, 3}}, 4},
        {"fan", {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 0}},
         {{0, 1, 5}, {1, 2, 5}, {2, 3, 5}, {3, 4, 5}, {4, 0, 5}}, 5},
        {"sliver fan", {{0, 0, 0}, {5, 0, 0}, {10, 0, 0.001}, {10, 0.05, 0}, {5, 0.05, 0.001}, {0, 0.05, 0}},
         {{0, 1, 4}, {0, 4, 5}, {1, 2, 3}, {1, 3, 4}}, 4},
    };
    for (const auto& c : cases) {
        Region region;
        region.name = c.name;
        region.points = vtkSmartPointer<vtkPoints>::New();
        for (const auto& p : c.points)
            region.points->InsertNextPoint(p.data());
        region.polys = vtkSmartPointer<vtkCellArray>::New();
        for (const auto& cell : c.cells)
            region.polys->InsertNextCell(vtkIdType(cell.size()), cell.data());
        const std::vector<Region*> faces = expectConvertedWhole(&region, 0.01);
        ASSERT_EQ(faces.size(), 1u) << c.name;
        EXPECT_EQ(faces[0]->name, c.name);
        EXPECT_EQ(subshapeCount(faces[0]->shape, TopAbs_EDGE), c.edges) << c.name;
    }
}

TEST_F(Conversion, ChamferedPartConvertsRegionByRegion)
{
    const std::unique_ptr<Region> part = chamferedBoxRegion(1.0, 0.1, 6);
    part->buildRegionActor();
    RegionGroup regions;
    part->splitRegionByFeatureAngle(&regions, 0, dihedralAngle());
    // Six faces, twelve chamfer strips and eight corner triangles.
    ASSERT_EQ(regions.regions.size(), 26u);
    for (Region* region : regions.regions) {
        const std::vector<Region*> faces = expectConvertedWhole(region, 0.01);
        EXPECT_EQ(faces.size(), 1u) << region->name.toStdString();
    }
}

TEST_F(Conversion, RegionWithAHoleGivesOneFaceWithItsArea)
{
    for (auto height : {flat, paraboloid}) {
        const std::unique_ptr<Region> annulus = ringRegion(72, 6, 0.4, 1.0, height);
        const std::vector<Region*> faces = expectConvertedWhole(annulus.get(), 0.03);
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_EQ(subshapeCount(faces[0]->shape, TopAbs_WIRE), 2);
    }
}

TEST_F(Conversion, HoleFloorOfFewRimPointsAsScannersWriteItIsOneFaceOnTheCircleThroughThem)
{
    // A scanner's even triangles, about 2 long: the flat floor of a hole of radius 4 has 13
    // points on its rim, whose edges sag 0.12 under the circle through them.
    const std::unique_ptr<Region> floor = ringRegion(13, 2, 0.0, 4.0, flat);
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    fitter.convertRegion(floor.get(), cadRegions());
    EXPECT_TRUE(fitter.losses.empty()) << fitter.lossReport().toStdString();
    ASSERT_EQ(cadRegions().size(), 1u);
    const TopoDS_Shape& face = cadRegions()[0]->shape;
    EXPECT_TRUE(BRepCheck_Analyzer(face).IsValid());
    // The circle's area (the rim's polygon holds 4 % less), its rim on the circle within the
    // fit's hundredth of its size.
    EXPECT_NEAR(faceArea(face), 16.0 * M_PI, 0.01 * 16.0 * M_PI);
    for (TopExp_Explorer edge(face, TopAbs_EDGE); edge.More(); edge.Next()) {
        const BRepAdaptor_Curve curve(TopoDS::Edge(edge.Current()));
        for (int i = 0; i < 100; ++i) {
            const gp_Pnt p = curve.Value(curve.FirstParameter() + (curve.LastParameter() - curve.FirstParameter()) * i / 100.0);
            EXPECT_NEAR(std::hypot(p.X(), p.Y()), 4.0, 0.08);
        }
    }
}

TEST_F(Conversion, RingPinchedToAPointLosesItsCellsWithoutAreaAndBecomesADisc)
{
    // The inner ring's points all merged into one place: half the cells round it have no area,
    // the other half fan out from that place and close the hole.
    const std::unique_ptr<Region> pinched = ringRegion(72, 6, 0.4, 1.0, flat);
    for (vtkIdType i = 0; i < 72; ++i)
        pinched->points->SetPoint(i, 0.0, 0.0, 0.0);
    const std::vector<Region*> faces = expectConvertedWhole(pinched.get(), 0.03);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0]->name, "ring");
    EXPECT_EQ(subshapeCount(faces[0]->shape, TopAbs_WIRE), 1);
}

TEST_F(Conversion, CurvedStripGivesFacesOnTheStrip)
{
    std::unique_ptr<Region> strip
        = gridRegion(200, 1, 100.0, 0.5, [](double x, double) { return 2.0 * std::sin(x / 30.0); });
    strip->name = "strip";
    expectConvertedWhole(strip.get(), 0.03);
}

TEST_F(Conversion, DishWithLightNoiseIsCoveredWhole)
{
    // Noise of a third of a per cent of the size.
    const std::unique_ptr<Region> dish = noisyDish(0.2);
    expectConvertedWhole(dish.get(), 0.05);
}

TEST_F(Conversion, NoisyDishFinishesWithFacesOnTheDishAndTellsWhatIsLeft)
{
    // Noise of 0.5 % of the size, above the tolerance: only small pieces fit, within the
    // bound of fits.
    const std::unique_ptr<Region> dish = noisyDish(0.3);
    const Converted converted = convertChecked(dish.get());
    EXPECT_FALSE(converted.faces.empty());
    EXPECT_LT(converted.area, 1.05 * meshArea(dish.get()));
    if (converted.area < 0.95 * meshArea(dish.get())) {
        ASSERT_EQ(converted.losses.size(), 1u);
        EXPECT_EQ(converted.losses[0].region, "dish");
        EXPECT_GT(converted.losses[0].pieces, 0);
    }
}

TEST_F(Conversion, LargeCurvedRegionGivesFacesOnIt)
{
    const std::unique_ptr<Region> organic = ringRegion(150, 24, 0.0, 1.0, [](double x, double y) {
        return 0.3 * (x * x + y * y) + 0.08 * std::sin(3.0 * x) * std::cos(2.0 * y);
    });
    ASSERT_GT(organic->polys->GetNumberOfCells(), 7000);
    expectConvertedWhole(organic.get(), 0.03);
}

TEST_F(Conversion, FitsAreToldAndBoundedPerRegion)
{
    const std::unique_ptr<Region> dish = noisyDish(0.3);
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    fitter.settings.maximumFitsPerRegion = 5;
    std::vector<int> told;
    fitter.fitDone = [&](const Region&, int fits) {
        told.push_back(fits);
        return true;
    };
    fitter.convertRegion(dish.get(), cadRegions());
    EXPECT_EQ(told, std::vector<int>({1, 2, 3, 4, 5}));
    ASSERT_EQ(fitter.losses.size(), 1u);
    EXPECT_EQ(fitter.losses[0].region, "dish");
    EXPECT_TRUE(fitter.losses[0].fitBoundReached);
    EXPECT_GT(fitter.losses[0].pieces, 0);
    EXPECT_TRUE(fitter.lossReport().contains("dish: ")) << fitter.lossReport().toStdString();
    EXPECT_TRUE(fitter.lossReport().contains("% of its area uncovered after 5 fits")) << fitter.lossReport().toStdString();
    EXPECT_GT(fitter.losses[0].uncoveredShare, 0.0);
    EXPECT_LE(fitter.losses[0].uncoveredShare, 1.0);

    // A cancel ends the run after the fit that saw it, also for the regions still to come;
    // the region it cut short and those it left untouched are listed.
    NurbsFitter cancelled(edgeTolerance(), dihedralAngle());
    cancelled.fitDone = [](const Region&, int fits) { return fits < 2; };
    cancelled.convertRegion(dish.get(), cadRegions());
    const size_t made = cadRegions().size();
    auto untouched = noisyDish(0.3);
    untouched->name = "untouched";
    cancelled.convertRegion(untouched.get(), cadRegions());
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cadRegions().size(), made);
    ASSERT_EQ(cancelled.losses.size(), 2u);
    EXPECT_TRUE(cancelled.losses[0].cutShort);
    EXPECT_GT(cancelled.losses[0].uncoveredShare, 0.0);
    EXPECT_TRUE(cancelled.losses[1].untouched);
    const QString report = cancelled.lossReport();
    EXPECT_TRUE(report.contains("\ndish: ") && report.contains("cut short by Cancel")) << report.toStdString();
    EXPECT_TRUE(report.contains("\nNot converted after Cancel: untouched")) << report.toStdString();
}

TEST_F(Conversion, RegionsSideBySideGiveTheFacesOfOneAfterAnother)
{
    // A chamfered box split at its sharp edges (its regions share borders), a closed band, a
    // speck and a sphere: one face each, cut across, triangle by triangle, and halved.
    const std::unique_ptr<Region> part = chamferedBoxRegion(1.0, 0.1, 4);
    part->buildRegionActor();
    RegionGroup split;
    part->splitRegionByFeatureAngle(&split, 0, dihedralAngle());
    const std::unique_ptr<Region> wall = cylinderWall(18, 1.0, 1.5), speck = crumpledSpeck(),
                                  sphere = ellipsoidRegion(8, 4, 1.0, 1.0, 1.0);
    std::vector<Region*> chosen = split.regions;
    chosen.insert(chosen.end(), {wall.get(), speck.get(), sphere.get()});
    struct Run
    {
        QStringList names;
        std::vector<double> areas;
        std::vector<std::array<float, 3>> colors;
        int paletteDraws = 0;
        int piecesLeftOut = 0;
        size_t losses = 0;
    };
    auto convert = [&](int threads) {
        // Both runs begin at the palette's first colour.
        g_paletteIndex = 0;
        NurbsFitter fitter(edgeTolerance(), dihedralAngle());
        Run run;
        for (Region* face : convertedSideBySide(fitter, chosen, threads)) {
            run.names << face->name;
            run.areas.push_back(faceArea(face->shape));
            run.colors.push_back({face->color[0], face->color[1], face->color[2]});
            delete face;
        }
        run.paletteDraws = g_paletteIndex;
        run.piecesLeftOut = fitter.piecesLeftOut;
        run.losses = fitter.losses.size();
        return run;
    };
    const Run serial = convert(1), sideBySide = convert(4);
    EXPECT_GT(serial.names.size(), int(chosen.size()));
    EXPECT_EQ(sideBySide.names, serial.names);
    EXPECT_EQ(sideBySide.areas, serial.areas);
    EXPECT_EQ(sideBySide.colors, serial.colors);
    EXPECT_EQ(sideBySide.paletteDraws, serial.paletteDraws);
    EXPECT_EQ(sideBySide.piecesLeftOut, serial.piecesLeftOut);
    EXPECT_EQ(sideBySide.losses, serial.losses);
}

TEST_F(Conversion, NeighboursCutEndingBesideOneBorderPointSideBySideGiveTheFacesOfOneAfterAnother)
{
    // Two walls stacked on their shared rim, each cut through its axis and the middle of its own
    // rim's longest segment: their cuts end on the shared rim some 0.006 apart, within the join's
    // reach. One after another the lower wall's cut ends are where both end; side by side too,
    // though the upper wall, of far fewer cells, comes to its cut first.
    std::unique_ptr<Region> lower = stackedWall(0.0, 10.6, 40), upper = stackedWall(2.0, 11.5, 2);
    lower->name = "lower";
    upper->name = "upper";
    const std::vector<Region*> chosen = {lower.get(), upper.get()};
    // Every face's name and the coordinates of its vertices and of its surface's poles.
    using Figures = std::vector<std::pair<QString, std::vector<double>>>;
    auto convert = [&](int threads) {
        NurbsFitter fitter(edgeTolerance(), dihedralAngle());
        Figures figures;
        for (Region* face : convertedSideBySide(fitter, chosen, threads)) {
            std::vector<double> numbers;
            for (TopExp_Explorer vertex(face->shape, TopAbs_VERTEX); vertex.More(); vertex.Next()) {
                const gp_Pnt point = BRep_Tool::Pnt(TopoDS::Vertex(vertex.Current()));
                numbers.insert(numbers.end(), {point.X(), point.Y(), point.Z()});
            }
            const Handle(Geom_BSplineSurface) surface
                = Handle(Geom_BSplineSurface)::DownCast(BRep_Tool::Surface(TopoDS::Face(face->shape)));
            if (!surface.IsNull()) {
                for (int u = 1; u <= surface->NbUPoles(); ++u) {
                    for (int v = 1; v <= surface->NbVPoles(); ++v) {
                        const gp_Pnt pole = surface->Pole(u, v);
                        numbers.insert(numbers.end(), {pole.X(), pole.Y(), pole.Z()});
                    }
                }
            }
            figures.emplace_back(face->name, numbers);
            delete face;
        }
        EXPECT_TRUE(fitter.losses.empty()) << fitter.lossReport().toStdString();
        return figures;
    };
    const Figures serial = convert(1);
    // Both walls were cut, and the faces of both meet at a vertex on the shared rim where a cut
    // of the lower wall ends.
    ASSERT_GT(serial.size(), chosen.size());
    std::vector<gp_Pnt> lowerOnRim, upperOnRim;
    for (const auto& [name, numbers] : serial) {
        for (size_t i = 0; i + 2 < numbers.size(); i += 3) {
            if (std::abs(numbers[i + 2] - 1.0) < 0.01)
                (name.startsWith("lower") ? lowerOnRim : upperOnRim).emplace_back(numbers[i], numbers[i + 1], numbers[i + 2]);
        }
    }
    EXPECT_TRUE(std::any_of(lowerOnRim.begin(), lowerOnRim.end(), [&](const gp_Pnt& point) {
        return std::any_of(upperOnRim.begin(), upperOnRim.end(),
                           [&](const gp_Pnt& other) { return other.Distance(point) < 1e-12; });
    }));
    // Each run may come to the cuts in another order.
    for (int run = 0; run < 5; ++run)
        EXPECT_EQ(convert(8), serial) << "run " << run;
}

TEST_F(Conversion, RegionsSideBySideTraceEachRegionWholeInRegionOrder)
{
    // Regions apart from each other, each cut or tried more than once: side by side, each
    // region's lines come together and in the regions' order, as one region after another.
    const QStringList regionNames = {"alpha", "bravo", "charlie", "delta"};
    std::vector<std::unique_ptr<Region>> made;
    made.push_back(ellipsoidRegion(8, 4, 1.0, 1.0, 1.0));
    made.push_back(cylinderWall(18, 1.0, 1.5));
    made.push_back(ellipsoidRegion(8, 4, 1.0, 1.0, 1.5));
    made.push_back(ringRegion(16, 3, 0.0, 1.0, paraboloid));
    std::vector<Region*> chosen;
    for (size_t i = 0; i < made.size(); ++i) {
        made[i]->name = regionNames[int(i)];
        chosen.push_back(made[i].get());
    }
    auto traceOf = [&](int threads) {
        QThreadPool pool;
        pool.setMaxThreadCount(threads);
        NurbsFitter fitter(edgeTolerance(), dihedralAngle());
        std::vector<Region*> faces;
        testing::internal::CaptureStderr();
        fitter.convertRegions(chosen, faces, pool);
        const std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_GE(faces.size(), chosen.size());
        for (Region* face : faces)
            delete face;
        return trace;
    };
    const std::string serial = traceOf(1), sideBySide = traceOf(4);
    EXPECT_EQ(sideBySide, serial);
    // The region each try names, by the start of its piece's name, in the trace's order.
    const std::string tried = "makeFaceFromRegion: ";
    std::vector<int> order;
    for (size_t at = sideBySide.find(tried); at != std::string::npos; at = sideBySide.find(tried, at + 1)) {
        const size_t name = at + tried.size();
        const std::string piece = sideBySide.substr(name, sideBySide.find('\n', name) - name);
        const auto region = std::find_if(regionNames.begin(), regionNames.end(),
                                         [&](const QString& r) { return piece.rfind(r.toStdString(), 0) == 0; });
        ASSERT_NE(region, regionNames.end()) << piece;
        order.push_back(int(region - regionNames.begin()));
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), chosen.size());
    EXPECT_NE(sideBySide.find("recursiveSubdivide\nalpha\n"), std::string::npos) << sideBySide;
}

TEST_F(Conversion, RegionsSideBySideDrawTheirFacesInTheLookTheRunBeganWith)
{
    // The preferences and the render mode change while the regions convert: every face keeps
    // the look of the run's start, which no worker reads from the window.
    PreferencesDlg* preferences = window->preferences;
    preferences->nurbsEdgeColor = QColor(1, 2, 3);
    preferences->nurbsFaceEdgeColor = QColor(10, 20, 30);
    preferences->nurbsSharedEdgeColor = QColor(40, 50, 60);
    preferences->cadFaceEdgeThickSpinBox->setValue(5);
    window->actionWireframe->setChecked(true);
    std::vector<std::unique_ptr<Region>> made;
    std::vector<Region*> chosen;
    for (int i = 0; i < 4; ++i) {
        made.push_back(ellipsoidRegion(8, 4, 1.0, 1.0, 1.0 + 0.25 * i));
        chosen.push_back(made.back().get());
    }
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    fitter.fitDone = [&](const Region&, int) {
        preferences->nurbsEdgeColor = QColor(200, 0, 0);
        preferences->nurbsFaceEdgeColor = QColor(0, 200, 0);
        preferences->nurbsSharedEdgeColor = QColor(0, 0, 200);
        preferences->cadFaceEdgeThickSpinBox->setValue(9);
        window->actionFlat->setChecked(true);
        return true;
    };
    std::vector<Region*> faces;
    fitter.convertRegions(chosen, faces, pool);
    EXPECT_GT(faces.size(), chosen.size());
    for (Region* face : faces) {
        SCOPED_TRACE(face->name.toStdString());
        vtkProperty* surface = face->actor->GetProperty();
        EXPECT_EQ(surface->GetRepresentation(), VTK_WIREFRAME);
        EXPECT_EQ(surface->GetInterpolation(), VTK_GOURAUD);
        const double* edge = surface->GetEdgeColor();
        EXPECT_EQ(std::vector<double>(edge, edge + 3), std::vector<double>({1 / 255.0, 2 / 255.0, 3 / 255.0}));
        vtkProperty* edges = face->edgeActor->GetProperty();
        EXPECT_EQ(edges->GetLineWidth(), 5.0f);
        EXPECT_EQ(std::vector<double>(edges->GetColor(), edges->GetColor() + 3),
                  std::vector<double>({10 / 255.0, 20 / 255.0, 30 / 255.0}));
        for (vtkIdType k = 0; k < face->edgeColors->GetNumberOfTuples(); ++k) {
            const unsigned char* segment = face->edgeColors->GetPointer(3 * k);
            const std::vector<int> color(segment, segment + 3);
            EXPECT_TRUE(color == std::vector<int>({10, 20, 30}) || color == std::vector<int>({40, 50, 60}))
                << color[0] << " " << color[1] << " " << color[2];
        }
        delete face;
    }
}

TEST_F(Conversion, HolesAndPiecesLeftOutCountOverTheWholeRunAlsoSideBySide)
{
    // A ring whose inner rim is pinched into one point: its hole gives no wire at every try.
    const std::unique_ptr<Region> pinched = ringRegion(72, 6, 0.4, 1.0, flat);
    for (vtkIdType i = 0; i < 72; ++i)
        pinched->points->SetPoint(i, 0.0, 0.0, 0.0);
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    for (int tries = 1; tries <= 2; ++tries) {
        EXPECT_TRUE(fitter.makeFaceFromRegion(pinched.get()).IsNull());
        EXPECT_EQ(fitter.holesLeftOut, tries);
    }

    // Regions left out whole before one that loses nothing: side by side, the count adds up.
    auto notFinite = [] {
        std::unique_ptr<Region> region = ringRegion(8, 1, 0.0, 1.0, flat);
        region->points->SetPoint(0, 0.0, 0.0, std::nan(""));
        return region;
    };
    const std::unique_ptr<Region> first = notFinite(), second = notFinite(), plain = ringRegion(32, 6, 0.0, 1.0, flat);
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    NurbsFitter sideBySide(edgeTolerance(), dihedralAngle());
    std::vector<Region*> faces;
    sideBySide.convertRegions({first.get(), second.get(), plain.get()}, faces, pool);
    EXPECT_EQ(faces.size(), 1u);
    EXPECT_EQ(sideBySide.piecesLeftOut, 2);
    EXPECT_EQ(sideBySide.holesLeftOut, 0);
    for (Region* face : faces)
        delete face;
}

TEST_F(Conversion, CancelOfRegionsSideBySideEndsThoseBegunAndListsTheRestInOrder)
{
    std::vector<std::unique_ptr<Region>> dishes;
    const std::vector<Region*> chosen = namedDishes(6, dishes);
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    int asked = 0;
    fitter.fitDone = [&](const Region&, int) {
        ++asked;
        return false;
    };
    std::vector<Region*> faces;
    fitter.convertRegions(chosen, faces, pool);
    EXPECT_TRUE(faces.empty());
    // The first fit's answer cancels: the regions begun by then (as many as the pool's threads
    // at most) are cut short after their fit, without asking again, the others untouched.
    EXPECT_EQ(asked, 1);
    const int cutShort = expectEachListedAfterCancel(fitter, chosen);
    EXPECT_GE(cutShort, 1);
    EXPECT_LE(cutShort, pool.maxThreadCount());
}

TEST_F(Conversion, CancelToldByTheProgressWhileFitsRunEndsTheRegionsBegun)
{
    // The progress is asked while no fit has ended yet too: its Cancel stops the meshing of the
    // faces being made, and no fit is asked about after it.
    std::vector<std::unique_ptr<Region>> dishes;
    const std::vector<Region*> chosen = namedDishes(4, dishes);
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    int told = 0;
    int askedAfter = 0;
    fitter.cellsDone = [&](vtkIdType) {
        ++told;
        return false;
    };
    fitter.fitDone = [&](const Region&, int) {
        askedAfter += told > 0;
        return true;
    };
    std::vector<Region*> faces;
    fitter.convertRegions(chosen, faces, pool);
    EXPECT_GE(told, 1);
    EXPECT_EQ(askedAfter, 0);
    expectEachListedAfterCancel(fitter, chosen);
    qDeleteAll(faces);
}

TEST_F(Conversion, ACancelEndsTheRunSoonWhateverTheHealingOfItsFaceTakes)
{
    // The fixer asks nothing while it heals a face: a Cancel told by the progress while the
    // bowl's face is fitted, or already healed, still ends the run soon after, its region listed.
    const std::unique_ptr<Region> bowl = perforatedBowl(75);
    NurbsFitter alone(edgeTolerance(), dihedralAngle());
    const auto fitStart = std::chrono::steady_clock::now();
    ASSERT_FALSE(alone.makeFaceFromRegion(bowl.get()).IsNull());
    const auto fit = std::chrono::steady_clock::now() - fitStart;
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    const auto start = std::chrono::steady_clock::now();
    fitter.cellsDone = [&](vtkIdType) { return std::chrono::steady_clock::now() - start < fit / 2; };
    std::vector<Region*> faces;
    fitter.convertRegions({bowl.get()}, faces, pool);
    // Ignored, the Cancel would leave the bowl's face made and kept; a quarter of the suite's
    // limit per test only catches a hang.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(45))
        << "a fit takes " << std::chrono::duration<double>(fit).count() << " s";
    EXPECT_TRUE(faces.empty());
    EXPECT_EQ(expectEachListedAfterCancel(fitter, {bowl.get()}), 1);
    EXPECT_TRUE(fitter.lossReport().contains("\nbowl: 100 % of its area uncovered, cut short by Cancel"))
        << fitter.lossReport().toStdString();
}

TEST_F(Conversion, AStopEndsTheFitOfAFaceOfManyHolesBetweenItsHoles)
{
    // Each hole takes its share of the fit's seconds: the stop is asked before each (the fits of
    // the outer border's edges ask it before them, between their steps), and once it says so the
    // fit ends there with no face; said at once, it ends by the first hole.
    const std::unique_ptr<Region> bowl = perforatedBowl(30);
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    int asked = 0;
    {
        const ThreadStop never([&asked] {
            ++asked;
            return false;
        });
        ASSERT_FALSE(fitter.makeFaceFromRegion(bowl.get()).IsNull());
    }
    ASSERT_GE(asked, 100);
    const int firstHole = asked - 99;
    for (const int answered : {1, firstHole, 40}) {
        SCOPED_TRACE(answered);
        asked = 0;
        const ThreadStop stop([&asked, answered] { return ++asked >= answered; });
        EXPECT_TRUE(fitter.makeFaceFromRegion(bowl.get()).IsNull());
        EXPECT_EQ(asked, std::max(answered, firstHole));
    }
}

TEST_F(Conversion, TheCallersStopReachesTheRegionsOnThePoolsThreads)
{
    // A stop that says so only once a thread other than the caller's has asked it: the run ends
    // as after a Cancel, every region listed.
    std::vector<std::unique_ptr<Region>> dishes;
    const std::vector<Region*> chosen = namedDishes(3, dishes);
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> askedElsewhere(false);
    std::vector<Region*> faces;
    {
        const ThreadStop stop([&] {
            if (std::this_thread::get_id() != caller)
                askedElsewhere = true;
            return askedElsewhere.load();
        });
        fitter.convertRegions(chosen, faces, pool);
    }
    pool.waitForDone();
    qDeleteAll(faces);
    EXPECT_TRUE(askedElsewhere.load());
    expectEachListedAfterCancel(fitter, chosen);
}

TEST_F(Conversion, CancelEndsARunWhosePoolNeverBeginsItsRegions)
{
    // The pool's one thread is held, as when the pool cannot start a thread: Cancel still ends
    // the run, every region listed as not converted, and the tasks that come later leave them.
    std::vector<std::unique_ptr<Region>> dishes;
    const std::vector<Region*> chosen = namedDishes(3, dishes);
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    startOnPool(pool, [released] { released.wait(); });
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    fitter.cellsDone = [](vtkIdType) { return false; };
    std::vector<Region*> faces;
    fitter.convertRegions(chosen, faces, pool);
    release.set_value();
    pool.waitForDone();
    EXPECT_TRUE(faces.empty());
    // None was begun: each is listed as not converted.
    EXPECT_EQ(expectEachListedAfterCancel(fitter, chosen), 0);
}

TEST_F(Conversion, RegionsOnAPoolThatCannotStartAThreadConvertOnTheCallingThread)
{
    // A chamfered box split at its sharp edges: its regions share borders, so the run has the
    // borders' fits and the meshing where cuts end to do beside the regions. A pool whose threads
    // cannot start (the address space used up) runs none of it: the calling thread does it all,
    // and the run gives the faces of one region after another.
    const std::unique_ptr<Region> part = chamferedBoxRegion(1.0, 0.1, 4);
    part->buildRegionActor();
    RegionGroup split;
    part->splitRegionByFeatureAngle(&split, 0, dihedralAngle());
    auto convert = [&](QThreadPool& pool) {
        NurbsFitter fitter(edgeTolerance(), dihedralAngle());
        fitter.shareBorders(split.regions);
        std::vector<Region*> faces;
        fitter.convertRegions(split.regions, faces, pool);
        EXPECT_TRUE(fitter.losses.empty()) << fitter.lossReport().toStdString();
        std::vector<std::pair<QString, double>> made;
        for (Region* face : faces) {
            made.emplace_back(face->name, faceArea(face->shape));
            delete face;
        }
        return made;
    };
    QThreadPool serial;
    serial.setMaxThreadCount(1);
    const auto oneAfterAnother = convert(serial);
    ASSERT_GE(oneAfterAnother.size(), split.regions.size());
    // Its threads never start, so it is never done: it is never destroyed either, as its
    // destructor would wait for them for good.
    static QThreadPool* const stuck = new QThreadPool;
    stuck->setMaxThreadCount(4);
    const ThreadStartFailure failure;
    EXPECT_EQ(convert(*stuck), oneAfterAnother);
    EXPECT_GE(failure.refused(), stuck->maxThreadCount());
}

class ConversionCommand : public Conversion
{
protected:
    // Selects the regions as loose polygonal regions and runs the command; the answer runs on
    // every modal widget that shows while it runs. Returns the message boxes' texts.
    QStringList convert(std::vector<Region*> regions, const std::function<void(QWidget*)>& answer)
    {
        PolyDocWidget* doc = window->polyDoc;
        doc->regions = std::move(regions);
        for (Region* region : doc->regions)
            region->buildRegionActor();
        doc->rebuildTree();
        for (int i = 0; i < doc->ui->regionTreeWidget->topLevelItemCount(); ++i)
            doc->ui->regionTreeWidget->topLevelItem(i)->setSelected(true);
        QStringList boxes;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                boxes << box->text();
                box->button(QMessageBox::Ok)->click();
            } else if (modal) {
                answer(modal);
            }
        });
        timer.start(0);
        doc->convert2NurbsPressed();
        return boxes;
    }
};

TEST_F(ConversionCommand, CancelEndsALongConversion)
{
    // One region at a time, so the dish is the only one begun when the Cancel comes.
    const OneRegionAtATime serial;
    Region* dish = noisyDish(0.3).release();
    Region* disc = ringRegion(32, 6, 0.0, 1.0, flat).release();
    // Cancel as soon as the first fit of the dish (the first region taken) is shown.
    QString shown;
    const QStringList boxes = convert({disc, dish}, [&](QWidget* modal) {
        auto* progress = qobject_cast<QProgressDialog*>(modal);
        if (progress && progress->windowTitle().contains("fits done")) {
            shown = progress->windowTitle();
            progress->cancel();
        }
    });
    EXPECT_EQ(shown, "dish, fits done: 1");
    EXPECT_TRUE(cadRegions().empty()) << cadRegions().size();
    // The box names the region cut short, with its uncovered area, and the one never reached.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("\ndish: 100 % of its area uncovered, cut short by Cancel")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("\nNot converted after Cancel: ring")) << boxes[0].toStdString();
}

TEST_F(ConversionCommand, SpecksThatNoSurfaceFitsConvertTriangleByTriangleAndAreNotShown)
{
    // With no curved fit accepted, the fold's two triangles become a planar face each.
    window->preferences->edgeToleranceEdit->setText("1e-300");
    Region* fold = foldRegion().release();
    Region* flatTriangle = foldRegion().release();
    flatTriangle->name = "flat";
    flatTriangle->polys->Initialize();
    const vtkIdType triangle[3] = {0, 2, 1};
    flatTriangle->polys->InsertNextCell(3, triangle);
    flatTriangle->removeUnusedPoints();
    const QStringList boxes = convert({flatTriangle, fold}, [](QWidget*) {});
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
    EXPECT_EQ(names(cadRegions()), QStringList({"fold_1", "fold_2", "flat"}));
}

TEST_F(ConversionCommand, RegionsWithoutASoundFaceAreNamedAndTheOthersConvert)
{
    // As damaged STL files give them: facets of no area, and a point that is not a number.
    Region* collinear = emptyRegion("collinear").release();
    for (int i = 0; i < 6; ++i)
        collinear->points->InsertNextPoint(i, 2.0 * i, 0.0);
    for (vtkIdType i = 0; i + 2 < 6; ++i) {
        const vtkIdType cell[3] = {i, i + 1, i + 2};
        collinear->polys->InsertNextCell(3, cell);
    }
    Region* notANumber = ringRegion(16, 3, 0.0, 1.0, flat).release();
    notANumber->name = "not a number";
    notANumber->points->SetPoint(5, std::nan(""), 0.0, 0.0);
    Region* disc = ringRegion(32, 6, 0.0, 1.0, paraboloid).release();
    const QStringList boxes = convert({disc, collinear, notANumber}, [](QWidget*) {});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("\ncollinear: ")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("\nnot a number: ")) << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains("ring")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("\nnot a number: 1 piece left out")) << boxes[0].toStdString();
    EXPECT_EQ(names(cadRegions()), QStringList({"ring"}));
    EXPECT_TRUE(BRepCheck_Analyzer(cadRegions()[0]->shape).IsValid());
}

// Memory that runs out on a worker, wherever in the run, is told as such once the workers are
// done and adds no face; the window goes on and converts the same regions once memory is there.
TEST_F(ConversionCommand, MemoryRunningOutOnAWorkerIsToldAndAddsNothing)
{
    Region* disc = ringRegion(32, 6, 0.0, 1.0, paraboloid).release();
    Region* closed = ellipsoidRegion(24, 12, 1.0, 1.0, 1.0).release();
    const std::vector<Region*> regions = {disc, closed};
    for (const int served : {0, 10, 100, 1000}) {
        SCOPED_TRACE(served);
        QStringList boxes;
        {
            const AllocationFailure failure(1024, served, AllocationFailure::otherThreads);
            boxes = convert(regions, [](QWidget*) {});
            ASSERT_TRUE(failure.struck());
        }
        EXPECT_EQ(boxes, QStringList("Out of memory"));
        EXPECT_TRUE(cadRegions().empty()) << cadRegions().size();
        EXPECT_EQ(window->polyDoc->regions, regions);
    }
    EXPECT_EQ(convert(regions, [](QWidget*) {}), QStringList());
    EXPECT_GE(cadRegions().size(), 3u);
}

// The window starts every thread its commands run on: once it is up, a conversion needs no
// thread to start. With none able to (the address space used up), it converts; with memory
// running out as well, it tells so, adds no face and the window goes on.
TEST_F(ConversionCommand, ConversionWhenNoThreadCanStartConvertsOrTellsOutOfMemory)
{
    Region* disc = ringRegion(32, 6, 0.0, 1.0, paraboloid).release();
    Region* closed = ellipsoidRegion(24, 12, 1.0, 1.0, 1.0).release();
    const std::vector<Region*> regions = {disc, closed};
    {
        const ThreadStartFailure threads;
        const AllocationFailure memory(1024, 100, AllocationFailure::otherThreads);
        EXPECT_EQ(convert(regions, [](QWidget*) {}), QStringList("Out of memory"));
        EXPECT_TRUE(memory.struck());
        EXPECT_EQ(threads.refused(), 0);
    }
    EXPECT_TRUE(cadRegions().empty()) << cadRegions().size();
    EXPECT_EQ(window->polyDoc->regions, regions);
    const ThreadStartFailure threads;
    EXPECT_EQ(convert(regions, [](QWidget*) {}), QStringList());
    EXPECT_GE(cadRegions().size(), 3u);
    EXPECT_EQ(threads.refused(), 0);
}

// The progress counts the regions' cells as they are converted: the small region done first
// moves it by its share of the cells, not by half, and each half of the closed region moves it
// on. The dialog is as wide as its title, which names the region.
TEST_F(ConversionCommand, ProgressCountsTheCellsConvertedAndTheDialogShowsTheWholeTitle)
{
    const OneRegionAtATime serial;
    Region* disc = ringRegion(32, 6, 0.0, 1.0, flat).release();
    Region* closed = ellipsoidRegion(24, 12, 1.0, 1.0, 1.0).release();
    closed->name = "a closed region with a name much longer than the dialog was wide";
    const vtkIdType discCells = disc->polys->GetNumberOfCells();
    const vtkIdType cells = discCells + closed->polys->GetNumberOfCells();
    std::vector<int> values;
    int maximum = 0;
    int narrowest = 1 << 20;
    QString title;
    // The disc is the region selected first.
    const QStringList boxes = convert({closed, disc}, [&](QWidget* modal) {
        auto* progress = qobject_cast<QProgressDialog*>(modal);
        if (!progress || progress->value() < 0)
            return;
        maximum = progress->maximum();
        if (values.empty() || values.back() != progress->value())
            values.push_back(progress->value());
        if (progress->windowTitle().contains("fits done")) {
            title = progress->windowTitle();
            narrowest = std::min(narrowest,
                                 progress->width() - progress->fontMetrics().horizontalAdvance(progress->windowTitle()));
        }
    });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
    EXPECT_EQ(maximum, cells);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    ASSERT_FALSE(values.empty());
    EXPECT_NE(std::find(values.begin(), values.end(), discCells), values.end());
    EXPECT_TRUE(std::any_of(values.begin(), values.end(), [&](int v) { return v > discCells && v < cells; }));
    EXPECT_TRUE(title.startsWith(closed->name)) << title.toStdString();
    EXPECT_GT(narrowest, 0);
}
