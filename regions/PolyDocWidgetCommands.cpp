#include "regions/PolyDocWidget.h"

#include "ui_PolyDocFrame.h"

#include "app/CommandGuard.h"
#include "app/MainWindowAccess.h"
#include "app/MyQVTKWidget.h"
#include "fitting/MeshOptimizationDlg.h"
#include "fitting/NurbsFitter.h"
#include "fitting/PointCloudMesherDlg.h"
#include "regions/CadDocWidget.h"
#include "regions/DocumentTree.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "regions/UserDefinedRegionsDlg.h"

#include <QApplication>
#include <QProgressDialog>
#include <QThreadPool>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkDecimatePro.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include <memory>

namespace {

// The dialog is widened to show the whole title: the window manager cuts what does not fit.
void showProgressTitle(QProgressDialog& progress, const QString& title)
{
    progress.setWindowTitle(title);
    // The title bar's own buttons and margins take about this much beside the text.
    constexpr int titleBarExtra = 160;
    const int needed = progress.fontMetrics().horizontalAdvance(title) + titleBarExtra;
    if (progress.width() < needed)
        progress.resize(needed, progress.height());
}

bool itemSelected(const QTreeWidgetItem* item)
{
    return item && item->isSelected();
}

void renderScene()
{
    if (g_mainWidget)
        g_mainWidget->renderWindow()->Render();
}

// The CAD document's loose regions from the earlier count on leave it, their actors the view.
void dropCadRegionsFrom(CadDocWidget* cadDoc, size_t earlier)
{
    for (size_t i = earlier; i < cadDoc->regions.size(); ++i) {
        Region* face = cadDoc->regions[i];
        if (g_mainWidget) {
            for (vtkActor* actor : {face->actor.Get(), face->gridActor.Get(), face->edgeActor.Get()})
                if (actor)
                    g_mainWidget->mainRenderer->RemoveActor(actor);
        }
        delete face;
    }
    cadDoc->regions.resize(earlier);
}

// Clouds have no cells for the mesh filters and the merge to work on: they are left alone.
bool isMesh(const Region* region)
{
    return !region->isPointCloud() && region->polyData;
}

// Groups from the last to the first with their regions in order, then the loose regions in order.
void forEachSelectedMesh(PolyDocWidget* doc, const std::function<void(Region*)>& step)
{
    QTreeWidget* tree = doc->ui->regionTreeWidget;
    for (size_t i = doc->groups.size(); i-- > 0;) {
        QTreeWidgetItem* groupItem = tree->topLevelItem(int(i));
        if (!groupItem)
            continue;
        for (size_t j = 0; j < doc->groups[i]->regions.size(); ++j) {
            Region* region = doc->groups[i]->regions[j];
            if (isMesh(region) && (groupItem->isSelected() || itemSelected(groupItem->child(int(j)))))
                step(region);
        }
    }
    for (size_t j = 0; j < doc->regions.size(); ++j) {
        Region* region = doc->regions[j];
        if (isMesh(region) && itemSelected(tree->topLevelItem(int(doc->groups.size() + j))))
            step(region);
    }
}

// The region takes the filter's output as its mesh; its volumes let go of the old points first.
void replaceMeshByFilter(Region* region, vtkPolyDataAlgorithm* filter)
{
    DocumentTree::releaseRegion(region);
    filter->SetInputData(region->polyData);
    filter->Update();
    vtkPolyData* output = filter->GetOutput();
    region->points = output->GetPoints() ? output->GetPoints() : vtkSmartPointer<vtkPoints>::New().GetPointer();
    region->polys = output->GetPolys();
    region->buildRegionActor();
}

void decimateRegion(Region* region)
{
    vtkNew<vtkDecimatePro> decimate;
    decimate->SetTargetReduction(0.5);
    replaceMeshByFilter(region, decimate);
}

} // namespace

