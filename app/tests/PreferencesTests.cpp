/*
 * Drives the preferences dialog of a running main window the way a user would, with clicks, typed
 * keys and answered modal dialogs, and checks what comes out in dialog members, style sheets,
 * actor properties, edge colour arrays and rendered pixels. The fixture wipes the stored settings
 * before the window exists, so the tests start from the defaults. Regions and groups are owned by
 * the fixture and only lent to the window's documents as plain pointers, so they have to be taken
 * out again before the window goes. A modal dialog blocks the click that opens it, which is why an
 * answerer is set up before the click.
 */
#include "app/MyApplication.h"
#include "app/MyQVTKWidget.h"
#include "app/PreferencesDlg.h"
#include "regions/CadDocWidget.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/MainWindowTest.h"
#include "support/ModalAnswerer.h"
#include "support/ViewImage.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Plane.hxx>
#include <Geom_Surface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <QApplication>
#include <QColorDialog>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>

#include <array>
#include <memory>

namespace {

// Clicks a colour button and answers its colour dialog with the given colour.
void chooseColor(QPushButton* button, const QColor& color)
{
    // The answerer has to exist before the click, because click() does not return until the modal
    // dialog has closed.
    ModalAnswerer answerer(ModalAnswerer::pickColor(color));
    button->click();
    // An ASSERT in a helper leaves only the helper; the calling test goes on and its own checks
    // then fail.
    ASSERT_TRUE(answerer.answered());
}

std::array<int, 3> edgeColor(vtkActor* actor)
{
    double c[3];
    actor->GetProperty()->GetEdgeColor(c);
    return {int(c[0] * 255 + 0.5), int(c[1] * 255 + 0.5), int(c[2] * 255 + 0.5)};
}

// How many colour tuples of the array hold exactly this colour.
int countTuples(vtkUnsignedCharArray* colors, const QColor& color)
{
    int count = 0;
    for (vtkIdType i = 0; i < colors->GetNumberOfTuples(); ++i)
        if (colors->GetTypedComponent(i, 0) == color.red() && colors->GetTypedComponent(i, 1) == color.green()
            && colors->GetTypedComponent(i, 2) == color.blue())
            ++count;
    return count;
}

// Gives an array of three components per tuple, all of one colour, so that a test can later tell
// the tuples that were recoloured from those left alone.
vtkSmartPointer<vtkUnsignedCharArray> filledColors(vtkIdType tuples, const QColor& color)
{
    auto colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
    // The component count comes before the tuple count because the storage is sized from both.
    // SetTuple3 writes into existing storage and does not grow it.
    colors->SetNumberOfComponents(3);
    colors->SetNumberOfTuples(tuples);
    for (vtkIdType i = 0; i < tuples; ++i)
        colors->SetTuple3(i, color.red(), color.green(), color.blue());
    return colors;
}

// Counts occurrences, not distinct edges: the explorer reaches an edge once through each face that
// uses it. A whole box gives 24 for its 12 edges, one box face gives 4, and a cylinder's side face
// gives 4 because its seam is met twice.
int edgeCount(const TopoDS_Shape& shape)
{
    int count = 0;
    for (TopExp_Explorer explorer(shape, TopAbs_EDGE); explorer.More(); explorer.Next())
        ++count;
    return count;
}

// Compared as a whole string, so its blanks and line breaks count as much as its values.
const QString groupBoxStyle = "QGroupBox {\n    border: 1px solid gray;\n    border-radius: 9px;\n    margin-top: 0.5em;\n}\n\n"
                              "QGroupBox::title {\n    subcontrol-origin: margin;\n    left: 10px;\n    padding: 0 3px 0 3px;\n}";

// Lies far from both default gradient colours, black and 25, 51, 102, so pixels of this colour in
// the view come from the picture and not from the gradient.
const QColor imageColor(230, 20, 200);

} // namespace

