/*
 * Drives the modeling tools dialog through its buttons and checks what lands in the document.
 * Tests put shapes or faces into the document's lists, set the selection by flag or through the
 * tree, press a page button and a command button, and then measure the group appended at the end
 * of doc->groups or match the error text. The results are compared with volumes worked out from
 * simple solids, and one test also renders the view to see that the new faces are drawn.
 */
#include "modeling/tests/ModelingFixture.h"

#include "ui_CadDocFrame.h"

#include "app/vtkAxisHandleWidget.h"
#include "modeling/ModelingToolsDlg.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/ViewImage.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <TopExp_Explorer.hxx>
#include <gp_Pln.hxx>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkMapper.h>
#include <vtkMatrix4x4.h>
#include <vtkPlaneCollection.h>
#include <vtkRenderer.h>

#include <utility>

namespace {

class ModelingTools : public ModelingTest
{
protected:
    void SetUp() override
    {
        ModelingTest::SetUp();
        dialog = openModelingTools();
    }

    // Only the list is changed. A test that selects through the tree calls rebuildTree() itself
    // afterwards, since the new group has no row until then. The flag alone is enough for the
    // Boolean buttons, which several tests here press without touching the tree.
    RegionGroup* addGroup(const TopoDS_Shape& shape, const QString& name, bool selected)
    {
        auto* group = new RegionGroup(shape);
        group->name = name;
        group->selected = selected;
        doc->groups.push_back(group);
        return group;
    }

    // The face goes in selected, and the tree and actors are brought up to date at once. A test
    // that does not want it as an operand clears the flag on the returned region.
    Region* addFace(const TopoDS_Face& face, const QString& name)
    {
        auto* region = new Region(face);
        region->name = name;
        region->selected = true;
        doc->regions.push_back(region);
        doc->rebuildTree();
        doc->refreshActors();
        return region;
    }

    ModelingToolsDlg* dialog = nullptr;
};

// Takes two opposite corners, not a corner and sizes: box(0.5, 0, 0, 1.5, 1, 1) is a unit cube
// shifted by 0.5.
TopoDS_Shape box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return BRepPrimAPI_MakeBox(gp_Pnt(x0, y0, z0), gp_Pnt(x1, y1, z1)).Shape();
}

} // namespace

TEST_F(ModelingTools, OpensOnTheMainMenuWithSweepAndLoftDisabled)
{
    EXPECT_TRUE(g_modelingToolsDlgActive);
    EXPECT_EQ(dialog->windowTitle(), "Modeling Tools");
    EXPECT_EQ(dialog->ui.stackedWidget->currentIndex(), 0);
    EXPECT_FALSE(dialog->ui.sweepMenuButton->isEnabled());
    EXPECT_FALSE(dialog->ui.loftMenuButton->isEnabled());
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(g_modelingToolsDlgActive);
    EXPECT_FALSE(dialog->isVisible());
}

// The boxes share x from 0.5 to 1, a volume of 0.5: the union is 1 + 1 - 0.5 = 1.5 and A without B
// is 0.5. The three results stand at indices 2, 3 and 4 in the order of the presses. An
// intersection of 0.5 also shows that the second command still took A and B; with the fused solid
// as last operand it would be 1.
TEST_F(ModelingTools, BooleansOfTwoBoxesOverlappingByHalf)
{
    addGroup(box(0, 0, 0, 1, 1, 1), "A", true);
    addGroup(box(0.5, 0, 0, 1.5, 1, 1), "B", true);
    dialog->ui.fuseOpButton->click();
    dialog->ui.fuseButton->click();
    dialog->ui.intersectOpButton->click();
    dialog->ui.intersectButton->click();
    dialog->ui.subtractOpButton->click();
    dialog->ui.subtractButton->click();
    ASSERT_EQ(doc->groups.size(), 5u);
    EXPECT_EQ(doc->groups[2]->name, "Fuse");
    EXPECT_NEAR(volumeOf(doc->groups[2]->shape), 1.5, 1e-9);
    EXPECT_EQ(doc->groups[3]->name, "Intersection");
    EXPECT_NEAR(volumeOf(doc->groups[3]->shape), 0.5, 1e-9);
    EXPECT_EQ(doc->groups[4]->name, "Cut");
    EXPECT_NEAR(volumeOf(doc->groups[4]->shape), 0.5, 1e-9);
    // The operands stay.
    EXPECT_NEAR(volumeOf(doc->groups[0]->shape), 1.0, 1e-9);
    EXPECT_NEAR(volumeOf(doc->groups[1]->shape), 1.0, 1e-9);
}

