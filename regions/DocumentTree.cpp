/*
 * Carries state both ways between a tree and the lists of groups and regions: fillTree builds
 * items from the records, copyGroupItems writes the item states of groups back, and the picking
 * functions turn what was hit in the scene into selected items. Items hold no link to their
 * records, so both sides are walked by row, and the lists must keep their order and length from
 * one fill to the next. Changes that decide the selection of the whole tree go through
 * RowSelection, while check marks are set item by item. The functions that select or check items
 * leave the records alone.
 */
#include "regions/DocumentTree.h"

#include "app/MainWindowAccess.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "volumes/DeformVolumeBinding.h"

#include <QColor>
#include <QItemSelectionModel>
#include <QRegExp>
#include <QToolButton>
#include <QTreeWidget>
#include <vtkActor.h>
#include <vtkProperty.h>

#include <algorithm>

namespace {

void paintRegion(Region* region, const QColor& color)
{
    // The surface actor has precedence; the edges are coloured only for a region that has no
    // surface.
    vtkActor* shown = region->actor ? region->actor.Get() : region->edgeActor.Get();
    if (shown)
        shown->GetProperty()->SetColor(color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0);
    // The record takes the colour even when there is no actor to show it, as fractions of 1: a
    // component of 128 is kept as about 0.502.
    region->color[0] = color.red() / 255.0f;
    region->color[1] = color.green() / 255.0f;
    region->color[2] = color.blue() / 255.0f;
}

// A selection of many items gathered row by row, neighbouring rows of one parent as one range,
// and given to the tree in one change: each change of the tree's selection lays the whole view
// out again, so item by item the time grows with the square of the items.
class RowSelection
{
public:
    explicit RowSelection(QTreeWidget* tree)
        : tree(tree)
        , model(tree->model())
    {
    }

    // Rows come in increasing order under each parent.
    void add(const QModelIndex& parent, int row, bool selected)
    {
        // An unselected row needs no entry, because apply clears whatever is not gathered.
        if (!selected)
            return;
        if (!selection.isEmpty()) {
            QItemSelectionRange& last = selection.last();
            // Only the last range can grow. Rows 2, 3, 4 and 6 of one parent give the ranges 2 to
            // 4 and 6 to 6; a row under another parent starts a new range even when its number
            // follows on.
            if (last.parent() == parent && last.bottom() + 1 == row) {
                last = QItemSelectionRange(last.topLeft(), model->index(row, 0, parent));
                return;
            }
        }
        selection.select(model->index(row, 0, parent), model->index(row, 0, parent));
    }

    // The gathered rows become the tree's whole selection.
    void apply()
    {
        // With nothing gathered this clears the selection, which is what selectNone relies on.
        tree->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }

private:
    QTreeWidget* tree;
    QAbstractItemModel* model;
    QItemSelection selection;
};

} // namespace