// Lends its regions and groups to the window's documents while keeping ownership itself. A test
// gets them from newRegion, newGroup or the helpers built on these, and TearDown undoes the
// lending.
class PreferencesTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        // Has to run before the base class sets up the window; settings stored by an earlier run
        // would otherwise take the place of the defaults the tests expect.
        QSettings("Tressbury", "Karvello").clear();
        MainWindowTest::SetUp();
        // Borrowed from the window, so it is valid only until the base TearDown.
        preferences = window->preferences;
    }

    // The lists are emptied in this order: documents, then window, then groups. The objects
    // themselves are freed later, when the fixture and its two vectors are destroyed.
    void TearDown() override
    {
        // The documents keep the test's regions only while the window lives.
        window->polyDoc->groups.clear();
        window->polyDoc->regions.clear();
        window->cadDoc->groups.clear();
        window->cadDoc->regions.clear();
        MainWindowTest::TearDown();
        // The fixture owns the regions; its groups only list them.
        for (auto& group : groups)
            group->regions.clear();
    }

    // The returned pointer stays valid when the vector grows, since it points to the region on the
    // heap and not to the vector's slot.
    Region* newRegion()
    {
        regions.push_back(std::make_unique<Region>());
        return regions.back().get();
    }

    RegionGroup* newGroup()
    {
        groups.push_back(std::make_unique<RegionGroup>());
        return groups.back().get();
    }

    // Makes a right triangle in the plane z = 0. Points and polygons are filled in first because
    // buildRegionActor makes the actor from them; afterwards region->actor can be inspected.
    Region* triangleRegion()
    {
        Region* region = newRegion();
        region->points = vtkSmartPointer<vtkPoints>::New();
        region->points->InsertNextPoint(0, 0, 0);
        region->points->InsertNextPoint(1, 0, 0);
        region->points->InsertNextPoint(0, 1, 0);
        region->polys = vtkSmartPointer<vtkCellArray>::New();
        // The ids are positions in the point list, in the order of insertion above.
        const vtkIdType ids[3] = {0, 1, 2};
        region->polys->InsertNextCell(3, ids);
        region->buildRegionActor();
        return region;
    }

    // A CAD region of the shape whose edge colours start out in the given colour.
    Region* cadRegion(const TopoDS_Shape& shape, const QColor& start, vtkIdType tuples = -1)
    {
        Region* region = newRegion();
        region->shape = shape;
        // A negative count stands for the full size, 49 tuples for each edge occurrence: a box
        // face with 4 edges gets 196. A count given by the test is used as it is, so an array too
        // short for its edges can be made.
        region->edgeColors = filledColors(tuples < 0 ? 49 * edgeCount(shape) : tuples, start);
        return region;
    }

    // Writes a picture of one colour into the temporary folder. The format is passed separately,
    // so the extension and its case can be chosen freely; quality 100 keeps a JPEG, which is
    // lossy, close to the fill colour.
    QString writeImage(const QString& name, const char* format)
    {
        const QString path = folder.filePath(name);
        QImage image(64, 64, QImage::Format_RGB888);
        image.fill(imageColor);
        EXPECT_TRUE(image.save(path, format, 100));
        return path;
    }

    // Asks the renderer of the main view and not the dialog, so it tells what the user sees.
    bool textured() const { return g_mainWidget->mainRenderer->GetTexturedBackground(); }

    PreferencesDlg* preferences = nullptr;
    QTemporaryDir folder;
    // These two vectors are the owners; lists held by documents and groups carry plain pointers
    // into them.
    std::vector<std::unique_ptr<Region>> regions;
    std::vector<std::unique_ptr<RegionGroup>> groups;
};

