/*
 * A dialog that shows the cutting plane's present origin and normal and changes the plane when
 * Done is pressed.
 */
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Places the cutting plane at a typed origin and normal.
class setCuttingPlaneLocationDlg : public QDialog
{
    Q_OBJECT
public:
    explicit setCuttingPlaneLocationDlg(QWidget* parent = nullptr);

    QLabel* originLabel = nullptr;
    QLabel* normalLabel = nullptr;
    QLineEdit* originXEdit = nullptr;
    QLineEdit* originYEdit = nullptr;
    QLineEdit* originZEdit = nullptr;
    QLineEdit* normalXEdit = nullptr;
    QLineEdit* normalYEdit = nullptr;
    QLineEdit* normalZEdit = nullptr;
    QPushButton* doneButton = nullptr;

public slots:
    // Applies all six fields, edited or not, then closes the dialog as accepted.
    void donePressed();
};
