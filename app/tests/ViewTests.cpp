/*
 * Drives the 3D view of a real main window and checks it through camera and actor state, through
 * the pixels of rendered images and through the files that snapshots and PDF printing write. Most
 * scenes are built with addBox(), which puts a region into a document list, where colouring and
 * render modes find it, and into the main renderer, which draws it. Modal dialogs need a
 * ModalAnswerer that exists before the call that opens them. Regions, groups and volumes handed to
 * the window are released by the Clear action in TearDown(), so tests do not delete them. The
 * expected standard views stand three times the largest extent of the scene away from its centre.
 */
#include "app/InteractorStyleTovaline.h"
#include "app/MyQVTKWidget.h"
#include "regions/CadDocWidget.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/FileSizeLimit.h"
#include "support/MainWindowTest.h"
#include "support/ModalAnswerer.h"
#include "support/ViewImage.h"
#include "volumes/DeformVolume.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Plane.hxx>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pln.hxx>
#include <vtkActor.h>
#include <vtkAssembly.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCubeSource.h>
#include <vtkImageData.h>
#include <vtkImageReader2.h>
#include <vtkImageReader2Factory.h>
#include <vtkLookupTable.h>
#include <vtkMapper.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkScalarBarWidget.h>

#include <cmath>
#include <functional>

namespace {

// Pure primaries let countDominant() tell the boxes apart even when shading darkens them.
const float red[3] = {1.0f, 0.0f, 0.0f};
const float green[3] = {0.0f, 1.0f, 0.0f};
const float blue[3] = {0.0f, 0.0f, 1.0f};

// Pixels whose colour is mostly the given primary (lit surfaces vary in brightness).
int countDominant(const QImage& image, int channel)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int values[3] = {c.red(), c.green(), c.blue()};
            // The two remainders pick the other two channels. The margin of 60 keeps the
            // background out of the count: its bottom colour (26, 51, 102) passes the first test
            // for blue with 102, but 102 is not above 51 + 60 = 111.
            const int other = std::max(values[(channel + 1) % 3], values[(channel + 2) % 3]);
            if (values[channel] > 100 && values[channel] > other + 60)
                ++count;
        }
    return count;
}

// An image file read back by content, with the name of the VTK reader that recognised it.
QImage readImageFile(const QString& path, std::string& readerClass)
{
    vtkSmartPointer<vtkImageReader2> reader;
    // The factory hands its caller a reference. TakeReference adopts it, whereas a plain
    // assignment would add a second one and leak the reader.
    reader.TakeReference(vtkImageReader2Factory::CreateImageReader2(QFile::encodeName(path).constData()));
    // When no reader recognises the file, the caller gets a null image and readerClass keeps its
    // old value, so test the image first.
    if (!reader)
        return {};
    readerClass = reader->GetClassName();
    reader->SetFileName(QFile::encodeName(path).constData());
    reader->Update();
    vtkImageData* data = reader->GetOutput();
    int dims[3];
    data->GetDimensions(dims);
    const int components = data->GetNumberOfScalarComponents();
    QImage image(dims[0], dims[1], QImage::Format_RGB888);
    for (int y = 0; y < dims[1]; ++y)
        for (int x = 0; x < dims[0]; ++x) {
            const auto* p = static_cast<const unsigned char*>(data->GetScalarPointer(x, y, 0));
            // VTK counts rows from the bottom and QImage from the top, so in an image of 100 rows
            // VTK row 0 becomes row 99. With a single component the same value fills all three
            // channels. The cast above relies on 8-bit scalars.
            image.setPixelColor(x, dims[1] - 1 - y, QColor(p[0], p[components > 1 ? 1 : 0], p[components > 2 ? 2 : 0]));
        }
    return image;
}

// Both pointers must lead to at least three values. A mismatch does not stop the loop, so one run
// reports each wrong component under the name given in what.
void expectNear3(const double* actual, const double* expected, double tolerance, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " component " << i;
}

} // namespace

class ViewTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        view = g_mainWidget;
    }

    // The main window frees its model only through Clear.
    void TearDown() override
    {
        // Clear works on the window's documents, so it has to run before the base class takes the
        // window down.
        window->on_actionClear_triggered();
        MainWindowTest::TearDown();
    }

    // A box region with an actor in the view; coloured when a colour is given.
    Region* addBox(std::vector<Region*>& list, const double bounds[6], const float* color = nullptr)
    {
        // The source lives only for this call; the deep copies below give the region points and
        // polygons of its own.
        auto cube = vtkSmartPointer<vtkCubeSource>::New();
        cube->SetBounds(bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5]);
        cube->Update();
        auto* region = new Region;
        region->points = vtkSmartPointer<vtkPoints>::New();
        region->points->DeepCopy(cube->GetOutput()->GetPoints());
        region->polys = vtkSmartPointer<vtkCellArray>::New();
        region->polys->DeepCopy(cube->GetOutput()->GetPolys());
        // Without a colour the region stays as constructed, which is the state that
        // colorNewRegions() looks for.
        if (color)
            std::copy(color, color + 3, region->color);
        region->buildRegionActor();
        view->mainRenderer->AddActor(region->actor);
        // From here the list's owner is responsible for the region, and the returned pointer is
        // only for looking at it. A list outside the window's documents would not be emptied by
        // TearDown().
        list.push_back(region);
        return region;
    }

    // Points into the camera itself, so the values change when the camera moves. Copy them to
    // compare a position before and after.
    double* cameraPosition() { return view->mainRenderer->GetActiveCamera()->GetPosition(); }

    // Not owned. It is fetched again in each SetUp(), because each test has a window of its own.
    MyQVTKWidget* view = nullptr;
};