// Pins the dialog as it first appears: texts, titles, start tab, colours and conversion values.
// Widgets are found by object name, so renaming one fails here as well.
TEST_F(PreferencesTest, OpensFromFileMenuWithEveryWidgetAndItsDefaults)
{
    window->actionPreferences->trigger();
    ASSERT_TRUE(preferences->isVisible());
    // The dialog is not modal, so the main window stays usable while it is open.
    EXPECT_FALSE(preferences->isModal());
    EXPECT_EQ(preferences->windowTitle(), "Preferences");
    EXPECT_EQ(preferences->tabWidget->currentIndex(), 1);
    const QStringList tabs = {"Background", "Graphics", "Poly2Nurbs"};
    ASSERT_EQ(preferences->tabWidget->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(preferences->tabWidget->tabText(i), tabs[i]);

    const std::pair<const char*, const char*> buttons[] = {
        {"setDefaultsButton", "Set Defaults"}, {"closeButton", "Close"},
        {"backgroundImageButton", "Browse"}, {"topButton", "Set Top Color"},
        {"bottomButton", "Set Bottom Color"}, {"nurbsEdgeButton", "Set Facet Edge Color"},
        {"nurbsFaceEdgeButton", "Set Face Edge Color"}, {"nurbsSharedEdgeButton", "Set Shared Edge Color"},
        {"polyEdgeButton", "Set Facet Ege Color"}, {"looseButton", "Loose"},
        {"mediumButton", "Medium"}, {"tightButton", "Tight"}};
    for (const auto& [name, text] : buttons) {
        auto* button = preferences->findChild<QPushButton*>(name);
        // findChild gives null when no child has both this type and this name; the ASSERT stops
        // the test before the pointer is used.
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), text);
    }
    const std::pair<const char*, const char*> labels[] = {
        {"label", "Dihedral Angle (degrees):  "}, {"label_2", "Edge Tolerance:  "}, {"label_3", "Face Edge Thickness:"}};
    for (const auto& [name, text] : labels) {
        auto* label = preferences->findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), text);
    }
    const std::pair<const char*, const char*> boxes[] = {
        {"groupBox", "Nurbs Geometry"}, {"groupBox_2", "Polygonal Geometry"},
        {"groupBox_3", "Background Image"}, {"groupBox_4", "Gradient Background"}};
    for (const auto& [name, title] : boxes) {
        auto* box = preferences->findChild<QGroupBox*>(name);
        ASSERT_NE(box, nullptr) << name;
        EXPECT_EQ(box->title(), title);
        EXPECT_EQ(box->styleSheet(), groupBoxStyle);
    }
    // Wider where the system font needs it for the title.
    EXPECT_GE(preferences->groupBox_4->minimumWidth(), 150);

    EXPECT_EQ(preferences->topColor, QColor(0, 0, 0));
    EXPECT_EQ(preferences->bottomColor, QColor(25, 51, 102));
    EXPECT_EQ(preferences->polyEdgeColor, QColor(0, 0, 0));
    EXPECT_EQ(preferences->nurbsEdgeColor, QColor(0, 0, 0));
    EXPECT_EQ(preferences->nurbsFaceEdgeColor, QColor(255, 255, 255));
    EXPECT_EQ(preferences->nurbsSharedEdgeColor, QColor(50, 255, 50));
    EXPECT_EQ(preferences->cadFaceEdgeThickSpinBox->value(), 2);
    EXPECT_EQ(preferences->cadFaceEdgeThickSpinBox->minimum(), 1);
    EXPECT_EQ(preferences->cadFaceEdgeThickSpinBox->maximum(), 9);
    EXPECT_EQ(preferences->backgroundImageLineEdit->text(), "");
    EXPECT_EQ(preferences->dihedralLineEdit->text(), "30");
    EXPECT_EQ(preferences->edgeToleranceEdit->text(), "0.000004");
    EXPECT_FALSE(textured());

    auto* validator = qobject_cast<const QDoubleValidator*>(preferences->dihedralLineEdit->validator());
    ASSERT_NE(validator, nullptr);
    // The same pointer is expected, not just an equal validator: both number fields share one
    // object.
    EXPECT_EQ(preferences->edgeToleranceEdit->validator(), validator);

    // The text colour follows the sum of the channels. The bottom colour has 25 + 51 + 102 = 178
    // and gets white text, white has 765 and gets black, and the shared edge green has 50 + 255 +
    // 50 = 355 and still gets white.
    EXPECT_EQ(preferences->topButton->styleSheet(), "background-color: #000000;color: #ffffff");
    EXPECT_EQ(preferences->bottomButton->styleSheet(), "background-color: #193366;color: #ffffff");
    EXPECT_EQ(preferences->nurbsFaceEdgeButton->styleSheet(), "background-color: #ffffff;color: #000000");
    EXPECT_EQ(preferences->nurbsSharedEdgeButton->styleSheet(), "background-color: #32ff32;color: #ffffff");
}

TEST_F(PreferencesTest, ColourButtonTextTurnsBlackFromChannelSum379)
{
    // The first two cases sit on either side of the limit: 3 * 126 = 378 keeps white text, one
    // more in red makes 379 and turns it black. The last one shows that small channels are padded
    // to two hex digits.
    const std::pair<QColor, const char*> cases[] = {
        {QColor(126, 126, 126), "background-color: #7e7e7e;color: #ffffff"},
        {QColor(127, 126, 126), "background-color: #7f7e7e;color: #000000"},
        {QColor(255, 255, 255), "background-color: #ffffff;color: #000000"},
        {QColor(0, 0, 10), "background-color: #00000a;color: #ffffff"}};
    for (const auto& [color, style] : cases) {
        chooseColor(preferences->topButton, color);
        EXPECT_EQ(preferences->topColor, color);
        EXPECT_EQ(preferences->topButton->styleSheet(), style);
    }
}

