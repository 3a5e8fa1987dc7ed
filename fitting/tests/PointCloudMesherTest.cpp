/*
 * Drives the point cloud mesher dialog of a real main window by clicking its buttons, and checks
 * the regions, colours and messages that result. The fixture opens the dialog through the
 * document, tests put clouds into the document's region list, and a zero-interval timer answers
 * the modal boxes so that a click can return. Most checks compare exact point sets or the signed
 * volume of the resulting surface. The global g_ExePath decides which folder the companion program
 * is started from, so the fixture saves it before a test and restores it afterwards.
 */
#include "platform/tests/SphereCloud.h"
#include "support/MainWindowTest.h"

#include "ui_PolyDocFrame.h"

#include "app/MainWindowAccess.h"
#include "app/MyQVTKWidget.h"
#include "fitting/PointCloudMesherDlg.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "regions/StlFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>

#include <map>
#include <set>

namespace {

using Point = std::array<double, 3>;

// Answers every message box a command shows with OK, noting its text, and notes the modality of
// any progress dialog shown while the command pumps events.
class ModalWatch
{
public:
    ModalWatch()
    {
        // A modal box runs its own event loop inside the click under test, and a zero timer fires
        // in that loop too. This is how the lambda gets to run while the command is still waiting
        // for an answer.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                messages << box->text();
                // Clicking OK ends the box's loop. The box must have an OK button, since button()
                // returns null for one it lacks.
                box->button(QMessageBox::Ok)->click();
            } else if (qobject_cast<QProgressDialog*>(modal)) {
                // Stays at NonModal if no progress dialog was seen, so a test that expects
                // ApplicationModal also proves that one appeared.
                progressModality = modal->windowModality();
            }
        });
        timer.start(0);
    }

    QStringList messages;
    Qt::WindowModality progressModality = Qt::NonModal;

private:
    // Declared last and so destroyed first: the timer stops before the members its lambda writes
    // to are gone.
    QTimer timer;
};

// Collects the coordinates for exact comparison, with no tolerance. Order is lost and duplicate
// points fall together, so two clouds compare equal when they occupy the same places.
std::set<Point> pointSet(vtkPoints* points)
{
    std::set<Point> set;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        Point p;
        points->GetPoint(i, p.data());
        set.insert(p);
    }
    return set;
}