TEST_F(ViewTest, ShowsGradientBackgroundAndAxisTriad)
{
    view->onFitScreen();
    const QImage image = renderedImage(view);
    ASSERT_FALSE(image.isNull());
    const int w = image.width();
    const int h = image.height();
    // Both samples lie in the middle column, away from the triad, and one pixel in from the edge,
    // where the gradient has already moved a little. The tolerances below allow for that.
    const QColor top = image.pixelColor(w / 2, 1);
    const QColor bottom = image.pixelColor(w / 2, h - 2);
    EXPECT_LE(top.blue(), 10);
    EXPECT_NEAR(bottom.red(), 26, 6);
    EXPECT_NEAR(bottom.green(), 51, 6);
    EXPECT_NEAR(bottom.blue(), 102, 6);

    // The triad sits in the lower-left corner: red X and green Y there, none elsewhere.
    const QImage corner = image.copy(0, int(h * 0.85), int(w * 0.15), h - int(h * 0.85));
    // The strips between 15% and 20% of the width and between 80% and 85% of the height belong to
    // neither cut-out, so the outline of the triad cannot upset the count of zero.
    const QImage rest = image.copy(int(w * 0.2), 0, w - int(w * 0.2), int(h * 0.8));
    EXPECT_GT(countDominant(corner, 0), 20);
    EXPECT_GT(countDominant(corner, 1), 20);
    EXPECT_EQ(countDominant(rest, 0), 0);

    // With one camera for both renderers, whatever is drawn in the overlay stays aligned with the
    // main scene.
    EXPECT_EQ(view->overlayRenderer->GetActiveCamera(), view->mainRenderer->GetActiveCamera());
    EXPECT_EQ(view->interactor()->GetInteractorStyle(), view->interactorStyle.GetPointer());
    EXPECT_EQ(view->interactorStyle->mode, InteractorStyleTovaline::Orbit);

    double low[3], high[3];
    // The table is asked at the ends of its own range, so the check holds whatever that range is.
    view->lookupTable->GetColor(view->lookupTable->GetRange()[0], low);
    view->lookupTable->GetColor(view->lookupTable->GetRange()[1], high);
    const double blueRgb[3] = {0, 0, 1}, redRgb[3] = {1, 0, 0};
    EXPECT_EQ(view->lookupTable->GetNumberOfTableValues(), 256);
    expectNear3(low, blueRgb, 1e-6, "lowest colour");
    expectNear3(high, redRgb, 1e-6, "highest colour");
    EXPECT_FALSE(view->scalarBar->GetEnabled());
}

TEST_F(ViewTest, SoftwareRasteriserDrawsWithoutMultisampling)
{
    ASSERT_FALSE(renderedImage(view).isNull());
    // OpenGL can only be asked while the widget's context is current. The name is copied into a
    // QString before the context is released.
    view->makeCurrent();
    const auto* name = reinterpret_cast<const char*>(view->context()->functions()->glGetString(GL_RENDERER));
    const QString renderer = QString::fromLatin1(name ? name : "");
    view->doneCurrent();
    // The sample count is a rule for this software rasteriser only; on other renderers the test is
    // skipped, not passed.
    if (!renderer.contains("llvmpipe", Qt::CaseInsensitive))
        GTEST_SKIP() << "the view renders on " << renderer.toStdString();
    EXPECT_EQ(view->renderWindow()->GetMultiSamples(), 0);
}

TEST_F(ViewTest, TriadFollowsTheMainCamera)
{
    const double bounds[6] = {0, 1, 0, 1, 0, 1};
    addBox(window->polyDoc->regions, bounds, red);
    view->onTopView();
    vtkCamera* axes = view->axesRenderer->GetActiveCamera();
    // Only the direction and the up vector follow the main camera. For this unit box the top view
    // puts the main camera at (0.5, 3.5, 0.5), while the triad's camera stays 6 away from the
    // origin and looks straight at it.
    const double position[3] = {0, 6, 0}, up[3] = {0, 0, -1}, origin[3] = {0, 0, 0};
    expectNear3(axes->GetPosition(), position, 1e-5, "axes position");
    expectNear3(axes->GetViewUp(), up, 1e-5, "axes view up");
    expectNear3(axes->GetFocalPoint(), origin, 1e-9, "axes focal point");
}

