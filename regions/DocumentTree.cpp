#include "regions/DocumentTree.h"

#include "app/MainWindowAccess.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "volumes/DeformVolumeBinding.h"

#include <QColor>
#include <QRegExp>
#include <QToolButton>
#include <QTreeWidget>
#include <vtkActor.h>
#include <vtkProperty.h>

#include <algorithm>

namespace {

void paintRegion(Region* region, const QColor& color)
{
    vtkActor* shown = region->actor ? region->actor.Get() : region->edgeActor.Get();
    if (shown)
        shown->GetProperty()->SetColor(color.red() / 255.0, color.green() / 255.0, color.blue() / 255.0);
    region->color[0] = color.red() / 255.0f;
    region->color[1] = color.green() / 255.0f;
    region->color[2] = color.blue() / 255.0f;
}

} // namespace

namespace DocumentTree {

void prepareTree(QTreeWidget* tree)
{
    tree->setColumnCount(1);
    tree->setStyleSheet("QTreeWidget::indicator:checked { image: url(:/Karvello/images/eye.png);}"
                        "QTreeWidget::indicator:unchecked { image: url(:/Karvello/images/eye-close.png);}"
                        "QTreeWidget::item:selected { selection-color: white; background: rgb(0, 150, 255) }");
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
    const char* pressed = "QToolButton:pressed {border: 1px solid #8f8f91; border-radius: 6px;}";
    if (button->isChecked())
        button->setStyleSheet(QString("QToolButton { border: 1px solid #8f8f91; border-radius: 6px;}") + pressed);
    else
        button->setStyleSheet(QString("QToolButton { border: none;}") + pressed);
}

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
    tree->clear();
    auto fill = [](QTreeWidgetItem* item, const QString& name, bool visible, bool selected) {
        item->setText(0, name);
        item->setCheckState(0, checkStateOf(visible));
        item->setSelected(selected);
    };
    auto fillRegion = [&fill, &decorate](QTreeWidgetItem* item, const Region* region) {
        fill(item, region->name, region->visible, region->selected);
        if (decorate)
            decorate(item, region);
    };
    for (const RegionGroup* group : groups) {
        auto* groupItem = new QTreeWidgetItem(tree);
        fill(groupItem, group->name, group->visible, group->selected);
        for (const Region* region : group->regions)
            fillRegion(new QTreeWidgetItem(groupItem), region);
    }
    for (const Region* region : regions)
        fillRegion(new QTreeWidgetItem(tree), region);
}

bool copyGroupItems(QTreeWidget* tree, const std::vector<RegionGroup*>& groups,
                    const std::function<void(Region*, const RegionGroup*)>& show)
{
    for (size_t i = 0; i < groups.size(); ++i) {
        RegionGroup* group = groups[i];
        QTreeWidgetItem* groupItem = tree->topLevelItem(int(i));
        if (!groupItem)
            return false;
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
    return item->checkState(0) == Qt::Checked;
}

Qt::CheckState checkStateOf(bool visible)
{
    return visible ? Qt::Checked : Qt::Unchecked;
}

void selectAll(QTreeWidget* tree)
{
    for (int i = tree->topLevelItemCount(); i-- > 0;)
        tree->topLevelItem(i)->setSelected(true);
}

void selectNone(QTreeWidget* tree)
{
    for (int i = tree->topLevelItemCount(); i-- > 0;) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        item->setSelected(false);
        for (int j = 0; j < item->childCount(); ++j)
            item->child(j)->setSelected(false);
    }
}

void reverseSelection(QTreeWidget* tree, int groupItems)
{
    for (int i = groupItems; i-- > 0;) {
        QTreeWidgetItem* groupItem = tree->topLevelItem(i);
        const bool wasSelected = groupItem->isSelected();
        groupItem->setSelected(false);
        for (int j = 0; j < groupItem->childCount(); ++j) {
            QTreeWidgetItem* item = groupItem->child(j);
            item->setSelected(!wasSelected && !item->isSelected());
        }
    }
    for (int i = tree->topLevelItemCount(); i-- > groupItems;) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        item->setSelected(!item->isSelected());
    }
}

void selectMatching(QTreeWidget* tree, int groupItems, const QRegExp& pattern)
{
    for (int i = groupItems; i-- > 0;) {
        QTreeWidgetItem* groupItem = tree->topLevelItem(i);
        for (int j = 0; j < groupItem->childCount(); ++j) {
            if (pattern.exactMatch(groupItem->child(j)->text(0)))
                groupItem->child(j)->setSelected(true);
        }
    }
    for (int i = tree->topLevelItemCount(); i-- > groupItems;) {
        if (pattern.exactMatch(tree->topLevelItem(i)->text(0)))
            tree->topLevelItem(i)->setSelected(true);
    }
}

void checkSelected(QTreeWidget* tree, int groupItems)
{
    for (int i = 0; i < groupItems; ++i) {
        QTreeWidgetItem* groupItem = tree->topLevelItem(i);
        const bool groupSelected = groupItem->isSelected();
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
    if (!prop)
        return false;
    for (size_t i = groups.size(); i-- > 0;) {
        const std::vector<Region*>& members = groups[i]->regions;
        for (size_t j = 0; j < members.size(); ++j) {
            if (members[j]->actor.GetPointer() != prop)
                continue;
            QTreeWidgetItem* groupItem = tree->topLevelItem(int(i));
            QTreeWidgetItem* item = groupItem ? groupItem->child(int(j)) : nullptr;
            if (!item)
                return false;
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
    const int groupItems = std::min(int(groups.size()), tree->topLevelItemCount());
    for (int i = groupItems; i-- > 0;) {
        const RegionGroup* group = groups[i];
        QTreeWidgetItem* groupItem = tree->topLevelItem(i);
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
        if (item && regions[k]->visible && regions[k]->hasPointInside(frustum))
            item->setSelected(true);
    }
}

void findRecords(QTreeWidget* tree, const std::vector<RegionGroup*>& groups, const std::vector<Region*>& regions,
                 QTreeWidgetItem* item, RegionGroup*& group, Region*& region)
{
    group = nullptr;
    region = nullptr;
    if (!item)
        return;
    for (size_t i = 0; i < groups.size(); ++i) {
        QTreeWidgetItem* groupItem = tree->topLevelItem(int(i));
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