// Writes an executable shell script standing in for the companion program.
void writeCompanion(const QString& folder, const QByteArray& script)
{
    QFile file(folder + "/KarvelloCMD");
    // A fatal assertion in a helper returns from the helper only; the calling test runs on with
    // the failure recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + script);
    file.close();
    // Without the execute permission the script could not be started as a program.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The sign of the volume of a closed surface as the STL reader stores it: the file's facets face
// outwards, as every program writes them.
double stlReadersTurn()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("tetrahedron.stl");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("solid tetrahedron\n");
    const Point corners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Corner order makes the facets face outwards: 0, 2, 1 gives the edges (0,1,0) and (1,0,0),
    // whose cross product is (0,0,-1), away from the solid. The volume is thus 1/6 as written, and
    // a reader that reverses the corners turns it into -1/6.
    const int facets[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    for (const auto& facet : facets) {
        // The zero normals carry no direction, which leaves the order of the corners as the only
        // statement of which side is outside.
        file.write("  facet normal 0 0 0\n    outer loop\n");
        for (int corner : facet) {
            const Point& p = corners[corner];
            file.write(QString("      vertex %1 %2 %3\n").arg(p[0]).arg(p[1]).arg(p[2]).toLatin1());
        }
        file.write("    endloop\n  endfacet\n");
    }
    file.write("endsolid tetrahedron\n");
    // Closing flushes the buffered text; the reader opens the file by its path and would otherwise
    // find it incomplete.
    file.close();
    std::vector<Region*> regions;
    EXPECT_TRUE(readStlFile(path, regions));
    EXPECT_EQ(regions.size(), 1u);
    // With 0.0 the caller's product of two volumes cannot be greater than zero, so a failed read
    // also fails the check on the turn.
    if (regions.empty())
        return 0.0;
    const double volume = surfaceShape(regions[0]->points, regions[0]->polys).volume;
    // The regions read are not handed to any document, so they are deleted here once the volume is
    // taken.
    for (Region* region : regions)
        delete region;
    return volume;
}

// Gives each test an open mesher dialog and the built companion program. Clouds made by addCloud
// belong to the document's list; a test that takes a region out of that list also removes its
// actor from the renderer and deletes the region.
class PointCloudMesherTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        savedExePath = g_ExePath;
        // The program's name is appended directly to this path, so it has to end in a slash; tests
        // that set their own folder add one.
        g_ExePath = KARVELLO_CMD_DIR;
        doc = window->polyDoc;
        // The dialog pointer is read only after this slot has run, because the slot is what opens
        // the dialog.
        doc->on_pntcldSurfaceButton_clicked();
        dialog = doc->pointCloudMesherDlg;
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override
    {
        // The path is a global that outlives the fixture; left changed, it would send later tests
        // to a temporary folder that no longer exists.
        g_ExePath = savedExePath;
        MainWindowTest::TearDown();
    }

    // Builds a region with its actor but attaches it to nothing: the caller puts it into a group
    // or the loose list. The points are shared with the caller, not copied.
    Region* cloud(const QString& name, vtkSmartPointer<vtkPoints> points, bool selected)
    {
        auto* region = new Region;
        region->name = name;
        region->points = points;
        region->selected = selected;
        region->buildRegionActor();
        return region;
    }
    // Adds a loose region, selected by default because the dialog's commands work on the
    // selection.
    Region* addCloud(const QString& name, vtkSmartPointer<vtkPoints> points, bool selected = true)
    {
        doc->regions.push_back(cloud(name, points, selected));
        return doc->regions.back();
    }
    // Clicks the button and returns the messages shown meanwhile.
    QStringList click(QAbstractButton* button)
    {
        // The watch has to exist before the click, which returns only after the command and its
        // message boxes are done.
        ModalWatch watch;
        button->click();
        return watch.messages;
    }
    // Names of the loose regions in list order; regions inside groups do not appear.
    std::vector<QString> names() const
    {
        std::vector<QString> list;
        for (const Region* region : doc->regions)
            list.push_back(region->name);
        return list;
    }

    QString savedExePath;
    PolyDocWidget* doc = nullptr;
    PointCloudMesherDlg* dialog = nullptr;
};

TEST_F(PointCloudMesherTest, CloseButtonHidesTheDialogAndKeepsIt)
{
    EXPECT_EQ(dialog->windowTitle(), "Point Cloud Mesher Dialog");
    dialog->ui.closeButton->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(doc->pointCloudMesherDlg, dialog);
}

