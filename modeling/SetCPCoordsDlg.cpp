/*
 * Edits one control point of a spline as text, or takes the point out, and then has the curve
 * refitted and the view redrawn. The dialog keeps a raw spline pointer and an index rather than a
 * copy of the point, so both button slots ask pointExists() again before they touch the list. The
 * spline must outlive the dialog, because a non-null pointer does not tell whether the object
 * still lives.
 */
#include "modeling/SetCPCoordsDlg.h"

#include "app/MainWindowAccess.h"
#include "modeling/ControlPointSpline.h"
#include "modeling/ModelingHelpers.h"

#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The point is read here without a check, so the caller must pass a live spline and an index
// inside its list.
SetCPCoordsDlg::SetCPCoordsDlg(QWidget* parent, ControlPointSpline* spline, int index)
    : QDialog(parent)
    , index(index)
    , spline(spline)
{
    const QPoint corner = QCursor::pos();
    setGeometry(corner.x(), corner.y(), 400, 100);
    setWindowTitle("Set Coords");
    xLabel = new QLabel(tr("  X"));
    yLabel = new QLabel(tr("  Y"));
    zLabel = new QLabel(tr("  Z"));
    const ControlPointSpline::Point& point = spline->points[static_cast<size_t>(index)];
    xEdit = new QLineEdit(QString::number(point[0], 'g', 6));
    yEdit = new QLineEdit(QString::number(point[1], 'g', 6));
    zEdit = new QLineEdit(QString::number(point[2], 'g', 6));
    deleteButton = new QPushButton(tr("Delete Point"));
    okButton = new QPushButton(tr("OK"));
    okButton->setDefault(true);

    auto* coordinates = new QHBoxLayout;
    for (QWidget* widget : {static_cast<QWidget*>(xLabel), static_cast<QWidget*>(xEdit),
                            static_cast<QWidget*>(yLabel), static_cast<QWidget*>(yEdit),
                            static_cast<QWidget*>(zLabel), static_cast<QWidget*>(zEdit)})
        coordinates->addWidget(widget);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(100);
    buttons->addWidget(deleteButton);
    buttons->addStretch(100);
    buttons->addWidget(okButton);
    auto* rows = new QVBoxLayout(this);
    rows->addLayout(coordinates);
    rows->addLayout(buttons);

    connect(deleteButton, &QPushButton::clicked, this, &SetCPCoordsDlg::removePressed);
    connect(okButton, &QPushButton::clicked, this, &SetCPCoordsDlg::OKPressed);
}

bool SetCPCoordsDlg::pointExists() const
{
    return spline && index >= 0 && index < static_cast<int>(spline->points.size());
}

void SetCPCoordsDlg::refitSpline()
{
    spline->fitCurve();
    spline->updateActors();
    renderView();
}

void SetCPCoordsDlg::removePressed()
{
    if (!pointExists()) {
        accept();
        return;
    }
    // A curve needs two points, so with two left the request is refused, and the return leaves the
    // dialog open for another choice.
    if (spline->points.size() <= 2) {
        showErrorBox("You can't remove that point");
        return;
    }
    spline->points.erase(spline->points.begin() + index);
    refitSpline();
    accept();
}

void SetCPCoordsDlg::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Closing the window ends with the Accepted result too, but leaves the coordinates unwritten.
    accept();
}

void SetCPCoordsDlg::OKPressed()
{
    if (pointExists()) {
        ControlPointSpline::Point& point = spline->points[static_cast<size_t>(index)];
        point = {fieldValue(xEdit), fieldValue(yEdit), fieldValue(zEdit)};
        refitSpline();
    }
    accept();
}
