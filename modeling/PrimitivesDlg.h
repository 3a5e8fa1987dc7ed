#pragma once

#include "ui_PrimitivesDialog.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <vector>

class ControlPointSpline;
class QCloseEvent;
class QLineEdit;
class SetCPCoordsDlg;
class TopoDS_Shape;

// Set while the primitive-solid dialog is open: it takes the view's presses first.
extern bool g_primitivesDlgActive;

// The non-modal dialog that makes CAD solids (box, sphere, cylinder, cone, torus) from typed
// values, each a new CAD group under a name no CAD group bears yet, and a pipe face along a
// spline edited in the 3-D view.
class PrimitivesDlg : public QDialog
{
    Q_OBJECT
public:
    explicit PrimitivesDlg(QWidget* parent = nullptr, Qt::WindowFlags f = {});

    // Marks the dialog active, drops a spline left from before and shows the first page.
    void activate();
    // The text, or the text followed by (2), (3), ..., the first name no CAD group bears.
    static QString uniqueGroupName(const QString& text);

    Ui::PrimitivesDialog ui;
    // The pipe path while the pipe page is in use; owned.
    ControlPointSpline* mySpline = nullptr;

public slots:
    void on_boxButton_clicked();
    void on_createBoxButton_clicked();
    void on_sphereButton_clicked();
    void on_createSphereButton_clicked();
    void on_cylinderButton_clicked();
    void on_createCylinderButton_clicked();
    void on_coneButton_clicked();
    void on_createConeButton_clicked();
    void on_torusButton_clicked();
    void on_createTorusButton_clicked();
    void on_pipeButton_clicked();
    void on_createPipeButton_clicked();
    // A left press at a display point: a press on the curve inserts a point there (and is not
    // taken); a press on a marker starts dragging that point and is taken (true).
    bool leftMouseButton_Pressed(int x, int y);
    // Inserts the world point between the two points whose stretch of the curve lies nearest.
    void insertNewSplinePoint(double* xyz);
    // A right press on a marker opens the coordinates dialog of that point (true).
    bool rightMouseButton_Pressed(int x, int y);
    // Takes the spline out of the view, closes its coordinates dialogs and deletes it; no render.
    void deleteMySpline();
    void on_mainMenuButton_clicked();
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void on_closeButton_clicked();

private:
    // Makes the solid by the builder (only when the values are valid) and adds it as a group
    // named from the edit; a failure is reported and adds nothing.
    void addSolid(const QString& kind, bool valid, const std::function<TopoDS_Shape()>& build,
                  const QLineEdit* nameEdit);
    // Picks the spline's actors at the display point. A hit on the curve inserts a point there
    // when insertOnCurve is set. Returns the index of the point nearest to a hit on the
    // markers, or -1 when no marker was hit.
    int pickedMarker(int x, int y, double position[3], bool insertOnCurve);

    std::vector<QPointer<SetCPCoordsDlg>> coordsDialogs;
};
