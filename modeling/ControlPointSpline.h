#pragma once

#include <Geom_BSplineCurve.hxx>
#include <vtkSmartPointer.h>

#include <array>
#include <vector>

class vtkActor;
class vtkAssembly;

// The editable path of a pipe: a B-spline curve approximated through ordered points, drawn
// in the overlay renderer as a yellow polyline with a marker on every point that keeps its
// size on the screen (orange, the point being dragged yellow). After every change of the
// points the caller runs fitCurve and then updateActors, and renders.
class ControlPointSpline
{
public:
    using Point = std::array<double, 3>;

    ControlPointSpline();
    // Takes the actors out of the overlay renderer.
    ~ControlPointSpline();
    ControlPointSpline(const ControlPointSpline&) = delete;
    ControlPointSpline& operator=(const ControlPointSpline&) = delete;

    // Approximates the points (degree 3 to 8, C2, tolerance 0.001, chord-length parameters).
    // Points that cannot be approximated (fewer than two, or crowded onto one place) are put
    // back to those of the last good curve, which stays; false then.
    bool fitCurve();
    // Puts a new point on the curve where it comes nearest to the given place, between the two
    // points whose stretch of the curve that is on; the curve keeps its shape, taking a knot
    // there. Returns the new point's index (never the first or the last), or -1 without a curve.
    int insertPoint(const Point& place);
    // n ≥ 2 points of the curve at parameters evenly spaced from its start to its end.
    std::vector<Point> samplePoints(int n) const;
    // Rebuilds both actors in the overlay renderer: the curve through 10 samples per point, and
    // the markers. Does not render.
    void updateActors();
    // Takes both actors out of the overlay renderer and releases them.
    void removeActors();
    // Forgets the points, the curve and the actors.
    void clear();

    // The point being dragged, or -1.
    int selectedIndex = -1;
    std::vector<Point> points;
    Handle(Geom_BSplineCurve) curve;
    vtkSmartPointer<vtkActor> curveActor;
    // The markers; a pick of any marker reports this assembly.
    vtkSmartPointer<vtkAssembly> pointActor;

private:
    // The points the curve was last fitted through.
    std::vector<Point> fittedPoints;
};
