/*
 * Drives the volume editing dialog through a real main window and checks the lattice behind it. A
 * test selects planes in the tree, moves a slider or enters a value, and reads the control points
 * back. Moves are computed from saved base positions, not from the last result, and changing tabs
 * makes the current shape the new base. The edit mode flag is global, so the fixture closes an
 * edit that is still open before the window goes away.
 */
#include "LatticeFixtures.h"

#include "app/MyQVTKWidget.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "support/MainWindowTest.h"
#include "support/ModalAnswerer.h"
#include "volumes/DeformVolume.h"
#include "volumes/ModifyVolumeDlg.h"
#include "volumes/VolumePlane.h"

#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkMapper.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkScalarBarWidget.h>
#include <vtkSphere.h>

#include <array>
#include <cmath>
#include <functional>
#include <utility>

namespace {

using Point = std::array<double, 3>;

// Each test starts with one small lattice loaded in the open dialog, so the expected coordinates
// can be worked out by hand.
class VolumeEditor : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        volume = addVolume();
        window->modifyVolumeAction->trigger();
        editor = window->modifyVolume;
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->isVisible());
    }

    void TearDown() override
    {
        // The flag outlives the test, so an edit left open would leak into the next one. Tests
        // that already ended it with Done or Cancel skip this.
        if (g_volumeEditMode)
            editor->on_doneButton_clicked();
        MainWindowTest::TearDown();
    }

    // A 3 x 2 x 2 lattice with point (u, v, w) at (2u, v, w): 4 wide in X, 1 in Y and Z.
    DeformVolume* addVolume()
    {
        auto* added = new DeformVolume(3, 2, 2);
        for (int i = 0; i < added->pointCount(); ++i) {
            const Point3D p = added->controlPoints[i];
            added->setControlPoint(i, 2 * p.x, p.y, p.z);
        }
        // Records the stretched shape as the first history step, so that undoing the first move
        // has something to return to.
        added->pushSnapshot();
        window->volumes.push_back(added);
        // The new lattice becomes the current one, which is what the dialog loads when its action
        // is triggered next.
        window->setCurrentVolume(static_cast<int>(window->volumes.size()) - 1);
        return added;
    }

    Point at(int index) const
    {
        // Reads the lattice that volume points to, which need not be the one the dialog shows; a
        // test that switches has to reassign volume or read the other lattice itself.
        Point p{};
        volume->getControlPoint(index, &p[0], &p[1], &p[2]);
        return p;
    }

    QTreeWidgetItem* plane(const QString& name)
    {
        // Without the recursive flag only top-level items are searched, so the point items below
        // the planes are not matched.
        const auto found = editor->groupsTreeWidget->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.front();
    }

    void selectPlane(const QString& name)
    {
        QTreeWidgetItem* item = plane(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        // Adds to the selection, so several calls in a row select several planes.
        item->setSelected(true);
    }

    // Presses, moves and releases the slider's handle as the user does.
    static void dragSlider(QSlider* slider, int position)
    {
        // Qt emits sliderMoved only while the handle is down, and sliderReleased when it is let
        // go, so the order of these calls matters. A position equal to the current one emits no
        // move, and one out of range is limited to the slider's ends.
        slider->setSliderDown(true);
        slider->setSliderPosition(position);
        slider->setSliderDown(false);
    }

    static void enter(QLineEdit* field, const QString& text)
    {
        // setText does not count as Enter, so the signal is emitted by hand; a test can also fill
        // a field without applying it.
        field->setText(text);
        emit field->returnPressed();
    }

    static void expectNear(const Point& expected, const Point& actual, double tolerance = 1e-5)
    {
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(expected[k], actual[k], tolerance) << "coordinate " << k;
    }

    DeformVolume* volume = nullptr;
    ModifyVolumeDlg* editor = nullptr;
};

} // namespace

