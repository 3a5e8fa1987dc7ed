#pragma once

#include <QDialog>

// True from the builder's setup until its Done or Cancel: the Ctrl key feeds the builder.
extern bool g_volumeBuilderActive;

// Builds a deformation volume over the visible scene or through a series of cutting planes.
class volumeBuilderDlg : public QDialog
{
    Q_OBJECT
public:
    explicit volumeBuilderDlg(QWidget* parent = nullptr);

public slots:
    void setup();
    void ctrlKeyPressed();
};
