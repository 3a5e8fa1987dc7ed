#pragma once

#include "ui_ModifyVolumeDialog.h"

#include <QDialog>

#include <memory>
#include <vector>

class DeformVolume;
class QCheckBox;
class QLineEdit;
class QSlider;
class vtkImplicitFunction;
struct VolumeSnapshot;

// True while the volume editor edits control points.
extern bool g_volumeEditMode;

// The volume editor: selects control points of the current volume in a tree of its planes or
// in the view, moves, rotates and scales them, inserts and removes planes, undoes and redoes,
// and colours the regions by their deformation.
class ModifyVolumeDlg : public QDialog, public Ui::ModifyVolumeDlgClass
{
    Q_OBJECT
public:
    explicit ModifyVolumeDlg(QWidget* parent = nullptr);
    ~ModifyVolumeDlg() override;

    // Starts editing the current volume; false, after the error box, when there is none.
    bool loadVolumes();
    // Shows the current volume's planes, every item unselected; a tree that shows planes of the
    // same dimensions already only loses its selection.
    void fillPlaneTree();
    // Fields and sliders back to the start of a move.
    void resetFields();
    void selectPointsInArea(vtkImplicitFunction* area);
    void selectNearestControlPoint(double x, double y, double z);
    void insertPlaneAtPick(double x, double y, double z);

    // The centre about which rotation and scaling work.
    double centerOfCPs[3] = {0.0, 0.0, 0.0};

public slots:
    void tabChanged();
    void selectionChanged();
    void volumeSelectionChanged(int index);
    void mouseTranslate(float x, float y, float z);
    void xTransSliderMoved(int position);
    void yTransSliderMoved(int position);
    void zTransSliderMoved(int position);
    void xTransRangeChanged();
    void yTransRangeChanged();
    void zTransRangeChanged();
    void xTransChanged();
    void yTransChanged();
    void zTransChanged();
    void xRotateSliderMoved(int position);
    void yRotateSliderMoved(int position);
    void zRotateSliderMoved(int position);
    void xRotateRangeChanged();
    void yRotateRangeChanged();
    void zRotateRangeChanged();
    void xRotChanged();
    void yRotChanged();
    void zRotChanged();
    void mouseScale(float factor);
    void xScaleSliderMoved(int position);
    void yScaleSliderMoved(int position);
    void zScaleSliderMoved(int position);
    void xScaleRangeChanged();
    void yScaleRangeChanged();
    void zScaleRangeChanged();
    void xScaleChanged();
    void yScaleChanged();
    void zScaleChanged();
    void calcCenterOfCPs();
    void on_insertButton_clicked();
    void on_removeButton_clicked();
    void updateUndo();
    void on_undoButton_clicked();
    void on_colorByDefButton_clicked();
    void on_redoButton_clicked();
    void closeEvent(QCloseEvent* event) override;
    void on_cancelButton_clicked();
    void on_doneButton_clicked();

private:
    enum Tab { Translate = 0, Rotate = 1, Scale = 2, InsertRemove = 3 };

    // One axis of one move tab.
    struct AxisControls
    {
        QLineEdit* value;
        QSlider* slider;
        QLineEdit* min;
        QLineEdit* max;
        QCheckBox* slave;
    };

    // A volume's lattice at the last load, for Cancel.
    struct SavedVolume
    {
        DeformVolume* volume;
        std::unique_ptr<VolumeSnapshot> snapshot;
    };

    void sliderMoved(Tab tab, int axis, int position);
    void rangeChanged(Tab tab, int axis);
    void valueEntered(Tab tab, int axis);
    // Moves every selected point from its base position by the tab's offset, angle or factor
    // on the axis, with the Slave boxes when they count.
    void moveSelected(Tab tab, int axis, float amount, bool useSlaves);
    // Every volume's bound points follow, the current volume's display is rebuilt, the view renders.
    void updateChain(bool resetClippingRange);
    void refreshAfterPlaneEdit();
    // Undo (false) or redo (true) on the current volume, then everything follows.
    void stepHistory(bool forward);
    void endEditing();
    // True when the tree holds the volume's planes by name and point count, as fillPlaneTree
    // makes them (the point items follow from the dimensions).
    bool showsPlanesOf(const DeformVolume* volume) const;
    void clearPlaneTree();

    AxisControls controls[3][3];
    std::vector<SavedVolume> savedVolumes;
};
