#pragma once

#include "ui_CustomTesselationDialog.h"

#include <QDialog>

class Region;

// Tessellates the CAD faces again with the user's sizes, all of them or the selected ones only.
// Only the surface meshes and actors change; the surface grids and edges stay.
class CustomTesselationDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CustomTesselationDlg(QWidget* parent = nullptr, Qt::WindowFlags f = {});

    // Fills the edits with the sizes a new CAD region of the first CAD shape is meshed with.
    void initFromFirstShape();

    Ui::CustomTesselationDialog ui;

public slots:
    void on_applyButton_clicked();
    // Replaces the region's mesh and actor by the face's current triangulation, when it has one.
    void reCreateActor(Region* region);
    void closeEvent(QCloseEvent* event) override;
    void on_closeButton_clicked();
};
