#include "regions/PolyDocWidget.h"

#include "ui_PolyDocFrame.h"

#include "app/MyQVTKWidget.h"
#include "regions/DocumentTree.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "regions/RegionInfoDlg.h"
#include "regions/UserDefinedRegionsDlg.h"
#include "regions/renameDlg.h"

#include <QColorDialog>
#include <QMenu>
#include <QRegExp>
#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImplicitFunction.h>
#include <vtkPoints.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <iostream>

namespace {

bool isSelectedItem(const QTreeWidgetItem* item)
{
    return item && item->isSelected();
}

// Regions read from files may still lack an actor; they are skipped until they get one.
void showRegion(Region* region, bool highlighted, bool shown)
{
    if (!region->actor)
        return;
    if (highlighted)
        region->actor->GetProperty()->SetColor(1, 1, 0);
    else
        region->actor->GetProperty()->SetColor(region->color[0], region->color[1], region->color[2]);
    region->actor->SetVisibility(shown);
}

// The clipping range fitted to the scene, then a render; the shared renderView does not fit it.
void renderWithFittedClipping()
{
    if (!g_mainWidget)
        return;
    g_mainWidget->mainRenderer->ResetCameraClippingRange();
    g_mainWidget->renderWindow()->Render();
}

} // namespace

PolyDocWidget::PolyDocWidget()
    : QFrame(nullptr)
    , ui(std::make_unique<Ui::Frame>())
{
    ui->setupUi(this);
    QTreeWidget* tree = ui->regionTreeWidget;
    DocumentTree::prepareTree(tree);
    connect(tree, &QWidget::customContextMenuRequested, this, &PolyDocWidget::ShowContextMenu);

    DocumentTree::styleToolButtons({
        {ui->convert2NurbsButton, ":/Karvello/images/leftArrow32.png", true},
        {ui->edgesToolButton, ":/Karvello/images/Net32.png", true},
        {ui->newRegionsToolButton, ":/Karvello/images/section32.png", true},
        {ui->smoothButton, ":/Karvello/images/SteamRoller32.png", true},
        {ui->decimateButton, ":/Karvello/images/sweeper32.png", true},
        {ui->pntcldSurfaceButton, ":/Karvello/images/upArrow32_2.png", true},
        {ui->optimizeMeshButton, ":/Karvello/images/lineGraph32.png", true},
        {ui->deleteButton, ":/Karvello/images/Trash16.png", false},
        {ui->colorButton, ":/Karvello/images/palette16.png", false},
        {ui->selectAllButton, ":/Karvello/images/check16.png", false},
        {ui->selectNoneButton, ":/Karvello/images/No16.png", false},
        {ui->reverseSelectionButton, ":/Karvello/images/reverse16.png", false},
        {ui->mergeButton, ":/Karvello/images/merge16.png", false},
        {ui->visibleButton, ":/Karvello/images/eye.png", false},
        {ui->invisibleButton, ":/Karvello/images/eye-close.png", false},
    });
    ui->searchButton->setMaximumWidth(100);

    connect(ui->convert2NurbsButton, &QToolButton::clicked, this, &PolyDocWidget::convert2NurbsPressed);
    connect(ui->edgesToolButton, &QToolButton::clicked, this, &PolyDocWidget::edgesButtonPressed);
    DocumentTree::connectItemSignals(tree, this);
    connect(ui->searchLineEdit, &QLineEdit::returnPressed, this, &PolyDocWidget::on_searchButton_clicked);
}

// The dock lives for the whole run; the records are freed by Clear and the delete commands.
PolyDocWidget::~PolyDocWidget() = default;

void PolyDocWidget::bulkChange(const std::function<void(QTreeWidget* tree, int groupItems)>& change)
{
    DocumentTree::bulkChange(ui->regionTreeWidget, this, change);
}

void PolyDocWidget::rebuildTree()
{
    QTreeWidget* tree = ui->regionTreeWidget;
    DocumentTree::disconnectItemSignals(tree, this);
    DocumentTree::fillTree(tree, groups, regions);
    DocumentTree::connectItemSignals(tree, this);
}

