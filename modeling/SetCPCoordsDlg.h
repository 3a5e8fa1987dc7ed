#pragma once

#include <QDialog>

class ControlPointSpline;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// The small non-modal dialog that sets one spline point's coordinates or deletes the point.
// The primitives dialog closes it before the spline goes.
class SetCPCoordsDlg : public QDialog
{
    Q_OBJECT
public:
    SetCPCoordsDlg(QWidget* parent, ControlPointSpline* spline, int index);

    QLabel* xLabel;
    QLabel* yLabel;
    QLabel* zLabel;
    QLineEdit* xEdit;
    QLineEdit* yEdit;
    QLineEdit* zEdit;
    QPushButton* okButton;
    QPushButton* deleteButton;
    int index;
    ControlPointSpline* spline;

private slots:
    void removePressed();
    void closeEvent(QCloseEvent* event) override;
    void OKPressed();

private:
    // Whether the point the dialog was opened for is still there.
    bool pointExists() const;
    void refitSpline();
};
