/*
 * Checks that the shortcuts for moving single poles of a B-spline curve agree exactly with plain
 * computation on the whole curve. Each test builds an open or closed curve through generated
 * boundary points, refines it, and then edits its poles directly with SetPole. The object under
 * test is never handed a new pole position; it has to pick it up from the curve they share. Random
 * generators have fixed seeds, so a run repeats. The deviation test also fixes the call order:
 * beginPole, any number of trials, settle, then deviation.
 */
#include "fitting/CurveSpans.h"
#include "fitting/EdgeFitting.h"
#include "fitting/KeptDeviation.h"
#include "fitting/PoleSupport.h"

#include <GeomAPI_Interpolate.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// A boundary stretch of a mesh as the edge fit sees it: single-precision points along a wavy
// arc (round when closed) within a unit box.
std::vector<Point3D> boundaryPoints(int count, bool closed)
{
    std::vector<Point3D> points;
    for (int i = 0; i < count; ++i) {
        // A closed stretch divides by count, so its last point stops one step short of the first
        // instead of repeating it. With 40 points the last angle is 39/40 of a full turn. An open
        // stretch divides by count - 1, so it needs at least two points and ends exactly at 2.5
        // radians.
        const double a = (closed ? 2.0 * M_PI : 2.5) * i / (closed ? count : count - 1);
        // The radius stays between 0.41 and 0.49 around the centre (0.5, 0.5), which keeps x and y
        // inside the unit box. The whole-number factors 5 and 3 in the sines let the wave meet
        // itself after a full turn.
        const double r = 0.45 + 0.04 * std::sin(5.0 * a);
        points.push_back({float(0.5 + r * std::cos(a)), float(0.5 + r * std::sin(a)), float(0.05 * std::sin(3.0 * a))});
    }
    return points;
}

// A cubic through a few of the points, its knots doubled `doublings` times, as the edge fit refines it.
Handle(Geom_BSplineCurve) curveThrough(const std::vector<Point3D>& points, bool closed, int doublings)
{
    const int through = closed ? 6 : 3;
    Handle(TColgp_HArray1OfPnt) interpolated = new TColgp_HArray1OfPnt(1, through);
    for (int i = 0; i < through; ++i) {
        // Integer division spreads the picks over the whole list, both ends included. With 40
        // points an open curve takes points 0, 19 and 39, and a closed one takes 0, 7, 15, 23, 31
        // and 39. Points 39 and 0 are neighbours, not duplicates, so the closing stretch has a
        // length.
        const Point3D& p = points[i * (points.size() - 1) / (through - 1)];
        interpolated->SetValue(i + 1, gp_Pnt(p.x, p.y, p.z));
    }
    GeomAPI_Interpolate interpolation(interpolated, closed, 1e-7);
    interpolation.Perform();
    Handle(Geom_BSplineCurve) curve = interpolation.Curve();
    for (int d = 0; d < doublings; ++d) {
        // The knots are copied before any insertion, because each InsertKnot renumbers those of
        // the curve. Every span is then halved once per round, so three doublings cut each
        // original span into eight. Inserting a knot adds poles but leaves the shape of the curve
        // as it was.
        TColStd_Array1OfReal knots(1, curve->NbKnots());
        curve->Knots(knots);
        for (int k = knots.Upper() - 1; k >= 1; --k)
            curve->InsertKnot((knots(k) + knots(k + 1)) / 2.0, 1, 0.0, true);
    }
    return curve;
}

struct Shape
{
    bool closed;
    int doublings;
};

class PoleSteps : public testing::TestWithParam<Shape>
{
};

} // namespace