// Each method makes a new loose region: a closed surface on the sphere, drawn and coloured.
TEST_F(PointCloudMesherTest, EachMethodMeshesASphereCloudIntoAClosedSurfaceNearTheSphere)
{
    const SphereCloud sphere(1000, 2.0, {1.0, 2.0, 3.0});
    Region* ball = addCloud("ball", sphere.vtk());
    // Taken before any meshing, to prove after each method that the source cloud was left as it
    // was.
    const std::set<Point> cloudPoints = pointSet(ball->points);
    struct Method
    {
        QAbstractButton* button;
        const char* suffix;
        // A fraction of the radius: 0.003 allows 0.006 on this sphere of radius 2, and 0.1 allows
        // 0.2. Delaunay gets the tight limit because its vertices are points of the cloud, while
        // the other two place new ones.
        double radialTolerance;
    };
    const Method methods[] = {
        {dialog->ui.delaunayButton, " - Delaunay", 0.003},
        {dialog->ui.vtkButton, " - VTKrecon", 0.1},
        {dialog->ui.vtkPoissonButton, " - Poisson", 0.1},
    };
    // About 33.5 for radius 2, so the 10 percent allowed below is about 3.35.
    const double volume = 4.0 / 3.0 * M_PI * std::pow(sphere.radius, 3);
    const double readTurn = stlReadersTurn();
    for (const Method& method : methods) {
        // The watch is used directly instead of through click(), because the modality of the
        // progress dialog is needed as well as the messages.
        ModalWatch watch;
        method.button->click();
        EXPECT_TRUE(watch.messages.isEmpty()) << method.suffix;
        ASSERT_EQ(doc->regions.size(), 2u) << method.suffix;
        Region* surface = doc->regions.back();
        EXPECT_EQ(surface->name, QString("ball") + method.suffix);
        const SurfaceShape shape = surfaceShape(surface->points, surface->polys);
        EXPECT_TRUE(shape.closed) << method.suffix;
        EXPECT_GT(shape.triangles, 150) << method.suffix;
        EXPECT_LT(largestRadialError(sphere, surface->points), method.radialTolerance * sphere.radius) << method.suffix;
        // The size is compared without its sign; the sign, which tells the turn of the facets, is
        // checked separately below.
        EXPECT_NEAR(std::abs(shape.volume), volume, 0.1 * volume) << method.suffix;
        // Every method turns its facets as the STL reader does, so each writes outward facets.
        EXPECT_GT(shape.volume * readTurn, 0.0) << method.suffix;
        EXPECT_TRUE(surface->hasColor()) << method.suffix;
        ASSERT_TRUE(surface->actor) << method.suffix;
        EXPECT_TRUE(g_mainWidget->mainRenderer->GetActors()->IsItemPresent(surface->actor)) << method.suffix;
        EXPECT_EQ(doc->ui->regionTreeWidget->topLevelItemCount(), 2) << method.suffix;
        if (method.button == dialog->ui.delaunayButton) {
            // The triangles join the cloud's own points.
            for (const Point& p : pointSet(surface->points))
                EXPECT_TRUE(cloudPoints.count(p));
        }
        if (method.button == dialog->ui.vtkPoissonButton) {
            EXPECT_EQ(watch.progressModality, Qt::ApplicationModal);
        }
        EXPECT_EQ(pointSet(ball->points), cloudPoints) << method.suffix;
        // Takes the surface out again so that the next method also starts from the ball alone and
        // ends with two regions. The actor goes from the renderer first, while the region that
        // points to it still exists.
        doc->regions.pop_back();
        g_mainWidget->mainRenderer->RemoveActor(surface->actor);
        delete surface;
    }
}

// The surface reconstruction is stretched onto the cloud's box axis by axis; a flat cloud gives a
// flat surface over the cloud.
TEST_F(PointCloudMesherTest, SurfaceReconstructionFillsTheCloudsBoxOnEachAxis)
{
    auto points = SphereCloud(1000, 2.0, {0.0, 0.0, 0.0}).vtk();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        // Turns the sphere into an ellipsoid around (1, -4, 0) with half axes 2, 1 and 0.6. Three
        // different sizes and an off-centre place expose a result scaled uniformly or with its
        // axes mixed up.
        points->SetPoint(i, 1.0 + p[0], -4.0 + 0.5 * p[1], 0.3 * p[2]);
    }
    Region* ellipsoid = addCloud("ellipsoid", points);
    EXPECT_TRUE(click(dialog->ui.vtkButton).isEmpty());
    ASSERT_EQ(doc->regions.size(), 2u);
    EXPECT_TRUE(surfaceShape(doc->regions[1]->points, doc->regions[1]->polys).closed);
    double cloudBox[6], surfaceBox[6];
    ellipsoid->points->GetBounds(cloudBox);
    doc->regions[1]->points->GetBounds(surfaceBox);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(surfaceBox[k], cloudBox[k], 1e-9) << k;

    // A box without thickness: x runs from 0 to 2.9, y from 0 to 5.8, and z is 5 at both ends.
    // Scaling by the extent along z would mean dividing by or multiplying with zero, so the case
    // is worth its own check.
    auto flat = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j)
            flat->InsertNextPoint(0.1 * i, 0.2 * j, 5.0);
    // Only the sheet may be meshed by the second click. The list then holds ellipsoid, its
    // surface, sheet and the sheet's surface, which is why the result is at index 3.
    ellipsoid->selected = false;
    addCloud("sheet", flat);
    EXPECT_TRUE(click(dialog->ui.vtkButton).isEmpty());
    ASSERT_EQ(doc->regions.size(), 4u);
    const Region* sheet = doc->regions[3];
    EXPECT_GT(sheet->polys->GetNumberOfCells(), 100);
    flat->GetBounds(cloudBox);
    sheet->points->GetBounds(surfaceBox);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(surfaceBox[k], cloudBox[k], 1e-9) << k;
}

