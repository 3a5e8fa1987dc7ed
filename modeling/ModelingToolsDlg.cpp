#include "modeling/ModelingToolsDlg.h"

bool g_modelingToolsDlgActive = false;

ModelingToolsDlg::ModelingToolsDlg(QWidget* parent, Qt::WindowFlags f)
    : QDialog(parent, f)
{
}

void ModelingToolsDlg::updatePartToolLabels()
{
}
