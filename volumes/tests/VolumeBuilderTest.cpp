#include "LatticeFixtures.h"

#include "app/MyQVTKWidget.h"
#include "app/vtkAxisHandleWidget.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "support/MainWindowTest.h"
#include "support/ModalAnswerer.h"
#include "volumes/DeformVolume.h"
#include "volumes/DrawArea.h"
#include "volumes/ModifyVolumeDlg.h"
#include "volumes/numInsertPlanesDlg.h"
#include "volumes/volumeBuilderDlg.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkMapper.h>
#include <vtkPlaneCollection.h>
#include <vtkPoints.h>
#include <vtkRenderer.h>

#include <array>
#include <memory>

namespace {

// A closed box surface from the origin to (sx, sy, sz).
Region* makeBox(double sx, double sy, double sz)
{
    auto* region = new Region;
    region->name = "box";
    region->points = vtkSmartPointer<vtkPoints>::New();
    for (int k = 0; k < 8; ++k)
        region->points->InsertNextPoint(k & 1 ? sx : 0, k & 2 ? sy : 0, k & 4 ? sz : 0);
    region->polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        const vtkIdType a[3] = {f[0], f[1], f[2]};
        const vtkIdType b[3] = {f[0], f[2], f[3]};
        region->polys->InsertNextCell(3, a);
        region->polys->InsertNextCell(3, b);
    }
    const float grey[3] = {0.5f, 0.5f, 0.5f};
    region->applyColor(grey);
    region->buildRegionActor();
    return region;
}

class VolumeBuilder : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        box = makeBox(4, 1, 1);
        window->polyDoc->regions.push_back(box);
        window->polyDoc->rebuildTree();
        window->polyDoc->refreshActors();
        g_mainWidget->onFrontView();
        createAction()->trigger();
        builder = window->volumeBuilder;
        ASSERT_NE(builder, nullptr);
    }

    void TearDown() override
    {
        if (builder->isVisible())
            builder->donePressed();
        MainWindowTest::TearDown();
    }

    QAction* createAction()
    {
        for (QAction* action : window->findChildren<QAction*>())
            if (action->text() == "Create Orvex Volume")
                return action;
        return nullptr;
    }

    // Into the cutting-plane page with a lattice of T x U points per layer.
    void startPlanes(int t, int u)
    {
        builder->TSpinBox->setValue(t);
        builder->USpinBox->setValue(u);
        builder->nextButton->click();
        ASSERT_EQ(builder->stackedWidget->currentIndex(), 1);
        ASSERT_NE(g_mainWidget->cuttingPlaneWidget, nullptr);
    }

    // Puts the plane, normal to X, through x and presses Ctrl.
    void takePlaneAt(double x)
    {
        vtkAxisHandleWidget* widget = g_mainWidget->cuttingPlaneWidget;
        widget->OrientToNormal(1, 0, 0);
        widget->MoveOriginTo(x, 0.5, 0.5);
        QTest::keyClick(window.get(), Qt::Key_Control);
    }

    std::array<double, 3> at(int index) const
    {
        std::array<double, 3> p{};
        builder->volume->getControlPoint(index, &p[0], &p[1], &p[2]);
        return p;
    }

    Region* box = nullptr;
    volumeBuilderDlg* builder = nullptr;
};

} // namespace

TEST_F(VolumeBuilder, CreateLaysALatticeOverTheVisibleScene)
{
    EXPECT_TRUE(builder->isVisible());
    EXPECT_EQ(builder->windowTitle(), "Create Orvex Volume");
    EXPECT_TRUE(g_volumeBuilderActive);
    EXPECT_EQ(builder->stackedWidget->currentIndex(), 0);
    EXPECT_EQ(builder->volumeNameLineEdit->text(), "Volume 1");
    builder->volumeNameLineEdit->setText("typed");
    builder->sSpinBox->setValue(3);
    builder->createButton->click();
    EXPECT_FALSE(builder->isVisible());
    ASSERT_EQ(window->volumes.size(), 1u);
    DeformVolume* volume = window->currentVolume;
    ASSERT_EQ(volume, window->volumes[0]);
    EXPECT_EQ(volume->name, "Volume 1");
    EXPECT_EQ(volume->nu, 3);
    // Each side widened by 0.2 % plus 1e-6, the upper side from the widened lower bound.
    std::array<double, 3> p{};
    volume->getControlPoint(0, &p[0], &p[1], &p[2]);
    EXPECT_NEAR(p[0], -0.008001, 1e-9);
    EXPECT_NEAR(p[1], -0.002001, 1e-9);
    volume->getControlPoint(volume->pointCount() - 1, &p[0], &p[1], &p[2]);
    EXPECT_NEAR(p[0], 4 + 0.002 * (4 + 0.008001) + 1e-6, 1e-9);
    EXPECT_NEAR(p[2], 1.002005002, 1e-9);
    volume->getControlPoint(1, &p[0], &p[1], &p[2]);
    EXPECT_NEAR(p[0], (-0.008001 + 4.008017002) / 2, 1e-9);
}

