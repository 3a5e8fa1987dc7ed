#include "fitting/SplineMatcher.h"

#include "fitting/EdgeFitting.h"

SplineMatcher::SplineMatcher(const Handle(Geom_BSplineCurve)& curve, int poleIndex, int pointCount,
                             const Point3D points[], double edgeTolerance)
    : poleIndex(poleIndex)
    , pointCount(pointCount)
    , points(points)
    , edgeTolerance(edgeTolerance)
    , startPole(curve->Pole(poleIndex))
    , curve(curve)
{
    numberOfVariables = 3;
}

double SplineMatcher::getEvaluation(Vector<double> argument)
{
    const gp_Pnt pole(startPole.X() + argument[0], startPole.Y() + argument[1], startPole.Z() + argument[2]);
    curve->SetPole(poleIndex, pole);
    int far = 0;
    const double deviation = curveDeviation(curve, pointCount, points, far, curve->IsPeriodic(), edgeTolerance);
    const int last = curve->NbPoles();
    const gp_Pnt& previous = curve->Pole(poleIndex == 1 ? last : poleIndex - 1);
    const gp_Pnt& next = curve->Pole(poleIndex == last ? 1 : poleIndex + 1);
    return deviation * (1.0 + pole.SquareDistance(previous) + pole.SquareDistance(next));
}