TEST_F(PointCloudMesherTest, PoissonWithoutASurfaceAddsNothing)
{
    addCloud("few", SphereCloud(8, 1.0, {0.0, 0.0, 0.0}).vtk());
    // VTK's own warnings are silenced around the expected failure. The switch is global, so it is
    // turned on again right after the click.
    vtkObject::GlobalWarningDisplayOff();
    EXPECT_EQ(click(dialog->ui.vtkPoissonButton), QStringList{"The Poisson reconstruction of \"few\" found no surface."});
    vtkObject::GlobalWarningDisplayOn();
    EXPECT_EQ(doc->regions.size(), 1u);
}

// A cloud on a plane or a line encloses no volume: the Poisson reconstruction refuses it (CGAL
// failed outright on it) and says why.
TEST_F(PointCloudMesherTest, PoissonRefusesACloudAroundNoVolume)
{
    auto flat = vtkSmartPointer<vtkPoints>::New();
    // The ripple of at most 0.0001 keeps the points from being exactly coplanar, against a sheet
    // of 2.9 by 5.8. The refusal therefore has to work with a tolerance, not with a test for zero
    // thickness.
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j)
            flat->InsertNextPoint(0.1 * i, 0.2 * j, 5.0 + 1e-4 * std::sin(12.9898 * (30 * i + j)));
    addCloud("sheet", flat);
    vtkObject::GlobalWarningDisplayOff();
    EXPECT_EQ(click(dialog->ui.vtkPoissonButton),
              QStringList{"The Poisson reconstruction needs a cloud around a volume: \"sheet\" lies on a plane or a line."});
    vtkObject::GlobalWarningDisplayOn();
    EXPECT_EQ(doc->regions.size(), 1u);
}

// Cancel in the progress dialog ends the reconstruction; nothing is added and nothing reported.
TEST_F(PointCloudMesherTest, PoissonEndsOnCancel)
{
    addCloud("ball", SphereCloud(4000, 1.0, {0.0, 0.0, 0.0}).vtk());
    bool cancelled = false;
    QTimer timer;
    // Runs beside the watch inside click(), which only notes the modality of a progress dialog and
    // does not press anything in it.
    QObject::connect(&timer, &QTimer::timeout, [&cancelled] {
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        // The flag limits this to one cancel, however often the timer fires before the dialog is
        // gone.
        if (progress && !cancelled) {
            progress->cancel();
            cancelled = true;
        }
    });
    timer.start(0);
    EXPECT_TRUE(click(dialog->ui.vtkPoissonButton).isEmpty());
    // Without this check the test could pass although no progress dialog had ever appeared.
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(doc->regions.size(), 1u);
}

