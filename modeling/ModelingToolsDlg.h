#pragma once

#include "ui_ModelingToolsDialog.h"

#include <QDialog>
#include <TopoDS_Shape.hxx>
#include <vtkSmartPointer.h>

class QCloseEvent;
class vtkActor;
class vtkAxisHandleWidget;
class vtkPlane;

// Set while the modelling tools dialog is open; the CAD document then keeps its part labels current.
extern bool g_modelingToolsDlgActive;
// The Part and the Tool of the subtract page: the shapes of the CAD items chosen as operands.
extern TopoDS_Shape g_partShape;
extern TopoDS_Shape g_toolShape;

// The non-modal dialog that builds new CAD from what the documents hold: wires from a section
// of the visible regions by a cutting plane, prisms and revolutions of selected CAD faces and
// wires, and the fuse, cut and intersection of selected CAD items. A main menu of icon buttons
// leads to one page per operation.
class ModelingToolsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit ModelingToolsDlg(QWidget* parent = nullptr, Qt::WindowFlags f = {});

    // Marks the dialog active and shows the main menu.
    void activate();

    Ui::ModelingToolsDialog ui;
    // The revolution axis arrow in the overlay renderer, or null.
    vtkSmartPointer<vtkActor> rotateVectorActor;

public slots:
    void on_wireCuttingPlaneButton_clicked();
    void on_createWireButton_clicked();
    void on_prismMenuButton_clicked();
    void on_prismButton_clicked();
    void on_revolveMenuButton_clicked();
    void on_revolveButton_clicked();
    void drawRotateVector();
    void on_loftMenuButton_clicked();
    void on_fuseOpButton_clicked();
    void on_fuseButton_clicked();
    void on_subtractOpButton_clicked();
    void on_subtractButton_clicked();
    void on_switchButton_clicked();
    void on_intersectOpButton_clicked();
    void on_intersectButton_clicked();
    void on_mainMenuButton_clicked();
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void on_closeButton_clicked();

public:
    // On the subtract page: the first selected CAD item (groups before loose regions, in
    // document order) becomes the Part, the second the Tool, in the labels and in
    // g_partShape and g_toolShape.
    void updatePartToolLabels();

private:
    enum class Boolean { Fuse, Cut, Common };

    // Part and Tool from the present selection, exchanged when the user swapped them.
    void choosePartAndTool();
    // The shapes of the first and the last selected CAD items; false when fewer than two are selected.
    static bool firstAndLastSelected(TopoDS_Shape& first, TopoDS_Shape& last);
    // The result of the Boolean on the two shapes; null when the kernel fails.
    static TopoDS_Shape combine(Boolean kind, const TopoDS_Shape& a, const TopoDS_Shape& b);
    // Adds the result of the Boolean as a group of that name, or reports why there is none.
    void addBooleanResult(Boolean kind, const TopoDS_Shape& a, const TopoDS_Shape& b, const QString& name);
    // Fuse or intersect of the first and the last selected CAD items.
    void combineFirstAndLast(Boolean kind, const QString& name, const QString& verb);
    void removeRotateVector();
    // Takes this dialog's own cutting plane and its widget out of the view, if they are up.
    void removeCuttingPlane();

    bool partToolSwapped = false;
    // The plane and widget this dialog put into the view; held so that no other can take their place unnoticed.
    vtkSmartPointer<vtkPlane> ownClipPlane;
    vtkSmartPointer<vtkAxisHandleWidget> ownPlaneWidget;
};