TEST_F(VolumeBuilder, CreateRefusesAnEmptySceneAndTooManyPoints)
{
    box->actor->VisibilityOff();
    ModalAnswerer empty(ModalAnswerer::pressButton(QMessageBox::Ok));
    builder->createButton->click();
    ASSERT_TRUE(empty.answered());
    EXPECT_EQ(empty.text, "There is nothing visible to build an Orvex Volume around.");
    box->actor->VisibilityOn();

    for (QSpinBox* spin : {builder->sSpinBox, builder->tSpinBox, builder->uSpinBox})
        spin->setValue(99);
    ModalAnswerer many(ModalAnswerer::pressButton(QMessageBox::Ok));
    builder->createButton->click();
    ASSERT_TRUE(many.answered());
    EXPECT_TRUE(window->volumes.empty());
    EXPECT_TRUE(builder->isVisible());
}

TEST_F(VolumeBuilder, NextNeedsAFreeName)
{
    window->volumes.push_back(new DeformVolume(2, 2, 2));
    window->volumes.back()->name = "Wing";
    builder->volumeNameLineEdit->setText("Wing");
    ModalAnswerer inUse(ModalAnswerer::pressButton(QMessageBox::Ok));
    builder->nextButton->click();
    ASSERT_TRUE(inUse.answered());
    EXPECT_EQ(inUse.text, "Volume Name: Wing, is already in use.  Please entry a different name");
    EXPECT_EQ(builder->stackedWidget->currentIndex(), 0);

    builder->volumeNameLineEdit->clear();
    window->cuttingPlaneAction->trigger();
    builder->nextButton->click();
    EXPECT_EQ(builder->volumeNameLineEdit->text(), "Volume_2");
    EXPECT_FALSE(window->cuttingPlaneAction->isChecked());
    EXPECT_FALSE(window->cuttingPlaneAction->isEnabled());
    EXPECT_EQ(builder->finalLabel->text(), "Pressed the <Ctrl> key to insert a plane.");
    vtkPlaneCollection* planes = box->actor->GetMapper()->GetClippingPlanes();
    ASSERT_NE(planes, nullptr);
    EXPECT_EQ(planes->GetNumberOfItems(), 1);
    // Escape neither closes the dialog nor ends the session.
    QTest::keyClick(builder, Qt::Key_Escape);
    EXPECT_TRUE(builder->isVisible());
}