TEST_F(PreferencesTest, CancelledColourDialogKeepsColour)
{
    Region* region = triangleRegion();
    window->polyDoc->regions.push_back(region);
    // Setting the member alone changes neither button nor actor. Both show the colour after the
    // cancelled dialog, so the click applies the current colours even when none was chosen.
    preferences->polyEdgeColor = QColor(10, 20, 30);
    ModalAnswerer answerer(ModalAnswerer::cancelDialog());
    preferences->polyEdgeButton->click();
    ASSERT_TRUE(answerer.answered());
    EXPECT_EQ(preferences->polyEdgeColor, QColor(10, 20, 30));
    EXPECT_EQ(preferences->polyEdgeButton->styleSheet(), "background-color: #0a141e;color: #ffffff");
    EXPECT_EQ(edgeColor(region->actor), (std::array<int, 3>{10, 20, 30}));
}

TEST_F(PreferencesTest, GradientColoursShowInView)
{
    const QColor top(200, 30, 30);
    const QColor bottom(30, 200, 30);
    chooseColor(preferences->topButton, top);
    chooseColor(preferences->bottomButton, bottom);
    const QImage image = renderedImage(g_mainWidget);
    // Without this an empty image would pass, as both counts and the width would be 0. It also
    // keeps the top and bottom rows well apart.
    ASSERT_GT(image.height(), 10);
    const int width = image.width();
    EXPECT_EQ(countPixels(image.copy(0, 0, width, 1), top), width);
    EXPECT_EQ(countPixels(image.copy(0, image.height() - 1, width, 1), bottom), width);
    // The default bottom colour must be gone, and the blend between the two new colours does not
    // pass through it.
    EXPECT_EQ(countPixels(image, QColor(25, 51, 102)), 0);
}

TEST_F(PreferencesTest, OnlyExistingJpegAndPngImagesShowAsBackground)
{
    const QString png = writeImage("picture.png", "PNG");
    const QString upperJpeg = writeImage("PICTURE.JPG", "JPG");
    const QString bmp = writeImage("picture.bmp", "BMP");
    const struct {
        QString path;
        bool shown;
    } cases[] = {{png, true},
                 {"ab", false},
                 {upperJpeg, true},
                 {bmp, false},
                 {png, true},
                 {folder.filePath("missing.png"), false},
                 {upperJpeg, true},
                 {folder.path() + "/.png", false},
                 {png, true},
                 {"", false}};
    // Refused paths stand between accepted ones, so each refusal has to take away a picture that
    // was showing. The refused ones are a text shorter than an extension, a format other than JPEG
    // and PNG, a missing file, a bare extension and an empty text.
    for (const auto& c : cases) {
        // setText emits the change signal just as typing does, so the background follows without a
        // further call.
        preferences->backgroundImageLineEdit->setText(c.path);
        EXPECT_EQ(textured(), c.shown) << c.path.toStdString();
        const QImage image = renderedImage(g_mainWidget);
        const int imagePixels = countPixels(image, imageColor, 12);
        // Nine tenths leaves room for other things drawn over the picture: a view of 100 by 100
        // pixels needs more than 9000 of them.
        if (c.shown)
            EXPECT_GT(imagePixels, image.width() * image.height() * 9 / 10) << c.path.toStdString();
        else
            EXPECT_EQ(imagePixels, 0) << c.path.toStdString();
    }
}

TEST_F(PreferencesTest, BrowseStartsInLastFolderAndCancelKeepsImage)
{
    const QString first = writeImage("first.png", "PNG");
    const QString second = writeImage("second.jpg", "JPG");
    window->lastFolder = folder.path();
    preferences->backgroundImageLineEdit->setText(first);

    QString startFolder;
    // Records the folder before rejecting the dialog. startFolder is captured by reference and so
    // is declared ahead of the answerer.
    ModalAnswerer cancel([&startFolder](QWidget* widget) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget)) {
            startFolder = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    preferences->backgroundImageButton->click();
    ASSERT_TRUE(cancel.answered());
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, which gives two spellings of one place.
    EXPECT_EQ(QFileInfo(startFolder).canonicalFilePath(), QFileInfo(folder.path()).canonicalFilePath());
    EXPECT_EQ(preferences->backgroundImageLineEdit->text(), first);
    EXPECT_TRUE(textured());

    ModalAnswerer choose(ModalAnswerer::chooseFile(second));
    preferences->backgroundImageButton->click();
    ASSERT_TRUE(choose.answered());
    EXPECT_EQ(QFileInfo(preferences->backgroundImageLineEdit->text()).canonicalFilePath(),
              QFileInfo(second).canonicalFilePath());
    EXPECT_TRUE(textured());
    EXPECT_EQ(window->lastFolder, folder.path());
}

