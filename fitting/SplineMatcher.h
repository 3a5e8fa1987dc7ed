#pragma once

#include "fitting/KeptDeviation.h"
#include "fitting/ObjectiveFunction.h"

#include <Geom_BSplineCurve.hxx>

// The fit of a curve to a polyline as a function of the displacement of one pole (variables
// 0 to 2; its weight stays). The deviation is weighted by the squared lengths of the control
// polygon's legs at the pole, which keeps the polygon smooth.
// Every evaluation moves the pole of the curve.
class SplineMatcher : public Purple::ObjectiveFunction
{
public:
    // poleIndex counts from 1; the deviation measures the curve, its trials begun for the pole.
    SplineMatcher(const Handle(Geom_BSplineCurve)& curve, int poleIndex, KeptDeviation& deviation);

    double getEvaluation(Vector<double> argument) override;

private:
    int poleIndex;
    gp_Pnt startPole;
    Handle(Geom_BSplineCurve) curve;
    KeptDeviation& deviation;
};
