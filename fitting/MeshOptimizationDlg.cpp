/*
 * Lets the user pick one mesh and one cloud from the document and runs an optimizer over them. The
 * boxes hold only names, so a box index is turned back into a region by walking the document with
 * the same filters that filled the box. The buttons hand their passes to one shared runner, which
 * rechecks the choice, sets up a fresh optimizer, connects it to the view and renders at the end.
 */
#include "fitting/MeshOptimizationDlg.h"

#include "app/MainWindowAccess.h"
#include "fitting/MeshOptimizer.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"

#include <QCloseEvent>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkRenderer.h>

#include <iostream>

namespace {

bool isOfferedMesh(const Region* region)
{
    return region->polys && region->points && region->points->GetNumberOfPoints() > 0
        && region->polys->GetNumberOfCells() > 0;
}

// A region with a polygon array but no cells is neither a mesh nor a cloud, so it is offered in
// neither box.
bool isOfferedCloud(const Region* region)
{
    return !region->polys && region->points && region->points->GetNumberOfPoints() > 0;
}

const std::vector<Region*>& looseRegions()
{
    // The empty list is static because a reference to it is returned when there is no document.
    static const std::vector<Region*> none;
    return polyDocument() ? polyDocument()->regions : none;
}
}

MeshOptimizationDlg::MeshOptimizationDlg(QWidget* parent, Qt::WindowFlags f)
    : QDialog(parent, f)
{
    ui.setupUi(this);
    ui.topLineEdit->setEnabled(false);
    ui.optTopButton->setEnabled(false);
}

void MeshOptimizationDlg::populateRegionLists()
{
    ui.pcComboBox->clear();
    ui.meshComboBox->clear();
    pointCloudRegion = nullptr;
    meshRegion = nullptr;
    // Each box follows document order, which offeredRegion depends on: with mesh A, cloud B and
    // mesh C, mesh index 1 means C.
    for (Region* region : looseRegions()) {
        if (isOfferedMesh(region)) {
            ui.meshComboBox->addItem(region->name);
            if (!meshRegion)
                meshRegion = region;
        } else if (isOfferedCloud(region)) {
            ui.pcComboBox->addItem(region->name);
            if (!pointCloudRegion)
                pointCloudRegion = region;
        }
    }
    ui.pcComboBox->setCurrentIndex(0);
    ui.meshComboBox->setCurrentIndex(0);
    ui.progressBar->setValue(0);
    ui.vertsSpringSpinBox->setValue(0.1);
    ui.topLineEdit->setText("0.01");
}

// An index of −1, which a cleared box reports, matches no position and gives null; the slots then
// leave the choice as it was.
Region* MeshOptimizationDlg::offeredRegion(int index, bool meshes) const
{
    int position = 0;
    for (Region* region : looseRegions()) {
        if (!(meshes ? isOfferedMesh(region) : isOfferedCloud(region)))
            continue;
        if (position++ == index)
            return region;
    }
    return nullptr;
}

bool MeshOptimizationDlg::confirmRegions()
{
    // The stored pointers are only compared here, never followed, as the region may be gone. If A
    // is deleted from the meshes A and C while C is chosen, index 1 finds nothing and the choice
    // is dropped.
    if (offeredRegion(ui.pcComboBox->currentIndex(), false) != pointCloudRegion)
        pointCloudRegion = nullptr;
    if (offeredRegion(ui.meshComboBox->currentIndex(), true) != meshRegion)
        meshRegion = nullptr;
    if (!pointCloudRegion) {
        showErrorBox("You need to select a pointcloud region");
        return false;
    }
    if (!meshRegion) {
        showErrorBox("You need to select a polygonal region");
        return false;
    }
    return true;
}

void MeshOptimizationDlg::closeEvent(QCloseEvent* event)
{
    // Closing the window by its frame ends the dialog with the same result as the close button.
    accept();
    event->accept();
}

void MeshOptimizationDlg::on_closeButton_clicked()
{
    accept();
}

void MeshOptimizationDlg::on_pcComboBox_currentIndexChanged(int index)
{
    if (Region* region = offeredRegion(index, false))
        pointCloudRegion = region;
}

void MeshOptimizationDlg::on_meshComboBox_currentIndexChanged(int index)
{
    if (Region* region = offeredRegion(index, true))
        meshRegion = region;
}

// The passes run with the points scaled to the optimizer's unit frame; the vertex and topology
// passes bring them back with restoreScale as their last step.
void MeshOptimizationDlg::runOptimizer(const std::function<void(MeshOptimizer&)>& passes)
{
    if (!confirmRegions())
        return;
    // The optimizer lives for one run, and its destructor releases the cell links it built on the
    // mesh.
    MeshOptimizer optimizer;
    if (!optimizer.setRegions(pointCloudRegion, meshRegion)) {
        showErrorBox(optimizer.refusal);
        return;
    }
    // The view shows the mesh's progress after every sweep and its new actor after a rebuild.
    optimizer.sweepFinished = renderView;
    // The old actor leaves the scene before the new one enters, so the mesh is not drawn twice.
    // Without a renderer or a new actor, only the removal happens.
    optimizer.actorReplaced = [](vtkActor* replaced, vtkActor* actor) {
        removeFromScene(replaced);
        if (vtkRenderer* renderer = sceneRenderer(); renderer && actor)
            renderer->AddActor(actor);
    };
    passes(optimizer);
    // Renders once more because restoring the scale moves the points after the last sweep.
    renderView();
}

void MeshOptimizationDlg::on_automaticButton_clicked()
{
    std::cerr << "automatic pressed\n";
    runOptimizer([](MeshOptimizer& optimizer) { optimizer.runAutomatic(); });
}

void MeshOptimizationDlg::on_optVertsButton_clicked()
{
    runOptimizer([this](MeshOptimizer& optimizer) {
        std::cerr << "optimizing region: " << meshRegion->name.toLatin1().constData() << std::endl;
        // This call is more than a log line: it fills the lists of cloud points per cell that
        // optimizeVertices fits to. Both sums are measured in the scaled frame, so they can be
        // compared with each other.
        std::cerr << "before sum of Dist^2s = " << optimizer.assignCloudPoints() << std::endl;
        optimizer.optimizeVertices(ui.vertsSpringSpinBox->value(), ui.progressBar);
        std::cerr << "after sum of Dist^2s = " << optimizer.assignCloudPoints() << std::endl;
        optimizer.restoreScale();
    });
}

void MeshOptimizationDlg::on_optTopButton_clicked()
{
    std::cerr << "optTop pressed\n";
    runOptimizer([this](MeshOptimizer& optimizer) {
        // Text that is not a number reads as 0.
        optimizer.optimizeTopology(static_cast<double>(ui.topLineEdit->text().toFloat()));
        optimizer.restoreScale();
    });
}