// An open surface faces the same way wherever its cloud lies, above the origin or below it.
TEST_F(PointCloudMesherTest, AnOpenSurfaceKeepsItsTurnWhereverTheCloudLies)
{
    // The upper part of a sphere's cloud, and a flat sheet.
    const SphereCloud sphere(1500, 2.0, {0.0, 0.0, 0.0});
    // Keeping only z above 0.5 leaves a dome with an open rim, so there is no enclosed volume
    // whose sign could tell the turn.
    std::vector<Point> cap;
    for (const auto& p : sphere.points)
        if (p[2] > 0.5)
            cap.push_back(p);
    std::vector<Point> sheet;
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j)
            sheet.push_back({0.1 * i, 0.2 * j, 0.0});
    // The area vectors of the facets summed, each weighed by its side of the middle of the cloud:
    // its sign is the way the surface faces.
    auto facing = [](const Region* surface, const Point& middle, int axis) {
        double sum = 0.0;
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        for (vtkIdType c = 0; c < surface->polys->GetNumberOfCells(); ++c) {
            // Only the first three ids are used, so the cells are taken to be triangles.
            surface->polys->GetCellAtId(c, size, ids);
            double a[3], b[3], d[3];
            surface->points->GetPoint(ids[0], a);
            surface->points->GetPoint(ids[1], b);
            surface->points->GetPoint(ids[2], d);
            const double e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double f[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
            // The cross product of two edges: normal to the facet, with twice its area as length.
            // Reversing the corners changes its sign, and the factor two does not matter for a
            // sign.
            const double n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
            // A flat sheet needs this branch: its facets lie in one plane with the middle, so the
            // offset used below would be perpendicular to the normal and every term would vanish.
            // The component along the given axis is summed instead.
            if (axis >= 0) {
                sum += n[axis];
                continue;
            }
            // Positive when the facet turns away from the middle. The offset runs from the middle
            // to the facet's centroid, so facets on opposite sides of the dome add up instead of
            // cancelling.
            for (int k = 0; k < 3; ++k)
                sum += n[k] * ((a[k] + b[k] + d[k]) / 3.0 - middle[k]);
        }
        return sum;
    };
    struct Shape
    {
        const char* what;
        // A reference, so the vectors named here must outlive the loop that uses the shapes.
        const std::vector<Point>& points;
        Point middle;
        // Index of the coordinate to sum for a flat shape, or -1 to weigh facets by their offset
        // from the middle.
        int axis;
    };
    for (const Shape& shape : {Shape{"cap", cap, {0.0, 0.0, 0.0}, -1}, Shape{"sheet", sheet, {0.0, 0.0, 0.0}, 2}}) {
        double turns[2] = {0.0, 0.0};
        // The dome's points lie above z = 10.5 in one run and between -9.5 and -8 in the other. A
        // turn chosen by looking from the origin would come out opposite in the two.
        const double heights[2] = {10.0, -10.0};
        for (int k = 0; k < 2; ++k) {
            auto points = vtkSmartPointer<vtkPoints>::New();
            for (const Point& p : shape.points)
                points->InsertNextPoint(p[0], p[1], p[2] + heights[k]);
            // Regions pile up over the four runs; clearing the selection makes the click mesh the
            // new cloud alone.
            for (Region* region : doc->regions)
                region->selected = false;
            addCloud(shape.what, points);
            EXPECT_TRUE(click(dialog->ui.vtkButton).isEmpty()) << shape.what;
            const Region* surface = doc->regions.back();
            // Makes sure that the last region is the new surface and not the cloud, which would be
            // last if nothing had been added.
            ASSERT_EQ(surface->name, QString(shape.what) + " - VTKrecon");
            EXPECT_FALSE(surfaceShape(surface->points, surface->polys).closed) << shape.what;
            const Point middle = {shape.middle[0], shape.middle[1], shape.middle[2] + heights[k]};
            turns[k] = facing(surface, middle, shape.axis);
        }
        EXPECT_NE(turns[0], 0.0) << shape.what;
        // The product is positive only if both sums have the same sign, whichever sign that is.
        EXPECT_GT(turns[0] * turns[1], 0.0) << shape.what << ": " << turns[0] << " above, " << turns[1] << " below";
    }
}

