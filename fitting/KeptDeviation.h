#pragma once

#include "fitting/CurveSpans.h"
#include "fitting/PoleSupport.h"
#include "volumes/Point3D.h"

#include <Geom_BSplineCurve.hxx>
#include <gp_Pnt.hxx>

#include <optional>
#include <vector>

// curveDeviation of a curve kept up to date while its poles move one at a time. The value of
// the curve at a parameter reads only the poles of the knot span holding it, so a move of one
// pole changes only the samples and the searches within that pole's support; only those are
// measured again. Every figure is the one curveDeviation gives, bit for bit.
class KeptDeviation
{
public:
    // Measures the curve as it stands. The curve and the points must outlive this.
    KeptDeviation(const Handle(Geom_BSplineCurve)& curve, int count, const Point3D points[], bool closed,
                  double edgeTolerance);

    // curveDeviation of the curve as last measured.
    double deviation(int& far) const;

    // Prepares trials of pole poleIndex (counting from 1); the other poles must stay until settle.
    void beginPole(int poleIndex);
    // curveDeviation of the curve with the pole where it now lies, leaving what is kept as it was.
    // A place tried before is not measured again.
    double trial(int& far);
    // Keeps the measurement of the curve with the pole where it now lies.
    void settle();

private:
    // What is kept of the measurement of one point: the nearest sample, and the search's result from it.
    struct Kept
    {
        int nearest = 0;
        double refined = 0.0;
    };
    // For one point during the trials of a pole: the nearest of the samples that stay (-1: none)
    // and its squared distance, and whether the search from the kept nearest sample can meet the support.
    struct Fixed
    {
        int nearest = -1;
        double distance = 0.0;
        bool reaches = false;
    };
    struct Trial
    {
        gp_Pnt pole;
        std::vector<Kept> measurements;
    };

    gp_Pnt sample(int i) const { return spans.value(i * h); }
    // The squared distance from point m to the curve found from sample i, at squared distance t from it.
    double refined(int m, int i, double t) const;
    // The measurement of point m from the nearest sample, found by one pass over all samples in
    // order (the first of equal ones).
    Kept measured(int m) const;
    // The measurement of the k-th measured point with the pole where it now lies.
    Kept remeasured(size_t k) const;
    // Measures again the samples the pole moves; false when one is not a finite number.
    bool resampled();
    // Measures every sample and point afresh; false when a sample or a point is not a finite number.
    bool measuredAfresh(std::vector<Kept>& measurements);
    // The measurements at the pole's place if it has been tried, else null.
    const std::vector<Kept>* triedHere() const;
    // The measurements with the pole where it now lies; allFinite tells whether every sample was a number.
    std::vector<Kept> measuredHere(bool& allFinite);
    double sumOver(const std::vector<Kept>& measurements, int& far) const;

    Handle(Geom_BSplineCurve) curve;
    CurveSpans spans;
    int count;
    const Point3D* points;
    bool closed;
    double edgeTolerance;
    double firstParameter;
    double lastParameter;
    int n;
    double h;
    int begin;
    std::vector<gp_Pnt> samples;
    std::vector<Kept> kept;
    // Cleared when a kept sample or a point is not a finite number: comparisons then give no
    // order, and every figure is measured afresh.
    bool finite = true;

    int poleIndex = 0;
    std::optional<PoleSupport> support;
    std::vector<bool> moves;
    // The samples the pole moves.
    std::vector<int> moving;
    std::vector<Fixed> fixed;
    // The places of the pole measured since beginPole, the first where it began.
    std::vector<Trial> tried;
};
