#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class volumeBuilderDlg;

// Asks how many planes the builder inserts before its current plane.
class numInsertPlanesDlg : public QDialog
{
    Q_OBJECT
public:
    explicit numInsertPlanesDlg(QWidget* parent = nullptr);

    QLabel* label;
    QLineEdit* lineEdit;
    QPushButton* okButton;
    QPushButton* cancelButton;
    volumeBuilderDlg* owner = nullptr;

private slots:
    void okPressed();
};