TEST_F(VolumeBuilder, CtrlTakesEachSectionAsALayerAndRemoveLastPlaneTakesThemBack)
{
    startPlanes(3, 4);
    builder->volumeNameLineEdit->setText("Duct");
    takePlaneAt(1.0);
    ASSERT_NE(builder->volume, nullptr);
    DeformVolume* volume = builder->volume;
    EXPECT_EQ(window->currentVolume, volume);
    EXPECT_EQ(volume->name, "Duct");
    EXPECT_EQ(volume->nu, 2);
    EXPECT_EQ(volume->nv, 3);
    EXPECT_EQ(volume->nw, 4);
    EXPECT_EQ(builder->finalLabel->text(), "You can move the control points below with the left mouse button.");
    EXPECT_FALSE(window->modifyVolumeAction->isEnabled());
    EXPECT_FALSE(window->freezeAction->isEnabled());
    // Both layers on a 3 x 4 grid over the section enlarged by 10 %.
    for (int index : {0, 1}) {
        EXPECT_NEAR(at(index)[0], 1.0, 0.02);
        EXPECT_NEAR(at(index)[1], -0.05, 1e-4);
        EXPECT_NEAR(at(index)[2], -0.05, 1e-4);
    }
    EXPECT_NEAR(at(2 * (2 + 3 * 3))[1], 1.05, 1e-4);
    EXPECT_NEAR(at(2 * (2 + 3 * 3))[2], 1.05, 1e-4);
    EXPECT_NEAR(at(2 * (0 + 3 * 1))[2], -0.05 + 1.1 / 3, 1e-4);
    EXPECT_EQ(builder->drawArea->pointCount, 12);

    takePlaneAt(2.0);
    EXPECT_EQ(volume->nu, 2);
    EXPECT_NEAR(at(1)[0], 2.0, 0.02);
    EXPECT_NEAR(at(0)[0], 1.0, 0.02);
    takePlaneAt(3.0);
    ASSERT_EQ(volume->nu, 3);
    EXPECT_NEAR(at(2)[0], 3.0, 0.02);
    EXPECT_EQ(builder->planeCount, 3);
    EXPECT_EQ(builder->currentPlane, 3);

    // A plane through nothing takes no plane.
    takePlaneAt(9.0);
    EXPECT_EQ(builder->planeCount, 3);

    builder->deleteLastPlaneButton->click();
    EXPECT_EQ(volume->nu, 2);
    EXPECT_EQ(builder->drawArea->pointCount, 0);
    builder->deleteLastPlaneButton->click();
    EXPECT_EQ(at(1), at(0));
    builder->deleteLastPlaneButton->click();
    EXPECT_EQ(builder->volume, nullptr);
    EXPECT_TRUE(window->volumes.empty());
    EXPECT_EQ(window->currentVolume, nullptr);

    builder->donePushButton->click();
    EXPECT_FALSE(g_volumeBuilderActive);
    EXPECT_EQ(g_mainWidget->cuttingPlaneWidget, nullptr);
    EXPECT_EQ(box->actor->GetMapper()->GetClippingPlanes()->GetNumberOfItems(), 0);
    EXPECT_TRUE(window->modifyVolumeAction->isEnabled());
    EXPECT_TRUE(window->cuttingPlaneAction->isEnabled());
}

TEST_F(VolumeBuilder, ArrowsAndSeriesWorkOnThePlanesTaken)
{
    startPlanes(2, 2);
    ModalAnswerer tooFew(ModalAnswerer::pressButton(QMessageBox::Ok));
    builder->seriesButton->click();
    ASSERT_TRUE(tooFew.answered());
    EXPECT_EQ(tooFew.text, "There needs to be at least two planes before you can insert a series of planes");

    for (double x : {0.5, 1.5, 3.5})
        takePlaneAt(x);
    builder->on_moveRightButton_clicked();
    EXPECT_EQ(builder->currentPlane, 3);
    builder->on_moveLeftButton_clicked();
    builder->on_moveLeftButton_clicked();
    builder->on_moveLeftButton_clicked();
    EXPECT_EQ(builder->currentPlane, 1);
    // The plane moved back to the first layer and shows its section.
    EXPECT_FALSE(builder->drawArea->sections.isEmpty());
    EXPECT_EQ(builder->drawArea->pointCount, 4);
    ModalAnswerer first(ModalAnswerer::pressButton(QMessageBox::Ok));
    builder->seriesButton->click();
    ASSERT_TRUE(first.answered());
    EXPECT_EQ(first.text, "You can't insert planes before the first plane.");

    builder->on_moveRightButton_clicked();
    builder->on_moveRightButton_clicked();
    ASSERT_EQ(builder->currentPlane, 3);
    ModalAnswerer series([](QWidget* widget) {
        auto* dialog = qobject_cast<numInsertPlanesDlg*>(widget);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Insert a Series of Planes");
        dialog->lineEdit->setText("3");
        dialog->okButton->click();
    });
    builder->seriesButton->click();
    ASSERT_TRUE(series.answered());
    DeformVolume* volume = builder->volume;
    ASSERT_EQ(volume->nu, 6);
    EXPECT_EQ(builder->planeCount, 6);
    EXPECT_EQ(builder->currentPlane, 6);
    // Evenly between x = 1.5 and 3.5.
    for (int k = 1; k <= 3; ++k)
        EXPECT_NEAR(at(1 + k)[0], 1.5 + 0.5 * k, 0.03) << k;
    EXPECT_NEAR(at(5)[0], 3.5, 0.03);
}