Region* PolyDocWidget::mergeRegions(const std::vector<Region*>& list)
{
    auto merged = std::make_unique<Region>();
    merged->name = list.front()->name;
    vtkIdType pointCount = 0;
    vtkIdType cellCount = 0;
    for (const Region* source : list) {
        pointCount += source->points ? source->points->GetNumberOfPoints() : 0;
        cellCount += source->polys->GetNumberOfCells();
    }
    merged->points = vtkSmartPointer<vtkPoints>::New();
    merged->points->Allocate(pointCount, 100);
    merged->polys = vtkSmartPointer<vtkCellArray>::New();
    merged->polys->AllocateEstimate(cellCount, 3);

    vtkIdType offset = 0;
    std::vector<vtkIdType> shifted;
    for (Region* source : list) {
        for (vtkIdType c = 0; c < source->polys->GetNumberOfCells(); ++c) {
            vtkIdType size = 0;
            const vtkIdType* ids = nullptr;
            source->polys->GetCellAtId(c, size, ids);
            shifted.assign(ids, ids + size);
            for (vtkIdType& id : shifted)
                id += offset;
            merged->polys->InsertNextCell(size, shifted.data());
        }
        const vtkIdType count = source->points ? source->points->GetNumberOfPoints() : 0;
        for (vtkIdType k = 0; k < count; ++k)
            merged->points->InsertNextPoint(source->points->GetPoint(k));
        offset += count;
    }
    merged->buildRegionActor();
    // The sources go once the whole is built: memory that runs out before leaves them as they were.
    for (Region* source : list) {
        DocumentTree::releaseRegion(source);
        delete source;
    }
    return merged.release();
}

void PolyDocWidget::smoothRegion(Region* region)
{
    vtkNew<vtkWindowedSincPolyDataFilter> smooth;
    smooth->SetNumberOfIterations(50);
    replaceMeshByFilter(region, smooth);
}

void PolyDocWidget::on_mergeButton_clicked()
{
    QTreeWidget* tree = ui->regionTreeWidget;
    std::vector<Region*> taken;
    for (size_t j = regions.size(); j-- > 0;) {
        if (isMesh(regions[j]) && itemSelected(tree->topLevelItem(int(groups.size() + j)))) {
            taken.push_back(regions[j]);
            regions.erase(regions.begin() + j);
        }
    }
    for (size_t i = groups.size(); i-- > 0;) {
        RegionGroup* group = groups[i];
        QTreeWidgetItem* groupItem = tree->topLevelItem(int(i));
        if (groupItem) {
            for (size_t j = group->regions.size(); j-- > 0;) {
                Region* region = group->regions[j];
                if (isMesh(region) && (groupItem->isSelected() || itemSelected(groupItem->child(int(j))))) {
                    taken.push_back(region);
                    group->regions.erase(group->regions.begin() + j);
                }
            }
        }
        if (group->regions.empty()) {
            if (contextGroup == group)
                contextGroup = nullptr;
            groups.erase(groups.begin() + i);
            delete group;
        }
    }
    if (taken.empty())
        return;
    if (taken.size() == 1) {
        regions.push_back(taken.front());
    } else {
        Region* merged = nullptr;
        guardedCommand(
            [&] {
                merged = mergeRegions(taken);
                return true;
            },
            "Unable to combine the selected regions");
        if (merged) {
            if (std::find(taken.begin(), taken.end(), contextRegion) != taken.end())
                contextRegion = nullptr;
            regions.push_back(merged);
        } else {
            // Not combined, they stay in the document as loose regions.
            regions.insert(regions.end(), taken.rbegin(), taken.rend());
        }
    }
    if (g_mainWidget)
        g_mainWidget->colorNewRegions();
    rebuildTree();
    refreshActors();
    renderScene();
}

// A filter that runs out of memory leaves its region as it was; those done before keep their new mesh.
void PolyDocWidget::on_smoothButton_clicked()
{
    guardedCommand(
        [this] {
            forEachSelectedMesh(this, [this](Region* region) { smoothRegion(region); });
            return true;
        },
        "Unable to smooth the selected regions");
    refreshActors();
    renderScene();
}

void PolyDocWidget::on_decimateButton_clicked()
{
    guardedCommand(
        [this] {
            forEachSelectedMesh(this, decimateRegion);
            return true;
        },
        "Unable to simplify the selected regions");
    refreshActors();
    renderScene();
}

void PolyDocWidget::edgesButtonPressed()
{
    DocumentTree::showCellEdges(groups, regions, ui->edgesToolButton->isChecked());
    DocumentTree::styleToggle(ui->edgesToolButton);
    renderScene();
}