void PolyDocWidget::refreshActors()
{
    if (!g_mainWidget)
        return;
    vtkRenderer* renderer = g_mainWidget->mainRenderer;
    const bool edges = ui->edgesToolButton->isChecked();
    // New and rebuilt actors are clipped like the others while a plane is on, and a selected
    // region (or one of a selected group) is drawn in the selection colour; the group's
    // visibility waits for the next selectionChanged.
    auto refresh = [renderer, edges](Region* region, bool selected) {
        if (!region->actor)
            return;
        renderer->RemoveActor(region->actor);
        region->actor->GetProperty()->SetEdgeVisibility(edges);
        g_mainWidget->clipByViewPlanes(region->actor);
        renderer->AddActor(region->actor);
        showRegion(region, selected, region->visible);
    };
    for (RegionGroup* group : groups) {
        for (Region* region : group->regions)
            refresh(region, region->selected || group->selected);
    }
    for (Region* region : regions)
        refresh(region, region->selected);
}

void PolyDocWidget::itemChanged(QTreeWidgetItem*, int)
{
    selectionChanged();
}

// A tree that lags behind the lists (appended to without a rebuild) ends the copy early, without a render.
void PolyDocWidget::selectionChanged()
{
    QTreeWidget* tree = ui->regionTreeWidget;
    auto show = [](Region* region, const RegionGroup* group) {
        showRegion(region, region->selected || group->selected, region->visible && group->visible);
    };
    if (!DocumentTree::copyGroupItems(tree, groups, show))
        return;
    for (size_t j = 0; j < regions.size(); ++j) {
        Region* region = regions[j];
        QTreeWidgetItem* item = tree->topLevelItem(int(groups.size() + j));
        if (!item)
            return;
        region->selected = item->isSelected();
        region->visible = DocumentTree::isChecked(item);
        showRegion(region, region->selected, region->visible);
    }
    renderWithFittedClipping();
}

bool PolyDocWidget::selectActorItem(vtkProp* actor, double x, double y, double z)
{
    if (g_divideRegionsMode && userDefinedRegionsDlg && userDefinedRegionsDlg->pickFacet(actor, x, y, z))
        return true;
    return DocumentTree::selectItemOfActor(ui->regionTreeWidget, groups, regions, actor);
}

void PolyDocWidget::selectRegionsInArea(vtkImplicitFunction* frustum)
{
    bulkChange([this, frustum](QTreeWidget* tree, int) { DocumentTree::selectInArea(tree, groups, regions, frustum); });
}

int PolyDocWidget::countSelectedRegions()
{
    QTreeWidget* tree = ui->regionTreeWidget;
    int count = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        QTreeWidgetItem* groupItem = tree->topLevelItem(int(i));
        if (!groupItem)
            continue;
        const bool wholeGroup = groupItem->isSelected();
        for (size_t j = 0; j < groups[i]->regions.size(); ++j) {
            if (wholeGroup || isSelectedItem(groupItem->child(int(j))))
                ++count;
        }
    }
    for (size_t j = 0; j < regions.size(); ++j) {
        if (isSelectedItem(tree->topLevelItem(int(groups.size() + j))))
            ++count;
    }
    return count;
}

int PolyDocWidget::collectRegions(Region*** out)
{
    size_t count = regions.size();
    for (const RegionGroup* group : groups)
        count += group->regions.size();
    Region** all = new Region*[count];
    size_t next = 0;
    for (const RegionGroup* group : groups) {
        for (Region* region : group->regions)
            all[next++] = region;
    }
    for (Region* region : regions)
        all[next++] = region;
    *out = all;
    return int(count);
}

void PolyDocWidget::findRecords(QTreeWidgetItem* item, RegionGroup*& group, Region*& region) const
{
    DocumentTree::findRecords(ui->regionTreeWidget, groups, regions, item, group, region);
}

void PolyDocWidget::runRename(RegionGroup* group, Region* region, QTreeWidgetItem* item)
{
    auto* dialog = new renameDlg(group, region ? &region->name : nullptr, item, this);
    dialog->exec();
}

