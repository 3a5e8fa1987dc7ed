#pragma once

#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

class QColor;
class QRegExp;
class QToolButton;
class Region;
class RegionGroup;
class vtkImplicitFunction;
class vtkProp;

// Tree work both document docks share. A dock's tree maps to its records by position: top-level
// item i is group i, item (groups.size() + k) is loose region k, and a group item's children are
// its regions in order. groupItems is the number of group items the tree holds. None of these
// runs the dock's selectionChanged; the docks run them with the tree's signals cut where needed.
namespace DocumentTree {

// One column, check boxes drawn as an open or a closed eye, the selection colour, a custom context menu.
void prepareTree(QTreeWidget* tree);

// The tree's item signals run the dock's selectionChanged, which copies the items into its records;
// a rebuild or a change of many items runs with them cut, so the copy runs once afterwards.
template <class Dock>
void connectItemSignals(QTreeWidget* tree, Dock* dock)
{
    QObject::connect(tree, &QTreeWidget::itemSelectionChanged, dock, &Dock::selectionChanged);
    QObject::connect(tree, &QTreeWidget::itemChanged, dock, &Dock::itemChanged);
}

template <class Dock>
void disconnectItemSignals(QTreeWidget* tree, Dock* dock)
{
    QObject::disconnect(tree, &QTreeWidget::itemSelectionChanged, dock, &Dock::selectionChanged);
    QObject::disconnect(tree, &QTreeWidget::itemChanged, dock, &Dock::itemChanged);
}

// Runs a change of many items (given the tree and the number of group items) under the cut
// signals, then the dock's selectionChanged once.
template <class Dock>
void bulkChange(QTreeWidget* tree, Dock* dock, const std::function<void(QTreeWidget* tree, int groupItems)>& change)
{
    disconnectItemSignals(tree, dock);
    change(tree, std::min(int(dock->groups.size()), tree->topLevelItemCount()));
    connectItemSignals(tree, dock);
    dock->selectionChanged();
}

// Refills the tree from the lists: each item's name, its check mark from the record's visibility
// and its selection from the record's, so that what the tree shows selected is what the commands
// take; decorate, when given, finishes each region's item.
void fillTree(QTreeWidget* tree, const std::vector<RegionGroup*>& groups, const std::vector<Region*>& regions,
              const std::function<void(QTreeWidgetItem*, const Region*)>& decorate = {});
// Copies each group item's and each of its children's selection and check mark into the records,
// in order, running show for each region with its group after the copy. A record without an
// item ends the copy: false.
bool copyGroupItems(QTreeWidget* tree, const std::vector<RegionGroup*>& groups,
                    const std::function<void(Region*, const RegionGroup*)>& show);
// A tool button with its icon, offered at 32 x 32 when large.
struct ToolIcon
{
    QToolButton* button;
    const char* icon;
    bool large;
};
// Each button's icon and the borderless style of the docks' tool buttons.
void styleToolButtons(std::initializer_list<ToolIcon> icons);
// A checkable display toggle shows a border while it is checked.
void styleToggle(QToolButton* button);
// Takes the region's actors out of the main renderer and lets every deformation volume go of
// it, before the region is destroyed or its points change.
void releaseRegion(Region* region);
// Gives the colour to every selected loose region and every region of a selected group or with a
// selected item, on its surface actor (or a wire's edges) and in its record; no render.
void paintSelected(QTreeWidget* tree, const std::vector<RegionGroup*>& groups, const std::vector<Region*>& regions,
                   const QColor& color);
// Shows or hides the cell edges of every region's surface actor, shown or hidden.
void showCellEdges(const std::vector<RegionGroup*>& groups, const std::vector<Region*>& regions, bool edges);
bool isChecked(const QTreeWidgetItem* item);
Qt::CheckState checkStateOf(bool visible);

// Gives every item the selection the test says (given the item and its top-level row, a child
// its group item's), all in one change of the tree's selection.
void selectItems(QTreeWidget* tree, const std::function<bool(const QTreeWidgetItem* item, int topLevel)>& selected);
// Selects every top-level item (a group's children stay as they are).
void selectAll(QTreeWidget* tree);
void selectNone(QTreeWidget* tree);
// A selected group item is deselected together with its children; other items are inverted.
void reverseSelection(QTreeWidget* tree, int groupItems);
// Adds to the selection every region item (never a group item) whose whole text matches.
void selectMatching(QTreeWidget* tree, int groupItems, const QRegExp& pattern);
// Checks every group item and the selected regions; a group that was hidden shows only its selected regions.
void checkSelected(QTreeWidget* tree, int groupItems);
// Unchecks the selected regions and every region of a selected group; group items keep their state.
void uncheckSelected(QTreeWidget* tree, int groupItems);
// Selects the item of the region whose actor is the prop; false when no region of the lists has it.
bool selectItemOfActor(QTreeWidget* tree, const std::vector<RegionGroup*>& groups,
                       const std::vector<Region*>& regions, vtkProp* prop);
// Adds to the selection every visible region (of a visible group) with a point inside the frustum.
void selectInArea(QTreeWidget* tree, const std::vector<RegionGroup*>& groups, const std::vector<Region*>& regions,
                  vtkImplicitFunction* frustum);
// The group or region an item stands for (both null when it stands for none).
void findRecords(QTreeWidget* tree, const std::vector<RegionGroup*>& groups, const std::vector<Region*>& regions,
                 QTreeWidgetItem* item, RegionGroup*& group, Region*& region);

} // namespace DocumentTree