TEST_F(VolumeEditor, LoadShowsThePlaneTreeAndDoneEndsTheEdit)
{
    EXPECT_TRUE(g_volumeEditMode);
    EXPECT_EQ(editor->windowTitle(), "Modify Volume Dialog");
    EXPECT_EQ(editor->groupsTreeWidget->headerItem()->text(0), "Groups");
    // 3 + 2 + 2 planes, listed in the order S, T, U.
    ASSERT_EQ(editor->groupsTreeWidget->topLevelItemCount(), 7);
    EXPECT_EQ(editor->groupsTreeWidget->topLevelItem(0)->text(0), "S Plane 1");
    EXPECT_EQ(editor->groupsTreeWidget->topLevelItem(3)->text(0), "T Plane 1");
    EXPECT_EQ(editor->groupsTreeWidget->topLevelItem(6)->text(0), "U Plane 2");
    // Point i is child i / nu of S plane i mod nu; the text is the index plus one.
    QTreeWidgetItem* s2 = plane("S Plane 2");
    // The plane holds 2 x 2 points. Child 3 is point 3 * 3 + 1 = 10, shown as 11.
    ASSERT_EQ(s2->childCount(), 4);
    EXPECT_EQ(s2->child(3)->text(0), "11");
    EXPECT_EQ(editor->tabWidget->currentIndex(), 0);
    EXPECT_EQ(editor->tabWidget->tabText(3), "Insert/Remove");
    EXPECT_TRUE(editor->tabWidget->isTabEnabled(3));
    EXPECT_TRUE(editor->insertBetweenRadioButton->isChecked());
    EXPECT_TRUE(window->translateCPAction->isEnabled());
    // The default translate range is a quarter of the lattice's extent each way: 4 / 4 = 1 in X
    // and 1 / 4 in Y.
    EXPECT_EQ(editor->xtransMin->text(), "-1");
    EXPECT_EQ(editor->ytransMax->text(), "0.25");
    // A scale slider step is worth 0.05, so 20 stands for a scale of 1.
    EXPECT_EQ(editor->xscaleSlider->value(), 20);

    // A plane item stands for its points; a point listed under two planes is one flag.
    selectPlane("S Plane 2");
    plane("T Plane 1")->child(0)->setSelected(true);
    int flagged = 0;
    for (int i = 0; i < volume->pointCount(); ++i)
        flagged += volume->selected[i];
    // Points 1, 4, 7 and 10 come from the S plane and point 0 from the T plane.
    EXPECT_EQ(flagged, 5);
    EXPECT_TRUE(volume->selected[1] && volume->selected[10] && volume->selected[0]);

    editor->tabWidget->setCurrentIndex(3);
    // Opening the insert page makes the lattice pickable; Done has to undo that along with the
    // checked action and the flags.
    EXPECT_TRUE(g_mainWidget->latticePickable);
    window->translateCPAction->trigger();
    editor->doneButton->click();
    EXPECT_FALSE(g_volumeEditMode);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(g_mainWidget->latticePickable);
    EXPECT_FALSE(window->translateCPAction->isEnabled());
    EXPECT_FALSE(window->translateCPAction->isChecked());
    for (int i = 0; i < volume->pointCount(); ++i)
        EXPECT_FALSE(volume->selected[i]);
}

TEST_F(VolumeEditor, TranslateSlidersMoveTheSelectionAndUndoRedoStepThroughTheMoves)
{
    selectPlane("S Plane 3");
    const Point start = at(2);
    dragSlider(editor->xtransSlider, 99);
    // Position 99 of a range of -1 to 1 is -1 + 2 * 0.99 = 0.98.
    expectNear({start[0] + 0.245 * 4, start[1], start[2]}, at(2));
    EXPECT_EQ(editor->xtrans->text(), "0.98");
    expectNear({0, 0, 0}, at(0));
    dragSlider(editor->xtransSlider, 0);
    // Measured from the base, not from the previous drag, which would have given start + 0.98 - 1.
    expectNear({start[0] - 1, start[1], start[2]}, at(2));
    dragSlider(editor->xtransSlider, 75);
    // Each axis sets its own offset from the base positions.
    // The slider stops at 99, one step short of max.
    dragSlider(editor->ytransSlider, 100);
    const Point moved = {start[0] + 0.5, start[1] + 0.245, start[2]};
    expectNear(moved, at(2));

    // Each drag is its own history step, so one undo takes back the Y move and keeps the X move.
    // The sliders return to the middle, as the restored shape is the new zero.
    editor->undoButton->click();
    expectNear({start[0] + 0.5, start[1], start[2]}, at(2));
    EXPECT_EQ(editor->xtransSlider->value(), 50);
    editor->redoButton->click();
    expectNear(moved, at(2));
    // With nothing left to redo the lattice stays.
    editor->redoButton->click();
    expectNear(moved, at(2));
}

