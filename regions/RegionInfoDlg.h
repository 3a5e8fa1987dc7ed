#pragma once

#include "ui_RegionInfoDialog.h"

#include <QDialog>

class Region;
class RegionGroup;

// A read-only window telling what a region or group is: its kind and counts,
// a CAD face's surface type, a wire's length and number of edges.
class RegionInfoDlg : public QDialog
{
    Q_OBJECT
public:
    explicit RegionInfoDlg(Region* region, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    explicit RegionInfoDlg(RegionGroup* group, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~RegionInfoDlg() override;

    Ui::RegionInfoDialog ui;

public slots:
    void closeEvent(QCloseEvent* event) override;
};
