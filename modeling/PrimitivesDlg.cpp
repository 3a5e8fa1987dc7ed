/*
 * Makes box, sphere, cylinder, cone and torus solids from typed values and adds each to the CAD
 * document as a group. Each create slot reads its fields, decides whether the values are usable
 * and hands a builder to addSolid, which runs it, checks the shape, finds a free name and reports
 * failure. Page 0 of the stacked widget is the menu and pages 1 to 5 belong to the solids. The
 * close button, the window's close event and reject() all end in on_closeButton_clicked, which
 * clears the active flag and deletes the pipe spline.
 */
#include "modeling/PrimitivesDlg.h"

#include "app/InteractorStyleTovaline.h"
#include "app/MainWindowAccess.h"
#include "app/MyQVTKWidget.h"
#include "modeling/ControlPointSpline.h"
#include "modeling/ModelingHelpers.h"
#include "modeling/SetCPCoordsDlg.h"
#include "regions/CadDocWidget.h"
#include "regions/RegionGroup.h"

#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <Precision.hxx>
#include <QCloseEvent>
#include <QDoubleValidator>
#include <Standard_Failure.hxx>
#include <gp_Ax2.hxx>

#include <algorithm>
#include <cmath>

// Constructing or showing the dialog does not set this; activate() does, so it has to be called
// each time the dialog is opened.
bool g_primitivesDlgActive = false;

namespace {

const char* const imagePrefix = ":/Karvello/images/";

// Confusion() is 1e-7, so a size of 1e-8 is refused just like zero or a negative one.
bool positive(double value)
{
    return value > Precision::Confusion();
}

// The axes of every cylinder and cone: on the origin along +Y.
gp_Ax2 standingAxes()
{
    // Only the main direction is given, so gp_Ax2 picks the X direction itself, and a partial
    // solid starts its sweep from there.
    return gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0));
}

TopoDS_Shape standingCylinder(double radius, double height, bool full, double angle)
{
    // The angle is ignored for a full turn, which uses the constructor without one.
    return full ? builtShape(BRepPrimAPI_MakeCylinder(standingAxes(), radius, height))
                : builtShape(BRepPrimAPI_MakeCylinder(standingAxes(), radius, height, angle));
}

} // namespace

PrimitivesDlg::PrimitivesDlg(QWidget* parent, Qt::WindowFlags f)
    : QDialog(parent, f)
{
    // Must come first, because it creates the widgets used below. It also connects the
    // on_..._clicked slots by name, so renaming a button or a slot breaks the link without a
    // compile error.
    ui.setupUi(this);
    ui.stackedWidget->setCurrentIndex(0);
    // The validator sets no range: zero and negative numbers can be typed, and the create slots
    // have to test for them.
    auto* validator = new QDoubleValidator(this);
    for (QLineEdit* edit : {ui.startXEdit, ui.startYEdit, ui.startZEdit, ui.endXEdit, ui.endYEdit, ui.endZEdit,
                            ui.sphereXEdit, ui.sphereYEdit, ui.sphereZEdit, ui.sphereRadiusEdit, ui.cylRadiusEdit,
                            ui.cylHeightEdit, ui.coneTopRadiusEdit, ui.coneBottomRadiusEdit, ui.coneHeightEdit,
                            ui.torusRRadiusEdit, ui.torusTRadiusEdit})
        edit->setValidator(validator);
    // Pages and images are matched by index, so both lists must keep the same order and length.
    const std::pair<QPushButton*, QLabel*> pages[] = {
        {ui.boxButton, ui.boxImageLabel},         {ui.sphereButton, ui.sphereImageLabel},
        {ui.cylinderButton, ui.cylinderImageLabel}, {ui.coneButton, ui.coneImageLabel},
        {ui.torusButton, ui.torusImageLabel},     {ui.pipeButton, ui.pipeImageLabel}};
    const char* const images[] = {"cube64.png", "sphere64.png", "cylinder64.png", "cone64.png", "torus64.png",
                                  "pipe64.png"};
    for (size_t i = 0; i < std::size(pages); ++i) {
        const QString path = QString(imagePrefix) + images[i];
        QIcon icon;
        icon.addFile(path, QSize(64, 64));
        pages[i].first->setIcon(icon);
        pages[i].first->setIconSize(QSize(64, 64));
        pages[i].second->setPixmap(QPixmap(path));
    }
}