TEST_F(PreferencesTest, ToleranceButtonsSetOnlyTheEdgeTolerance)
{
    // 45 differs from the default of 30, so a button that reset the angle would be noticed.
    preferences->dihedralLineEdit->setText("45");
    // Medium equals the default tolerance, so it is not tried first, where a button that did
    // nothing would pass. Loose is ten times medium, tight a tenth of it.
    const std::pair<QPushButton*, const char*> cases[] = {
        {preferences->looseButton, "0.00004"}, {preferences->tightButton, "0.0000004"},
        {preferences->mediumButton, "0.000004"}, {preferences->looseButton, "0.00004"}};
    for (const auto& [button, text] : cases) {
        button->click();
        EXPECT_EQ(preferences->edgeToleranceEdit->text(), text);
        EXPECT_EQ(preferences->dihedralLineEdit->text(), "45");
    }
}

TEST_F(PreferencesTest, SetDefaultsRestoresValuesViewAndRegions)
{
    Region* region = triangleRegion();
    window->polyDoc->regions.push_back(region);
    preferences->backgroundImageLineEdit->setText(writeImage("picture.png", "PNG"));
    preferences->topColor = QColor(200, 30, 30);
    preferences->polyEdgeColor = QColor(90, 90, 90);
    preferences->nurbsSharedEdgeColor = QColor(1, 2, 3);
    // The colours above were written straight into the members; this call carries them to buttons,
    // view and regions, so that the defaults have something visible to undo.
    preferences->applyGuiItems();
    preferences->cadFaceEdgeThickSpinBox->setValue(6);
    preferences->dihedralLineEdit->setText("45");
    preferences->edgeToleranceEdit->setText("1");
    ASSERT_TRUE(textured());

    preferences->setDefaultsButton->click();
    EXPECT_EQ(preferences->topColor, QColor(0, 0, 0));
    EXPECT_EQ(preferences->polyEdgeColor, QColor(0, 0, 0));
    EXPECT_EQ(preferences->nurbsSharedEdgeColor, QColor(50, 255, 50));
    EXPECT_EQ(preferences->cadFaceEdgeThickSpinBox->value(), 2);
    EXPECT_EQ(preferences->backgroundImageLineEdit->text(), "");
    EXPECT_EQ(preferences->dihedralLineEdit->text(), "30");
    EXPECT_EQ(preferences->edgeToleranceEdit->text(), "0.000004");
    EXPECT_FALSE(textured());
    EXPECT_EQ(preferences->topButton->styleSheet(), "background-color: #000000;color: #ffffff");
    EXPECT_EQ(preferences->nurbsSharedEdgeButton->styleSheet(), "background-color: #32ff32;color: #ffffff");
    EXPECT_EQ(edgeColor(region->actor), (std::array<int, 3>{0, 0, 0}));
    // The texture flag alone does not show that the gradient is back; a top row that is black all
    // the way across does.
    const QImage image = renderedImage(g_mainWidget);
    EXPECT_EQ(countPixels(image.copy(0, 0, image.width(), 1), QColor(0, 0, 0)), image.width());
}

TEST_F(PreferencesTest, PolyEdgeColourReachesGroupedAndLooseRegions)
{
    RegionGroup* group = newGroup();
    Region* grouped = triangleRegion();
    Region* withoutActor = newRegion();
    // The second region has no actor, so the walk through the group has to pass over it instead of
    // using a null pointer.
    group->regions = {grouped, withoutActor};
    window->polyDoc->groups.push_back(group);
    Region* loose = triangleRegion();
    window->polyDoc->regions.push_back(loose);

    chooseColor(preferences->polyEdgeButton, QColor(40, 80, 120));
    EXPECT_EQ(edgeColor(grouped->actor), (std::array<int, 3>{40, 80, 120}));
    EXPECT_EQ(edgeColor(loose->actor), (std::array<int, 3>{40, 80, 120}));
    EXPECT_EQ(preferences->polyEdgeButton->styleSheet(), "background-color: #285078;color: #ffffff");
}

