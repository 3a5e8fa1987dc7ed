#include "support/MainWindowTest.h"
#include "support/MenuAnswer.h"
#include "support/ModalAnswerer.h"

#include "ui_PolyDocFrame.h"

#include "app/MyQVTKWidget.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "regions/RegionInfoDlg.h"
#include "regions/renameDlg.h"
#include "volumes/DeformVolume.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRep_Builder.hxx>
#include <GC_MakeCircle.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Ax3.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphere.h>

#include <functional>

namespace {

// A flat nx x ny grid of points at height z, split into triangles unless it is to be a cloud.
Region* makeGrid(const QString& name, int nx, int ny, double z, bool triangles = true)
{
    auto* region = new Region;
    region->name = name;
    region->points = vtkSmartPointer<vtkPoints>::New();
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            region->points->InsertNextPoint(i, j, z);
    if (triangles) {
        region->polys = vtkSmartPointer<vtkCellArray>::New();
        for (int j = 0; j + 1 < ny; ++j) {
            for (int i = 0; i + 1 < nx; ++i) {
                const vtkIdType a = j * nx + i;
                const vtkIdType lower[3] = {a, a + 1, a + nx + 1};
                const vtkIdType upper[3] = {a, a + nx + 1, a + nx};
                region->polys->InsertNextCell(3, lower);
                region->polys->InsertNextCell(3, upper);
            }
        }
    }
    return region;
}

Region* makeMesh(const QString& name, double z = 0.0)
{
    Region* region = makeGrid(name, 3, 3, z);
    const float grey[3] = {0.5f, 0.5f, 0.5f};
    region->applyColor(grey);
    region->buildRegionActor();
    return region;
}

RegionGroup* makeGroup(const QString& name, const QStringList& regionNames)
{
    auto* group = new RegionGroup;
    group->name = name;
    for (const QString& regionName : regionNames)
        group->regions.push_back(makeMesh(regionName));
    return group;
}

// The pixels of an image in the blue of the open eye's iris: the closed eye is grey, and the
// row's white background and black text have no such pixels.
int irisPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.alpha() > 127 && c.blue() - c.red() > 60;
        }
    }
    return count;
}

// Whether a drawn check box looks like the open eye rather than the closed one.
bool looksOpen(const QImage& indicator)
{
    EXPECT_GT(irisPixels(QImage(":/Karvello/images/eye.png")), 0);
    EXPECT_EQ(irisPixels(QImage(":/Karvello/images/eye-close.png")), 0);
    return irisPixels(indicator) > 2;
}

bool isYellow(const Region* region)
{
    double color[3];
    region->actor->GetProperty()->GetColor(color);
    return color[0] == 1.0 && color[1] == 1.0 && color[2] == 0.0;
}

ModalAnswerer::Answer renameTo(const QString& text)
{
    return [text](QWidget* widget) {
        auto* dialog = qobject_cast<renameDlg*>(widget);
        if (!dialog)
            return;
        dialog->nameEdit->setText(text);
        dialog->okButton->click();
    };
}

class PolyDocTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        doc = window->polyDoc;
        tree = doc->ui->regionTreeWidget;
    }

    // Group "model" (wing1, body), then loose regions "tip" and "cloud".
    void fillDocument()
    {
        doc->groups.push_back(makeGroup("model", {"wing1", "body"}));
        doc->regions.push_back(makeMesh("tip", 5.0));
        Region* cloud = makeGrid("cloud", 3, 3, 9.0, false);
        cloud->buildRegionActor();
        doc->regions.push_back(cloud);
        doc->rebuildTree();
        doc->refreshActors();
    }

    RegionGroup* group(int i) { return doc->groups[i]; }
    QTreeWidgetItem* top(int i) { return tree->topLevelItem(i); }

    bool inRenderer(const Region* region)
    {
        return g_mainWidget->mainRenderer->GetActors()->IsItemPresent(region->actor) != 0;
    }

    PolyDocWidget* doc = nullptr;
    QTreeWidget* tree = nullptr;
};

