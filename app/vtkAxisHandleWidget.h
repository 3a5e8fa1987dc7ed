#pragma once

#include <vtk3DWidget.h>

// The cutting-plane widget of handles, as far as its creators use it; it draws nothing yet.
class vtkAxisHandleWidget : public vtk3DWidget
{
public:
    static vtkAxisHandleWidget* New();
    vtkTypeMacro(vtkAxisHandleWidget, vtk3DWidget);

    void SetEnabled(int enabling) override;
    void PlaceWidget(double bounds[6]) override;
    void AddTranslateHandle(float x, float y, float z);
    void AddRotateHandle(float x, float y, float z);
    void CreatePlaneOutline(float nx, float ny, float nz);
    void ScaleToCamera();

    float origin[3] = {0, 0, 0};
};