// The colour of an edge depends on how often the faces of its group, or a loose face on its own,
// use it: once gives the face edge colour, twice the shared one. Each edge occurrence owns 49
// tuples of the array.
TEST_F(PreferencesTest, CadEdgesTakeFaceOrSharedColourByTheirFaceCount)
{
    // Differs from both colours applied later, so tuples still holding it were not touched.
    const QColor start(1, 2, 3);
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(1, 2, 3).Shape();
    RegionGroup* solid = newGroup();
    solid->shape = box;
    std::vector<Region*> boxFaces;
    for (TopExp_Explorer explorer(box, TopAbs_FACE); explorer.More(); explorer.Next())
        boxFaces.push_back(cadRegion(explorer.Current(), start));
    ASSERT_EQ(boxFaces.size(), 6u);
    solid->regions = boxFaces;
    window->cadDoc->groups.push_back(solid);

    // A face of another solid: none of its edges is in the group's map.
    RegionGroup* other = newGroup();
    // The group carries the first box as its shape while its only region comes from another box,
    // so looking up that region's edges finds nothing.
    other->shape = box;
    const TopoDS_Shape foreignFace = TopExp_Explorer(BRepPrimAPI_MakeBox(5, 5, 5).Shape(), TopAbs_FACE).Current();
    Region* foreign = cadRegion(foreignFace, start);
    other->regions = {foreign};
    window->cadDoc->groups.push_back(other);

    // A cylinder's side face alone: its two circles bound one face, its seam occurs twice in it.
    TopoDS_Shape side;
    // A cylinder has two plane end faces and one curved side; leaving out planes picks the side.
    // The shape is a handle to shared data, so it stays valid after the explorer is gone.
    for (TopExp_Explorer explorer(BRepPrimAPI_MakeCylinder(1, 2).Shape(), TopAbs_FACE); explorer.More(); explorer.Next())
        if (!BRep_Tool::Surface(TopoDS::Face(explorer.Current()))->IsKind(STANDARD_TYPE(Geom_Plane)))
            side = explorer.Current();
    ASSERT_EQ(edgeCount(side), 4);
    Region* cylinder = cadRegion(side, start);
    // Four edge occurrences would need 196 tuples. With 60 there is room for one edge and 11
    // tuples of the next, so the colouring has to stop inside an edge.
    Region* shortColors = cadRegion(side, start, 60);
    Region* withoutColors = newRegion();
    withoutColors->shape = side;
    window->cadDoc->regions = {cylinder, shortColors, withoutColors};

    const QColor shared(10, 20, 30);
    chooseColor(preferences->nurbsSharedEdgeButton, shared);
    // Each edge of a box lies between two of its faces, so all four edges of each face turn to the
    // shared colour.
    for (Region* face : boxFaces)
        EXPECT_EQ(countTuples(face->edgeColors, shared), 4 * 49);
    EXPECT_EQ(countTuples(foreign->edgeColors, start), 4 * 49);
    // The seam is met twice in the one face and counts as shared, giving 98 tuples; the two
    // circles are met once each and give the other 98 the face edge colour.
    EXPECT_EQ(countTuples(cylinder->edgeColors, shared), 2 * 49);
    EXPECT_EQ(countTuples(cylinder->edgeColors, QColor(255, 255, 255)), 2 * 49);
    // The two colours together fill all 60 tuples, so the short array is coloured up to its end
    // and not skipped.
    EXPECT_EQ(countTuples(shortColors->edgeColors, shared) + countTuples(shortColors->edgeColors, QColor(255, 255, 255)), 60);

    const QColor faceEdge(200, 100, 0);
    chooseColor(preferences->nurbsFaceEdgeButton, faceEdge);
    EXPECT_EQ(countTuples(cylinder->edgeColors, faceEdge), 2 * 49);
    EXPECT_EQ(countTuples(cylinder->edgeColors, shared), 2 * 49);
    // The box has no edge used only once, so a new face edge colour leaves it as it was.
    EXPECT_EQ(countTuples(boxFaces[0]->edgeColors, shared), 4 * 49);
    EXPECT_EQ(preferences->nurbsFaceEdgeButton->styleSheet(), "background-color: #c86400;color: #ffffff");
}