TEST_F(VolumeEditor, SlaveBoxesFollowTheSliderButNotATranslateValue)
{
    selectPlane("S Plane 1");
    editor->ytransSlave->setChecked(true);
    dragSlider(editor->xtransSlider, 75);
    // The slaved axis takes the X offset of 0.5 as it is, although its own range ends at 0.25.
    expectNear({0.5, 0.5, 0}, at(0));

    // Enter limits the value to the range without rewriting the field, and moves X alone.
    // The new base has an X extent of 3.5, so the range is +-0.875.
    editor->tabWidget->setCurrentIndex(1);
    editor->tabWidget->setCurrentIndex(0);
    enter(editor->xtrans, "500");
    // 500 is limited to 0.875, so x is 0.5 + 0.875. Y stays although its slave box is still
    // checked.
    expectNear({1.375, 0.5, 0}, at(0));
    EXPECT_EQ(editor->xtrans->text(), "500");
    EXPECT_EQ(editor->xtransSlider->value(), 50);

    // A range that excludes 0 is pulled back to it; a zero-width range puts the slider at 0.
    enter(editor->xtransMin, "3");
    EXPECT_EQ(editor->xtransMin->text(), "0.0");
    enter(editor->xtransMax, "-1");
    EXPECT_EQ(editor->xtransMax->text(), "0.0");
    // The X field still reads 500, above the range, so the slider goes to its upper end. Only
    // after the field is set to 0 does the zero-width range put it at 0.
    EXPECT_EQ(editor->xtransSlider->value(), 99);
    editor->xtrans->setText("0");
    enter(editor->xtransMax, "0");
    EXPECT_EQ(editor->xtransSlider->value(), 0);
    enter(editor->xscaleMin, "-1");
    // Scale limits below 0 are raised to 0 as well.
    EXPECT_EQ(editor->xscaleMin->text(), "0.0");
    enter(editor->xscaleMax, "-2");
    EXPECT_EQ(editor->xscaleMax->text(), "0.0");
}

TEST_F(VolumeEditor, RotateTurnsTheSelectionAboutItsCentre)
{
    selectPlane("U Plane 1");
    editor->tabWidget->setCurrentIndex(1);
    // The centre of the plane w = 0 is (2, 0.5, 0): half a turn about Z.
    dragSlider(editor->zrotSlider, 99);
    EXPECT_EQ(editor->zrot->text(), "180");
    expectNear({4, 1, 0}, at(0));
    expectNear({0, 0, 0}, at(5));
    // Point 6 lies in the plane w = 1, which is not selected.
    expectNear({0, 0, 1}, at(6));
    dragSlider(editor->zrotSlider, 50);
    // Rotation spreads 360 degrees over 99 steps, so no position is exactly 0: step 50 gives about
    // 1.82 degrees.
    EXPECT_NEAR(std::stod(editor->zrot->text().toStdString()), 360.0 * 50 / 99 - 180, 1e-3);

    // Typing 0 puts the slider in the middle and leaves the points at their base.
    enter(editor->zrot, "0");
    EXPECT_EQ(editor->zrotSlider->value(), 50);
    expectNear({0, 0, 0}, at(0));
    enter(editor->zrot, "500");
    // Unlike a translate value, an angle beyond the range is written back to the field as limited.
    EXPECT_EQ(editor->zrot->text(), "180");
    expectNear({4, 1, 0}, at(0));

    // A slaved axis adds one more turn by the same angle, acting first: Rx(90) Rz(90).
    enter(editor->zrot, "0");
    editor->zrotSlave->setChecked(true);
    enter(editor->xrot, "90");
    // From the centre, point 0 is at (-2, -0.5, 0). Rz(90) makes it (0.5, -2, 0), Rx(90) then
    // (0.5, 0, -2), and adding the centre (2, 0.5, 0) gives the expected point.
    expectNear({2.5, 0.5, -2}, at(0));
}

