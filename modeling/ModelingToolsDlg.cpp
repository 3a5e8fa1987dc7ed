/*
 * Leads the user through the dialog's pages, keeps the Part and the Tool of the subtract page, and
 * clears the dialog's aids out of the view. Page 0 is the main menu and the menu buttons switch to
 * the operation pages. Both the return to the menu and the closing of the dialog remove the axis
 * arrow and the cutting plane before rendering. The close button, the window's close event and
 * reject all end in on_closeButton_clicked, so the cleanup stands in one place.
 */
#include "modeling/ModelingToolsDlg.h"

#include "app/MainWindowAccess.h"
#include "app/MyApplication.h"
#include "app/MyQVTKWidget.h"
#include "app/vtkAxisHandleWidget.h"
#include "modeling/ModelingHelpers.h"
#include "regions/CadDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <QCloseEvent>
#include <vtkActor.h>
#include <vtkMapper.h>
#include <vtkPlane.h>
#include <vtkPlaneCollection.h>
#include <vtkRenderer.h>

#include <iostream>

bool g_modelingToolsDlgActive = false;
// Both are rewritten together by choosePartAndTool; null means that the operand is not selected.
TopoDS_Shape g_partShape;
TopoDS_Shape g_toolShape;

namespace {

const QString partPrefix = "Part:  ";
const QString toolPrefix = "Tool:  ";

const char* const groupBoxStyle =
    "QGroupBox {background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #E0E0E0, stop: 1 #FFFFFF);"
    " border: 2px solid gray; border-radius: 5px; margin-top: 1ex;}"
    " QGroupBox::title {subcontrol-origin: margin; subcontrol-position: top center; padding: 0 10px;"
    " background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #103EBE, stop: 1 #FFFFFF);}";

QIcon imageIcon(const char* file, const QSize& size)
{
    QIcon icon;
    icon.addFile(QString(":/Karvello/images/") + file, size);
    return icon;
}

QPixmap imagePixmap(const char* file)
{
    return QPixmap(QString(":/Karvello/images/") + file);
}

void removeClippingPlane(vtkActor* actor, vtkPlane* plane)
{
    if (!actor || !actor->GetMapper())
        return;
    // A mapper that was never given a clipping plane may have no collection at all.
    vtkPlaneCollection* planes = actor->GetMapper()->GetClippingPlanes();
    if (planes && planes->IsItemPresent(plane))
        actor->GetMapper()->RemoveClippingPlane(plane);
}

} // namespace

ModelingToolsDlg::ModelingToolsDlg(QWidget* parent, Qt::WindowFlags f)
    : QDialog(parent, f)
{
    // Creates the widgets, so it comes before any other use of ui. It also connects the slots
    // named on_<widget>_clicked by their names: renaming a button or its slot on one side alone
    // breaks the link without a compile error.
    ui.setupUi(this);
    ui.stackedWidget->setCurrentIndex(0);
    ui.stackedWidget->setStyleSheet(groupBoxStyle);
    const QSize menuIcon(128, 80);
    ui.wireCuttingPlaneButton->setIcon(imageIcon("crossSection64.png", menuIcon));
    ui.wireCuttingPlaneButton->setIconSize(QSize(64, 55));
    ui.prismMenuButton->setIcon(imageIcon("Prism64.png", menuIcon));
    ui.sweepMenuButton->setIcon(imageIcon("Sweep64.png", menuIcon));
    ui.revolveMenuButton->setIcon(imageIcon("Revolve64.png", menuIcon));
    ui.loftMenuButton->setIcon(imageIcon("Loft64.png", menuIcon));
    for (QPushButton* button : {ui.prismMenuButton, ui.sweepMenuButton, ui.revolveMenuButton, ui.loftMenuButton})
        button->setIconSize(QSize(64, 61));
    ui.fuseOpButton->setIcon(imageIcon("union64.png", menuIcon));
    ui.subtractOpButton->setIcon(imageIcon("subtract64.png", QSize(64, 40)));
    ui.intersectOpButton->setIcon(imageIcon("intersect64.png", menuIcon));
    for (QPushButton* button : {ui.fuseOpButton, ui.subtractOpButton, ui.intersectOpButton})
        button->setIconSize(QSize(64, 40));
    ui.switchButton->setIcon(imageIcon("switch32.png", QSize(32, 32)));
    ui.switchButton->setIconSize(QSize(32, 32));
    ui.prismImgLabel->setPixmap(imagePixmap("Prism64.png"));
    ui.revolveImgLabel->setPixmap(imagePixmap("Revolve64.png"));
    ui.fuseImageLabel->setPixmap(imagePixmap("union64.png"));
    ui.subtractImageLabel->setPixmap(imagePixmap("subtract64.png"));
    ui.intersectImageLabel->setPixmap(imagePixmap("intersect64.png"));
    ui.sweepMenuButton->setEnabled(false);
    ui.loftMenuButton->setEnabled(false);
    // Redraws the axis arrow at every change of a field. Connected after setupUi, so that filling
    // in the form's initial texts does not draw an arrow.
    for (QLineEdit* edit : {ui.xRotPntEdit, ui.yRotPntEdit, ui.zRotPntEdit, ui.xRotVecEdit, ui.yRotVecEdit,
                            ui.zRotVecEdit})
        connect(edit, &QLineEdit::textChanged, this, &ModelingToolsDlg::drawRotateVector);
}

void ModelingToolsDlg::activate()
{
    g_modelingToolsDlgActive = true;
    ui.stackedWidget->setCurrentIndex(0);
}

