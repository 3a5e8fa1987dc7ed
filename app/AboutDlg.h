#pragma once

#include "ui_AboutDialog.h"

#include <QDialog>

// The About box: logo, name and version, build date, and the library versions built with.
class AboutDlg : public QDialog, public Ui::AboutDialog
{
    Q_OBJECT
public:
    explicit AboutDlg(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

protected:
    void closeEvent(QCloseEvent* event) override;

public slots:
    void on_closeButton_clicked();
};