// Evaluations of the curve at parameters its support leaves out must not read the pole: a pole
// that is not a number would spoil them.
TEST_P(PoleSteps, SupportCoversEveryParameterThatReadsThePole)
{
    const Shape shape = GetParam();
    const Handle(Geom_BSplineCurve) curve = curveThrough(boundaryPoints(40, shape.closed), shape.closed, shape.doublings);
    const double first = curve->FirstParameter(), last = curve->LastParameter();
    // The even samples are multiples of a step counted from zero, which relies on the curve's
    // first parameter being zero.
    std::vector<double> parameters;
    for (int n : {5, 17, 40, 100}) {
        for (int i = 0; i < n; ++i)
            parameters.push_back(i * (last / (n - 1)));
    }
    for (int k = 1; k <= curve->NbKnots(); ++k) {
        const double knot = curve->Knot(k);
        // The neighbouring doubles and the tiny offsets probe both sides of each knot, where
        // evaluation switches from one set of poles to the next. Clamping keeps the probes beside
        // the end knots within the curve's range.
        for (double u : {knot, std::nextafter(knot, -1e9), std::nextafter(knot, 1e9), knot - 1e-12, knot + 1e-12})
            parameters.push_back(std::clamp(u, first, last));
    }
    // Away from the knots the poles read are exactly those whose support holds the parameter.
    std::vector<double> inside;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> along(first, last);
    // Within 1e-6 of a knot, which span gets evaluated is a matter of tolerance, so such
    // parameters are drawn again and only the remaining 300 are held to an exact match.
    while (inside.size() < 300) {
        const double u = along(random);
        bool nearKnot = false;
        for (int k = 1; k <= curve->NbKnots(); ++k)
            nearKnot = nearKnot || std::fabs(u - curve->Knot(k)) < 1e-6;
        if (!nearKnot)
            inside.push_back(u);
    }

    for (int pole = 1; pole <= curve->NbPoles(); ++pole) {
        // The support is taken while the pole is still finite. Only then does the pole become not
        // a number, which shows every read, since even a zero weight times NaN gives NaN.
        const PoleSupport support(*curve, pole);
        const gp_Pnt kept = curve->Pole(pole);
        curve->SetPole(pole, gp_Pnt(std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0));
        // This check runs one way only: a parameter that reads the pole must be in the support,
        // but near knots the support may also hold parameters that don't read it.
        for (double u : parameters) {
            if (std::isnan(curve->Value(u).X())) {
                EXPECT_TRUE(support.overlaps(u, u)) << "pole " << pole << " at " << u;
            }
        }
        for (double u : inside)
            EXPECT_EQ(support.overlaps(u, u), std::isnan(curve->Value(u).X())) << "pole " << pole << " at " << u;
        // Without putting the pole back, its NaN would still show in the checks of the following
        // poles.
        curve->SetPole(pole, kept);
    }
}

// Values by span, at the samples, on and beside every knot and anywhere, after the poles moved:
// the curve's own, bit for bit.
TEST_P(PoleSteps, SpanValuesAreTheCurvesOwn)
{
    const Shape shape = GetParam();
    const Handle(Geom_BSplineCurve) curve = curveThrough(boundaryPoints(40, shape.closed), shape.closed, shape.doublings);
    // The spans are made before the poles move and are not made again, so values based on the old
    // poles would fail below.
    const CurveSpans spans(curve);
    std::mt19937 random(5);
    std::normal_distribution<double> move(0.0, 0.02);
    for (int pole = 1; pole <= curve->NbPoles(); ++pole)
        curve->SetPole(pole, curve->Pole(pole).XYZ() + gp_XYZ(move(random), move(random), move(random)));
    const double first = curve->FirstParameter(), last = curve->LastParameter();
    std::vector<double> parameters;
    for (int i = 0; i < 100; ++i)
        parameters.push_back(i * (last / 99));
    for (int k = 1; k <= curve->NbKnots(); ++k) {
        const double knot = curve->Knot(k);
        for (double u : {knot, std::nextafter(knot, -1e9), std::nextafter(knot, 1e9), knot - 1e-9, knot + 1e-9})
            parameters.push_back(std::clamp(u, first, last));
    }
    std::uniform_real_distribution<double> along(first, last);
    for (int i = 0; i < 1000; ++i)
        parameters.push_back(along(random));
    for (double u : parameters) {
        const gp_Pnt own = curve->Value(u), bySpan = spans.value(u);
        // Plain == is used because EXPECT_DOUBLE_EQ would let values a few last bits apart pass.
        EXPECT_TRUE(own.X() == bySpan.X() && own.Y() == bySpan.Y() && own.Z() == bySpan.Z()) << "at " << u;
    }
}

