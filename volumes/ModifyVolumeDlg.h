#pragma once

#include <QDialog>

class vtkImplicitFunction;

// True while the volume editor edits control points.
extern bool g_volumeEditMode;

// The volume editor: moves, rotates and scales control points of the current volume.
class ModifyVolumeDlg : public QDialog
{
    Q_OBJECT
public:
    explicit ModifyVolumeDlg(QWidget* parent = nullptr);

    void selectPointsInArea(vtkImplicitFunction* area);
    void selectNearestControlPoint(double x, double y, double z);
    void insertPlaneAtPick(double x, double y, double z);
    // Mouse drags of the view, relative to the current volume's base positions.
    // The centre of the selected points' base positions, for scaling.
    void calcCenterOfCPs();
    void mouseTranslate(float dx, float dy, float dz);
    void mouseScale(float factor);

    double centerOfCPs[3] = {0.0, 0.0, 0.0};

public slots:
    void on_doneButton_clicked();
};
