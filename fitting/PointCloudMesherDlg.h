#pragma once

#include "ui_PointCloudMesherDialog.h"

#include <QDialog>
#include <vtkSmartPointer.h>

#include <functional>

class QCloseEvent;
class QString;
class QStringList;
class Region;
class vtkCellArray;
class vtkPoints;

// Cleans up point clouds and turns them into surfaces; every button acts on each selected region
// of the polygonal document. Outlier removal, simplification and the Delaunay triangulation run in
// the companion program KarvelloCMD (found in the program's own folder); the VTK surface
// reconstruction and the Poisson reconstruction run here. Clean-up changes a cloud's points in
// place; each surface is a new loose region.
class PointCloudMesherDlg : public QDialog
{
    Q_OBJECT
public:
    explicit PointCloudMesherDlg(QWidget* parent = nullptr, Qt::WindowFlags f = {});

    // The neighbours the normal estimation of the Poisson reconstruction fits its planes to.
    static int poissonSampleSize(long long pointCount);

    // Walks the selection like the buttons but changes nothing: the form has no button for it,
    // so it is no slot (connecting by name would look for one).
    void on_poissonButton_clicked();

    Ui::PointCloudMesherDialog ui;

public slots:
    void on_removeOutliersButton_clicked();
    void removeOutliers(Region* region);
    void on_simplifyButton_clicked();
    void simplify(Region* region);
    void on_delaunayButton_clicked();
    void MeshPointCloudViaCGALDelaunay(Region* region);
    void on_vtkButton_clicked();
    void PointCloudSurfaceViaMarchingCubes(Region* region);
    void on_vtkPoissonButton_clicked();
    void PCSurfaceVTKPoisson(Region* region);
    void closeEvent(QCloseEvent* event) override;
    void on_closeButton_clicked();

private:
    // Runs the operation on every selected region (groups from the last to the first, then the
    // loose regions present at the start), then colours, refreshes and redraws the document.
    void forEachSelectedRegion(const std::function<void(Region*)>& operation);
    // Replaces a cloud's points by what the companion returns for the switch ("-r" or "-s").
    void replaceCloudPoints(Region* region, const QString& mode, const QString& what);
    // Runs the companion with the switch on the region's points; true with the result's
    // non-blank lines after a successful run, false after an error box.
    bool runCompanion(const Region* region, const QString& mode, QStringList& lines);
    // Hands a new surface made from the region to the document, named after it.
    void addSurface(const Region* source, const QString& suffix, vtkSmartPointer<vtkPoints> points,
                    vtkSmartPointer<vtkCellArray> polys);
};
