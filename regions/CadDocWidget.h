#pragma once

#include <QFrame>

#include <functional>
#include <memory>
#include <vector>

class CustomTesselationDlg;
class ModelingToolsDlg;
class PrimitivesDlg;
class QPoint;
class QTreeWidget;
class QTreeWidgetItem;
class Region;
class RegionGroup;
class vtkImplicitFunction;
class vtkProp3D;

namespace Ui {
class cadFrame;
}

// The "CAD Regions" dock: owns the CAD groups (solids and shells) and the loose CAD regions
// (faces and wires), and keeps the tree, the records' selection and visibility flags and the
// actors in step. Tree layout: top-level item i is group i, item (groups.size() + k) is loose
// region k, and the children of a group item are its regions in order.
class CadDocWidget : public QFrame
{
    Q_OBJECT
public:
    CadDocWidget();
    // The records are freed by Clear and the delete and stitch commands, never here.
    ~CadDocWidget() override;

    // Rebuilds the tree from the lists, every item unselected; no render.
    void rebuildTree();
    // Puts every actor back into the main renderer with the display toggles applied; no render.
    void refreshActors();
    // Selects the item of the region whose surface actor was picked; false when none owns it.
    bool selectActorItem(vtkProp3D* prop);
    // Adds to the selection every visible region with a point inside the frustum.
    void selectRegionsInArea(vtkImplicitFunction* frustum);

    std::unique_ptr<Ui::cadFrame> ui;
    std::vector<RegionGroup*> groups;
    std::vector<Region*> regions;
    ModelingToolsDlg* modelingToolsDlg = nullptr;
    CustomTesselationDlg* customTesselationDlg = nullptr;
    PrimitivesDlg* primitivesDlg = nullptr;
    RegionGroup* contextGroup = nullptr;
    Region* contextRegion = nullptr;

public slots:
    void ShowContextMenu(const QPoint& pos);
    void itemChanged(QTreeWidgetItem* item, int column);
    void selectionChanged();
    void on_trimSurfButton_clicked();
    void on_trimEdgesToolButton_clicked();
    void on_polyEdgesToolButton_clicked();
    void convert2PolyPressed();
    void on_ModelingToolsButton_clicked();
    void on_CustomTesselationButton_clicked();
    void on_primitivesButton_clicked();
    void on_deleteButton_clicked();
    void on_colorButton_clicked();
    void on_selectAllButton_clicked();
    void on_selectNoneButton_clicked();
    void on_reverseSelectionButton_clicked();
    void on_sewButton_clicked();
    void on_visibleButton_clicked();
    void on_invisibleButton_clicked();
    void on_searchButton_clicked();

private:
    // Runs a change of many items (given the tree and the number of group items) with the tree's
    // item signals cut, then selectionChanged once.
    void bulkChange(const std::function<void(QTreeWidget* tree, int groupItems)>& change);
    // Loose wire regions for copies of the wires of the face region.
    void copyWires(const Region* region);
};