void PrimitivesDlg::activate()
{
    g_primitivesDlgActive = true;
    // The view is rendered only when a spline was really removed.
    if (mySpline) {
        deleteMySpline();
        renderView();
    }
    ui.stackedWidget->setCurrentIndex(0);
}

QString PrimitivesDlg::uniqueGroupName(const QString& text)
{
    const std::vector<RegionGroup*>& groups = cadDocument()->groups;
    auto taken = [&groups](const QString& name) {
        return std::any_of(groups.begin(), groups.end(), [&name](const RegionGroup* g) { return g->name == name; });
    };
    QString name = text;
    // With "Box" and "Box(2)" taken, the loop tries number 2, then 3, and stops at "Box(3)". The
    // comparison is exact, so "box" would count as free.
    for (int number = 2; taken(name); ++number)
        name = QString("%1(%2)").arg(text).arg(number);
    return name;
}

void PrimitivesDlg::addSolid(const QString& kind, bool valid, const std::function<TopoDS_Shape()>& build,
                             const QLineEdit* nameEdit)
{
    // A null solid stands for every kind of failure: unusable values, a modeller exception or a
    // shape that fails the check. All of them lead to the one message below.
    TopoDS_Shape solid;
    if (valid) {
        try {
            // The builder is passed as a function so that it runs only for valid values and inside
            // this try. It runs before addSolid returns, which lets the callers capture their
            // locals by reference.
            solid = build();
            // Sizes far beyond the modeller's precision give shapes that only look like solids.
            if (!solid.IsNull() && !BRepCheck_Analyzer(solid).IsValid())
                solid.Nullify();
        } catch (const Standard_Failure&) {
            solid.Nullify();
        }
    }
    // The document is refreshed only after a group was added; on failure the view stays as it was.
    if (!appendCadGroup(solid, uniqueGroupName(nameEdit->text()))) {
        showErrorBox(QString("The %1 cannot be made from these values.").arg(kind));
        return;
    }
    refreshCadDocument();
    g_mainWidget->onFrontView();
}

void PrimitivesDlg::on_boxButton_clicked()
{
    ui.stackedWidget->setCurrentIndex(1);
}

void PrimitivesDlg::on_createBoxButton_clicked()
{
    const gp_Pnt p1(fieldValue(ui.startXEdit), fieldValue(ui.startYEdit), fieldValue(ui.startZEdit));
    const gp_Pnt p2(fieldValue(ui.endXEdit), fieldValue(ui.endYEdit), fieldValue(ui.endZEdit));
    // The corners may be given in any order, since only the distances count: (1,0,0) and (0,1,1)
    // make a unit box. Equal values on one axis would make it flat and are refused.
    const bool valid = positive(std::abs(p2.X() - p1.X())) && positive(std::abs(p2.Y() - p1.Y()))
        && positive(std::abs(p2.Z() - p1.Z()));
    addSolid("box", valid, [&] { return builtShape(BRepPrimAPI_MakeBox(p1, p2)); }, ui.boxNameEdit);
}

void PrimitivesDlg::on_sphereButton_clicked()
{
    ui.stackedWidget->setCurrentIndex(2);
}

void PrimitivesDlg::on_createSphereButton_clicked()
{
    const gp_Pnt centre(fieldValue(ui.sphereXEdit), fieldValue(ui.sphereYEdit), fieldValue(ui.sphereZEdit));
    const double radius = fieldValue(ui.sphereRadiusEdit);
    // Fullness is decided on the whole degrees of the spin box, which avoids comparing a converted
    // angle with a full turn.
    const bool full = ui.sphereSpinBox->value() == 360;
    const double angle = spinBoxAngle(ui.sphereSpinBox);
    addSolid("sphere", positive(radius), [&] {
        return full ? builtShape(BRepPrimAPI_MakeSphere(centre, radius))
                    : builtShape(BRepPrimAPI_MakeSphere(centre, radius, angle));
    }, ui.sphereNameEdit);
}

void PrimitivesDlg::on_cylinderButton_clicked()
{
    ui.stackedWidget->setCurrentIndex(3);
}

