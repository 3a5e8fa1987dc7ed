/*
 * Drives the mesh optimization dialog through the real main window: a document is filled with
 * regions, the dialog is opened by its button, and its widgets are then operated as a user would.
 * The checks follow the effect back to the document's regions, to the renderer and to the message
 * boxes. The fixture keeps raw pointers to the first cloud and the first mesh, so a test that
 * deletes the cloud must not touch that pointer afterwards. Opening the dialog again is what
 * refreshes its region lists.
 */
#include "GeneratedRegions.h"

#include "ui_PolyDocFrame.h"

#include "fitting/MeshOptimizationDlg.h"
#include "regions/PolyDocWidget.h"
#include "app/MyQVTKWidget.h"
#include "regions/RegionGroup.h"
#include "support/MainWindowTest.h"
#include "support/ModalAnswerer.h"

#include <QStringList>
#include <QTreeWidget>
#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Points on the sphere of the radius, spread by the golden angle.
Region* sphereCloud(const QString& name, double radius, int count)
{
    auto* cloud = new Region;
    cloud->name = name;
    cloud->points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < count; ++i) {
        // Heights are the middles of count equal slices, so z never reaches 1 or -1 and r stays
        // above zero. With 50 points they run from 0.98 down to -0.98. Equal slices of height
        // cover equal areas of a sphere, which makes the spread even.
        const double z = 1.0 - 2.0 * (i + 0.5) / count;
        const double r = std::sqrt(1.0 - z * z), a = i * M_PI * (3.0 - std::sqrt(5.0));
        cloud->points->InsertNextPoint(radius * r * std::cos(a), radius * r * std::sin(a), radius * z);
    }
    return cloud;
}

QStringList items(const QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

} // namespace

class MeshOptimizationDialog : public MainWindowTest
{
protected:
    void SetUp() override
    {
        // The base has to set up first, because window is read right after it.
        MainWindowTest::SetUp();
        doc = window->polyDoc;
    }

    // Loose: a cloud, a mesh, an empty mesh, a second cloud, a second mesh; one mesh in a group.
    void fillDocument()
    {
        cloud = sphereCloud("cloud", 1.15, 1500);
        mesh = ellipsoidRegion(16, 8, 1.0, 1.0, 1.0).release();
        mesh->name = "sphere";
        // This region has a polygon array without a single cell, and one point. It must appear in
        // neither list of the dialog.
        auto* empty = new Region;
        empty->name = "empty";
        empty->points = vtkSmartPointer<vtkPoints>::New();
        empty->points->InsertNextPoint(0, 0, 0);
        empty->polys = vtkSmartPointer<vtkCellArray>::New();
        Region* second = ellipsoidRegion(8, 4, 1.0, 1.0, 1.0).release();
        second->name = "second";
        auto* group = new RegionGroup;
        group->name = "group";
        Region* grouped = ellipsoidRegion(8, 4, 1.0, 1.0, 1.0).release();
        grouped->name = "grouped";
        group->regions.push_back(grouped);
        doc->groups.push_back(group);
        // Tests rely on this order: index 0 is the cloud, 1 the mesh and 4 the second mesh. The
        // lists take raw pointers, which is why the generated meshes are released from their
        // owners above.
        doc->regions = {cloud, mesh, empty, sphereCloud("cloud2", 2.0, 50), second};
        for (Region* region : doc->regions)
            region->buildRegionActor();
        grouped->buildRegionActor();
        doc->rebuildTree();
        doc->refreshActors();
    }

    MeshOptimizationDlg* open()
    {
        doc->ui->optimizeMeshButton->click();
        return doc->meshOptimizationDlg;
    }

    PolyDocWidget* doc = nullptr;
    Region* cloud = nullptr;
    Region* mesh = nullptr;
};

