#pragma once

#include <QDialog>

// True while the volume editor edits control points.
extern bool g_volumeEditMode;

// The volume editor: moves, rotates and scales control points of the current volume.
class ModifyVolumeDlg : public QDialog
{
    Q_OBJECT
public:
    explicit ModifyVolumeDlg(QWidget* parent = nullptr);

public slots:
    void on_doneButton_clicked();
};