TEST_F(ViewTest, PaletteRepeatsFiveColours)
{
    const float expected[5][3] = {
        {0, 0.537f, 0.808f}, {0.373f, 0.6f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.122f, 0.6f, 0.5f}, {0.137f, 0.5f, 0.5f}};
    for (int i = 0; i < 12; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(MyQVTKWidget::paletteColor(i)[c], expected[i % 5][c]) << "index " << i;

    // The index is global and may have been advanced already, so counting starts from its present
    // value. Six draws pass the end of the five entries at least once from any start.
    const int start = g_paletteIndex;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(MyQVTKWidget::nextPaletteColor(), MyQVTKWidget::paletteColor(start + i));
    EXPECT_EQ(g_paletteIndex, start + 6);
}

TEST_F(ViewTest, NewRegionsTakePaletteColoursByPosition)
{
    const double bounds[6] = {0, 1, 0, 1, 0, 1};
    // The regions are added without a colour, and their places in this group's own list decide
    // what they get.
    auto* group = new RegionGroup;
    window->polyDoc->groups.push_back(group);
    for (int i = 0; i < 7; ++i)
        addBox(group->regions, bounds);
    auto* coloured = new RegionGroup;
    window->polyDoc->groups.push_back(coloured);
    addBox(coloured->regions, bounds, red);
    addBox(window->polyDoc->regions, bounds);
    addBox(window->polyDoc->regions, bounds, blue);
    addBox(window->polyDoc->regions, bounds);

    view->colorNewRegions();

    // Seven regions run past the five entries, so positions 5 and 6 wrap round to 5 % 5 = 0 and 6
    // % 5 = 1.
    const int expectedEntries[7] = {0, 1, 2, 3, 4, 0, 1};
    for (int j = 0; j < 7; ++j) {
        const Region* region = group->regions[j];
        double actorColor[3];
        region->actor->GetProperty()->GetColor(actorColor);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(region->color[c], MyQVTKWidget::paletteColor(expectedEntries[j])[c]) << "region " << j;
            // The region keeps floats and VTK keeps doubles, hence a tolerance here and exact
            // equality above.
            EXPECT_NEAR(actorColor[c], region->color[c], 1e-6);
        }
        EXPECT_DOUBLE_EQ(region->actor->GetProperty()->GetSpecularPower(), 40);
    }
    EXPECT_EQ(coloured->regions[0]->color[0], 1.0f);
    // The loose list is numbered from 0 again; its coloured region keeps its colour.
    EXPECT_EQ(window->polyDoc->regions[0]->color[1], MyQVTKWidget::paletteColor(0)[1]);
    EXPECT_EQ(window->polyDoc->regions[1]->color[2], 1.0f);
    // A coloured region still takes up a position: the box after the blue one gets entry 2, not
    // entry 1.
    EXPECT_EQ(window->polyDoc->regions[2]->color[0], MyQVTKWidget::paletteColor(2)[0]);
}

TEST_F(ViewTest, RefreshAfterImportColoursAndShowsTheFront)
{
    const double bounds[6] = {0, 2, 0, 1, 0, 1};
    Region* region = addBox(window->polyDoc->regions, bounds);
    view->refreshAfterImport();
    EXPECT_TRUE(region->hasColor());
    // The box has its centre at (1, 0.5, 0.5) and a largest extent of 2, so the camera ends at z =
    // 0.5 + 3 * 2 = 6.5.
    const double front[3] = {1, 0.5, 6.5};
    expectNear3(cameraPosition(), front, 1e-9, "camera");
}