TEST_F(VolumeEditor, ScaleSlidersAndTheMouseScaleAboutTheCentre)
{
    selectPlane("S Plane 3");
    editor->tabWidget->setCurrentIndex(2);
    dragSlider(editor->yscaleSlider, 20);
    // Scale 1 leaves the points where they are.
    expectNear({4, 1, 1}, at(11));
    dragSlider(editor->yscaleSlider, 99);
    EXPECT_EQ(editor->yscale->text(), "4.95");
    // Centre y 0.5: 1 goes to 0.5 + 0.5 * 4.95.
    expectNear({4, 0.5 + 0.5 * 4.95, 1}, at(11));

    // The view's drags start from the base positions the drag saved.
    volume->saveBasePositions();
    editor->calcCenterOfCPs();
    editor->mouseScale(2.0f);
    // The base y lies 0.5 * 4.95 from the centre, doubled to 4.95; z goes from 1 to 0.5 + 0.5 * 2.
    // X stays, as the plane is flat there.
    expectNear({4, 0.5 + 4.95, 1.5}, at(11));
    editor->mouseTranslate(1.0f, 0.0f, -1.0f);
    // The scaling by 2 is gone: the translation starts from the same base, so y is back at its
    // saved value and z is 1 - 1.
    expectNear({5, 0.5 + 0.5 * 4.95, 0}, at(11));
    expectNear({2, 0, 0}, at(1));
}

TEST_F(VolumeEditor, ChangingTabsCommitsTheMoveAsNewBase)
{
    selectPlane("S Plane 1");
    dragSlider(editor->ztransSlider, 75);
    editor->tabWidget->setCurrentIndex(2);
    EXPECT_EQ(editor->ztransSlider->value(), 50);
    EXPECT_EQ(editor->ztrans->text(), "0.0");
    // Slot 2 is the z of point 0: halfway up a range that ends at 0.25.
    EXPECT_EQ(volume->basePositions[2], 0.125);
    // From the new base, with the range of the new Z extent 1.125.
    editor->tabWidget->setCurrentIndex(0);
    dragSlider(editor->ztransSlider, 75);
    // The moved plane now reaches up to z = 1.125 while the others start at 0; a quarter of that
    // is 0.28125, and position 75 is half of it.
    expectNear({0, 0, 0.125 + 0.28125 * 0.5}, at(0));
}

TEST_F(VolumeEditor, SelectionFromTheViewAddsPoints)
{
    editor->selectNearestControlPoint(3.9, 0.1, 0.9);
    // The nearest point is (4, 0, 1), index 2 + 3 * (0 + 2 * 1) = 8.
    EXPECT_TRUE(volume->selected[8]);
    // Equal distances: the lower index wins.
    editor->selectNearestControlPoint(1.0, 0.0, 0.0);
    EXPECT_TRUE(volume->selected[0]);
    EXPECT_FALSE(volume->selected[1]);

    vtkNew<vtkSphere> sphere;
    sphere->SetCenter(2, 1, 1);
    sphere->SetRadius(0.1);
    // The sphere holds only point (2, 1, 1), index 10. The two points picked before stay selected,
    // which makes three.
    editor->selectPointsInArea(sphere);
    int flagged = 0;
    for (int i = 0; i < volume->pointCount(); ++i)
        flagged += volume->selected[i];
    EXPECT_EQ(flagged, 3);
    EXPECT_TRUE(volume->selected[10]);
}

