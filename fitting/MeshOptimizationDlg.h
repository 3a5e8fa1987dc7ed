#pragma once

#include "ui_MeshOptimizationDialog.h"

#include <QDialog>

#include <functional>

class QCloseEvent;
class MeshOptimizer;
class Region;

// The modeless dialog that fits a polygonal region of the document to a point cloud.
class MeshOptimizationDlg : public QDialog
{
    Q_OBJECT
public:
    explicit MeshOptimizationDlg(QWidget* parent = nullptr, Qt::WindowFlags f = {});

    // Offers the document's loose meshes and point clouds, choosing the first of each, and
    // resets the values; called before every showing.
    void populateRegionLists();

    Ui::MeshOptimizationDialog ui;
    Region* pointCloudRegion = nullptr;
    Region* meshRegion = nullptr;

public slots:
    void closeEvent(QCloseEvent* event) override;
    void on_closeButton_clicked();
    void on_pcComboBox_currentIndexChanged(int index);
    void on_meshComboBox_currentIndexChanged(int index);
    void on_automaticButton_clicked();
    void on_optVertsButton_clicked();
    void on_optTopButton_clicked();

private:
    // The loose region at position index among those the box offers (meshes or clouds), null
    // when there is none.
    Region* offeredRegion(int index, bool meshes) const;
    // Confirms both choices against the document as it is now, so a region deleted since it was
    // chosen is never used; false, after the error box, when one is missing.
    bool confirmRegions();
    // Runs one engine over the chosen regions and renders; nothing runs when a region is missing
    // or the engine refuses them.
    void runOptimizer(const std::function<void(MeshOptimizer&)>& passes);
};
