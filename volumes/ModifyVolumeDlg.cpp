#include "volumes/ModifyVolumeDlg.h"

bool g_volumeEditMode = false;

ModifyVolumeDlg::ModifyVolumeDlg(QWidget* parent)
    : QDialog(parent)
{
}

void ModifyVolumeDlg::on_doneButton_clicked()
{
    g_volumeEditMode = false;
    accept();
}

void ModifyVolumeDlg::selectPointsInArea(vtkImplicitFunction*)
{
}

void ModifyVolumeDlg::selectNearestControlPoint(double, double, double)
{
}

void ModifyVolumeDlg::insertPlaneAtPick(double, double, double)
{
}