// Groups from the last to the first, all regions of a selected group, then the selected loose regions.
TEST_F(PointCloudMesherTest, TheButtonsWalkTheSelection)
{
    // The regions go into the group only, not into the document's loose list, so names() shows
    // nothing of them but their results.
    auto group = [this](const QString& name, bool selected, std::vector<Region*> regions) {
        auto* g = new RegionGroup;
        g->name = name;
        g->selected = selected;
        g->regions = regions;
        doc->groups.push_back(g);
    };
    // Unit spheres whose centres are 3 apart, so neighbouring clouds keep a gap of 1.
    const auto points = [](double x) { return SphereCloud(60, 1.0, {x, 0.0, 0.0}).vtk(); };
    group("first", true, {cloud("a", points(0), false), cloud("b", points(3), false)});
    group("second", false, {cloud("c", points(6), false), cloud("d", points(9), true)});
    group("third", true, {cloud("e", points(12), false)});
    addCloud("f", points(15), false);
    addCloud("g", points(18), true);
    EXPECT_TRUE(click(dialog->ui.delaunayButton).isEmpty());
    // "third" is selected and gives e; "second" is not, so only its selected d counts; "first"
    // gives a and b although neither is selected itself. Of the loose regions g follows and f is
    // passed over. Results join the end of the loose list, whatever group their cloud is in.
    const std::vector<QString> expected = {"f", "g", "e - Delaunay", "d - Delaunay", "a - Delaunay",
                                           "b - Delaunay", "g - Delaunay"};
    EXPECT_EQ(names(), expected);

    // Both levels have to be cleared, since a selected group or a selected region within an
    // unselected group is enough to be processed.
    for (RegionGroup* g : doc->groups) {
        g->selected = false;
        for (Region* region : g->regions)
            region->selected = false;
    }
    for (Region* region : doc->regions)
        region->selected = false;
    // The casts give the list one element type; the buttons are otherwise pointers to their own
    // classes.
    for (QAbstractButton* button : {(QAbstractButton*)dialog->ui.removeOutliersButton, (QAbstractButton*)dialog->ui.simplifyButton,
                                    (QAbstractButton*)dialog->ui.delaunayButton, (QAbstractButton*)dialog->ui.vtkButton,
                                    (QAbstractButton*)dialog->ui.vtkPoissonButton})
        EXPECT_EQ(click(button), QStringList{"No regions selected"}) << button->text().toStdString();
    EXPECT_EQ(names(), expected);
}

// Only the outliers go; the rest come back exactly, in place, with their colours.
TEST_F(PointCloudMesherTest, CleanUpReplacesTheCloudsPointsExactly)
{
    // The centre needs many digits. Coordinates rounded on their way through the companion program
    // would miss the exact lookup below.
    const SphereCloud sphere(700, 1.5, {0.123456789, -9.87654321, 1e-7});
    auto points = sphere.vtk();
    // The nearest of these is still about 3.5 away from the surface: the third lies 5 from the
    // centre of a sphere of radius 1.5.
    const Point outliers[] = {{6.0, -9.9, 0.0}, {0.1, -4.0, 0.0}, {0.1, -9.9, -5.0}, {-4.0, -13.0, 3.5}};
    for (const Point& p : outliers)
        points->InsertNextPoint(p.data());
    vtkNew<vtkUnsignedCharArray> colors;
    colors->SetNumberOfComponents(3);
    std::map<Point, std::array<double, 3>> colorOf;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        // Encodes the point's index, so no two points share a colour: 700 becomes (188, 2, 7), as
        // 2 * 256 + 188 = 700. A colour attached to the wrong point is thus noticed.
        const double color[3] = {double(i % 256), double(i / 256), 7.0};
        colors->InsertNextTuple(color);
        Point p;
        // The key is read back from the VTK points, so it has the precision in which they are
        // stored.
        points->GetPoint(i, p.data());
        colorOf[p] = {color[0], color[1], color[2]};
    }
    Region* scan = addCloud("scan", points);
    scan->pointColors = colors;
    // The actor was built before the colours were set, so it is built again with them.
    scan->buildRegionActor();
    const std::set<Point> spherePoints = pointSet(sphere.vtk());

    EXPECT_TRUE(click(dialog->ui.removeOutliersButton).isEmpty());
    ASSERT_EQ(doc->regions.size(), 1u);
    EXPECT_EQ(doc->regions[0], scan);
    EXPECT_EQ(scan->name, "scan");
    const vtkIdType kept = scan->points->GetNumberOfPoints();
    // Up to 50 of the 700 sphere points may go with the outliers. That the outliers themselves are
    // gone follows from looking up each remaining point among the sphere's.
    EXPECT_GE(kept, 650);
    ASSERT_TRUE(scan->pointColors);
    ASSERT_EQ(scan->pointColors->GetNumberOfTuples(), kept);
    for (vtkIdType i = 0; i < kept; ++i) {
        Point p;
        scan->points->GetPoint(i, p.data());
        ASSERT_TRUE(spherePoints.count(p)) << p[0] << " " << p[1] << " " << p[2];
        const double* color = scan->pointColors->GetTuple3(i);
        EXPECT_EQ((std::array<double, 3>{color[0], color[1], color[2]}), colorOf[p]);
    }
    // One vertex cell per point: what is drawn was rebuilt along with the points.
    EXPECT_EQ(scan->polyData->GetNumberOfVerts(), kept);

    EXPECT_TRUE(click(dialog->ui.simplifyButton).isEmpty());
    // Works on the cloud already cleaned. If 690 points were kept, between 70 and 344 may remain.
    EXPECT_LT(scan->points->GetNumberOfPoints(), kept / 2);
    EXPECT_GT(scan->points->GetNumberOfPoints(), kept / 10);
    // Simplification has to choose among the existing points; averaged positions would not be
    // found in the set.
    for (const Point& p : pointSet(scan->points))
        EXPECT_TRUE(spherePoints.count(p));
    EXPECT_EQ(scan->polyData->GetNumberOfVerts(), scan->points->GetNumberOfPoints());
}