TEST_F(ViewTest, RenderModesChangeEveryRegionActor)
{
    const double bounds[6] = {0, 1, 0, 1, 0, 1};
    auto* group = new RegionGroup;
    window->polyDoc->groups.push_back(group);
    // The boxes cover four lists, grouped and loose, polygonal and CAD. The index in a failure
    // message tells which one a mode missed: 0 is the polygonal group, 1 the loose polygonal list,
    // 2 the loose CAD list and 3 the CAD group.
    std::vector<Region*> regions = {addBox(group->regions, bounds, red), addBox(window->polyDoc->regions, bounds, red),
                                    addBox(window->cadDoc->regions, bounds, green)};
    auto* cadGroup = new RegionGroup;
    window->cadDoc->groups.push_back(cadGroup);
    regions.push_back(addBox(cadGroup->regions, bounds, green));

    struct Mode {
        const char* name;
        void (MyQVTKWidget::*slot)();
        int representation;
        int interpolation; // -1: left as it was
        double opacity;
    };
    // The order carries part of the test. Transparent comes first, so wireframe has to bring the
    // opacity back to 1.0, and flat and smooth each follow a line mode, so they have to bring the
    // surface back.
    const Mode modes[] = {
        {"transparent", &MyQVTKWidget::onTransparent, VTK_SURFACE, VTK_PHONG, 0.5},
        {"wireframe", &MyQVTKWidget::onWireframe, VTK_WIREFRAME, -1, 1.0},
        {"flat", &MyQVTKWidget::onFlat, VTK_SURFACE, VTK_FLAT, 1.0},
        {"silhouette", &MyQVTKWidget::onSilhouette, VTK_WIREFRAME, -1, 1.0},
        {"smooth", &MyQVTKWidget::onSmooth, VTK_SURFACE, VTK_GOURAUD, 1.0},
    };
    for (const Mode& mode : modes) {
        // Taken anew before each mode, for the modes that must leave the interpolation alone:
        // wireframe has to keep the VTK_PHONG set by transparent, and silhouette the VTK_FLAT set
        // by flat.
        std::vector<int> before;
        for (Region* region : regions)
            before.push_back(region->actor->GetProperty()->GetInterpolation());
        // Called through std::invoke: gcc's vptr check misreads a member-function pointer called
        // on a member of the fixture and reports a null fixture.
        std::invoke(mode.slot, view);
        for (std::size_t i = 0; i < regions.size(); ++i) {
            vtkProperty* property = regions[i]->actor->GetProperty();
            EXPECT_EQ(property->GetRepresentation(), mode.representation) << mode.name << " region " << i;
            EXPECT_EQ(property->GetInterpolation(), mode.interpolation < 0 ? before[i] : mode.interpolation)
                << mode.name << " region " << i;
            EXPECT_DOUBLE_EQ(property->GetOpacity(), mode.opacity) << mode.name << " region " << i;
        }
    }
}

TEST_F(ViewTest, ModeActionsSetTheInteractionMode)
{
    // trigger() does nothing on a disabled action, so the two control point actions are enabled by
    // hand.
    window->translateCPAction->setEnabled(true);
    window->scaleCPAction->setEnabled(true);
    using Style = InteractorStyleTovaline;
    const std::pair<QAction*, Style::Mode> actions[] = {
        {window->zoomToAreaAction, Style::ZoomToArea},   {window->selectAction, Style::Select},
        {window->areaSelectAction, Style::AreaSelect},   {window->translateCPAction, Style::TranslatePoints},
        {window->scaleCPAction, Style::ScalePoints},     {window->pickFocalPointAction, Style::PickFocalPoint},
    };
    // Remembers the action of the last round, which the next one must uncheck. In the first round
    // there is none, and the check on the orbit action covers that change.
    QAction* previous = nullptr;
    for (const auto& [action, mode] : actions) {
        action->trigger();
        EXPECT_EQ(view->interactorStyle->mode, mode);
        EXPECT_TRUE(action->isChecked());
        EXPECT_FALSE(window->orbitAction->isChecked()) << "mode " << mode;
        if (previous) {
            EXPECT_FALSE(previous->isChecked()) << "mode " << mode;
        }
        previous = action;
    }
    // Unchecking the active mode returns to orbit.
    previous->trigger();
    EXPECT_EQ(view->interactorStyle->mode, InteractorStyleTovaline::Orbit);
    EXPECT_TRUE(window->orbitAction->isChecked());

    // Clicking the checked orbit action keeps orbiting with the action checked.
    window->selectAction->trigger();
    // The first trigger leaves selection for orbit. The second hits an action that is already
    // checked, which an ordinary checkable action would answer by unchecking itself.
    window->orbitAction->trigger();
    window->orbitAction->trigger();
    EXPECT_EQ(view->interactorStyle->mode, InteractorStyleTovaline::Orbit);
    EXPECT_TRUE(window->orbitAction->isChecked());
    EXPECT_FALSE(window->selectAction->isChecked());

    window->areaSelectAction->trigger();
    // A mode change made from code has to update the actions as well as the interactor style, or
    // the toolbar would show a mode that is no longer active.
    view->setOrbitMode();
    EXPECT_EQ(view->interactorStyle->mode, InteractorStyleTovaline::Orbit);
    EXPECT_TRUE(window->orbitAction->isChecked());
    EXPECT_FALSE(window->areaSelectAction->isChecked());
}

namespace {

// Notes the key codes of key presses sent to the object it is installed on, in order of arrival.
class KeyRecorder : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys.push_back(static_cast<QKeyEvent*>(event)->key());
        // Returning false lets the event go on to its target, so recording does not change what
        // the window does with the key.
        return false;
    }
    std::vector<int> keys;
};

} // namespace