TEST_F(PolyDocTest, TreeFollowsTheListsWithEyeCheckBoxes)
{
    doc->groups.push_back(makeGroup("model", {"wing1", "body"}));
    group(0)->regions[1]->visible = false;
    group(0)->regions[1]->selected = true;
    doc->regions.push_back(makeMesh("tip"));
    doc->regions.push_back(new Region);
    doc->regions.back()->name = "unread";
    doc->rebuildTree();
    doc->refreshActors();

    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(top(0)->text(0), "model");
    ASSERT_EQ(top(0)->childCount(), 2);
    EXPECT_EQ(top(0)->child(0)->text(0), "wing1");
    EXPECT_EQ(top(0)->child(1)->text(0), "body");
    EXPECT_EQ(top(1)->text(0), "tip");
    EXPECT_EQ(top(2)->text(0), "unread");
    EXPECT_EQ(top(0)->child(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(top(0)->child(1)->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(top(0)->child(1)->isSelected());
    EXPECT_FALSE(top(0)->child(0)->isSelected());
    EXPECT_FALSE(top(0)->isExpanded());
    // The left end of an item's row, where its check box is drawn.
    auto indicator = [this](QTreeWidgetItem* item) {
        const QRect row = tree->visualItemRect(item);
        return tree->viewport()->grab().toImage().copy(0, row.top(), row.left() + 2 * row.height(), row.height());
    };
    EXPECT_TRUE(looksOpen(indicator(top(1))));
    doc->on_selectNoneButton_clicked();
    tree->expandAll();
    EXPECT_FALSE(looksOpen(indicator(top(0)->child(1))));
    tree->collapseAll();

    EXPECT_TRUE(inRenderer(group(0)->regions[0]));
    EXPECT_TRUE(inRenderer(doc->regions[0]));
    EXPECT_FALSE(group(0)->regions[1]->actor->GetVisibility());

    Region** all = nullptr;
    const int count = doc->collectRegions(&all);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(all[0], group(0)->regions[0]);
    EXPECT_EQ(all[1], group(0)->regions[1]);
    EXPECT_EQ(all[2], doc->regions[0]);
    EXPECT_EQ(all[3], doc->regions[1]);
    delete[] all;
}

TEST_F(PolyDocTest, FormCarriesTheNamedButtons)
{
    const struct {
        QAbstractButton* button;
        const char* tip;
        bool checkable;
    } buttons[] = {
        {doc->ui->convert2NurbsButton, "Convert Selected Regions to CAD", false},
        {doc->ui->edgesToolButton, "Show Polygon Edges", true},
        {doc->ui->optimizeMeshButton, "Optimize Mesh", true},
        {doc->ui->deleteButton, "Delete Selected Regions", false},
        {doc->ui->invisibleButton, "Set Selected Regions Invisible", true},
    };
    for (const auto& entry : buttons) {
        EXPECT_EQ(entry.button->toolTip(), entry.tip);
        EXPECT_EQ(entry.button->isCheckable(), entry.checkable) << entry.tip;
        EXPECT_FALSE(entry.button->icon().isNull()) << entry.tip;
    }
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::MultiSelection);
    EXPECT_EQ(doc->ui->searchButton->maximumWidth(), 100);
}

TEST_F(PolyDocTest, SelectionAgreesBetweenTreeAndRecords)
{
    fillDocument();
    Region* wing = group(0)->regions[0];
    Region* body = group(0)->regions[1];

    top(0)->setSelected(true);
    EXPECT_TRUE(group(0)->selected);
    EXPECT_FALSE(wing->selected);
    EXPECT_TRUE(isYellow(wing));
    EXPECT_TRUE(isYellow(body));
    EXPECT_FALSE(isYellow(doc->regions[0]));
    EXPECT_EQ(doc->countSelectedRegions(), 2);

    EXPECT_TRUE(doc->selectActorItem(doc->regions[1]->actor, 0, 0, 0));
    EXPECT_TRUE(top(2)->isSelected());
    EXPECT_TRUE(doc->regions[1]->selected);
    EXPECT_EQ(doc->countSelectedRegions(), 3);

    top(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(doc->regions[0]->visible);
    EXPECT_FALSE(doc->regions[0]->actor->GetVisibility());

    vtkNew<vtkActor> stranger;
    EXPECT_FALSE(doc->selectActorItem(stranger, 0, 0, 0));

    doc->on_selectNoneButton_clicked();
    EXPECT_FALSE(group(0)->selected);
    EXPECT_EQ(doc->countSelectedRegions(), 0);
    body->selected = true;
    doc->rebuildTree();
    EXPECT_TRUE(top(0)->child(1)->isSelected());
}

TEST_F(PolyDocTest, ListsAheadOfTheTreeAreLeftAlone)
{
    fillDocument();
    doc->regions.push_back(makeMesh("late"));
    doc->regions.push_back(new Region);
    top(1)->setSelected(true);
    EXPECT_TRUE(doc->regions[0]->selected);
    EXPECT_EQ(doc->countSelectedRegions(), 1);
    doc->on_selectAllButton_clicked();
    doc->refreshActors();
    EXPECT_FALSE(doc->regions[2]->selected);
}

TEST_F(PolyDocTest, SelectAllThenReverseSelectsNothing)
{
    fillDocument();
    doc->on_selectAllButton_clicked();
    EXPECT_EQ(doc->countSelectedRegions(), 4);
    EXPECT_FALSE(top(0)->child(0)->isSelected());
    doc->on_reverseSelectionButton_clicked();
    EXPECT_EQ(doc->countSelectedRegions(), 0);
    EXPECT_FALSE(group(0)->selected);

    top(0)->child(0)->setSelected(true);
    doc->on_reverseSelectionButton_clicked();
    EXPECT_FALSE(top(0)->child(0)->isSelected());
    EXPECT_TRUE(top(0)->child(1)->isSelected());
    EXPECT_TRUE(top(1)->isSelected());
    EXPECT_TRUE(doc->regions[1]->selected);
}

// A split into thousands of pieces: the tree gets its items and their selection, and Select All,
// None, Reverse and Search theirs, each in one change of the tree; a change per item lays the
// whole view out again each time, so the time would grow with the square of the pieces.
TEST_F(PolyDocTest, ThousandsOfPiecesChangeTheTreeOnce)
{
    constexpr int pieces = 3000;
    doc->groups.push_back(makeGroup("model", {"wing1", "body"}));
    group(0)->regions[1]->selected = true;
    for (int k = 0; k < pieces; ++k) {
        auto* piece = new Region;
        piece->name = k == 0 ? QString("A") : "A(" + QString::number(k + 1) + ")";
        piece->selected = k % 1000 != 999;
        doc->regions.push_back(piece);
    }
    int inserts = 0;
    int selections = 0;
    QObject::connect(tree->model(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    const auto countSelections = [&] {
        QObject::connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, [&] { ++selections; });
    };
    countSelections();
    doc->rebuildTree();
    EXPECT_LE(inserts, 1);
    EXPECT_EQ(selections, 1);
    ASSERT_EQ(tree->topLevelItemCount(), pieces + 1);
    EXPECT_EQ(top(pieces)->text(0), "A(3000)");
    EXPECT_TRUE(top(0)->child(1)->isSelected());
    EXPECT_FALSE(top(0)->child(0)->isSelected());
    EXPECT_FALSE(top(0)->isSelected());
    EXPECT_TRUE(top(1)->isSelected());
    EXPECT_FALSE(top(1000)->isSelected());
    EXPECT_EQ(doc->countSelectedRegions(), 1 + pieces - pieces / 1000);

    const struct {
        const char* command;
        std::function<void()> run;
        int selected;
    } commands[] = {
        {"select all", [this] { doc->on_selectAllButton_clicked(); }, 2 + pieces},
        {"reverse", [this] { doc->on_reverseSelectionButton_clicked(); }, 0},
        {"search",
         [this] {
             doc->ui->searchLineEdit->setText("A(*)");
             doc->on_searchButton_clicked();
         },
         pieces - 1},
        {"select none", [this] { doc->on_selectNoneButton_clicked(); }, 0},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.command);
        selections = 0;
        command.run();
        EXPECT_EQ(selections, 1);
        EXPECT_EQ(doc->countSelectedRegions(), command.selected);
    }
    EXPECT_FALSE(doc->regions[0]->selected);
}

TEST_F(PolyDocTest, SearchWithWildcardsSelectsMatchingRegionsOnly)
{
    doc->groups.push_back(makeGroup("wingGroup", {"wing1", "Wing1", "wing_left"}));
    doc->regions.push_back(makeMesh("wingtip"));
    doc->regions.push_back(makeMesh("fin"));
    doc->rebuildTree();

    doc->on_searchButton_clicked();
    EXPECT_EQ(doc->countSelectedRegions(), 0);

    doc->ui->searchLineEdit->setText("wing*");
    QTest::keyClick(doc->ui->searchLineEdit, Qt::Key_Return);
    EXPECT_FALSE(top(0)->isSelected());
    EXPECT_TRUE(group(0)->regions[0]->selected);
    EXPECT_FALSE(group(0)->regions[1]->selected);
    EXPECT_TRUE(group(0)->regions[2]->selected);
    EXPECT_TRUE(doc->regions[0]->selected);
    EXPECT_FALSE(doc->regions[1]->selected);

    doc->ui->searchLineEdit->setText("fi?");
    doc->on_searchButton_clicked();
    EXPECT_TRUE(doc->regions[1]->selected);
    EXPECT_TRUE(doc->regions[0]->selected);
}

TEST_F(PolyDocTest, VisibleAndInvisibleFollowTheGroupRules)
{
    fillDocument();
    doc->on_visibleButton_clicked();
    EXPECT_EQ(top(0)->child(0)->checkState(0), Qt::Checked);
    EXPECT_TRUE(group(0)->regions[0]->actor->GetVisibility());

    top(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(group(0)->regions[0]->actor->GetVisibility());

    doc->on_visibleButton_clicked();
    EXPECT_EQ(top(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(top(0)->child(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(top(0)->child(1)->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(group(0)->regions[0]->actor->GetVisibility());

    top(0)->child(1)->setSelected(true);
    doc->on_visibleButton_clicked();
    EXPECT_EQ(top(0)->child(0)->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(group(0)->regions[1]->visible);
    EXPECT_TRUE(group(0)->regions[1]->actor->GetVisibility());

    doc->on_selectNoneButton_clicked();
    top(0)->setSelected(true);
    top(2)->setSelected(true);
    doc->on_invisibleButton_clicked();
    EXPECT_EQ(top(0)->checkState(0), Qt::Checked);
    EXPECT_FALSE(group(0)->regions[1]->visible);
    EXPECT_FALSE(doc->regions[1]->visible);
    EXPECT_TRUE(doc->regions[0]->visible);
    EXPECT_FALSE(doc->regions[1]->actor->GetVisibility());
}

TEST_F(PolyDocTest, AreaSelectionTakesVisibleRegionsWithAPointInside)
{
    fillDocument();
    doc->regions[1]->visible = false;
    doc->rebuildTree();
    top(0)->child(1)->setSelected(true);
    vtkNew<vtkSphere> area;
    area->SetRadius(0.5);
    area->SetCenter(2, 2, 9);
    doc->selectRegionsInArea(area);
    EXPECT_FALSE(doc->regions[1]->selected);
    area->SetCenter(2, 2, 5);
    doc->selectRegionsInArea(area);
    EXPECT_TRUE(doc->regions[0]->selected);
    EXPECT_TRUE(group(0)->regions[1]->selected);
    EXPECT_FALSE(group(0)->regions[0]->selected);
}

TEST_F(PolyDocTest, ColourCommandPaintsSelectedRegions)
{
    fillDocument();
    top(0)->setSelected(true);
    ModalAnswerer cancel(ModalAnswerer::cancelDialog());
    doc->ui->colorButton->click();
    EXPECT_TRUE(cancel.answered());
    EXPECT_FLOAT_EQ(group(0)->regions[0]->color[0], 0.5f);

    ModalAnswerer choose([](QWidget* widget) {
        auto* dialog = qobject_cast<QColorDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        dialog->setCurrentColor(QColor(255, 0, 51));
        dialog->accept();
    });
    doc->ui->colorButton->click();
    ASSERT_TRUE(choose.answered());
    for (const Region* region : group(0)->regions) {
        EXPECT_FLOAT_EQ(region->color[0], 1.0f);
        EXPECT_FLOAT_EQ(region->color[2], 0.2f);
        double color[3];
        region->actor->GetProperty()->GetColor(color);
        EXPECT_NEAR(color[2], 0.2, 1e-6);
    }
    EXPECT_FLOAT_EQ(doc->regions[0]->color[0], 0.5f);
}

TEST_F(PolyDocTest, DeletingTheLastRegionOfAGroupRemovesTheGroup)
{
    doc->groups.push_back(makeGroup("single", {"only"}));
    doc->groups.push_back(makeGroup("pair", {"left", "right"}));
    doc->regions.push_back(makeMesh("tip"));
    doc->rebuildTree();
    doc->refreshActors();
    Region* right = group(1)->regions[1];

    auto* volume = new DeformVolume(2, 2, 2);
    volume->frozen = true;
    window->volumes.push_back(volume);
    group(0)->regions[0]->volumes.push_back(volume);
    volume->addFrozenNodes(group(0)->regions[0], true);
    ASSERT_GT(volume->nodeCounts[0], 0);

    doc->ui->deleteButton->click();
    EXPECT_EQ(doc->groups.size(), 2u);

    top(0)->child(0)->setSelected(true);
    top(1)->child(0)->setSelected(true);
    top(2)->setSelected(true);
    doc->ui->deleteButton->click();

    ASSERT_EQ(doc->groups.size(), 1u);
    EXPECT_EQ(group(0)->name, "pair");
    ASSERT_EQ(group(0)->regions.size(), 1u);
    EXPECT_EQ(group(0)->regions[0], right);
    EXPECT_TRUE(doc->regions.empty());
    // The deleted region's points are let go; the volume stays frozen.
    EXPECT_EQ(volume->nodeCounts[0], 0);
    EXPECT_TRUE(volume->frozen);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(top(0)->child(0)->text(0), "right");
    EXPECT_TRUE(inRenderer(right));
    EXPECT_EQ(g_mainWidget->mainRenderer->GetActors()->GetNumberOfItems(), 1);

    top(0)->setSelected(true);
    doc->ui->deleteButton->click();
    EXPECT_TRUE(doc->groups.empty());
    EXPECT_EQ(tree->topLevelItemCount(), 0);
}

TEST_F(PolyDocTest, RenameChangesTheItemAndTheRecord)
{
    fillDocument();
    tree->setCurrentItem(top(0)->child(1));
    ModalAnswerer answer(renameTo("fuselage"));
    doc->renameItem();
    ASSERT_TRUE(answer.answered());
    EXPECT_EQ(group(0)->regions[1]->name, "fuselage");
    EXPECT_EQ(top(0)->child(1)->text(0), "fuselage");
    EXPECT_EQ(group(0)->name, "model");

    tree->setCurrentItem(top(0));
    QString title;
    ModalAnswerer empty([&title](QWidget* widget) {
        title = widget->windowTitle();
        renameTo("")(widget);
    });
    doc->renameItem();
    EXPECT_EQ(title, "Edit Group Name");
    EXPECT_EQ(group(0)->name, "");
    EXPECT_EQ(top(0)->text(0), "");

    tree->setCurrentItem(top(1));
    ModalAnswerer close([](QWidget* widget) {
        auto* dialog = qobject_cast<renameDlg*>(widget);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Edit Region Name");
        EXPECT_EQ(dialog->nameEdit->text(), "tip");
        dialog->nameEdit->setText("changed");
        dialog->closeButton->click();
    });
    doc->renameItem();
    ASSERT_TRUE(close.answered());
    EXPECT_EQ(doc->regions[0]->name, "tip");
    EXPECT_EQ(top(1)->text(0), "tip");
}

TEST_F(PolyDocTest, ContextMenuOffersWhatTheItemAllows)
{
    fillDocument();
    tree->expandAll();
    auto openAt = [this](QTreeWidgetItem* item) {
        return [this, item] { doc->ShowContextMenu(tree->visualItemRect(item).center()); };
    };

    bool shown = false;
    runWithMenu([this] { doc->ShowContextMenu(QPoint(5, tree->viewport()->height() - 2)); },
                [&shown](QMenu* menu) { shown = true; menu->close(); });
    EXPECT_FALSE(shown);

    EXPECT_EQ(runWithMenu(openAt(top(0)), [](QMenu* menu) { menu->close(); }), QStringList{"Rename"});
    EXPECT_EQ(doc->contextGroup, group(0));

    ModalAnswerer answer(renameTo("engine"));
    const QStringList entries = runWithMenu(openAt(top(0)->child(0)), [](QMenu* menu) { chooseMenuEntry(menu, 0); });
    EXPECT_EQ(entries, (QStringList{"Rename", "Information"}));
    ASSERT_TRUE(answer.answered());
    EXPECT_EQ(group(0)->regions[0]->name, "engine");
    EXPECT_EQ(top(0)->child(0)->text(0), "engine");

    runWithMenu(openAt(top(2)), [](QMenu* menu) { chooseMenuEntry(menu, 1); });
    auto* info = doc->findChild<RegionInfoDlg*>();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isVisible());
    EXPECT_FALSE(info->isModal());
    EXPECT_EQ(info->windowTitle(), "cloud");
    EXPECT_EQ(info->ui.numNodesLabel->text(), "9");
    EXPECT_EQ(info->ui.numFacesLabel->text(), "0");
}

struct InfoLabels {
    QString title, type, nodesCaption, nodes, facesCaption, faces, surfaceType;
};

InfoLabels labelsOf(const RegionInfoDlg& dialog)
{
    const Ui::RegionInfoDialog& ui = dialog.ui;
    return {dialog.windowTitle(), ui.regionTypeLabel->text(), ui.NumberOfNodesLabel->text(), ui.numNodesLabel->text(),
            ui.NumberOfFacesLabel->text(), ui.numFacesLabel->text(), ui.surfaceTypeLabel->text()};
}

TEST(RegionInfoDlgTest, PolygonalRegionsAndCloudsShowTheirCounts)
{
    std::unique_ptr<Region> mesh(makeGrid("A", 12, 10, 0.0));
    const InfoLabels meshLabels = labelsOf(RegionInfoDlg(mesh.get()));
    EXPECT_EQ(meshLabels.title, "A");
    EXPECT_EQ(meshLabels.type, "Polygon");
    EXPECT_EQ(meshLabels.nodes, "120");
    EXPECT_EQ(meshLabels.faces, "198");
    EXPECT_EQ(meshLabels.surfaceType, "");

    std::unique_ptr<Region> cloud(makeGrid("scan", 100, 50, 0.0, false));
    const InfoLabels cloudLabels = labelsOf(RegionInfoDlg(cloud.get()));
    EXPECT_EQ(cloudLabels.nodes, "5000");
    EXPECT_EQ(cloudLabels.faces, "0");

    Region empty;
    EXPECT_EQ(labelsOf(RegionInfoDlg(&empty)).nodes, "0");
    const InfoLabels none = labelsOf(RegionInfoDlg(static_cast<Region*>(nullptr)));
    EXPECT_EQ(none.title, "Region Information");
    EXPECT_EQ(none.type, "");
}

TopoDS_Face faceOn(const Handle(Geom_Surface)& surface)
{
    TopoDS_Face face;
    BRep_Builder().MakeFace(face, surface, 1e-7);
    return face;
}

// OpenCASCADE's arrays reach their rows through a table offset by the lower bound, which GCC
// takes for a subscript out of bounds once the small array's accessors are inlined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
Handle(Geom_Surface) bsplineSurface()
{
    TColgp_Array2OfPnt poles(1, 2, 1, 2);
    poles.SetValue(1, 1, gp_Pnt(0, 0, 0));
    poles.SetValue(2, 1, gp_Pnt(1, 0, 0));
    poles.SetValue(1, 2, gp_Pnt(0, 1, 0));
    poles.SetValue(2, 2, gp_Pnt(1, 1, 1));
    TColStd_Array1OfReal knots(1, 2);
    knots.SetValue(1, 0.0);
    knots.SetValue(2, 1.0);
    TColStd_Array1OfInteger multiplicities(1, 2);
    multiplicities.SetValue(1, 2);
    multiplicities.SetValue(2, 2);
    return new Geom_BSplineSurface(poles, knots, knots, multiplicities, multiplicities, 1, 1);
}
#pragma GCC diagnostic pop

TEST(RegionInfoDlgTest, CadFacesShowTheirSurfaceType)
{
    Handle(Geom_Surface) cylinder = new Geom_CylindricalSurface(gp_Ax3(), 1.0);
    const struct {
        TopoDS_Face face;
        const char* type;
    } cases[] = {
        {BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face(), "Plane"},
        {faceOn(new Geom_RectangularTrimmedSurface(cylinder, 0.0, 1.0, 0.0, 1.0)), "Cylinder"},
        {faceOn(new Geom_RectangularTrimmedSurface(new Geom_Plane(gp_Pln()), 0.0, 1.0, 0.0, 1.0)), "Plane"},
        {faceOn(bsplineSurface()), "Spline"},
    };
    for (const auto& entry : cases) {
        Region region;
        region.shape = entry.face;
        region.isCadFace = true;
        region.points = vtkSmartPointer<vtkPoints>::New();
        region.points->InsertNextPoint(0, 0, 0);
        const InfoLabels labels = labelsOf(RegionInfoDlg(&region));
        EXPECT_EQ(labels.type, "CAD");
        EXPECT_EQ(labels.surfaceType, entry.type);
        EXPECT_EQ(labels.nodes, "1");
    }
}

TEST(RegionInfoDlgTest, WiresShowLengthAndEdges)
{
    Region circle;
    circle.shape = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp_Ax2(), 2.0))).Wire();
    RegionInfoDlg circleDialog(&circle);
    const InfoLabels labels = labelsOf(circleDialog);
    EXPECT_EQ(labels.type, "Wire");
    EXPECT_EQ(labels.nodesCaption, "Wire Length:");
    EXPECT_EQ(labels.nodes, "12.5664");
    EXPECT_EQ(labels.facesCaption, "Number of Edges:");
    EXPECT_EQ(labels.faces, "1 (periodic)");
    EXPECT_EQ(circleDialog.ui.SurfaceAreaLabel->text(), "");
    EXPECT_EQ(circleDialog.ui.SurfaceTypeLabel->text(), "");

    Region triangle;
    triangle.shape = BRepBuilderAPI_MakePolygon(gp_Pnt(0, 0, 0), gp_Pnt(3, 0, 0), gp_Pnt(0, 4, 0), true).Wire();
    const InfoLabels triangleLabels = labelsOf(RegionInfoDlg(&triangle));
    EXPECT_EQ(triangleLabels.nodes, "12");
    EXPECT_EQ(triangleLabels.faces, "3");
}

TEST(RegionInfoDlgTest, GroupsShowTheirKind)
{
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(1, 2, 3).Shape();
    TopoDS_Compound compound;
    BRep_Builder().MakeCompound(compound);
    BRep_Builder().Add(compound, box);
    const struct {
        TopoDS_Shape shape;
        const char* type;
    } cases[] = {
        {TopoDS_Shape(), "Polygon"},
        {box, "CAD Solid"},
        {TopExp_Explorer(box, TopAbs_SHELL).Current(), "CAD Shell"},
        {compound, "CAD 0"},
    };
    for (const auto& entry : cases) {
        RegionGroup group;
        group.name = "model";
        group.shape = entry.shape;
        const InfoLabels labels = labelsOf(RegionInfoDlg(&group));
        EXPECT_EQ(labels.title, "model");
        EXPECT_EQ(labels.type, entry.type);
        EXPECT_EQ(labels.nodes, "");
    }
}

} // namespace
