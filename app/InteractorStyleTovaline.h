#pragma once

#include <vtkInteractorStyleTrackballCamera.h>

// The view's interaction style; `mode` is the interaction mode: 0 orbit, 1 zoom to area,
// 2 select, 3 area select, 4 translate control points, 5 scale control points, 6 pick focal point.
class InteractorStyleTovaline : public vtkInteractorStyleTrackballCamera
{
public:
    static InteractorStyleTovaline* New();
    vtkTypeMacro(InteractorStyleTovaline, vtkInteractorStyleTrackballCamera);

    int mode = 0;

protected:
    InteractorStyleTovaline() = default;
    ~InteractorStyleTovaline() override = default;

private:
    InteractorStyleTovaline(const InteractorStyleTovaline&) = delete;
    void operator=(const InteractorStyleTovaline&) = delete;
};
