#pragma once

#include <QDialog>

class vtkImplicitFunction;

// True while the region dividing dialog is open: the view's picks go to it.
extern bool g_divideRegionsMode;

// The region dividing dialog "Divide Polygonal Regions Dialog".
class UserDefinedRegionsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit UserDefinedRegionsDlg(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // The view's area pick while dividing; false when area selection is not armed.
    bool splitSelectedByArea(vtkImplicitFunction* frustum);
};
