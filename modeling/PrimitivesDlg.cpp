#include "modeling/PrimitivesDlg.h"

#include "app/InteractorStyleTovaline.h"
#include "app/MyQVTKWidget.h"
#include "modeling/ControlPointSpline.h"

#include <vtkAssembly.h>
#include <vtkCellPicker.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

bool g_primitivesDlgActive = false;

PrimitivesDlg::PrimitivesDlg(QWidget* parent, Qt::WindowFlags f)
    : QDialog(parent, f)
{
}

void PrimitivesDlg::activate()
{
    g_primitivesDlgActive = true;
}

void PrimitivesDlg::done(int result)
{
    g_primitivesDlgActive = false;
    QDialog::done(result);
}

int PrimitivesDlg::pickedPoint(int x, int y) const
{
    vtkNew<vtkCellPicker> picker;
    picker->SetTolerance(0.002);
    if (!picker->Pick(x, y, 0.0, g_mainWidget->overlayRenderer) || !spline->pointsAssembly
        || picker->GetAssembly() != spline->pointsAssembly)
        return -1;
    const double* hit = picker->GetPickPosition();
    int nearest = -1;
    double nearestDistance = 0.0;
    for (size_t i = 0; i < spline->points.size(); ++i) {
        const auto& p = spline->points[i];
        const double d = (p[0] - hit[0]) * (p[0] - hit[0]) + (p[1] - hit[1]) * (p[1] - hit[1])
            + (p[2] - hit[2]) * (p[2] - hit[2]);
        if (nearest < 0 || d < nearestDistance) {
            nearest = static_cast<int>(i);
            nearestDistance = d;
        }
    }
    return nearest;
}

bool PrimitivesDlg::leftMouseButton_Pressed(int x, int y)
{
    if (!spline || !g_mainWidget)
        return false;
    const int index = pickedPoint(x, y);
    if (index < 0)
        return false;
    spline->selectedIndex = index;
    g_mainWidget->interactorStyle->draggedSpline = spline;
    spline->updateActors();
    g_mainWidget->renderWindow()->Render();
    return true;
}

bool PrimitivesDlg::rightMouseButton_Pressed(int, int)
{
    return false;
}