void PolyDocWidget::ShowContextMenu(const QPoint& pos)
{
    QTreeWidget* tree = ui->regionTreeWidget;
    QTreeWidgetItem* item = tree->itemAt(pos);
    findRecords(item, contextGroup, contextRegion);
    if (!contextGroup && !contextRegion)
        return;
    QMenu menu(this);
    QAction* renameAction = menu.addAction(tr("Rename"));
    QAction* infoAction = contextRegion ? menu.addAction(tr("Information")) : nullptr;
    QAction* chosen = menu.exec(tree->viewport()->mapToGlobal(pos));
    if (!chosen)
        return;
    if (chosen == renameAction) {
        runRename(contextGroup, contextRegion, item);
    } else if (chosen == infoAction) {
        auto* info = new RegionInfoDlg(contextRegion, this);
        info->show();
    }
}

void PolyDocWidget::renameItem()
{
    QTreeWidgetItem* item = ui->regionTreeWidget->currentItem();
    if (!item)
        return;
    RegionGroup* group = nullptr;
    Region* region = nullptr;
    findRecords(item, group, region);
    if (group || region)
        runRename(group, region, item);
}

void PolyDocWidget::on_selectAllButton_clicked()
{
    bulkChange([](QTreeWidget* tree, int) { DocumentTree::selectAll(tree); });
}

void PolyDocWidget::on_selectNoneButton_clicked()
{
    bulkChange([](QTreeWidget* tree, int) { DocumentTree::selectNone(tree); });
}

void PolyDocWidget::on_reverseSelectionButton_clicked()
{
    bulkChange(DocumentTree::reverseSelection);
}

void PolyDocWidget::on_searchButton_clicked()
{
    std::cerr << "search\n";
    const QString text = ui->searchLineEdit->text();
    if (text.isEmpty())
        return;
    const QRegExp pattern(text, Qt::CaseSensitive, QRegExp::Wildcard);
    bulkChange([&pattern](QTreeWidget* tree, int groupItems) { DocumentTree::selectMatching(tree, groupItems, pattern); });
}

void PolyDocWidget::on_visibleButton_clicked()
{
    bulkChange(DocumentTree::checkSelected);
}

void PolyDocWidget::on_invisibleButton_clicked()
{
    bulkChange(DocumentTree::uncheckSelected);
}

// The new colour shows at the next render; the selection's yellow returns at the next selection change.
void PolyDocWidget::on_colorButton_clicked()
{
    const QColor color = QColorDialog::getColor(Qt::white, nullptr, QString());
    if (!color.isValid())
        return;
    DocumentTree::paintSelected(ui->regionTreeWidget, groups, regions, color);
}

void PolyDocWidget::on_deleteButton_clicked()
{
    QTreeWidget* tree = ui->regionTreeWidget;
    bool deleted = false;
    for (size_t j = regions.size(); j-- > 0;) {
        if (!isSelectedItem(tree->topLevelItem(int(groups.size() + j))))
            continue;
        DocumentTree::releaseRegion(regions[j]);
        delete regions[j];
        regions.erase(regions.begin() + j);
        deleted = true;
    }
    for (size_t i = groups.size(); i-- > 0;) {
        RegionGroup* group = groups[i];
        QTreeWidgetItem* groupItem = tree->topLevelItem(int(i));
        if (!groupItem)
            continue;
        if (groupItem->isSelected()) {
            for (Region* region : group->regions)
                DocumentTree::releaseRegion(region);
            groups.erase(groups.begin() + i);
            delete group;
            deleted = true;
            continue;
        }
        bool emptied = false;
        for (size_t j = group->regions.size(); j-- > 0;) {
            if (!isSelectedItem(groupItem->child(int(j))))
                continue;
            DocumentTree::releaseRegion(group->regions[j]);
            delete group->regions[j];
            group->regions.erase(group->regions.begin() + j);
            emptied = group->regions.empty();
            deleted = true;
        }
        if (emptied) {
            groups.erase(groups.begin() + i);
            delete group;
        }
    }
    if (!deleted)
        return;
    contextGroup = nullptr;
    contextRegion = nullptr;
    rebuildTree();
    renderWithFittedClipping();
}