void ModelingToolsDlg::on_prismMenuButton_clicked()
{
    ui.stackedWidget->setCurrentIndex(2);
}

void ModelingToolsDlg::on_revolveMenuButton_clicked()
{
    ui.stackedWidget->setCurrentIndex(3);
    // The fields may hold an axis already, and no text change would announce it.
    drawRotateVector();
}

void ModelingToolsDlg::on_loftMenuButton_clicked()
{
    std::cerr << "loft Menu clicked\n";
}

void ModelingToolsDlg::on_fuseOpButton_clicked()
{
    ui.stackedWidget->setCurrentIndex(4);
}

void ModelingToolsDlg::on_subtractOpButton_clicked()
{
    // The page has to change first, because updatePartToolLabels does nothing unless page 5 is
    // showing.
    ui.stackedWidget->setCurrentIndex(5);
    updatePartToolLabels();
}

void ModelingToolsDlg::on_intersectOpButton_clicked()
{
    ui.stackedWidget->setCurrentIndex(6);
}

void ModelingToolsDlg::updatePartToolLabels()
{
    if (ui.stackedWidget->currentIndex() != 5)
        return;
    // A fresh choice starts in document order again. The switch and subtract buttons call
    // choosePartAndTool directly, which keeps the user's exchange.
    partToolSwapped = false;
    choosePartAndTool();
}

void ModelingToolsDlg::choosePartAndTool()
{
    // Filled locally and copied out at the end, so an operand that is no longer selected becomes
    // null instead of keeping its old shape.
    TopoDS_Shape shapes[2];
    QString names[2];
    int chosen = 0;
    auto consider = [&](bool selected, const TopoDS_Shape& shape, const QString& name) {
        // Items after the second are ignored, unlike in firstAndLastSelected, where the last one
        // wins.
        if (selected && chosen < 2) {
            shapes[chosen] = shape;
            names[chosen] = name;
            ++chosen;
        }
    };
    const CadDocWidget* cad = g_mainWindow->cadDoc;
    for (const RegionGroup* group : cad->groups)
        consider(group->selected, group->shape, group->name);
    for (const Region* region : cad->regions)
        consider(region->selected, region->shape, region->name);
    // With group A and loose region B selected, the exchange makes B the Part and A the Tool. A
    // single item stays the Part, whatever the flag says.
    if (partToolSwapped && chosen == 2) {
        std::swap(shapes[0], shapes[1]);
        std::swap(names[0], names[1]);
    }
    g_partShape = shapes[0];
    g_toolShape = shapes[1];
    ui.partLabel->setText(chosen > 0 ? partPrefix + names[0] : "Part:  Not Selected");
    ui.toolLabel->setText(chosen > 1 ? toolPrefix + names[1] : "Tool:  Not Selected");
}

void ModelingToolsDlg::on_switchButton_clicked()
{
    if (g_partShape.IsNull() || g_toolShape.IsNull())
        return;
    // Only the flag is turned; choosing again then updates shapes and labels together.
    partToolSwapped = !partToolSwapped;
    choosePartAndTool();
}

void ModelingToolsDlg::removeRotateVector()
{
    // Callers need not know whether an arrow is up, and the main widget is not touched without
    // one.
    if (!rotateVectorActor)
        return;
    g_mainWidget->overlayRenderer->RemoveActor(rotateVectorActor);
    rotateVectorActor = nullptr;
}

void ModelingToolsDlg::removeCuttingPlane()
{
    // The view's plane is removed only if it is still the one this dialog put there; a plane set
    // by something else in the meantime stays.
    if (ownClipPlane && g_mainWidget->clipPlane == ownClipPlane) {
        // The plane is attached to the mappers of each region's surface and edges, so clearing the
        // view's pointer alone would leave the regions cut.
        for (Region* region : g_mainWindow->getRegionList()) {
            removeClippingPlane(region->actor, ownClipPlane);
            removeClippingPlane(region->edgeActor, ownClipPlane);
        }
        g_mainWidget->clipPlane = nullptr;
    }
    if (ownPlaneWidget && g_mainWidget->cuttingPlaneWidget == ownPlaneWidget) {
        // Switched off while the view still refers to it.
        ownPlaneWidget->SetEnabled(0);
        // Gives up the view's reference; ownPlaneWidget still holds the widget until it is reset
        // below.
        g_mainWidget->cuttingPlaneWidget->Delete();
        g_mainWidget->cuttingPlaneWidget = nullptr;
    }
    // The action is enabled again only if this dialog had a plane or widget of its own, even one
    // that has since been replaced in the view.
    if (ownClipPlane || ownPlaneWidget)
        g_mainWindow->cuttingPlaneAction->setEnabled(true);
    ownClipPlane = nullptr;
    ownPlaneWidget = nullptr;
}

void ModelingToolsDlg::on_mainMenuButton_clicked()
{
    removeRotateVector();
    removeCuttingPlane();
    ui.stackedWidget->setCurrentIndex(0);
    renderView();
}

void ModelingToolsDlg::closeEvent(QCloseEvent* event)
{
    event->accept();
    on_closeButton_clicked();
}

void ModelingToolsDlg::reject()
{
    // Escape arrives here in a QDialog; the default would hide the dialog and leave the arrow and
    // the cutting plane in the view.
    on_closeButton_clicked();
}

void ModelingToolsDlg::on_closeButton_clicked()
{
    g_modelingToolsDlgActive = false;
    removeRotateVector();
    removeCuttingPlane();
    // Comes after both removals, so that the view shows neither aid once the dialog is gone.
    renderView();
    accept();
}
