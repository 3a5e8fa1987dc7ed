#pragma once

#include <vtkCommand.h>

class MyQVTKWidget;

// Keeps the axis triad turned with the main camera: observes the main renderer's
// ResetCameraClippingRangeEvent, which every camera change of the view ends with.
class vtkMyAxisTriadCallback : public vtkCommand
{
public:
    static vtkMyAxisTriadCallback* New();
    vtkTypeMacro(vtkMyAxisTriadCallback, vtkCommand);

    void Execute(vtkObject* caller, unsigned long eventId, void* callData) override;

    // The view whose triad follows; set once by the view that creates the callback.
    MyQVTKWidget* view = nullptr;

protected:
    vtkMyAxisTriadCallback() = default;
    ~vtkMyAxisTriadCallback() override = default;
};
