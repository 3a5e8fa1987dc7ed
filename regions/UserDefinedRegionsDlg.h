#pragma once

#include <QDialog>

class vtkProp;

// True while the region dividing dialog is open: the view's picks go to it.
extern bool g_divideRegionsMode;

// The region dividing dialog.
class UserDefinedRegionsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit UserDefinedRegionsDlg(QWidget* parent = nullptr);

    // Takes a pick on a facet while facets are picked one by one; true when the pick was used.
    bool pickFacet(vtkProp* actor, double x, double y, double z);
};