TEST_F(VolumeBuilder, PlanesBeyondTheControlPointLimitAreRefusedAndChangeNothing)
{
    // 99 x 99 points per plane: ten planes fit.
    startPlanes(99, 99);
    EXPECT_TRUE(builder->TSpinBox->toolTip().startsWith("With 9801 points per plane, the volume can have at most 10 planes."))
        << builder->TSpinBox->toolTip().toStdString();
    takePlaneAt(1.0);
    takePlaneAt(3.0);
    DeformVolume* volume = builder->volume;
    ASSERT_EQ(volume->nu, 2);
    const std::vector<Point3D> lattice = volume->controlPoints;
    const QString refusal = DeformVolume::controlPointLimitText() + " This volume has 2 planes of 9801 points; 8 more can be added.";

    std::unique_ptr<ModalAnswerer> tooMany;
    ModalAnswerer series([&](QWidget* widget) {
        auto* dialog = qobject_cast<numInsertPlanesDlg*>(widget);
        ASSERT_NE(dialog, nullptr);
        dialog->lineEdit->setText("9");
        tooMany = std::make_unique<ModalAnswerer>(ModalAnswerer::pressButton(QMessageBox::Ok));
        dialog->okButton->click();
    });
    builder->seriesButton->click();
    ASSERT_TRUE(series.answered());
    ASSERT_TRUE(tooMany && tooMany->answered());
    EXPECT_EQ(tooMany->text, refusal);
    EXPECT_EQ(builder->planeCount, 2);
    EXPECT_EQ(builder->currentPlane, 2);
    EXPECT_TRUE(sameLattice(volume->controlPoints, lattice));

    // The lattice filled up to the limit: Ctrl neither adds a layer nor overwrites the last one.
    for (int k = 0; k < 8; ++k)
        ASSERT_TRUE(volume->insertPlane(1, volume->nu, 0.5f));
    builder->planeCount = builder->currentPlane = volume->nu;
    const std::vector<Point3D> full = volume->controlPoints;
    ModalAnswerer ctrl(ModalAnswerer::pressButton(QMessageBox::Ok));
    takePlaneAt(3.5);
    ASSERT_TRUE(ctrl.answered());
    EXPECT_EQ(ctrl.text, DeformVolume::controlPointLimitText() + " This volume has 10 planes of 9801 points; 0 more can be added.");
    EXPECT_EQ(builder->planeCount, 10);
    EXPECT_TRUE(sameLattice(volume->controlPoints, full));
}

TEST_F(VolumeBuilder, ASeriesThroughEmptySectionsBlendsItsNeighbours)
{
    startPlanes(2, 2);
    takePlaneAt(1.0);
    takePlaneAt(3.0);
    box->visible = false;
    builder->insertPlaneSeries(1);
    DeformVolume* volume = builder->volume;
    ASSERT_EQ(volume->nu, 3);
    for (int column = 0; column < 4; ++column)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(at(1 + 3 * column)[k], 0.5 * (at(3 * column)[k] + at(2 + 3 * column)[k]), 1e-9);
}

TEST_F(VolumeBuilder, BadScaleFactorAndAVolumeDeletedElsewhereTakeNoPlaneFromStaleState)
{
    startPlanes(2, 2);
    builder->scaleFactorLineEdit->setText("abc");
    ModalAnswerer refused(ModalAnswerer::pressButton(QMessageBox::Ok));
    takePlaneAt(1.0);
    ASSERT_TRUE(refused.answered());
    EXPECT_EQ(builder->planeCount, 0);
    EXPECT_TRUE(window->volumes.empty());

    builder->scaleFactorLineEdit->setText("1.1");
    takePlaneAt(1.0);
    takePlaneAt(2.0);
    ASSERT_EQ(builder->planeCount, 2);
    window->on_actionClear_triggered();
    // The builder starts again from a first plane instead of writing into the freed lattice.
    window->polyDoc->regions.push_back(makeBox(4, 1, 1));
    window->polyDoc->refreshActors();
    takePlaneAt(1.0);
    EXPECT_EQ(builder->planeCount, 1);
    ASSERT_EQ(window->volumes.size(), 1u);
    EXPECT_EQ(window->volumes[0], builder->volume);
}