void PrimitivesDlg::on_createCylinderButton_clicked()
{
    const double radius = fieldValue(ui.cylRadiusEdit);
    const double height = fieldValue(ui.cylHeightEdit);
    const bool full = ui.cylinderSpinBox->value() == 360;
    const double angle = spinBoxAngle(ui.cylinderSpinBox);
    addSolid("cylinder", positive(radius) && positive(height),
             [&] { return standingCylinder(radius, height, full, angle); }, ui.cylinderNameEdit);
}

void PrimitivesDlg::on_coneButton_clicked()
{
    ui.stackedWidget->setCurrentIndex(4);
}

void PrimitivesDlg::on_createConeButton_clicked()
{
    const double top = fieldValue(ui.coneTopRadiusEdit);
    const double bottom = fieldValue(ui.coneBottomRadiusEdit);
    const double height = fieldValue(ui.coneHeightEdit);
    const bool full = ui.coneSpinBox->value() == 360;
    const double angle = spinBoxAngle(ui.coneSpinBox);
    // Equal radii, however typed, make a cylinder: the cone builder refuses them.
    const bool cylinder = std::abs(top - bottom) <= Precision::Confusion();
    // One radius may be zero, which gives a pointed cone, but not both. Top 0 and bottom 1 make a
    // cone, 1 and 1 a cylinder, 0 and 0 an error.
    const bool valid = positive(height) && top >= 0.0 && bottom >= 0.0 && positive(std::max(top, bottom));
    addSolid("cone", valid, [&] {
        if (cylinder)
            return standingCylinder(bottom, height, full, angle);
        // The bottom radius comes first: it lies at the origin, and the top radius lies at the
        // height along +Y.
        return full ? builtShape(BRepPrimAPI_MakeCone(standingAxes(), bottom, top, height))
                    : builtShape(BRepPrimAPI_MakeCone(standingAxes(), bottom, top, height, angle));
    }, ui.coneNameEdit);
}

void PrimitivesDlg::on_torusButton_clicked()
{
    ui.stackedWidget->setCurrentIndex(5);
}

void PrimitivesDlg::on_createTorusButton_clicked()
{
    const double ring = fieldValue(ui.torusRRadiusEdit);
    const double tube = fieldValue(ui.torusTRadiusEdit);
    const bool full = ui.torusRingSpinBox->value() == 360;
    const double angle = spinBoxAngle(ui.torusRingSpinBox);
    // A tube as wide as the ring or wider passes through the axis and intersects itself.
    addSolid("torus", positive(ring) && positive(tube) && tube < ring, [&] {
        // No axes are passed, so the torus lies around the Z axis, unlike the cylinders and cones.
        // A ring of 2 with a tube of 0.5 reaches out to 2.5 and leaves a hole of radius 1.5.
        return full ? builtShape(BRepPrimAPI_MakeTorus(ring, tube)) : builtShape(BRepPrimAPI_MakeTorus(ring, tube, angle));
    }, ui.torusNameEdit);
}

void PrimitivesDlg::deleteMySpline()
{
    // These dialogs were given the spline's pointer, so they are closed before it is deleted. The
    // QPointer is null for a dialog that is already gone.
    for (const QPointer<SetCPCoordsDlg>& dialog : coordsDialogs)
        if (dialog)
            dialog->close();
    coordsDialogs.clear();
    if (!mySpline)
        return;
    mySpline->clear();
    // A drag may still be under way; without this reset the interactor style would keep a dangling
    // pointer.
    if (g_mainWidget && g_mainWidget->interactorStyle->draggedSpline == mySpline)
        g_mainWidget->interactorStyle->draggedSpline = nullptr;
    delete mySpline;
    // The null pointer makes a second call harmless; several slots call this without checking
    // first.
    mySpline = nullptr;
}

void PrimitivesDlg::on_mainMenuButton_clicked()
{
    deleteMySpline();
    renderView();
    ui.stackedWidget->setCurrentIndex(0);
}

void PrimitivesDlg::closeEvent(QCloseEvent* event)
{
    event->accept();
    on_closeButton_clicked();
}

void PrimitivesDlg::reject()
{
    // Escape arrives here. QDialog::reject() is not called, so the dialog's result is Accepted
    // however it is closed.
    on_closeButton_clicked();
}

void PrimitivesDlg::on_closeButton_clicked()
{
    // The flag is cleared and the spline removed before the render, so the last picture no longer
    // shows the path.
    g_primitivesDlgActive = false;
    deleteMySpline();
    renderView();
    QDialog::accept();
}