TEST_F(PointCloudMesherTest, CleanUpRefusesMeshes)
{
    Region* mesh = addCloud("mesh", SphereCloud(4, 1.0, {0.0, 0.0, 0.0}).vtk());
    // Having polygons is what makes the region a mesh for the dialog; the points alone would pass
    // as a cloud.
    mesh->polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& t : triangles)
        mesh->polys->InsertNextCell(3, t);
    mesh->buildRegionActor();
    const std::set<Point> before = pointSet(mesh->points);
    EXPECT_EQ(click(dialog->ui.removeOutliersButton),
              QStringList{"Outlier removal works on point clouds only: \"mesh\" has polygons."});
    EXPECT_EQ(click(dialog->ui.simplifyButton),
              QStringList{"Simplification works on point clouds only: \"mesh\" has polygons."});
    EXPECT_EQ(pointSet(mesh->points), before);
    EXPECT_EQ(mesh->polys->GetNumberOfCells(), 2);
}

// The companion is started with an argument list: its folder's name reaches no shell.
TEST_F(PointCloudMesherTest, CompanionRunsFromAFolderWithShellCharacters)
{
    QTemporaryDir scratch;
    // A space, a command substitution and a quote. A shell given this path would split it or run
    // the touch, which leaves a file behind.
    const QString folder = scratch.filePath("a b $(touch injected) 'q");
    ASSERT_TRUE(QDir().mkpath(folder));
    // QFile::copy carries the permissions over, so the copy can be started.
    ASSERT_TRUE(QFile::copy(KARVELLO_CMD_DIR "KarvelloCMD", folder + "/KarvelloCMD"));
    g_ExePath = folder + "/";
    const SphereCloud sphere(300, 1.0, {0.0, 0.0, 0.0});
    addCloud("ball", sphere.vtk());
    EXPECT_TRUE(click(dialog->ui.delaunayButton).isEmpty());
    ASSERT_EQ(doc->regions.size(), 2u);
    EXPECT_TRUE(surfaceShape(doc->regions[1]->points, doc->regions[1]->polys).closed);
    // The file would appear in the test's working directory, or in the companion's folder if the
    // command ran there; both are checked.
    EXPECT_FALSE(QFile::exists("injected"));
    EXPECT_FALSE(QFile::exists(folder + "/injected"));
}