TEST_F(MeshOptimizationDialog, OpensWithTheLooseRegionsAndOptimizesTheChosenMesh)
{
    fillDocument();
    MeshOptimizationDlg* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->parent(), doc);
    EXPECT_EQ(dialog->windowTitle(), "Mesh Optimization Dialog");
    EXPECT_EQ(items(dialog->ui.pcComboBox), QStringList({"cloud", "cloud2"}));
    EXPECT_EQ(items(dialog->ui.meshComboBox), QStringList({"sphere", "second"}));
    EXPECT_EQ(dialog->pointCloudRegion, cloud);
    EXPECT_EQ(dialog->meshRegion, mesh);
    EXPECT_DOUBLE_EQ(dialog->ui.vertsSpringSpinBox->value(), 0.1);
    EXPECT_EQ(dialog->ui.topLineEdit->text(), "0.01");
    EXPECT_EQ(dialog->ui.progressBar->value(), 0);
    EXPECT_FALSE(dialog->ui.optTopButton->isEnabled());
    EXPECT_FALSE(dialog->ui.topLineEdit->isEnabled());

    dialog->ui.meshComboBox->setCurrentIndex(1);
    // Positions in the box are not positions in the document: entry 1 is region 4, since the
    // clouds and the empty mesh are passed over.
    EXPECT_EQ(dialog->meshRegion, doc->regions[4]);
    dialog->ui.meshComboBox->setCurrentIndex(0);
    EXPECT_EQ(dialog->meshRegion, mesh);

    const double before = meanRadiusError(mesh->points, 1.15);
    dialog->ui.optVertsButton->click();
    // The unit sphere starts about 0.15 inside the cloud's radius of 1.15, and one pass must
    // remove more than 30 percent of the error.
    EXPECT_LT(meanRadiusError(mesh->points, 1.15), 0.7 * before);
    EXPECT_EQ(dialog->ui.progressBar->value(), 100);

    // Closing only hides the dialog. The next click must bring back the same object, with the
    // cloud added meanwhile in its list and the progress set back from 100 to 0.
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    doc->regions.push_back(sphereCloud("cloud3", 1.0, 20));
    doc->rebuildTree();
    EXPECT_EQ(open(), dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(items(dialog->ui.pcComboBox), QStringList({"cloud", "cloud2", "cloud3"}));
    EXPECT_EQ(dialog->ui.progressBar->value(), 0);
}

TEST_F(MeshOptimizationDialog, ADeletedOrMissingRegionIsNeverUsed)
{
    fillDocument();
    MeshOptimizationDlg* dialog = open();
    const std::vector<double> meshBefore = coordinates(mesh->points);

    // The chosen cloud goes while the dialog is open; the second cloud now stands first.
    doc->ui->regionTreeWidget->topLevelItem(1)->setSelected(true);
    // Group rows come before loose regions in the tree, so with one group the row at index 1 is
    // region 0, the chosen cloud. The dialog isn't reopened before the next press, so its box was
    // filled before the deletion.
    doc->ui->deleteButton->click();
    ASSERT_EQ(doc->regions.size(), 4u);
    // The answerer must exist before the click, because a modal message box holds up the click
    // until it is answered.
    ModalAnswerer answer(ModalAnswerer::pressButton(QMessageBox::Ok));
    dialog->ui.optVertsButton->click();
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(answer.text, "You need to select a pointcloud region");
    EXPECT_EQ(coordinates(mesh->points), meshBefore);

    // With no cloud left at all the box is empty and the same message comes.
    for (size_t j = doc->regions.size(); j-- > 0;) {
        if (doc->regions[j]->isPointCloud())
            doc->ui->regionTreeWidget->topLevelItem(int(doc->groups.size() + j))->setSelected(true);
    }
    doc->ui->deleteButton->click();
    open();
    EXPECT_EQ(dialog->ui.pcComboBox->count(), 0);
    ModalAnswerer again(ModalAnswerer::pressButton(QMessageBox::Ok));
    dialog->ui.optVertsButton->click();
    EXPECT_EQ(again.text, "You need to select a pointcloud region");
    EXPECT_EQ(coordinates(mesh->points), meshBefore);
}

// The topology row is disabled for the user; its slot still runs a pass, which gives the mesh a
// new actor in the view.
TEST_F(MeshOptimizationDialog, TopologySlotReplacesTheMeshActorInTheView)
{
    fillDocument();
    MeshOptimizationDlg* dialog = open();
    // Holding a reference keeps the old actor alive, so its address can't be reused by the new one
    // and the comparison below stays meaningful.
    const vtkSmartPointer<vtkActor> old = mesh->actor;
    vtkRenderer* renderer = g_mainWidget->mainRenderer;
    ASSERT_TRUE(renderer->GetActors()->IsItemPresent(old));
    dialog->ui.topLineEdit->setText("0.001");
    testing::internal::CaptureStderr();
    // Qt ignores click() on a disabled button, so the slot is called directly.
    dialog->on_optTopButton_clicked();
    const std::string trace = testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // trace begins with the line.
    EXPECT_EQ(trace.rfind("optTop pressed\n", 0), 0u);
    ASSERT_NE(mesh->actor, nullptr);
    EXPECT_NE(mesh->actor, old);
    EXPECT_TRUE(renderer->GetActors()->IsItemPresent(mesh->actor));
    EXPECT_FALSE(renderer->GetActors()->IsItemPresent(old));
    EXPECT_EQ(mesh->polyData->GetPoints(), mesh->points.Get());
    // Back in the document's frame, not the unit box the pass works in.
    double bounds[6];
    mesh->points->GetBounds(bounds);
    // The sphere was 2 wide and the cloud is 2.3 wide, while a mesh left in the unit box could be
    // at most 1 wide.
    EXPECT_GT(bounds[1] - bounds[0], 1.5);
    EXPECT_LT(bounds[1] - bounds[0], 3.0);
}