// Trials of every pole at near and far places, a place tried twice, a pole that is not a
// number, and the settled sweep: each figure is curveDeviation's of the curve as it stands.
TEST_P(PoleSteps, TrialsAndSettledPolesMeasureAsCurveDeviation)
{
    const Shape shape = GetParam();
    const std::vector<Point3D> points = boundaryPoints(40, shape.closed);
    const int count = static_cast<int>(points.size());
    const Handle(Geom_BSplineCurve) curve = curveThrough(points, shape.closed, shape.doublings);
    const double tolerance = 4e-6;
    KeptDeviation kept(curve, count, points.data(), shape.closed, tolerance);
    std::mt19937 random(11);
    std::normal_distribution<double> move(0.0, 1.0);
    auto expectAsMeasured = [&](double deviation, int far, const char* what, int pole) {
        int plainFar = -1;
        const double plain = curveDeviation(curve, count, points.data(), plainFar, shape.closed, tolerance);
        // NaN never equals itself, so two NaN deviations are accepted as agreement by a separate
        // test.
        EXPECT_TRUE(deviation == plain || (std::isnan(deviation) && std::isnan(plain)))
            << what << " of pole " << pole << ": " << deviation << " against " << plain;
        EXPECT_EQ(far, plainFar) << what << " of pole " << pole;
    };
    // The second sweep starts from a curve whose poles were all settled in the first, so errors
    // left behind by settle would surface here.
    for (int sweep = 0; sweep < 2; ++sweep) {
        for (int pole = 1; pole <= curve->NbPoles(); ++pole) {
            const gp_Pnt start = curve->Pole(pole);
            kept.beginPole(pole);
            int far = 0;
            for (double size : {1e-6, 1e-3, 0.05, 0.4, 1e-3}) {
                // Each place is an offset from the pole's start, not from the previous trial. The
                // size 1e-3 comes twice but with fresh random numbers, so it is a new place after
                // a far one.
                curve->SetPole(pole, start.XYZ() + gp_XYZ(move(random), move(random), move(random)) * size);
                const double deviation = kept.trial(far);
                expectAsMeasured(deviation, far, "a trial", pole);
                EXPECT_EQ(kept.trial(far), deviation) << "the same place again, pole " << pole;
            }
            curve->SetPole(pole, gp_Pnt(std::numeric_limits<double>::quiet_NaN(), start.Y(), start.Z()));
            const double spoiled = kept.trial(far);
            expectAsMeasured(spoiled, far, "a place that is not a number", pole);
            // A finite trial follows the NaN one, and the pole then moves again without a trial
            // before settle. The settled figure must therefore belong to where the pole stands,
            // not to the last place tried.
            curve->SetPole(pole, start.XYZ() + gp_XYZ(0.01, -0.02, 0.005) * (sweep + 1));
            kept.trial(far);
            curve->SetPole(pole, start.XYZ() + gp_XYZ(-0.003, 0.001, 0.002) * (sweep + 1));
            kept.settle();
            const double settled = kept.deviation(far);
            expectAsMeasured(settled, far, "the settled place", pole);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OpenAndClosedCurves, PoleSteps,
                         testing::Values(Shape{false, 0}, Shape{false, 1}, Shape{false, 3}, Shape{true, 0},
                                         Shape{true, 2}),
                         [](const testing::TestParamInfo<Shape>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ, so Shape{true, 2} becomes ClosedWith2KnotDoublings.
                             return std::string(info.param.closed ? "Closed" : "Open") + "With"
                                    + std::to_string(info.param.doublings) + "KnotDoublings";
                         });
