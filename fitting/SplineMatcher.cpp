/*
 * Scores a trial position of one pole: moves the pole, measures the curve, then scales the
 * deviation.
 */
#include "fitting/SplineMatcher.h"

SplineMatcher::SplineMatcher(const Handle(Geom_BSplineCurve)& curve, int poleIndex, KeptDeviation& deviation)
    : poleIndex(poleIndex)
    , startPole(curve->Pole(poleIndex))
    , curve(curve)
    , deviation(deviation)
{
    numberOfVariables = 3;
}

double SplineMatcher::getEvaluation(Vector<double> argument)
{
    // Displacements count from the starting pole, so trials do not add up. The curve must be moved
    // before the deviation is measured.
    const gp_Pnt pole(startPole.X() + argument[0], startPole.Y() + argument[1], startPole.Z() + argument[2]);
    curve->SetPole(poleIndex, pole);
    int far = 0;
    const double fit = deviation.trial(far);
    const int last = curve->NbPoles();
    const gp_Pnt& previous = curve->Pole(poleIndex == 1 ? last : poleIndex - 1);
    const gp_Pnt& next = curve->Pole(poleIndex == last ? 1 : poleIndex + 1);
    return fit * (1.0 + pole.SquareDistance(previous) + pole.SquareDistance(next));
}