TEST_F(VolumeEditor, InsertAndRemovePlanesBesideTheChosenOnes)
{
    editor->tabWidget->setCurrentIndex(3);
    selectPlane("S Plane 2");
    selectPlane("S Plane 3");
    editor->insertButton->click();
    // Between: one plane, midway between planes 2 and 3.
    ASSERT_EQ(volume->nu, 4);
    expectNear({3, 0, 0}, at(2));

    // Inserting renumbers the planes, so the former S Plane 3 is now S Plane 4.
    selectPlane("S Plane 4");
    selectPlane("T Plane 1");
    editor->insertButton->click();
    // The last S plane has no partner in its direction; T Plane 1 gets its own.
    EXPECT_EQ(volume->nu, 5);
    EXPECT_EQ(volume->nv, 3);
    EXPECT_EQ(volume->planes.size(), 5u + 3u + 2u);

    editor->insertBeforeRadioButton->setChecked(true);
    selectPlane("U Plane 1");
    editor->insertButton->click();
    ASSERT_EQ(volume->nw, 3);
    // A plane before the first one continues the spacing outwards: with planes at z = 0 and 1 it
    // lands at -1.
    expectNear({0, 0, -1}, at(0));

    editor->insertAfterRadioButton->setChecked(true);
    selectPlane("T Plane 1");
    selectPlane("T Plane 2");
    editor->insertButton->click();
    // In this mode each chosen plane gets its own new one, so 3 becomes 5.
    EXPECT_EQ(volume->nv, 5);

    selectPlane("U Plane 1");
    selectPlane("U Plane 2");
    selectPlane("U Plane 3");
    editor->removeButton->click();
    // Never below two planes: the last removal is refused.
    EXPECT_EQ(volume->nw, 2);
    EXPECT_EQ(editor->groupsTreeWidget->topLevelItemCount(), 5 + 5 + 2);
}

TEST_F(VolumeEditor, PlanesBeyondTheControlPointLimitAreRefusedAndChangeNothing)
{
    // 100 x 100 x 10 points: the lattice is full.
    auto* full = new DeformVolume(100, 100, 10);
    full->pushSnapshot();
    window->volumes.push_back(full);
    window->setCurrentVolume(1);
    window->modifyVolumeAction->trigger();
    // The helpers read the lattice through this pointer, so it has to follow the change of volume.
    volume = full;
    editor->tabWidget->setCurrentIndex(3);
    selectPlane("U Plane 4");
    const std::vector<Point3D> before = full->controlPoints;
    const int items = editor->groupsTreeWidget->topLevelItemCount();

    // The answerer has to exist before the click, because the message box is modal and click does
    // not return until it is closed.
    ModalAnswerer insert(ModalAnswerer::pressButton(QMessageBox::Ok));
    editor->insertButton->click();
    ASSERT_TRUE(insert.answered());
    EXPECT_EQ(insert.title, "Error");
    EXPECT_EQ(insert.text, DeformVolume::controlPointLimitText() + " The planes were not inserted.");
    ModalAnswerer pick(ModalAnswerer::pressButton(QMessageBox::Ok));
    // The pick lies on the edge from x = 0 to x = 1, so it would add an S plane of 100 x 10
    // points.
    editor->insertPlaneAtPick(0.5, 0.0, 0.0);
    ASSERT_TRUE(pick.answered());
    EXPECT_EQ(pick.text, DeformVolume::controlPointLimitText() + " The plane was not inserted.");

    // A refusal leaves no trace: no history step, no rebuilt tree and the same selection, so the
    // user can choose again.
    EXPECT_EQ(full->nw, 10);
    EXPECT_EQ(full->historyIndex, 1);
    EXPECT_EQ(editor->groupsTreeWidget->topLevelItemCount(), items);
    EXPECT_TRUE(plane("U Plane 4")->isSelected());
    EXPECT_TRUE(sameLattice(full->controlPoints, before));
}

TEST_F(VolumeEditor, PickOnALatticeLineInsertsAPlaneThroughThePick)
{
    editor->insertPlaneAtPick(0.5, 1.0, 1.0);
    ASSERT_EQ(volume->nu, 4);
    // A quarter along the edge from (0, 1, 1) to (2, 1, 1): the new S plane 2 at x = 0.5.
    expectNear({0.5, 0, 0}, at(1));
    // The plane cuts the whole lattice, so the opposite corner moves along too: u = 1, v = 1, w =
    // 1 is index 1 + 4 * (1 + 2 * 1).
    expectNear({0.5, 1, 1}, at(1 + 4 * 3));
    EXPECT_EQ(editor->groupsTreeWidget->topLevelItemCount(), 4 + 2 + 2);

    // A pick beside every edge inserts nothing.
    editor->insertPlaneAtPick(50, 50, 50);
    EXPECT_EQ(volume->pointCount(), 16);
}

