#include "app/vtkAxisHandleWidget.h"

#include <vtkObjectFactory.h>

vtkStandardNewMacro(vtkAxisHandleWidget);

void vtkAxisHandleWidget::SetEnabled(int enabling)
{
    Enabled = enabling;
}

void vtkAxisHandleWidget::PlaceWidget(double*) {}
void vtkAxisHandleWidget::AddTranslateHandle(float, float, float) {}
void vtkAxisHandleWidget::AddRotateHandle(float, float, float) {}
void vtkAxisHandleWidget::CreatePlaneOutline(float, float, float) {}
void vtkAxisHandleWidget::ScaleToCamera() {}