TEST_F(ViewTest, KeysReachTheMainWindowAndNeverVtk)
{
    const double bounds[6] = {0, 1, 0, 1, 0, 1};
    Region* region = addBox(window->polyDoc->regions, bounds, red);
    KeyRecorder recorder;
    // The filter sits on the window while the keys are sent to the view, so a key is recorded only
    // if the view lets it through.
    window->installEventFilter(&recorder);
    view->setFocus();
    // VTK's own bindings: w wireframe, s surface, 3 stereo, e and q end the interactor.
    for (char key : {'w', '3', 'e', 'q'})
        QTest::keyClick(view, key);
    window->removeEventFilter(&recorder);

    // The whole list is compared, so a key that is lost, delivered twice or out of order fails.
    EXPECT_EQ(recorder.keys, (std::vector<int>{Qt::Key_W, Qt::Key_3, Qt::Key_E, Qt::Key_Q}));
    EXPECT_EQ(region->actor->GetProperty()->GetRepresentation(), VTK_SURFACE);
    EXPECT_FALSE(view->renderWindow()->GetStereoRender());
}

TEST_F(ViewTest, SceneBoundingBoxJoinsBothLayers)
{
    const double* empty = view->getSceneBoundingBox();
    // VTK marks empty bounds with a minimum above the maximum. Callers have to test for that
    // before they compute a centre or an extent.
    EXPECT_EQ(empty[0], 1);
    EXPECT_EQ(empty[1], -1);

    const double bounds[6] = {0, 1, 0, 1, 0, 1};
    Region* region = addBox(window->polyDoc->regions, bounds, red);
    auto cube = vtkSmartPointer<vtkCubeSource>::New();
    cube->SetBounds(-2, -1, 0.5, 3, 0, 0.5);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(cube->GetOutputPort());
    auto overlayActor = vtkSmartPointer<vtkActor>::New();
    overlayActor->SetMapper(mapper);
    view->overlayRenderer->AddActor(overlayActor);

    // On each axis the lower minimum and the higher maximum win: x runs from the overlay's -2 to
    // the region's 1, y from the region's 0 to the overlay's 3, and z reaches the region's 1.
    const double joined[6] = {-2, 1, 0, 3, 0, 1};
    const double* box = view->getSceneBoundingBox();
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(box[i], joined[i]) << i;

    // A hidden actor no longer counts, so the box shrinks to the overlay's own bounds.
    region->actor->VisibilityOff();
    const double overlayOnly[6] = {-2, -1, 0.5, 3, 0, 0.5};
    box = view->getSceneBoundingBox();
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(box[i], overlayOnly[i]) << i;
}

TEST_F(ViewTest, StandardViewsEndWhereTheyLook)
{
    // Centre (2, 0.5, -0.5), largest extent 2.
    const double bounds[6] = {1, 3, 0, 1, -1, 0};
    addBox(window->polyDoc->regions, bounds, red);
    struct View {
        const char* name;
        void (MyQVTKWidget::*slot)();
        double position[3];
        double up[3];
    };
    // Each position is the centre moved by 3 * 2 = 6 along the line of sight: front is z = -0.5 +
    // 6 = 5.5 and left is x = 2 - 6 = -4. The top and bottom views take their up vector from z,
    // because y would be parallel to the line of sight.
    const View views[] = {
        {"front", &MyQVTKWidget::onFrontView, {2, 0.5, 5.5}, {0, 1, 0}},
        {"back", &MyQVTKWidget::onBackView, {2, 0.5, -6.5}, {0, 1, 0}},
        {"left", &MyQVTKWidget::onLeftView, {-4, 0.5, -0.5}, {0, 1, 0}},
        {"right", &MyQVTKWidget::onRightView, {8, 0.5, -0.5}, {0, 1, 0}},
        {"bottom", &MyQVTKWidget::onBottomView, {2, -5.5, -0.5}, {0, 0, 1}},
        {"top", &MyQVTKWidget::onTopView, {2, 6.5, -0.5}, {0, 0, -1}},
    };
    const double centre[3] = {2, 0.5, -0.5};
    vtkCamera* camera = view->mainRenderer->GetActiveCamera();
    for (const View& v : views) {
        std::invoke(v.slot, view);
        SCOPED_TRACE(v.name);
        expectNear3(camera->GetPosition(), v.position, 1e-9, "position");
        expectNear3(camera->GetFocalPoint(), centre, 1e-9, "focal point");
        expectNear3(camera->GetViewUp(), v.up, 1e-9, "view up");
        // The parallel scale depends on the distance of 6, not on the direction, and comes to 1.56
        // in all six views.
        EXPECT_NEAR(camera->GetParallelScale(), 0.26 * 6, 1e-9);
    }
    // Asked again, the view stays where it is.
    view->onTopView();
    // views[5] is the top view, the last one in the table and so the place where the camera
    // already stood.
    expectNear3(camera->GetPosition(), views[5].position, 1e-9, "top again");

    // A flight onto its own focal point is ignored.
    const double here[3] = {1, 1, 1}, up[3] = {0, 1, 0};
    // With position and focal point equal there is no direction to look in, so the camera has to
    // stay where it was.
    view->flyCameraTo(here, here, up);
    expectNear3(camera->GetPosition(), views[5].position, 1e-9, "ignored flight");
}

