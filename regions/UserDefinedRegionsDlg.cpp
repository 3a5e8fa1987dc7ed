#include "regions/UserDefinedRegionsDlg.h"

bool g_divideRegionsMode = false;

UserDefinedRegionsDlg::UserDefinedRegionsDlg(QWidget* parent)
    : QDialog(parent)
{
}

// Facets are not picked one by one yet, so no pick is taken.
bool UserDefinedRegionsDlg::pickFacet(vtkProp*, double, double, double)
{
    return false;
}