TEST_F(ModelingTools, FuseTakesTheFirstAndTheLastSelectedItem)
{
    addGroup(box(0, 0, 0, 1, 1, 1), "A", true);
    addGroup(box(0, 0, 0, 5, 5, 5), "B", true);
    addGroup(box(3, 3, 3, 4, 4, 4), "C", false);
    addFace(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(10, 0, 0), gp::DX()), 0, 1, 0, 1).Face(), "loose")->selected = false;
    doc->groups[2]->selected = true;
    dialog->ui.fuseOpButton->click();
    dialog->ui.fuseButton->click();
    ASSERT_EQ(doc->groups.size(), 4u);
    // A and C are disjoint unit cubes, 1 + 1 = 2. Had B been used, the volume would be 125, since
    // B contains the other two.
    EXPECT_NEAR(volumeOf(doc->groups[3]->shape), 2.0, 1e-9);
    dialog->ui.subtractOpButton->click();
    // Subtract picks differently: the first two selected items, so B is the tool here and not C.
    EXPECT_EQ(dialog->ui.partLabel->text(), "Part:  A");
    EXPECT_EQ(dialog->ui.toolLabel->text(), "Tool:  B");
}

TEST_F(ModelingTools, PartAndToolFollowTheSelectionAndSwap)
{
    addGroup(box(-1, -1, -1, 1, 1, 1), "Box", false);
    addGroup(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -2), gp::DZ()), 0.5, 4).Shape(), "Cylinder", false);
    doc->rebuildTree();
    dialog->ui.subtractOpButton->click();
    EXPECT_EQ(dialog->ui.partLabel->text(), "Part:  Not Selected");
    EXPECT_EQ(dialog->ui.toolLabel->text(), "Tool:  Not Selected");
    EXPECT_TRUE(g_partShape.IsNull());
    expectError([&] { dialog->ui.subtractButton->click(); }, "Part not selected");

    // Selecting in the tree reaches the labels through the document.
    QTreeWidget* tree = doc->ui->regionTreeWidget;
    tree->topLevelItem(1)->setSelected(true);
    EXPECT_EQ(dialog->ui.partLabel->text(), "Part:  Cylinder");
    dialog->ui.switchButton->click();
    EXPECT_EQ(dialog->ui.partLabel->text(), "Part:  Cylinder");
    expectError([&] { dialog->ui.subtractButton->click(); }, "Tool not selected");
    tree->topLevelItem(0)->setSelected(true);
    // The box becomes the part although it was selected later: the order in the document decides.
    EXPECT_EQ(dialog->ui.partLabel->text(), "Part:  Box");
    EXPECT_EQ(dialog->ui.toolLabel->text(), "Tool:  Cylinder");

    dialog->ui.subtractButton->click();
    ASSERT_EQ(doc->groups.size(), 3u);
    // The cylinder runs from z = -2 to 2 and the box from -1 to 1, so a length of 2 is cut away: 8
    // - 1.571 = 6.429.
    EXPECT_NEAR(volumeOf(doc->groups[2]->shape), 8.0 - M_PI * 0.25 * 2.0, 1e-6);
    dialog->ui.switchButton->click();
    EXPECT_EQ(dialog->ui.partLabel->text(), "Part:  Cylinder");
    EXPECT_EQ(dialog->ui.toolLabel->text(), "Tool:  Box");
    dialog->ui.subtractButton->click();
    ASSERT_EQ(doc->groups.size(), 4u);
    EXPECT_NEAR(volumeOf(doc->groups[3]->shape), M_PI * 0.25 * 2.0, 1e-6);
    dialog->ui.switchButton->click();
    EXPECT_EQ(dialog->ui.partLabel->text(), "Part:  Box");
}