TEST_F(PreferencesTest, FacetEdgeColourWaitsForCadSurfacesToBeRebuilt)
{
    Region* face = triangleRegion();
    // Set after triangleRegion has built the actor, so the flag takes effect only with the rebuild
    // further down.
    face->isCadFace = true;
    window->cadDoc->regions.push_back(face);
    chooseColor(preferences->nurbsEdgeButton, QColor(90, 10, 10));
    EXPECT_EQ(preferences->nurbsEdgeColor, QColor(90, 10, 10));
    // Still the black it was built with: the button stores the colour, and buildRegionActor is
    // what reads it.
    EXPECT_EQ(edgeColor(face->actor), (std::array<int, 3>{0, 0, 0}));
    face->buildRegionActor();
    EXPECT_EQ(edgeColor(face->actor), (std::array<int, 3>{90, 10, 10}));
}

TEST_F(PreferencesTest, ThicknessSetsLineWidthOfCadEdgeActors)
{
    RegionGroup* group = newGroup();
    Region* grouped = newRegion();
    grouped->edgeActor = vtkSmartPointer<vtkActor>::New();
    Region* withoutActor = newRegion();
    group->regions = {grouped, withoutActor};
    window->cadDoc->groups.push_back(group);
    Region* loose = newRegion();
    loose->edgeActor = vtkSmartPointer<vtkActor>::New();
    window->cadDoc->regions.push_back(loose);

    preferences->cadFaceEdgeThickSpinBox->setValue(5);
    EXPECT_EQ(grouped->edgeActor->GetProperty()->GetLineWidth(), 5.0f);
    EXPECT_EQ(loose->edgeActor->GetProperty()->GetLineWidth(), 5.0f);
    // The spin box ends at 9, so 12 is cut to 9 before the width reaches the actors.
    preferences->cadFaceEdgeThickSpinBox->setValue(12);
    EXPECT_EQ(loose->edgeActor->GetProperty()->GetLineWidth(), 9.0f);
}

TEST_F(PreferencesTest, CloseButtonAndCloseBoxHideTheDialog)
{
    window->actionPreferences->trigger();
    preferences->dihedralLineEdit->setText("12");
    preferences->closeButton->click();
    EXPECT_FALSE(preferences->isVisible());
    EXPECT_EQ(preferences->result(), QDialog::Accepted);
    window->actionPreferences->trigger();
    EXPECT_TRUE(preferences->isVisible());
    preferences->close();
    EXPECT_FALSE(preferences->isVisible());
    // Closing only hides the dialog, so text typed before the first close is still there after the
    // second.
    EXPECT_EQ(preferences->dihedralLineEdit->text(), "12");
}