void PolyDocWidget::on_newRegionsToolButton_clicked()
{
    if (!userDefinedRegionsDlg)
        userDefinedRegionsDlg = new UserDefinedRegionsDlg(this);
    userDefinedRegionsDlg->startDividing();
    userDefinedRegionsDlg->show();
}

void PolyDocWidget::on_optimizeMeshButton_clicked()
{
    if (!meshOptimizationDlg)
        meshOptimizationDlg = new MeshOptimizationDlg(this);
    meshOptimizationDlg->populateRegionLists();
    meshOptimizationDlg->show();
}

void PolyDocWidget::on_pntcldSurfaceButton_clicked()
{
    if (!pointCloudMesherDlg)
        pointCloudMesherDlg = new PointCloudMesherDlg(this);
    pointCloudMesherDlg->show();
}

// The progress dialog is application-modal: the events pumped between regions can then
// neither delete nor change the regions being converted.
void PolyDocWidget::convert2NurbsPressed()
{
    if (edgeTolerance() <= 0.0) {
        showErrorBox("Invalid Edge Tolerance Value in Preferences Dialog.");
        return;
    }
    QTreeWidget* tree = ui->regionTreeWidget;
    std::vector<Region*> chosen;
    for (size_t i = 0; i < groups.size(); ++i) {
        QTreeWidgetItem* groupItem = tree->topLevelItem(int(i));
        if (!groupItem)
            continue;
        for (size_t j = 0; j < groups[i]->regions.size(); ++j) {
            if (groupItem->isSelected() || itemSelected(groupItem->child(int(j))))
                chosen.push_back(groups[i]->regions[j]);
        }
    }
    for (size_t j = regions.size(); j-- > 0;) {
        if (itemSelected(tree->topLevelItem(int(groups.size() + j))))
            chosen.push_back(regions[j]);
    }
    const bool hidden = std::any_of(chosen.begin(), chosen.end(), [](const Region* r) { return !r->visible; });
    if (hidden && !showQuestionBox("You have invisible regions selected.\nDo you want to continue?"))
        return;

    // Running out of memory on the way is told and adds nothing; the progress dialog is gone by then.
    CadDocWidget* cadDoc = cadDocument();
    const size_t earlier = cadDoc->regions.size();
    QString lossReport;
    guardedCommand(
        [&] {
            NurbsFitter fitter(edgeTolerance(), dihedralAngle());
            fitter.shareBorders(chosen);
            vtkIdType cells = 0;
            for (const Region* region : chosen)
                cells += region->polys ? region->polys->GetNumberOfCells() : 0;
            QProgressDialog progress("Convert regions to CAD", "Cancel", 0, int(cells), mainWindowWidget());
            progress.setWindowModality(Qt::ApplicationModal);
            progress.show();
            progress.setValue(0);
            QApplication::processEvents();
            // A large region takes many fits: they are shown, and Cancel is looked at after each.
            fitter.fitDone = [&](const Region& region, int fits) {
                showProgressTitle(progress, region.name + ", fits done: " + QString::number(fits));
                QApplication::processEvents();
                return !progress.wasCanceled();
            };
            fitter.cellsDone = [&](vtkIdType converted) {
                if (!progress.wasCanceled()) {
                    progress.setValue(int(converted));
                    QApplication::processEvents();
                }
                return !progress.wasCanceled();
            };
            // The regions are converted side by side; after a Cancel those not begun are only
            // listed as not converted.
            fitter.convertRegions(chosen, cadDoc->regions, *QThreadPool::globalInstance());
            if (!fitter.losses.empty())
                lossReport = fitter.lossReport();
            return true;
        },
        "Unable to convert the selected regions to CAD");
    const auto showCad = [cadDoc] {
        cadDoc->rebuildTree();
        cadDoc->refreshActors();
        renderScene();
        return true;
    };
    // Memory that runs out while the new faces are shown is told the same way, and they go.
    if (!guardedCommand(showCad, "Unable to convert the selected regions to CAD")) {
        dropCadRegionsFrom(cadDoc, earlier);
        lossReport.clear();
        guardedCommand(showCad, "Unable to convert the selected regions to CAD");
    }
    if (!lossReport.isEmpty())
        showErrorBox(lossReport);
}