// A missing companion, a failed run or a result that does not parse: a clear error, and nothing changes.
TEST_F(PointCloudMesherTest, CompanionFailuresChangeNothing)
{
    QTemporaryDir folder;
    struct Case
    {
        const char* what;
        QByteArray script;  // empty: no companion in the folder; "real": the built one
        QAbstractButton* button;
        int points;
        QString message;
    };
    // The scripts write to "$2", where the command expects its result. Status 19 gets that result
    // parsed, while 3 and 7 are reported with the error output. Ids count from 0, so with 50
    // points the id 50 is the first one outside. Several results begin with a good line, so a
    // reader that kept what it had parsed before the bad line would be caught; the message quotes
    // the bad line without its line end.
    const std::vector<Case> cases = {
        {"missing", "", dialog->ui.delaunayButton, 50,
         "The companion program KarvelloCMD was not found in " + folder.path() + "/."},
        {"too few points", "real", dialog->ui.delaunayButton, 3,
         "KarvelloCMD failed on \"cloud\" (exit status 3).\nKarvelloCMD: no surface could be triangulated through the points"},
        {"other status", "echo broken >&2\nexit 7\n", dialog->ui.removeOutliersButton, 50,
         "KarvelloCMD failed on \"cloud\" (exit status 7).\nbroken"},
        {"id outside the points", "printf '0 1 2\\r\\n0 1 50\\r\\n' > \"$2\"\nexit 19\n", dialog->ui.delaunayButton, 50,
         "KarvelloCMD returned a line that is not a triangle of the 50 points of \"cloud\":\n0 1 50"},
        {"two numbers", "printf '0 1 2\\r\\n0 1\\r\\n' > \"$2\"\nexit 19\n", dialog->ui.delaunayButton, 50,
         "KarvelloCMD returned a line that is not a triangle of the 50 points of \"cloud\":\n0 1"},
        {"truncated points", "printf '1 2 3\\r\\n4 5\\r\\n' > \"$2\"\nexit 19\n", dialog->ui.simplifyButton, 50,
         "KarvelloCMD returned a line that is not a point for \"cloud\":\n4 5"},
        {"no number", "printf '1 2 x\\n' > \"$2\"\nexit 19\n", dialog->ui.removeOutliersButton, 50,
         "KarvelloCMD returned a line that is not a point for \"cloud\":\n1 2 x"},
    };
    for (const Case& c : cases) {
        // Removes the script of the previous case, so that a case without one really finds an
        // empty folder.
        QFile::remove(folder.filePath("KarvelloCMD"));
        if (c.script == "real")
            g_ExePath = KARVELLO_CMD_DIR;
        else
            g_ExePath = folder.path() + "/";
        if (!c.script.isEmpty() && c.script != "real")
            writeCompanion(folder.path(), c.script);
        Region* region = addCloud("cloud", SphereCloud(c.points, 1.0, {0.0, 0.0, 0.0}).vtk());
        const std::set<Point> before = pointSet(region->points);
        // Exactly one message is expected; a second box would lengthen the list and fail the
        // comparison.
        EXPECT_EQ(click(c.button), QStringList{c.message}) << c.what;
        ASSERT_EQ(doc->regions.size(), 1u) << c.what;
        EXPECT_EQ(pointSet(region->points), before) << c.what;
        // The list is emptied before the region is deleted, so the document holds no pointer to it
        // when the next case begins.
        doc->regions.clear();
        g_mainWidget->mainRenderer->RemoveActor(region->actor);
        delete region;
    }
}

TEST(PointCloudMesherDlgTest, PoissonNormalSampleSizeGrowsWithTheCloud)
{
    // The expected sizes follow count / 20000 rounded down, but at least 10: 100000 would give 5
    // and is raised to 10, 219999 still gives 10, 220000 gives 11 and 1000000 gives 50.
    const std::pair<long long, int> cases[] = {{0, 10}, {100000, 10}, {219999, 10}, {220000, 11}, {1000000, 50}};
    for (const auto& [count, size] : cases)
        EXPECT_EQ(PointCloudMesherDlg::poissonSampleSize(count), size) << count;
}

} // namespace
