#pragma once

#include <QFrame>

#include <functional>
#include <memory>
#include <vector>

class MeshOptimizationDlg;
class PointCloudMesherDlg;
class QPoint;
class QTreeWidget;
class QTreeWidgetItem;
class Region;
class RegionGroup;
class UserDefinedRegionsDlg;
class vtkImplicitFunction;
class vtkProp;

namespace Ui {
class Frame;
}

// The "Polygonal Regions" dock: owns the polygonal groups, loose regions and point clouds,
// and keeps the tree, the records' selection and visibility flags and the actors in step.
// Tree layout: top-level item i is group i, item (groups.size() + j) is loose region j,
// and the children of a group item are its regions in order.
class PolyDocWidget : public QFrame
{
    Q_OBJECT
public:
    PolyDocWidget();
    ~PolyDocWidget() override;

    // Rebuilds the tree from the lists, carrying the records' selection and visibility; no render.
    void rebuildTree();
    // Puts every region's actor back into the main renderer with the current edge visibility; no render.
    void refreshActors();
    // Selects the item of the region whose actor was picked; false when no polygonal region owns it.
    bool selectActorItem(vtkProp* actor, double x, double y, double z);
    // Adds to the selection every visible region with a point inside the frustum.
    void selectRegionsInArea(vtkImplicitFunction* frustum);
    // Regions whose own item or whose group's item is selected.
    int countSelectedRegions();
    // Every region, group regions first; the array is made with new[] and freed by the caller with delete[].
    int collectRegions(Region*** out);

    std::unique_ptr<Ui::Frame> ui;
    UserDefinedRegionsDlg* userDefinedRegionsDlg = nullptr;
    MeshOptimizationDlg* meshOptimizationDlg = nullptr;
    std::vector<Region*> regions;
    std::vector<RegionGroup*> groups;
    RegionGroup* contextGroup = nullptr;
    Region* contextRegion = nullptr;
    PointCloudMesherDlg* pointCloudMesherDlg = nullptr;

public slots:
    void ShowContextMenu(const QPoint& pos);
    void itemChanged(QTreeWidgetItem* item, int column);
    void selectionChanged();
    void edgesButtonPressed();
    void convert2NurbsPressed();
    void on_newRegionsToolButton_clicked();
    void on_deleteButton_clicked();
    void on_colorButton_clicked();
    void on_selectAllButton_clicked();
    void on_selectNoneButton_clicked();
    void on_reverseSelectionButton_clicked();
    void on_mergeButton_clicked();
    void on_visibleButton_clicked();
    void on_invisibleButton_clicked();
    void on_pntcldSurfaceButton_clicked();
    void on_optimizeMeshButton_clicked();
    void on_smoothButton_clicked();
    void on_decimateButton_clicked();
    void on_searchButton_clicked();
    void renameItem();

private:
    // Runs a change of many items (given the tree and the number of group items) with the tree's
    // item signals cut, then selectionChanged once.
    void bulkChange(const std::function<void(QTreeWidget* tree, int groupItems)>& change);
    // The group or region an item stands for (both null when it stands for none).
    void findRecords(QTreeWidgetItem* item, RegionGroup*& group, Region*& region) const;
    void runRename(RegionGroup* group, Region* region, QTreeWidgetItem* item);
    // One new region holding every point and cell of the list, in order; the sources are destroyed
    // once it is built.
    Region* mergeRegions(const std::vector<Region*>& list);
    void smoothRegion(Region* region);
};