TEST_F(VolumeEditor, CancelRestoresEveryVolumeOfTheLastLoad)
{
    DeformVolume* first = volume;
    DeformVolume* second = addVolume();
    DeformVolume* gone = addVolume();
    // Loads the dialog again with three volumes present; Cancel goes back to their state at this
    // moment.
    window->modifyVolumeAction->trigger();
    EXPECT_EQ(editor->volumeComboBox->count(), 3);
    EXPECT_EQ(editor->volumeComboBox->currentIndex(), 2);

    editor->volumeComboBox->setCurrentIndex(1);
    EXPECT_EQ(window->currentVolume, second);
    selectPlane("S Plane 1");
    // Position 0 moves the plane of the second volume by -1 in X.
    dragSlider(editor->xtransSlider, 0);
    editor->volumeComboBox->setCurrentIndex(0);
    EXPECT_EQ(window->currentVolume, first);
    editor->insertPlaneAtPick(0.5, 1.0, 1.0);
    ASSERT_EQ(first->nu, 4);
    // One of the loaded volumes disappears before Cancel, which then has to restore only the two
    // that remain.
    window->deleteVolume(gone);

    editor->cancelButton->click();
    EXPECT_FALSE(g_volumeEditMode);
    // The inserted plane is gone too, so Cancel restores the lattice's size as well as its
    // coordinates.
    EXPECT_EQ(first->nu, 3);
    expectNear({2, 0, 0}, at(1));
    Point p{};
    second->getControlPoint(0, &p[0], &p[1], &p[2]);
    expectNear({0, 0, 0}, p);
}

TEST_F(VolumeEditor, FrozenVolumeClosesTheInsertPage)
{
    DeformVolume* frozen = addVolume();
    // The flag is set before the dialog loads, as the page's state is worked out on loading and on
    // each change of volume.
    frozen->frozen = true;
    window->modifyVolumeAction->trigger();
    EXPECT_FALSE(editor->tabWidget->isTabEnabled(3));
    editor->volumeComboBox->setCurrentIndex(0);
    EXPECT_TRUE(editor->tabWidget->isTabEnabled(3));
    editor->volumeComboBox->setCurrentIndex(1);
    EXPECT_FALSE(editor->tabWidget->isTabEnabled(3));
}

// At the dialog's default size every tab shows its whole label, "Insert/Remove" too.
TEST_F(VolumeEditor, EveryTabLabelShowsWholeAtTheDefaultSize)
{
    // Lets pending layout events run first, so that the measured sizes are final.
    QApplication::processEvents();
    QTabBar* bar = editor->tabWidget->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        const QRect tab = bar->tabRect(i);
        EXPECT_TRUE(bar->rect().contains(tab)) << bar->tabText(i).toStdString();
        // A tab narrower than its text would show a shortened label.
        EXPECT_GE(tab.width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i))) << bar->tabText(i).toStdString();
    }
    EXPECT_LE(bar->tabRect(bar->count() - 1).right(), editor->tabWidget->width());
}

