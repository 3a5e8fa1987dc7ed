#include "regions/UserDefinedRegionsDlg.h"

bool g_divideRegionsMode = false;

UserDefinedRegionsDlg::UserDefinedRegionsDlg(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
}

bool UserDefinedRegionsDlg::splitSelectedByArea(vtkImplicitFunction*)
{
    return false;
}
