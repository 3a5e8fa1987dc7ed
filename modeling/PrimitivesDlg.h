#pragma once

#include <QDialog>

class ControlPointSpline;

// Set while the primitive-solid dialog is open: it takes the view's presses first.
extern bool g_primitivesDlgActive;

// The primitive-solid dialog, with the spline along which a pipe is swept.
class PrimitivesDlg : public QDialog
{
    Q_OBJECT
public:
    explicit PrimitivesDlg(QWidget* parent = nullptr, Qt::WindowFlags f = {});

    void activate();
    // Offers a left press at a display point; true when it grabbed a spline point,
    // which then follows the pointer until the release.
    bool leftMouseButton_Pressed(int x, int y);
    // Offers a right press; true when it was taken.
    bool rightMouseButton_Pressed(int x, int y);

    ControlPointSpline* spline = nullptr;

protected:
    void done(int result) override;

private:
    // The index of the spline point whose marker is at the display point, or -1.
    int pickedPoint(int x, int y) const;
};