TEST_F(VolumeEditor, ColourByDeformationPaintsEveryRegionOnOneScale)
{
    // Builds a one-triangle region and hands it to the document. Points, cells and colour are set
    // before the actor is built from them.
    auto makeRegion = [this](double x0) {
        auto* region = new Region;
        region->points = vtkSmartPointer<vtkPoints>::New();
        region->points->InsertNextPoint(x0, 0.5, 0.5);
        region->points->InsertNextPoint(x0 + 1, 0.5, 0.5);
        region->points->InsertNextPoint(x0, 0.9, 0.5);
        region->polys = vtkSmartPointer<vtkCellArray>::New();
        const vtkIdType triangle[3] = {0, 1, 2};
        region->polys->InsertNextCell(3, triangle);
        const float grey[3] = {0.5f, 0.5f, 0.5f};
        region->applyColor(grey);
        region->buildRegionActor();
        window->polyDoc->regions.push_back(region);
        return region;
    };
    Region* bound = makeRegion(1.0);
    Region* loose = makeRegion(10.0);
    window->polyDoc->refreshActors();
    // Only this region is bound. Its x from 1 to 2 lies inside the lattice, while the other starts
    // at 10, beyond the end at 4.
    volume->addFrozenNodes(bound, true);

    editor->colorByDefButton->click();
    EXPECT_TRUE(g_mainWidget->scalarBar->GetEnabled());
    auto* distances = vtkFloatArray::SafeDownCast(bound->polyData->GetPointData()->GetArray("colorbydef"));
    ASSERT_NE(distances, nullptr);
    EXPECT_EQ(distances->GetNumberOfTuples(), 3);
    EXPECT_EQ(bound->actor->GetProperty()->GetAmbient(), 0.25);
    EXPECT_TRUE(bound->actor->GetMapper()->GetScalarVisibility());
    // The update that follows at once replaces the range 0 to 8: nothing is deformed yet.
    EXPECT_EQ(loose->actor->GetMapper()->GetScalarRange()[1], 0.0);

    // Every control point 0.98 along X moves every bound point by as much.
    for (const char* name : {"S Plane 1", "S Plane 2", "S Plane 3"})
        selectPlane(name);
    dragSlider(editor->xtransSlider, 99);
    // Read through the pointer fetched before the drag, so the update has to refill the existing
    // array.
    EXPECT_NEAR(distances->GetValue(1), 0.98f, 1e-4);
    auto* zeros = vtkFloatArray::SafeDownCast(loose->polyData->GetPointData()->GetArray("colorbydef"));
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(zeros->GetValue(1), 0.0f);
    // The unbound region has only zeros but shares the upper end of the scale, so a colour means
    // the same distance on every region.
    EXPECT_NEAR(loose->actor->GetMapper()->GetScalarRange()[1], 0.98, 1e-4);

    editor->colorByDefButton->click();
    EXPECT_FALSE(g_mainWidget->scalarBar->GetEnabled());
    // Switching off removes the array, so distances must not be read from here on.
    EXPECT_EQ(bound->polyData->GetPointData()->GetArray("colorbydef"), nullptr);
    EXPECT_EQ(bound->actor->GetProperty()->GetAmbient(), 0.6);
    EXPECT_FALSE(bound->actor->GetMapper()->GetScalarVisibility());
}

TEST_F(VolumeEditor, OperationsWithoutACurrentVolumeDoNothing)
{
    // Clearing removes the volumes and ends the edit, but the dialog object stays and can still
    // receive calls.
    window->on_actionClear_triggered();
    EXPECT_FALSE(g_volumeEditMode);
    ASSERT_EQ(window->currentVolume, nullptr);
    // A lambda cannot capture a member by name, so the pointer is copied to a local first.
    ModifyVolumeDlg* e = editor;
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"plane tree", [e] { e->fillPlaneTree(); }},
        {"selection", [e] { e->selectionChanged(); }},
        {"tab change", [e] { e->tabChanged(); }},
        {"nearest point", [e] { e->selectNearestControlPoint(0, 0, 0); }},
        {"plane at pick", [e] { e->insertPlaneAtPick(0, 0, 0); }},
        {"insert", [e] { e->on_insertButton_clicked(); }},
        {"remove", [e] { e->on_removeButton_clicked(); }},
        {"undo", [e] { e->undoButton->click(); }},
        {"redo", [e] { e->on_redoButton_clicked(); }},
        {"fields", [e] { e->resetFields(); }},
        {"centre", [e] { e->calcCenterOfCPs(); }},
        {"mouse translate", [e] { e->mouseTranslate(1, 1, 1); }},
        {"mouse scale", [e] { e->mouseScale(2); }},
        {"translate slider", [e] { e->xTransSliderMoved(10); }},
        {"rotate slider", [e] { e->yRotateSliderMoved(10); }},
        {"scale slider", [e] { e->zScaleSliderMoved(10); }},
        {"rotate value", [e] { e->xRotChanged(); }},
        {"scale value", [e] { e->yScaleChanged(); }},
    };
    for (const auto& [name, operation] : operations) {
        // Names the operation in the message when one of the checks below fails.
        SCOPED_TRACE(name);
        // Set up for each operation so that an unexpected message box is closed and reported
        // instead of blocking the run.
        ModalAnswerer box(ModalAnswerer::pressButton(QMessageBox::Ok));
        operation();
        EXPECT_FALSE(box.answered()) << box.text.toStdString();
        EXPECT_TRUE(window->volumes.empty());
        EXPECT_EQ(window->currentVolume, nullptr);
        EXPECT_FALSE(g_volumeEditMode);
    }
}