// After a Boolean the rebuilt tree shows the selection the next command takes: the operands
// stay highlighted, and once the user clears the highlight no command finds operands.
TEST_F(ModelingTools, BooleansTakeWhatTheTreeShowsSelected)
{
    addGroup(box(0, 0, 0, 1, 1, 1), "box", false);
    addGroup(box(0.5, 0, 0, 1.5, 1, 1), "shifted box", false);
    doc->rebuildTree();
    QTreeWidget* tree = doc->ui->regionTreeWidget;
    tree->topLevelItem(0)->setSelected(true);
    tree->topLevelItem(1)->setSelected(true);
    auto expectTreeShowsTheFlags = [&] {
        // A failed ASSERT in a lambda leaves only the lambda; it is enough here to keep the loop
        // from asking for rows that are missing.
        ASSERT_EQ(tree->topLevelItemCount(), int(doc->groups.size()));
        for (size_t i = 0; i < doc->groups.size(); ++i)
            EXPECT_EQ(tree->topLevelItem(int(i))->isSelected(), doc->groups[i]->selected)
                << doc->groups[i]->name.toStdString();
    };

    dialog->ui.fuseOpButton->click();
    dialog->ui.fuseButton->click();
    ASSERT_EQ(doc->groups.size(), 3u);
    EXPECT_EQ(doc->groups[2]->name, "Fuse");
    expectTreeShowsTheFlags();
    EXPECT_EQ(tree->selectedItems().size(), 2);

    tree->clearSelection();
    expectTreeShowsTheFlags();
    expectError([&] { dialog->ui.fuseButton->click(); }, "Select two shapes to fuse.");
    EXPECT_EQ(doc->groups.size(), 3u);
    dialog->ui.subtractOpButton->click();
    EXPECT_EQ(dialog->ui.partLabel->text(), "Part:  Not Selected");
    EXPECT_EQ(dialog->ui.toolLabel->text(), "Tool:  Not Selected");
    expectError([&] { dialog->ui.subtractButton->click(); }, "Part not selected");
    dialog->ui.intersectOpButton->click();
    expectError([&] { dialog->ui.intersectButton->click(); }, "Select two shapes to intersect.");
    EXPECT_EQ(doc->groups.size(), 3u);

    // A selection made after the Boolean is the one the next takes, and the tree shows it.
    tree->topLevelItem(0)->setSelected(true);
    tree->topLevelItem(2)->setSelected(true);
    dialog->ui.subtractOpButton->click();
    EXPECT_EQ(dialog->ui.partLabel->text(), "Part:  box");
    EXPECT_EQ(dialog->ui.toolLabel->text(), "Tool:  Fuse");
    // The box lies wholly inside the fused solid, so box minus Fuse would be empty. Swapped, Fuse
    // spans x from 0 to 1.5 and loses 0 to 1, leaving 0.5.
    dialog->ui.switchButton->click();
    dialog->ui.subtractButton->click();
    ASSERT_EQ(doc->groups.size(), 4u);
    EXPECT_EQ(doc->groups[3]->name, "Cut");
    EXPECT_NEAR(volumeOf(doc->groups[3]->shape), 0.5, 1e-9);
    expectTreeShowsTheFlags();
}

TEST_F(ModelingTools, SubtractTakesItsOperandsFromTheDocumentAtThePress)
{
    addGroup(box(0, 0, 0, 2, 2, 2), "A", true);
    addGroup(box(1, 1, 1, 3, 3, 3), "B", true);
    dialog->ui.subtractOpButton->click();
    EXPECT_EQ(dialog->ui.toolLabel->text(), "Tool:  B");
    // Takes the tool out of the document after the label has named it. The group is deleted, its
    // pointer dropped and the tree rebuilt before the press, so that the command looks at a list
    // without the freed group.
    delete doc->groups[1];
    doc->groups.pop_back();
    doc->rebuildTree();
    expectError([&] { dialog->ui.subtractButton->click(); }, "Tool not selected");
    EXPECT_EQ(doc->groups.size(), 1u);
}

TEST_F(ModelingTools, BooleansWithoutTwoOperandsOrResultAreReportedAndAddNothing)
{
    addGroup(box(0, 0, 0, 1, 1, 1), "A", true);
    // The commands are pressed without opening their pages: click() works on a button that is
    // enabled even when it is not on show.
    expectError([&] { dialog->ui.fuseButton->click(); }, "Select two shapes to fuse.");
    expectError([&] { dialog->ui.intersectButton->click(); }, "Select two shapes to intersect.");
    addGroup(box(5, 5, 5, 6, 6, 6), "far", true);
    expectError([&] { dialog->ui.intersectButton->click(); }, "The intersection of the shapes is empty.");
    EXPECT_EQ(doc->groups.size(), 2u);
}

namespace {

// Two solids whose Boolean has faces bounded by circles: nodes on one circle, on which
// Delabella's triangulation crashes.
struct CocircularCase {
    const char* name;
    TopoDS_Shape first;
    TopoDS_Shape second;
    // Pointers to members name the buttons without needing a dialog, so the table can be written
    // out first and applied to dialog->ui later.
    QPushButton* Ui::ModelingToolsDialog::*page;
    QPushButton* Ui::ModelingToolsDialog::*command;
    const char* result;
};

int faceCount(const TopoDS_Shape& shape)
{
    // The explorer goes through the shape's whole tree and would count a face shared by two solids
    // twice; a plain box gives 6.
    int faces = 0;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next())
        ++faces;
    return faces;
}