TEST_F(ViewTest, EmptySceneViewsLookAtTheOriginFromTheFront)
{
    view->onFrontView();
    vtkCamera* camera = view->mainRenderer->GetActiveCamera();
    // Without actors the view acts as if the scene had an extent of 1 around the origin, which
    // gives a distance of 3 * 1 = 3.
    const double position[3] = {0, 0, 3}, origin[3] = {0, 0, 0};
    expectNear3(camera->GetPosition(), position, 1e-9, "position");
    expectNear3(camera->GetFocalPoint(), origin, 1e-9, "focal point");
}

TEST_F(ViewTest, FitAndProjections)
{
    // The box lies away from the origin, so a fit that left the focal point alone would be
    // noticed.
    const double bounds[6] = {10, 12, 0, 1, 0, 1};
    addBox(window->polyDoc->regions, bounds, red);
    vtkCamera* camera = view->mainRenderer->GetActiveCamera();
    double before[3];
    camera->GetDirectionOfProjection(before);
    view->onFitScreen();
    const double centre[3] = {11, 0.5, 0.5};
    expectNear3(camera->GetFocalPoint(), centre, 1e-9, "focal point");
    // Fitting moves the camera and its focal point together and does not turn the view.
    expectNear3(camera->GetDirectionOfProjection(), before, 1e-9, "direction");
    EXPECT_GT(countDominant(renderedImage(view), 0), 100);

    window->actionOrthographic->trigger();
    EXPECT_TRUE(camera->GetParallelProjection());
    window->actionPerspective->trigger();
    EXPECT_FALSE(camera->GetParallelProjection());
}

TEST_F(ViewTest, SnapshotWritesTheSceneInTheNamedFormat)
{
    const double bounds[6] = {0, 1, 0, 1, 0, 1};
    addBox(window->polyDoc->regions, bounds, red);
    view->onFitScreen();
    QTemporaryDir dir;
    const std::pair<const char*, const char*> cases[] = {
        {"shot.png", "vtkPNGReader"}, {"shot.jpg", "vtkJPEGReader"},
        {"shot.tif", "vtkTIFFReader"}, {"shot.tiff", "vtkTIFFReader"},
    };
    for (const auto& [name, readerClass] : cases) {
        SCOPED_TRACE(name);
        // The accented letter and the space check that the path survives the conversion to the
        // system's file name encoding.
        const QString path = dir.filePath(QString::fromUtf8("é ") + name);
        ModalAnswerer answer(ModalAnswerer::chooseFile(path));
        view->onSnapshot();
        ASSERT_TRUE(answer.answered());
        std::string reader;
        const QImage image = readImageFile(path, reader);
        ASSERT_FALSE(image.isNull());
        // The reader is matched to the file's content, so PNG data under a .jpg name would fail
        // here.
        EXPECT_EQ(reader, readerClass);
        // The widget's size is in logical pixels and the picture's in device pixels: at a ratio of
        // 2, a view 400 wide gives a picture 800 wide.
        EXPECT_EQ(image.size(), view->size() * view->devicePixelRatioF());
        EXPECT_GT(countDominant(image, 0), 100);
        // The gradient's bottom colour fills the bottom rows.
        EXPECT_GT(countPixels(image, QColor(26, 51, 102), 10), image.width());
    }
}

// A snapshot onto a full disk shows the error box and leaves the earlier picture as it was.
TEST_F(ViewTest, SnapshotOntoAFullDiskLeavesTheEarlierFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.png");
    const QByteArray earlier = "an earlier picture\n";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(earlier);
    file.close();
    // Three dialogs follow one another, and each answerer is created inside the callback of the
    // one before, ready for the next dialog. They are held out here because they must outlive the
    // callback that makes them.
    std::unique_ptr<ModalAnswerer> replace, box;
    ModalAnswerer answer([&](QWidget* dialog) {
        ModalAnswerer::chooseFile(path)(dialog);
        // The file dialog asks whether to replace the file.
        replace = std::make_unique<ModalAnswerer>([&](QWidget* question) {
            ModalAnswerer::pressButton(QMessageBox::Yes)(question);
            box = std::make_unique<ModalAnswerer>(ModalAnswerer::pressButton(QMessageBox::Ok));
        });
    });
    {
        // The limit ends with this block, so it covers the snapshot but not the checks that
        // follow. A picture of the view does not fit into 512 bytes.
        FileSizeLimit limit(512);
        view->onSnapshot();
    }
    ASSERT_TRUE(box && box->answered());
    EXPECT_EQ(box->text, "Unable to write file: " + path);
    EXPECT_EQ(fileBytes(path), earlier);
    // The folder holds nothing else, so the failed attempt left no partial or temporary file
    // beside the old picture.
    EXPECT_EQ(folderFiles(dir.path()), QStringList("shot.png"));
}