TEST_F(VolumeBuilder, CancelDeletesTheVolumeBeingBuilt)
{
    window->volumes.push_back(new DeformVolume(2, 2, 2));
    startPlanes(2, 2);
    takePlaneAt(1.0);
    ASSERT_EQ(window->volumes.size(), 2u);
    builder->cancelPushButton->click();
    EXPECT_FALSE(builder->isVisible());
    EXPECT_EQ(window->volumes.size(), 1u);
    EXPECT_EQ(window->currentVolume, window->volumes[0]);
    EXPECT_FALSE(g_volumeBuilderActive);
}

TEST_F(VolumeBuilder, DrawAreaDragsTheLayerPointsUnderThePointer)
{
    startPlanes(2, 2);
    takePlaneAt(1.0);
    DrawArea* area = builder->drawArea;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(builder));
    area->repaint();
    const LayerPoint corner = area->points[0];
    // The layer spans the drawing: its corners lie apart on screen.
    ASSERT_GT(std::abs(area->points[3].screenX - corner.screenX), 50);
    // Up to 5 pixels left of and above a point, or 4 right of and below it, picks the point alone.
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(corner.screenX - 5, corner.screenY - 5));
    EXPECT_TRUE(area->points[0].selected);
    EXPECT_FALSE(area->points[1].selected);
    EXPECT_TRUE(builder->volume->selected[corner.index]);
    const auto before = at(corner.index);
    QMouseEvent move(QEvent::MouseMove, QPoint(corner.screenX + 15, corner.screenY - 5), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &move);
    // Twenty pixels to the right: along z, the drawing's horizontal axis.
    EXPECT_GT(at(corner.index)[2], before[2] + 0.01);
    EXPECT_NEAR(at(corner.index)[1], before[1], 1e-6);
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(corner.screenX + 15, corner.screenY - 5));
    EXPECT_FALSE(area->points[0].selected);
    EXPECT_FALSE(builder->volume->selected[corner.index]);

    // A press on a line along v selects its whole row.
    const LayerPoint& a = area->points[0];
    const LayerPoint& b = area->points[1];
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier,
                      QPoint((a.screenX + b.screenX) / 2, (a.screenY + b.screenY) / 2));
    EXPECT_TRUE(area->points[0].selected && area->points[1].selected);
    EXPECT_FALSE(area->points[2].selected);
    QTest::mouseRelease(area, Qt::LeftButton);
}

TEST(DrawAreaSegment, NearOnlyAlongTheSegment)
{
    struct Case
    {
        int ax, ay, bx, by, px, py;
        bool near;
    };
    const Case cases[] = {
        {0, 0, 100, 0, 50, 2, true},    {0, 0, 100, 0, 50, 3, false},  {0, 0, 100, 0, 101, 0, false},
        {0, 0, 100, 0, -1, 0, false},   {10, 0, 10, 50, 12, 25, true}, {10, 0, 10, 50, 10, 51, false},
        {5, 5, 5, 5, 5, 5, false},      {0, 0, 40, 40, 20, 22, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DrawArea::isNearSegment(c.ax, c.ay, c.bx, c.by, c.px, c.py), c.near)
            << c.ax << "," << c.ay << " " << c.bx << "," << c.by << " at " << c.px << "," << c.py;
}

TEST_F(VolumeBuilder, CreateAgainWhileOnThePlanesPageEndsThatSessionFirst)
{
    startPlanes(2, 2);
    takePlaneAt(1.0);
    DeformVolume* built = builder->volume;
    createAction()->trigger();
    // The old plane and its clipping are gone; the volume built so far stays in the list.
    EXPECT_EQ(g_mainWidget->cuttingPlaneWidget, nullptr);
    EXPECT_EQ(box->actor->GetMapper()->GetClippingPlanes()->GetNumberOfItems(), 0);
    EXPECT_EQ(builder->stackedWidget->currentIndex(), 0);
    EXPECT_EQ(builder->volume, nullptr);
    EXPECT_EQ(window->volumes, std::vector<DeformVolume*>{built});
    EXPECT_TRUE(g_volumeBuilderActive);
    EXPECT_TRUE(window->cuttingPlaneAction->isEnabled());
    builder->nextButton->click();
    EXPECT_EQ(box->actor->GetMapper()->GetClippingPlanes()->GetNumberOfItems(), 1);
}
