#pragma once

#include <Geom_BSplineCurve.hxx>
#include <vtkSmartPointer.h>

#include <array>
#include <vector>

class vtkActor;
class vtkAssembly;

// A B-spline curve through editable points, drawn in the overlay renderer with a
// marker on each point.
class ControlPointSpline
{
public:
    ControlPointSpline();
    ~ControlPointSpline();
    ControlPointSpline(const ControlPointSpline&) = delete;
    ControlPointSpline& operator=(const ControlPointSpline&) = delete;

    // Refits the curve through the points (degree 3 to 8, C2, tolerance 0.001);
    // fewer than two points, or a failed fit, leave no curve.
    void fitCurve();
    // Rebuilds the curve actor (10 samples per point, yellow) and the point markers.
    void updateActors();

    // The point being dragged, or -1.
    int selectedIndex = -1;
    std::vector<std::array<double, 3>> points;
    Handle(Geom_BSplineCurve) curve;
    vtkSmartPointer<vtkActor> curveActor;
    vtkSmartPointer<vtkAssembly> pointsAssembly;

private:
    void removeActors();
};