TEST_F(ViewTest, SnapshotRefusesUnknownEndings)
{
    QTemporaryDir dir;
    // The ending is compared with its case: shot.PNG is refused although shot.png is a known
    // format.
    for (const char* name : {"shot.PNG", "shot.bmp"}) {
        const QString path = dir.filePath(name);
        // A fresh pointer for each name, so the box answered for one file cannot count for the
        // next.
        std::unique_ptr<ModalAnswerer> box;
        ModalAnswerer file([&](QWidget* dialog) {
            ModalAnswerer::chooseFile(path)(dialog);
            box = std::make_unique<ModalAnswerer>(ModalAnswerer::pressButton(QMessageBox::Ok));
        });
        view->onSnapshot();
        ASSERT_TRUE(box && box->answered()) << name;
        EXPECT_EQ(box->title, "Error");
        EXPECT_EQ(box->text, "unknown file format for " + path);
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(ViewTest, PrintToPdfShowsEveryVisibleRegion)
{
    // Regions in a polygonal group and in the CAD document print too; a hidden one does not.
    const double left[6] = {0, 1, 0, 1, 0, 1}, right[6] = {1.5, 2.5, 0, 1, 0, 1}, middle[6] = {0, 2.5, 1.5, 2, 0, 1};
    auto* group = new RegionGroup;
    window->polyDoc->groups.push_back(group);
    addBox(group->regions, left, red);
    addBox(window->cadDoc->regions, right, green);
    Region* hidden = addBox(window->polyDoc->regions, middle, blue);
    // The region's flag and its actor are both switched off, so it counts as hidden whichever of
    // the two is consulted.
    hidden->visible = false;
    hidden->actor->VisibilityOff();
    view->onFitScreen();

    QTemporaryDir dir;
    const QString folder = dir.filePath("prints");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The name is given without an ending, and the file is then expected as scene.pdf.
    ModalAnswerer answer(ModalAnswerer::chooseFile(folder + "/scene"));
    window->on_actionPrint_to_PDF_triggered();
    ASSERT_TRUE(answer.answered());
    const QString pdf = folder + "/scene.pdf";
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(window->lastFolder, folder);

    QProcess raster;
    // Turns the page into a small picture at 40 dots per inch, so that its colours can be counted.
    // With -singlefile the output is named page.png, without a page number. The test needs
    // pdftoppm on the search path.
    raster.start("pdftoppm", {"-png", "-r", "40", "-singlefile", pdf, dir.filePath("page")});
    ASSERT_TRUE(raster.waitForFinished(20000));
    ASSERT_EQ(raster.exitCode(), 0);
    QImage page(dir.filePath("page.png"));
    ASSERT_FALSE(page.isNull());
    // The page is expected in landscape format.
    EXPECT_GT(page.width(), page.height());
    EXPECT_GT(countDominant(page, 0), 200);
    EXPECT_GT(countDominant(page, 1), 200);
    EXPECT_EQ(countDominant(page, 2), 0);

    // The view itself still draws its regions after the off-screen picture.
    EXPECT_GT(countDominant(renderedImage(view), 0), 100);
}

TEST_F(ViewTest, PdfNamesGetTheirExtensionOnce)
{
    QTemporaryDir dir;
    // An ending that is already there is recognised whatever its case and kept as typed; only a
    // name without one gains .pdf.
    const std::pair<QString, QString> cases[] = {{"Scene.Pdf", "Scene.Pdf"}, {"plan", "plan.pdf"}};
    for (const auto& [typed, written] : cases) {
        ModalAnswerer answer(ModalAnswerer::chooseFile(dir.filePath(typed)));
        view->printView(&window->pdfPrinter, true);
        EXPECT_TRUE(QFile::exists(dir.filePath(written))) << written.toStdString();
    }
    // Cancelling has to leave the remembered folder as the earlier prints set it.
    const QString folder = window->lastFolder;
    ModalAnswerer cancel(ModalAnswerer::cancelDialog());
    view->printView(&window->pdfPrinter, true);
    EXPECT_TRUE(cancel.answered());
    EXPECT_EQ(window->lastFolder, folder);
}

TEST_F(ViewTest, FrameRateTurnsOnceAndRestoresTheCamera)
{
    const double bounds[6] = {0, 1, 0, 1, 0, 1};
    addBox(window->polyDoc->regions, bounds, red);
    view->onFitScreen();
    double before[3];
    // The values are copied because cameraPosition() points into the camera, which the measurement
    // turns.
    std::copy(cameraPosition(), cameraPosition() + 3, before);
    ModalAnswerer answer(ModalAnswerer::pressButton(QMessageBox::Ok));
    view->measureFrameRate();
    ASSERT_TRUE(answer.answered());
    EXPECT_EQ(answer.title, "Frame Rate");
    // The speed differs from run to run, so only the form of the text is checked: digits, a point
    // and six decimals.
    EXPECT_TRUE(QRegularExpression("^[0-9]+\\.[0-9]{6} Frames per second$").match(answer.text).hasMatch())
        << answer.text.toStdString();
    // A tolerance of 0.0 asks for exactly the old position. Summing up many small turns to a full
    // circle would hardly meet that, because of rounding.
    expectNear3(cameraPosition(), before, 0.0, "camera");
}

namespace {

// Makes a small curved face from 3 x 2 poles whose middle row is raised to z = 1. Open CASCADE
// arrays are created with their lower and upper bounds, here starting at 1.
TopoDS_Face splineFace()
{
    TColgp_Array2OfPnt poles(1, 3, 1, 2);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 2; ++j)
            poles(i, j) = gp_Pnt(i, j, i == 2 ? 1.0 : 0.0);
    TColStd_Array1OfReal knots(1, 2);
    knots(1) = 0;
    knots(2) = 1;
    TColStd_Array1OfInteger uMults(1, 2), vMults(1, 2);
    // The multiplicities have to match the poles and degrees, or the surface constructor throws:
    // along u, 3 + 3 - 2 - 1 gives 3 poles, and along v, 2 + 2 - 1 - 1 gives 2.
    uMults.Init(3);
    vMults.Init(2);
    Handle(Geom_BSplineSurface) surface = new Geom_BSplineSurface(poles, knots, knots, uMults, vMults, 2, 1);
    return BRepBuilderAPI_MakeFace(surface, 1e-7).Face();
}

} // namespace

TEST_F(ViewTest, ControlPointsOnlyForBSplineFaces)
{
    // A local region that is in none of the window's lists, so Clear never tries to release it.
    Region region;
    region.shape = splineFace();
    view->showControlPoints(&region, true);
    ASSERT_TRUE(region.controlPointActor);
    EXPECT_TRUE(view->mainRenderer->HasViewProp(region.controlPointActor));
    // Kept only to ask the renderer about this address later. The actor may be gone by then, so
    // the pointer must not be followed.
    vtkActor* first = region.controlPointActor;
    view->onFrontView();
    // One sphere per pole: 3 x 2 of them, apart along x.
    region.controlPointActor->GetMapper()->Update();
    const double* b = region.controlPointActor->GetBounds();
    // The poles run from x = 1 to x = 3, and the spheres' radius pushes the bounds past both ends.
    EXPECT_LT(b[0], 1.0);
    EXPECT_GT(b[1], 3.0);
    double color[3];
    region.controlPointActor->GetProperty()->GetColor(color);
    EXPECT_EQ(color[0], 1.0);
    EXPECT_EQ(color[1], 0.0);

    // A plane is not a B-spline surface, so asking for control points now has to take away the old
    // actor and leave none in its place.
    region.shape = BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 0, 1, 0, 1).Face();
    view->showControlPoints(&region, true);
    EXPECT_FALSE(region.controlPointActor);
    EXPECT_FALSE(view->mainRenderer->HasViewProp(first));

    // A region without a shape has to be accepted as well, and simply gets no actor.
    Region polygonal;
    view->showControlPoints(&polygonal, true);
    EXPECT_FALSE(polygonal.controlPointActor);

    region.shape = splineFace();
    view->showControlPoints(&region, true);
    ASSERT_TRUE(region.controlPointActor);
    view->showControlPoints(&region, false);
    EXPECT_FALSE(region.controlPointActor);
}

TEST_F(ViewTest, LatticePickabilityFollowsTheFlag)
{
    // The flag can be set while there are no volumes yet.
    view->setLatticePickable(true);
    EXPECT_TRUE(view->latticePickable);

    auto* volume = new DeformVolume(2, 2, 2);
    volume->latticeActors = vtkSmartPointer<vtkAssembly>::New();
    std::vector<vtkSmartPointer<vtkActor>> lines;
    for (int i = 0; i < 2; ++i) {
        lines.push_back(vtkSmartPointer<vtkActor>::New());
        // The assembly and this list refer to the same actors, so the checks below see a change
        // made through the assembly's parts.
        volume->latticeActors->AddPart(lines.back());
    }
    window->volumes.push_back(volume);
    // This volume gets no lattice actors from the test, so the change of the flag has to cope with
    // one that is left as constructed.
    window->volumes.push_back(new DeformVolume(2, 2, 2));

    view->setLatticePickable(false);
    EXPECT_FALSE(view->latticePickable);
    for (const auto& line : lines)
        EXPECT_FALSE(line->GetPickable());
    view->setLatticePickable(true);
    for (const auto& line : lines)
        EXPECT_TRUE(line->GetPickable());
}
