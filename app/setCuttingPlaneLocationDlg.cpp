/*
 * Lets the user type where the cutting plane lies and which way it faces. The constructor builds
 * the fields and fills them from the widget's present matrix; Done applies the typed normal and
 * origin to the widget, redraws and closes the dialog. Both ways work from planeOrigin and
 * planeNormal of g_mainWidget, so the main widget must exist first.
 */
#include "app/setCuttingPlaneLocationDlg.h"

#include "app/InteractorStyleTovaline.h"
#include "app/MyQVTKWidget.h"
#include "app/vtkAxisHandleWidget.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>

setCuttingPlaneLocationDlg::setCuttingPlaneLocationDlg(QWidget* parent)
    : QDialog(parent)
{
    // The right press that opened the dialog has no release to come.
    g_mainWidget->interactorStyle->rightDown = false;
    setWindowTitle("Set Cutting Plane Location");

    originLabel = new QLabel("Origin: ", this);
    normalLabel = new QLabel("Normal: ", this);
    // The origin fields come first and the normal fields after them, so the last loop can fill
    // edits[k] and edits[k + 3] together.
    QLineEdit** edits[6] = {&originXEdit, &originYEdit, &originZEdit,
                            &normalXEdit, &normalYEdit, &normalZEdit};
    for (QLineEdit** edit : edits)
        *edit = new QLineEdit(this);
    doneButton = new QPushButton("Done", this);

    auto* originRow = new QHBoxLayout;
    originRow->addWidget(originLabel);
    originRow->addWidget(originXEdit);
    originRow->addWidget(originYEdit);
    originRow->addWidget(originZEdit);
    auto* normalRow = new QHBoxLayout;
    normalRow->addWidget(normalLabel);
    normalRow->addWidget(normalXEdit);
    normalRow->addWidget(normalYEdit);
    normalRow->addWidget(normalZEdit);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(100);
    buttonRow->addWidget(doneButton);
    auto* rows = new QVBoxLayout(this);
    rows->addLayout(originRow);
    rows->addLayout(normalRow);
    rows->addLayout(buttonRow);

    // The plane as the widget now shows it; the normal carries the widget's scale.
    vtkNew<vtkMatrix4x4> m;
    g_mainWidget->cuttingPlaneWidget->axesActor->GetMatrix(m);
    const float* planeOrigin = g_mainWidget->planeOrigin;
    const float* planeNormal = g_mainWidget->planeNormal;
    // Both points have w = 1, so both take the matrix's translation, which drops out of their
    // difference. With a scale of 2 and a shift of 5 in x, origin 0 and normal (1, 0, 0) give 5
    // and 7, shown as origin 5 and normal 2.
    const double base[4] = {planeOrigin[0], planeOrigin[1], planeOrigin[2], 1.0};
    const double tip[4] = {planeOrigin[0] + planeNormal[0], planeOrigin[1] + planeNormal[1],
                           planeOrigin[2] + planeNormal[2], 1.0};
    double origin[4], end[4];
    m->MultiplyPoint(base, origin);
    m->MultiplyPoint(tip, end);
    for (int k = 0; k < 3; ++k) {
        (*edits[k])->setText(QString::number(origin[k], 'g', 6));
        (*edits[k + 3])->setText(QString::number(end[k] - origin[k], 'g', 6));
    }

    setGeometry(QRect(QCursor::pos(), QSize(300, 100)));
    connect(doneButton, &QPushButton::clicked, this, &setCuttingPlaneLocationDlg::donePressed);
}

void setCuttingPlaneLocationDlg::donePressed()
{
    vtkAxisHandleWidget* widget = g_mainWidget->cuttingPlaneWidget;
    widget->OrientToNormal(normalXEdit->text().toFloat(), normalYEdit->text().toFloat(),
                           normalZEdit->text().toFloat());
    const float* planeOrigin = g_mainWidget->planeOrigin;
    // The offset is measured from planeOrigin, not from the position shown at opening: with
    // planeOrigin x at 2, a typed 5 gives 3.
    widget->Translate(originXEdit->text().toFloat() - planeOrigin[0],
                      originYEdit->text().toFloat() - planeOrigin[1],
                      originZEdit->text().toFloat() - planeOrigin[2]);
    widget->ScaleToCamera();
    g_mainWidget->renderWindow()->Render();
    accept();
}
