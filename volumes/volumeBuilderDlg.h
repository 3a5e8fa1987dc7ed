#pragma once

#include "ui_volumeBuilderDialog.h"

#include <QDialog>
#include <QVector>
#include <vtkSmartPointer.h>

class DeformVolume;
class DrawArea;
class vtkMatrix4x4;
struct intLines;

// True from the builder's setup until its Done or Cancel: the Ctrl key feeds the builder.
extern bool g_volumeBuilderActive;

// Builds a deformation volume: a regular lattice over the visible scene, or a lattice whose
// S layers are taken one by one from sections of the scene by a cutting plane.
class volumeBuilderDlg : public QDialog, public Ui::volumeBuilderDlgClass
{
    Q_OBJECT
public:
    explicit volumeBuilderDlg(QWidget* parent = nullptr);
    ~volumeBuilderDlg() override;

    // Creates (on) or removes (off) the builder's cutting plane, which clips every region.
    void setBuilderCuttingPlane(bool on);
    // Lays the layer of a new last plane over the section's box.
    void insertCurrentPlane();

    DrawArea* drawArea = nullptr;
    // From the plane frame (x along the normal) to world coordinates, and back.
    vtkSmartPointer<vtkMatrix4x4> planeMatrix;
    vtkSmartPointer<vtkMatrix4x4> inverseMatrix;
    // The lattice under construction; owned by the main window's list once it exists.
    DeformVolume* volume = nullptr;
    int planeCount = 0;
    // One-based; 0 when there is none.
    int currentPlane = 0;
    bool insertEnabled = false;

signals:
    void VolumeUpdate();

public slots:
    void setup();
    void on_createButton_clicked();
    void nextPressed();
    void deleteLastPlanePressed();
    void reverseCPPressed();
    void keyPressEvent(QKeyEvent* e) override;
    // The sections of the visible regions by the cutting plane; the caller owns the records.
    QVector<intLines*> getIntersectionData();
    void ctrlKeyPressed();
    void on_moveLeftButton_clicked();
    void on_moveRightButton_clicked();
    void editCurrentPlane();
    void getCurrentPlaneData(double* origin, double* normal, double* upVector);
    void on_seriesButton_clicked();
    void insertPlaneSeries(int numPlanes);
    void cancelPressed();
    void donePressed();
    void closeEvent(QCloseEvent* event) override;

public:
    // The volume under construction, or null when another command deleted it meanwhile
    // (the builder then starts again from no plane).
    DeformVolume* builtVolume();

private:
    // Cuts the scene at the plane, then the drawing box of the sections with the thin side thickened.
    void takeSection();
    // The scale factor, or 0 after the error box when it is no number above 0.
    float scaleFactor();
    // The end of a cutting-plane session: plane gone, flag off, actions back.
    void endSession();
    // True when the lattice under construction can take that many more S layers; otherwise
    // says so in the error box.
    bool roomForLayers(int count);
    // Keeps the counts of the spin boxes within the control-point limit and says so in their tips.
    void showControlPointLimit();
};