// The pixels that change when the group's surfaces are hidden, the other groups hidden throughout
// and the view framing what is shown.
int pixelsDrawnBy(const RegionGroup* drawn, const std::vector<RegionGroup*>& groups)
{
    const auto show = [](const RegionGroup* group, bool visible) {
        for (Region* region : group->regions) {
            region->actor->SetVisibility(visible);
            if (region->edgeActor)
                region->edgeActor->SetVisibility(visible);
        }
    };
    for (const RegionGroup* group : groups)
        show(group, group == drawn);
    // Framed as the user frames it.
    g_mainWidget->onFrontView();
    const QImage with = renderedImage(g_mainWidget);
    // The camera is not moved between the two images, so what differs is the drawn group alone.
    show(drawn, false);
    const QImage without = renderedImage(g_mainWidget);
    for (const RegionGroup* group : groups)
        show(group, true);
    int changed = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            changed += with.pixel(x, y) != without.pixel(x, y);
    return changed;
}

} // namespace

TEST_F(ModelingTools, BooleansWithFacesBoundedByCirclesAreMeshedAndDrawn)
{
    // In the first case the cylinder's axis stands on an edge of the box, so the common part is a
    // quarter cylinder. In the last the box ends at z = 0 and keeps the lower half of the torus,
    // whose flat top is a ring between circles of radius 0.7 and 1.3.
    const CocircularCase cases[] = {
        {"common of a box and a cylinder", box(0, 0, 0, 1, 1, 1), BRepPrimAPI_MakeCylinder(0.5, 2.0).Shape(),
         &Ui::ModelingToolsDialog::intersectOpButton, &Ui::ModelingToolsDialog::intersectButton, "Intersection"},
        {"cylinder through a box face", box(0, 0, 0, 1, 1, 1),
         BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0.5, 0.5, 0.5), gp::DZ()), 0.25, 2.0).Shape(),
         &Ui::ModelingToolsDialog::fuseOpButton, &Ui::ModelingToolsDialog::fuseButton, "Fuse"},
        {"cone on a plane", box(-1, -1, -1, 1, 1, 0),
         BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(0, 0, 0), gp::DZ()), 0.5, 0.0, 1.0).Shape(),
         &Ui::ModelingToolsDialog::fuseOpButton, &Ui::ModelingToolsDialog::fuseButton, "Fuse"},
        {"torus cut by a plane", BRepPrimAPI_MakeTorus(1.0, 0.3).Shape(), box(-2, -2, -1, 2, 2, 0),
         &Ui::ModelingToolsDialog::intersectOpButton, &Ui::ModelingToolsDialog::intersectButton, "Intersection"},
    };
    for (const CocircularCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTreeWidget* tree = doc->ui->regionTreeWidget;
        // The case before is deleted as the user deletes it.
        tree->selectAll();
        doc->ui->deleteButton->click();
        ASSERT_TRUE(doc->groups.empty());
        addGroup(c.first, "first", false);
        addGroup(c.second, "second", false);
        doc->rebuildTree();
        doc->refreshActors();
        tree->topLevelItem(0)->setSelected(true);
        tree->topLevelItem(1)->setSelected(true);
        (dialog->ui.*c.page)->click();
        (dialog->ui.*c.command)->click();
        // Lets pending repaints run now, so that trouble in drawing the new mesh shows inside this
        // case.
        QApplication::processEvents();
        EXPECT_TRUE(window->isVisible());
        ASSERT_EQ(doc->groups.size(), 3u);
        const RegionGroup* result = doc->groups[2];
        EXPECT_EQ(result->name, c.result);
        // A region count below the face count means that some face got no mesh; the loop after it
        // then checks that none of the meshes is empty.
        ASSERT_EQ(int(result->regions.size()), faceCount(result->shape)) << "every face is meshed";
        for (const Region* region : result->regions) {
            ASSERT_TRUE(region->actor);
            EXPECT_GT(region->polys->GetNumberOfCells(), 0);
        }
        EXPECT_GT(pixelsDrawnBy(result, doc->groups), 100) << "the result is drawn";
    }
}