// A conversion value that no conversion can use is refused as it is typed: the error box says
// which, and the field shows the value it had before; one in range stays.
TEST_F(PreferencesTest, ImpossibleConversionValuesAreRefusedWhereTyped)
{
    window->actionPreferences->trigger();
    preferences->tabWidget->setCurrentWidget(preferences->tab_3);
    const QString tolerance = "Invalid Edge Tolerance Value in Preferences Dialog.";
    const QString angle = "Invalid Dihedral Angle Value in Preferences Dialog.";
    QLineEdit* const toleranceEdit = preferences->edgeToleranceEdit;
    QLineEdit* const angleEdit = preferences->dihedralLineEdit;
    // The cases build on each other: a refusal falls back to the last value accepted in that
    // field. After 0.001 is taken, -0.001 returns to 0.001 and no longer to the default; after 45
    // is taken, 1000 returns to 45. For the angle, 180 is still taken while 180.5 and 0 are not.
    const struct
    {
        QLineEdit* edit;
        const char* typed;
        // The refusal, or none for a value that is taken.
        QString refusal;
        const char* shown;
    } cases[] = {
        {toleranceEdit, "-5", tolerance, "0.000004"},
        {toleranceEdit, "0", tolerance, "0.000004"},
        {toleranceEdit, "0.001", {}, "0.001"},
        {toleranceEdit, "-0.001", tolerance, "0.001"},
        {angleEdit, "500", angle, "30"},
        {angleEdit, "0", angle, "30"},
        {angleEdit, "-30", angle, "30"},
        {angleEdit, "180.5", angle, "30"},
        {angleEdit, "180", {}, "180"},
        {angleEdit, "45", {}, "45"},
        {angleEdit, "1000", angle, "45"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Selecting the old text makes the typed keys replace it instead of adding to it.
        c.edit->selectAll();
        QTest::keyClicks(c.edit, c.typed);
        ModalAnswerer answerer(ModalAnswerer::pressButton(QMessageBox::Ok), c.refusal.isEmpty() ? 300 : 10000);
        QTest::keyClick(c.edit, Qt::Key_Return);
        // Where no box is expected, this waits 400 ms, longer than the 300 given to the answerer,
        // so a box that came late would still be caught.
        QTest::qWait(c.refusal.isEmpty() ? 400 : 0);
        EXPECT_EQ(answerer.answered(), !c.refusal.isEmpty());
        EXPECT_EQ(answerer.text, c.refusal);
        EXPECT_EQ(c.edit->text(), c.shown);
    }

    // A field left empty, or with a lone sign, is refused when the dialog closes.
    for (QLineEdit* edit : {toleranceEdit, angleEdit}) {
        const QString before = edit->text();
        edit->selectAll();
        // No Return follows, so the lone sign is still unconfirmed when the close button is
        // clicked.
        QTest::keyClicks(edit, "-");
        ModalAnswerer answerer(ModalAnswerer::pressButton(QMessageBox::Ok));
        preferences->closeButton->click();
        EXPECT_TRUE(answerer.answered());
        EXPECT_EQ(answerer.text, edit == toleranceEdit ? tolerance : angle);
        EXPECT_EQ(edit->text(), before);
        // A refusal does not keep the dialog open; the old value comes back and it closes, so it
        // is opened again for the next field.
        EXPECT_FALSE(preferences->isVisible());
        window->actionPreferences->trigger();
    }
    // What the buttons and the defaults set is what a refusal falls back to.
    preferences->tightButton->click();
    toleranceEdit->selectAll();
    QTest::keyClicks(toleranceEdit, "-1");
    ModalAnswerer answerer(ModalAnswerer::pressButton(QMessageBox::Ok));
    QTest::keyClick(toleranceEdit, Qt::Key_Return);
    EXPECT_EQ(answerer.text, tolerance);
    // The fallback is the value set by the button, which was not typed, and not the 0.001 accepted
    // earlier.
    EXPECT_EQ(toleranceEdit->text(), "0.0000004");
}

TEST_F(PreferencesTest, EveryTextShowsWholeWithTheSystemFont)
{
    // The style sheet sets each title in by "left: 10px" and "padding: 0 3px"; a whole title
    // keeps that inset on its right as well.
    const int inset = 10 + 3;
    // Takes the dialog as an argument so the same measuring serves the window's own dialog and one
    // built under a larger font.
    auto expectWhole = [inset](PreferencesDlg* dialog) {
        dialog->show();
        for (int tab = 0; tab < dialog->tabWidget->count(); ++tab) {
            dialog->tabWidget->setCurrentIndex(tab);
            // A page gets its final layout only once it is shown, so the pending events have to
            // run before sizes are read.
            QApplication::processEvents();
            // A title needs 13 pixels on both sides: one 100 pixels wide asks for a box of at
            // least 126.
            for (QGroupBox* box : dialog->tabWidget->widget(tab)->findChildren<QGroupBox*>())
                EXPECT_LE(inset + box->fontMetrics().horizontalAdvance(box->title()) + inset, box->width())
                    << box->title().toStdString();
            for (QWidget* widget : dialog->findChildren<QWidget*>()) {
                // Widgets on the other pages are hidden now and are measured when their own tab is
                // current.
                if (!widget->isVisible() || !(qobject_cast<QLabel*>(widget) || qobject_cast<QPushButton*>(widget)))
                    continue;
                EXPECT_GE(widget->width(), widget->sizeHint().width()) << widget->objectName().toStdString();
                EXPECT_GE(widget->height(), widget->sizeHint().height()) << widget->objectName().toStdString();
            }
        }
        QTabBar* tabs = dialog->tabWidget->tabBar();
        EXPECT_GE(tabs->width(), tabs->sizeHint().width());
        dialog->hide();
    };
    SCOPED_TRACE("system font");
    expectWhole(preferences);

    const QFont systemFont = QApplication::font();
    QFont larger = systemFont;
    // QFontInfo gives the size in points even when the font was set in pixels, where the font's
    // own point size would be -1.
    larger.setPointSizeF(QFontInfo(systemFont).pointSizeF() * 1.6);
    QApplication::setFont(larger);
    {
        SCOPED_TRACE("larger font");
        // Built after the font change, so whatever the constructor sizes by the font is worked out
        // with the larger one. It is gone again before the old font returns.
        PreferencesDlg dialog(window.get());
        expectWhole(&dialog);
    }
    // The application font is shared by the whole process; left enlarged, it would affect the
    // tests that follow.
    QApplication::setFont(systemFont);
}