namespace DocumentTree {

void prepareTree(QTreeWidget* tree)
{
    tree->setColumnCount(1);
    tree->setStyleSheet("QTreeWidget::indicator:checked { image: url(:/Karvello/images/eye.png);}"
                        "QTreeWidget::indicator:unchecked { image: url(:/Karvello/images/eye-close.png);}"
                        "QTreeWidget::item:selected { selection-color: white; background: rgb(0, 150, 255) }");
    // With this policy the tree shows no menu itself but emits customContextMenuRequested, to be
    // answered by whoever is connected.
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
}

void styleToolButtons(std::initializer_list<ToolIcon> icons)
{
    for (const ToolIcon& entry : icons) {
        QIcon image;
        if (entry.large)
            image.addFile(entry.icon, QSize(32, 32));
        else
            image.addFile(entry.icon);
        entry.button->setIcon(image);
        entry.button->setStyleSheet(
            "QToolButton { border: none;}QToolButton:pressed {border: 1px solid #8f8f91; border-radius: 6px;}");
    }
}

void styleToggle(QToolButton* button)
{
    // Setting a style sheet replaces the button's whole former one, so the pressed look has to be
    // part of both variants.
    const char* pressed = "QToolButton:pressed {border: 1px solid #8f8f91; border-radius: 6px;}";
    if (button->isChecked())
        button->setStyleSheet(QString("QToolButton { border: 1px solid #8f8f91; border-radius: 6px;}") + pressed);
    else
        button->setStyleSheet(QString("QToolButton { border: none;}") + pressed);
}

// The region still holds its actors afterwards; only the scene and the volumes let go of them.
void releaseRegion(Region* region)
{
    for (vtkActor* actor : {region->actor.Get(), region->clipActor.Get(), region->gridActor.Get(),
                            region->edgeActor.Get(), region->controlPointActor.Get()})
        removeFromScene(actor);
    unbindFromVolumes(region);
}

void paintSelected(QTreeWidget* tree, const std::vector<RegionGroup*>& groups, const std::vector<Region*>& regions,
                   const QColor& color)
{
    // The index is tested before it is lowered, so an empty list runs no pass and the unsigned
    // index does not wrap in the body. With 3 groups, loose region 1 is looked up at row 4.
    for (size_t k = regions.size(); k-- > 0;) {
        const QTreeWidgetItem* item = tree->topLevelItem(int(groups.size() + k));
        if (item && item->isSelected())
            paintRegion(regions[k], color);
    }
    for (size_t i = groups.size(); i-- > 0;) {
        const QTreeWidgetItem* groupItem = tree->topLevelItem(int(i));
        if (!groupItem)
            continue;
        const std::vector<Region*>& members = groups[i]->regions;
        for (size_t j = members.size(); j-- > 0;) {
            const QTreeWidgetItem* item = groupItem->child(int(j));
            // One test for both cases: a selected group takes in all its regions, even one that
            // has no item of its own.
            if (groupItem->isSelected() || (item && item->isSelected()))
                paintRegion(members[j], color);
        }
    }
}

void showCellEdges(const std::vector<RegionGroup*>& groups, const std::vector<Region*>& regions, bool edges)
{
    auto show = [edges](Region* region) {
        if (region->actor)
            region->actor->GetProperty()->SetEdgeVisibility(edges);
    };
    for (const RegionGroup* group : groups)
        std::for_each(group->regions.begin(), group->regions.end(), show);
    std::for_each(regions.begin(), regions.end(), show);
}

void fillTree(QTreeWidget* tree, const std::vector<RegionGroup*>& groups, const std::vector<Region*>& regions,
              const std::function<void(QTreeWidgetItem*, const Region*)>& decorate)
{
    // This deletes the old items, so item pointers taken before the refill must not be used after
    // it.
    tree->clear();
    // The items are made apart from the tree and handed to it at once, and selected at once:
    // an item added or selected in the tree lays the view out again.
    auto fill = [](QTreeWidgetItem* item, const QString& name, bool visible) {
        item->setText(0, name);
        // Setting a check state is also what gives the item its check box; an item without one
        // shows none.
        item->setCheckState(0, checkStateOf(visible));
    };
    auto fillRegion = [&fill, &decorate](QTreeWidgetItem* item, const Region* region) {
        fill(item, region->name, region->visible);
        if (decorate)
            decorate(item, region);
    };
    QList<QTreeWidgetItem*> items;
    items.reserve(int(groups.size() + regions.size()));
    for (const RegionGroup* group : groups) {
        auto* groupItem = new QTreeWidgetItem;
        fill(groupItem, group->name, group->visible);
        // Making the item with groupItem as its parent appends it there, so the order of this loop
        // gives each region its row.
        for (const Region* region : group->regions)
            fillRegion(new QTreeWidgetItem(groupItem), region);
        items.append(groupItem);
    }
    for (const Region* region : regions) {
        auto* item = new QTreeWidgetItem;
        fillRegion(item, region);
        items.append(item);
    }
    // From here on the tree owns the items. The selection can be gathered only now, since rows
    // have no model index until their items are in the tree.
    tree->addTopLevelItems(items);

    RowSelection selection(tree);
    for (size_t i = 0; i < groups.size(); ++i)
        selection.add({}, int(i), groups[i]->selected);
    for (size_t k = 0; k < regions.size(); ++k)
        selection.add({}, int(groups.size() + k), regions[k]->selected);
    // The children come after all top-level rows. Taken between two group rows they would end the
    // current range, and selected neighbouring groups would no longer join into one.
    for (size_t i = 0; i < groups.size(); ++i) {
        const QModelIndex groupIndex = tree->model()->index(int(i), 0);
        const std::vector<Region*>& members = groups[i]->regions;
        for (size_t j = 0; j < members.size(); ++j)
            selection.add(groupIndex, int(j), members[j]->selected);
    }
    selection.apply();
}

bool copyGroupItems(QTreeWidget* tree, const std::vector<RegionGroup*>& groups,
                    const std::function<void(Region*, const RegionGroup*)>& show)
{
    for (size_t i = 0; i < groups.size(); ++i) {
        RegionGroup* group = groups[i];
        QTreeWidgetItem* groupItem = tree->topLevelItem(int(i));
        // Records copied before the missing item was met keep their new state; the ones after it
        // keep the old.
        if (!groupItem)
            return false;
        // The group is copied before its regions, so show already sees the group's new selection
        // and visibility.
        group->selected = groupItem->isSelected();
        group->visible = isChecked(groupItem);
        for (size_t j = 0; j < group->regions.size(); ++j) {
            Region* region = group->regions[j];
            QTreeWidgetItem* item = groupItem->child(int(j));
            if (!item)
                return false;
            region->selected = item->isSelected();
            region->visible = isChecked(item);
            show(region, group);
        }
    }
    return true;
}

bool isChecked(const QTreeWidgetItem* item)
{
    // A partly checked item counts as not checked here.
    return item->checkState(0) == Qt::Checked;
}

Qt::CheckState checkStateOf(bool visible)
{
    return visible ? Qt::Checked : Qt::Unchecked;
}

void selectItems(QTreeWidget* tree, const std::function<bool(const QTreeWidgetItem* item, int topLevel)>& selected)
{
    // The tests below all run before apply, so each sees the selection as it was at the start, and
    // the answer for one item cannot affect another's. reverseSelection depends on this when it
    // asks a child's group item.
    RowSelection selection(tree);
    const int count = tree->topLevelItemCount();
    for (int i = 0; i < count; ++i)
        selection.add({}, i, selected(tree->topLevelItem(i), i));
    for (int i = 0; i < count; ++i) {
        const QTreeWidgetItem* groupItem = tree->topLevelItem(i);
        const QModelIndex groupIndex = tree->model()->index(i, 0);
        // A loose region's item without children adds nothing here. A child is tested with the row
        // of its top-level item, not its own.
        for (int j = 0; j < groupItem->childCount(); ++j)
            selection.add(groupIndex, j, selected(groupItem->child(j), i));
    }
    selection.apply();
}

void selectAll(QTreeWidget* tree)
{
    // apply replaces the whole selection, so the children must be given their present state again
    // to keep it.
    selectItems(tree, [](const QTreeWidgetItem* item, int) { return !item->parent() || item->isSelected(); });
}

void selectNone(QTreeWidget* tree)
{
    selectItems(tree, [](const QTreeWidgetItem*, int) { return false; });
}

void reverseSelection(QTreeWidget* tree, int groupItems)
{
    // With 2 group items, rows 0 and 1 come out unselected whatever they were, and rows from 2 on
    // are inverted. A child is inverted only if its group item was not selected; otherwise it is
    // deselected too.
    selectItems(tree, [groupItems](const QTreeWidgetItem* item, int topLevel) {
        if (const QTreeWidgetItem* groupItem = item->parent())
            return !groupItem->isSelected() && !item->isSelected();
        return topLevel >= groupItems && !item->isSelected();
    });
}

void selectMatching(QTreeWidget* tree, int groupItems, const QRegExp& pattern)
{
    selectItems(tree, [groupItems, &pattern](const QTreeWidgetItem* item, int topLevel) {
        const bool regionItem = item->parent() || topLevel >= groupItems;
        // Items selected before stay selected, group items included. The pattern must cover the
        // whole text: "Face.*" takes "Face12" but not "MyFace12".
        return item->isSelected() || (regionItem && pattern.exactMatch(item->text(0)));
    });
}

// groupItems must not exceed the number of top-level items, as the items are used without a null
// test; bulkChange passes the smaller of the two counts.
void checkSelected(QTreeWidget* tree, int groupItems)
{
    for (int i = 0; i < groupItems; ++i) {
        QTreeWidgetItem* groupItem = tree->topLevelItem(i);
        const bool groupSelected = groupItem->isSelected();
        // Read before the group item is checked below, or every group would look as if it had been
        // shown. A partly checked group counts as shown.
        const bool groupChecked = groupItem->checkState(0) != Qt::Unchecked;
        groupItem->setCheckState(0, Qt::Checked);
        for (int j = 0; j < groupItem->childCount(); ++j) {
            QTreeWidgetItem* item = groupItem->child(j);
            if (groupSelected || item->isSelected())
                item->setCheckState(0, Qt::Checked);
            else if (!groupChecked)
                item->setCheckState(0, Qt::Unchecked);
        }
    }
    // The bound is tested before the index drops: with 5 items and 3 groups the rows visited are 4
    // and 3.
    for (int i = tree->topLevelItemCount(); i-- > groupItems;) {
        if (tree->topLevelItem(i)->isSelected())
            tree->topLevelItem(i)->setCheckState(0, Qt::Checked);
    }
}

void uncheckSelected(QTreeWidget* tree, int groupItems)
{
    for (int i = groupItems; i-- > 0;) {
        QTreeWidgetItem* groupItem = tree->topLevelItem(i);
        for (int j = 0; j < groupItem->childCount(); ++j) {
            // The group item is not touched, even when its last checked child is unchecked here.
            if (groupItem->isSelected() || groupItem->child(j)->isSelected())
                groupItem->child(j)->setCheckState(0, Qt::Unchecked);
        }
    }
    for (int i = tree->topLevelItemCount(); i-- > groupItems;) {
        if (tree->topLevelItem(i)->isSelected())
            tree->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    }
}

bool selectItemOfActor(QTreeWidget* tree, const std::vector<RegionGroup*>& groups,
                       const std::vector<Region*>& regions, vtkProp* prop)
{
    // A region without a surface actor would compare equal to a null prop and be selected by a
    // click on nothing.
    if (!prop)
        return false;
    for (size_t i = groups.size(); i-- > 0;) {
        const std::vector<Region*>& members = groups[i]->regions;
        for (size_t j = 0; j < members.size(); ++j) {
            // Only surface actors are compared; a region's edge, grid, clip or control point actor
            // does not lead to it.
            if (members[j]->actor.GetPointer() != prop)
                continue;
            QTreeWidgetItem* groupItem = tree->topLevelItem(int(i));
            QTreeWidgetItem* item = groupItem ? groupItem->child(int(j)) : nullptr;
            if (!item)
                return false;
            // The item is added to the selection; clearing the earlier one first is up to the
            // caller.
            item->setSelected(true);
            return true;
        }
    }
    for (size_t k = regions.size(); k-- > 0;) {
        if (regions[k]->actor.GetPointer() != prop)
            continue;
        QTreeWidgetItem* item = tree->topLevelItem(int(groups.size() + k));
        if (!item)
            return false;
        item->setSelected(true);
        return true;
    }
    return false;
}

void selectInArea(QTreeWidget* tree, const std::vector<RegionGroup*>& groups, const std::vector<Region*>& regions,
                  vtkImplicitFunction* frustum)
{
    // The tree may hold fewer items than there are groups; the smaller count keeps topLevelItem
    // from giving null below.
    const int groupItems = std::min(int(groups.size()), tree->topLevelItemCount());
    for (int i = groupItems; i-- > 0;) {
        const RegionGroup* group = groups[i];
        QTreeWidgetItem* groupItem = tree->topLevelItem(i);
        // A hidden group rules out its regions whatever their own flags say. Visibility is read
        // from the records, not from the check marks, so the records must be up to date.
        if (!group->visible)
            continue;
        for (size_t j = 0; j < group->regions.size(); ++j) {
            const Region* region = group->regions[j];
            QTreeWidgetItem* item = groupItem->child(int(j));
            if (item && region->visible && region->hasPointInside(frustum))
                item->setSelected(true);
        }
    }
    for (size_t k = regions.size(); k-- > 0;) {
        QTreeWidgetItem* item = tree->topLevelItem(int(groups.size() + k));
        // Cheap tests stand first, so the points are asked about only for a visible region that
        // has an item to select.
        if (item && regions[k]->visible && regions[k]->hasPointInside(frustum))
            item->setSelected(true);
    }
}

void findRecords(QTreeWidget* tree, const std::vector<RegionGroup*>& groups, const std::vector<Region*>& regions,
                 QTreeWidgetItem* item, RegionGroup*& group, Region*& region)
{
    // Both results are cleared before any return, so a caller can rely on at most one of them
    // being set.
    group = nullptr;
    region = nullptr;
    // A row past the end yields a null item, which a null argument would match in the comparisons
    // below and so find a wrong record.
    if (!item)
        return;
    for (size_t i = 0; i < groups.size(); ++i) {
        QTreeWidgetItem* groupItem = tree->topLevelItem(int(i));
        // A missing group item means that no loose region has an item either, as those come after
        // the groups.
        if (!groupItem)
            return;
        if (item == groupItem) {
            group = groups[i];
            return;
        }
        for (size_t j = 0; j < groups[i]->regions.size(); ++j) {
            if (groupItem->child(int(j)) == item) {
                region = groups[i]->regions[j];
                return;
            }
        }
    }
    for (size_t k = 0; k < regions.size(); ++k) {
        if (tree->topLevelItem(int(groups.size() + k)) == item) {
            region = regions[k];
            return;
        }
    }
}

} // namespace DocumentTree