TEST_F(ModelingTools, PrismAndRevolutionOfAFace)
{
    // A unit square in the YZ plane, and a rectangle beside the Y axis in the XY plane.
    addFace(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp::DX()), 0, 1, 0, 1).Face(), "square");
    dialog->ui.prismMenuButton->click();
    // The vector is left as the page starts with it, one unit along the X axis, so the unit square
    // becomes a unit cube.
    dialog->ui.prismButton->click();
    ASSERT_EQ(doc->groups.size(), 1u);
    EXPECT_EQ(doc->groups[0]->name, "newShape");
    EXPECT_NEAR(volumeOf(doc->groups[0]->shape), 1.0, 1e-9);

    // Without this the revolution would find the square selected too.
    doc->regions[0]->selected = false;
    addFace(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp::DZ()), 1, 2, 0, 1).Face(), "ring");
    dialog->ui.mainMenuButton->click();
    dialog->ui.revolveMenuButton->click();
    dialog->ui.revolveButton->click();
    ASSERT_EQ(doc->groups.size(), 2u);
    // A ring of inner radius 1, outer radius 2 and height 1: pi (4 - 1) = 3 pi. The quarter turn
    // below gives 0.75 pi.
    EXPECT_NEAR(volumeOf(doc->groups[1]->shape), 3.0 * M_PI, 1e-6);
    dialog->ui.rotAngleSpinBox->setValue(90);
    dialog->ui.revolveButton->click();
    ASSERT_EQ(doc->groups.size(), 3u);
    EXPECT_NEAR(volumeOf(doc->groups[2]->shape), 0.75 * M_PI, 1e-5);
}

TEST_F(ModelingTools, SweepsNeedSelectedRegionsAndADirection)
{
    RegionGroup* solid = addGroup(box(0, 0, 0, 1, 1, 1), "A", true);
    dialog->ui.prismMenuButton->click();
    expectError([&] { dialog->ui.prismButton->click(); }, "No wires or faces selected");
    // A selected group is not enough for a sweep; one of its faces must be selected itself.
    solid->regions[0]->selected = true;
    // The other two components start at zero, so this makes the whole vector zero.
    dialog->ui.xVecEdit->setText("0");
    expectError([&] { dialog->ui.prismButton->click(); }, "The prism vector has no length.");
    dialog->ui.mainMenuButton->click();
    dialog->ui.revolveMenuButton->click();
    // Text that is not a number counts as zero here, and as the axis starts along Y nothing else
    // is left of it.
    dialog->ui.yRotVecEdit->setText("axis");
    expectError([&] { dialog->ui.revolveButton->click(); }, "The axis direction has no length.");
    EXPECT_EQ(doc->groups.size(), 1u);
}

TEST_F(ModelingTools, APrismInThePlaneOfAPlanarFaceIsRefused)
{
    // The unit square of the YZ plane, swept along Y and along a slant within its plane.
    addFace(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp::DX()), 0, 1, 0, 1).Face(), "square");
    dialog->ui.prismMenuButton->click();
    // Both vectors, (0, 1, 0) and (0, 2, -3), have no X part, and X is the normal of the face.
    for (const auto& [y, z] : {std::pair<const char*, const char*>{"1", "0"}, {"2", "-3"}}) {
        dialog->ui.xVecEdit->setText("0");
        dialog->ui.yVecEdit->setText(y);
        dialog->ui.zVecEdit->setText(z);
        expectError([&] { dialog->ui.prismButton->click(); },
                    "The prism vector lies in the plane of a selected face: the prism would have no volume.");
        EXPECT_TRUE(doc->groups.empty());
    }
    dialog->ui.xVecEdit->setText("0.5");
    dialog->ui.prismButton->click();
    ASSERT_EQ(doc->groups.size(), 1u);
    // The edits still hold y = 2 and z = -3. Only the part along the normal gives volume: area 1
    // times 0.5.
    EXPECT_NEAR(volumeOf(doc->groups[0]->shape), 0.5, 1e-9);
}

TEST_F(ModelingTools, TheRevolvePageShowsItsAxisUntilItIsLeft)
{
    dialog->ui.revolveMenuButton->click();
    ASSERT_NE(dialog->rotateVectorActor, nullptr);
    EXPECT_TRUE(view->overlayRenderer->HasViewProp(dialog->rotateVectorActor));
    // A smart pointer keeps the old actor alive after the dialog drops it, so a new actor cannot
    // come up at the same address and pass for the old one.
    const vtkSmartPointer<vtkActor> first = dialog->rotateVectorActor;
    dialog->ui.xRotPntEdit->setText("2");
    EXPECT_NE(dialog->rotateVectorActor, first);
    EXPECT_FALSE(view->overlayRenderer->HasViewProp(first));
    EXPECT_NEAR(dialog->rotateVectorActor->GetUserMatrix()->GetElement(0, 3), 2.0, 1e-6);
    const vtkSmartPointer<vtkActor> arrow = dialog->rotateVectorActor;
    dialog->ui.mainMenuButton->click();
    EXPECT_EQ(dialog->rotateVectorActor, nullptr);
    EXPECT_FALSE(view->overlayRenderer->HasViewProp(arrow));
}
