#pragma once

#include "fitting/ObjectiveFunction.h"
#include "volumes/Point3D.h"

#include <Geom_BSplineCurve.hxx>

// The fit of a curve to a polyline as a function of the displacement of one pole (variables
// 0 to 2; its weight stays). The deviation is weighted by the squared lengths of the control
// polygon's legs at the pole, which keeps the polygon smooth.
// Every evaluation moves the pole of the curve.
class SplineMatcher : public Purple::ObjectiveFunction
{
public:
    // poleIndex counts from 1; the points are not copied and must outlive the matcher.
    SplineMatcher(const Handle(Geom_BSplineCurve)& curve, int poleIndex, int pointCount, const Point3D points[],
                  double edgeTolerance);

    double getEvaluation(Vector<double> argument) override;

private:
    int poleIndex;
    int pointCount;
    const Point3D* points;
    double edgeTolerance;
    gp_Pnt startPole;
    Handle(Geom_BSplineCurve) curve;
};
