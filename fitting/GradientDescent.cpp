/*
 * Walks downhill from a start point: each round negates the gradient, lets a line search pick a
 * multiple of it, moves there and takes the gradient again. The step found in one round is where
 * the next search starts. Evaluations pass through one filter that turns failures into infinity,
 * so the searches can compare them like numbers. The lowest point seen is kept apart from the
 * current one, and both the golden-section search and the main loop update it.
 */
#include "fitting/GradientDescent.h"

#include "fitting/ObjectiveFunction.h"
#include "fitting/PurpleFailure.h"
#include "platform/ThreadStop.h"

#include <cmath>
#include <ctime>
#include <iostream>
#include <limits>

namespace Purple {

namespace {

// The golden-section fraction (3 − √5) / 2.
const double c = (3.0 - std::sqrt(5.0)) / 2.0;
constexpr int maximumBrentIterations = 1000;

// A NaN or infinite evaluation is a failed step: it counts as worse than any number.
double failedAsInfinite(double evaluation)
{
    // Minus infinity also becomes plus infinity. A NaN left as it is would make these comparisons
    // false and steer the searches down an arbitrary branch.
    return std::isfinite(evaluation) ? evaluation : std::numeric_limits<double>::infinity();
}

Vector<double> pointAlong(const Vector<double>& argument, const Vector<double>& direction, double step)
{
    Vector<double> point(argument.getSize(), 0.0);
    for (int i = 0; i < argument.getSize(); ++i)
        point[i] = argument[i] + step * direction[i];
    return point;
}

Vector<double> three(double first, double second, double third)
{
    Vector<double> values(3, first);
    values[1] = second;
    values[2] = third;
    return values;
}

}

// The objective function is asked for its number of variables here, so it must already be usable.
// The default start is the origin.
GradientDescent::GradientDescent(ObjectiveFunction* objectiveFunction)
    : OptimizationAlgorithm(objectiveFunction),
      initialArgument(objectiveFunction->getNumberOfVariables(), 0.0)
{
}

void GradientDescent::setInitialArgument(Vector<double> argument)
{
    if (argument.getSize() != objectiveFunction->getNumberOfVariables()) {
        reportBadArgument("\nError: GradientDescent class. double setInitialArgument(Vector<double>) method.\n"
                          "Size of initial argument must be equal to number of variables.\n\n");
    }
    initialArgument = argument;
}

void GradientDescent::setMaximumNumberOfIterations(int iterations)
{
    if (iterations <= 0) {
        reportBadArgument("\nError: GradientDescent class.\nvoid setMaximumNumberOfIterations(int) method.\n"
                          "Maximum number of iterations must be greater than 0.\n\n");
    }
    maximumNumberOfIterations = iterations;
}

double GradientDescent::evaluate(const Vector<double>& argument) const
{
    return failedAsInfinite(objectiveFunction->getEvaluation(argument));
}

Vector<double> GradientDescent::minimize()
{
    const int n = objectiveFunction->getNumberOfVariables();
    // The clock is compared only after a whole step, so one long search can overrun maximumTime.
    const std::time_t start = std::time(nullptr);
    Vector<double> argument = initialArgument;
    // A start where the function fails stays the answer: nothing found can be compared with it.
    double bestEvaluation = std::numeric_limits<double>::max();
    Vector<double> bestArgument = argument;

    double evaluation = evaluate(argument);
    if (evaluation <= evaluationGoal)
        return argument;
    if (evaluation < bestEvaluation) {
        bestEvaluation = evaluation;
        bestArgument = argument;
    }
    // The evaluation handed over must be the one of this argument; the loop below renews the two
    // together.
    Vector<double> gradient = objectiveFunction->getGradient(argument, evaluation);
    double gradientNorm = objectiveFunction->getNorm(gradient);
    if (gradientNorm <= gradientNormGoal)
        return argument;

    double stepSize = firstStepSize;
    // A gradient that is not finite gives no direction to search along.
    for (int iteration = 1; iteration <= maximumNumberOfIterations && std::isfinite(gradientNorm); ++iteration) {
        Vector<double> direction(n, 0.0);
        // The direction is not normalised, so a step is a multiple of the gradient: with gradient
        // (3, 4) and step 0.001 the point moves by 0.005.
        for (int i = 0; i < n; ++i)
            direction[i] = -gradient[i];
        if (stepSizeMethod == BrentMethod)
            stepSize = getBrentMethodOptimalStepSize(stepSize, evaluation, argument, direction);
        else
            stepSize = getGoldenSectionStepSize(stepSize, evaluation, argument, direction, bestEvaluation, bestArgument);
        // Zero is how the searches say that no trial step was accepted. Going on would repeat the
        // same search from the same point.
        if (stepSize == 0.0)
            break;

        argument = pointAlong(argument, direction, stepSize);
        evaluation = evaluate(argument);
        // The golden-section search has already recorded its own trial points, so this test mainly
        // serves the Brent search, which records none.
        if (evaluation < bestEvaluation) {
            bestEvaluation = evaluation;
            bestArgument = argument;
        }
        // After the last step no gradient is needed: it costs as many evaluations as variables.
        // The thread's stop is asked between the steps of a long descent.
        if (evaluation <= evaluationGoal || iteration == maximumNumberOfIterations
            || std::difftime(std::time(nullptr), start) >= maximumTime || ThreadStop::stopped())
            break;
        gradient = objectiveFunction->getGradient(argument, evaluation);
        gradientNorm = objectiveFunction->getNorm(gradient);
        if (gradientNorm <= gradientNormGoal)
            break;
    }
    return bestArgument;
}

// Doubles the step to bracket a minimum, then narrows the bracket [l, r] with two inner points u <
// t until it is no wider than stepSizeTolerance. Returns a step that lowers the function, or 0.
double GradientDescent::getGoldenSectionStepSize(double initialStepSize, double initialEvaluation,
                                                 Vector<double> argument, Vector<double> direction,
                                                 double& bestEvaluation, Vector<double>& bestArgument)
{
    const double f0 = failedAsInfinite(initialEvaluation);
    auto phi = [&](double step) {
        Vector<double> point = pointAlong(argument, direction, step);
        const double evaluation = evaluate(point);
        if (evaluation < bestEvaluation) {
            bestEvaluation = evaluation;
            bestArgument = point;
        }
        return evaluation;
    };

    double r = initialStepSize;
    double fr = phi(r);
    // The comparison is with the start, not with the previous step: doubling goes on while the far
    // end still lies below f0. The cap ends it for a function that keeps falling.
    while (f0 > fr) {
        r *= 2.0;
        if (r >= warningStepSize)
            break;
        fr = phi(r);
    }

    double l = 0.0;
    double fl = f0;
    double h = r - l;
    // With l = 0 and r = 1 the inner points are u = 0.382 and t = 0.618. If r is still the default
    // first step of 0.001, h equals the default tolerance, the loop below is skipped and only u
    // and t are tried.
    double u = l + c * h;
    double fu = phi(u);
    double t = r - c * h;
    double ft = phi(t);
    while (h > stepSizeTolerance) {
        // Each minimum leaves out one end, so that the end can be compared with the other three
        // values: the right part is dropped when r is not the sole lowest and u is no higher than
        // t, or when l is lowest.
        const double lowestWithLeft = getMinimum(three(fl, fu, ft));
        const double lowestWithRight = getMinimum(three(fr, fu, ft));
        // Failed evaluations count as infinite, so all of them compare: when [l, t] is not kept,
        // [u, r] is.
        if ((ft >= fu && fr >= lowestWithLeft) || fl <= lowestWithRight) {
            // Keeps [l, t]. The golden fraction puts the old u where the new t belongs (0.618 −
            // 0.382 × 0.618 = 0.382), so one new evaluation is enough and h shrinks by 0.618. The
            // values must shift before u is overwritten.
            r = t;
            fr = ft;
            t = u;
            ft = fu;
            h = r - l;
            u = l + c * h;
            fu = phi(u);
        } else {
            // The mirror case keeps [u, r]: the old t serves as the new u, and only t is
            // evaluated.
            l = u;
            fl = fu;
            u = t;
            fu = ft;
            h = r - l;
            t = r - c * h;
            ft = phi(t);
        }
    }

    // The first point below the start is taken, in this order. A lower trial point is not lost,
    // since phi has stored it in bestArgument. The strict comparison passes over l while it is
    // still 0.
    if (f0 > fl)
        return l;
    if (f0 > fr)
        return r;
    if (f0 > fu)
        return u;
    if (f0 > ft)
        return t;
    return 0.0;
}

// Brackets like the golden-section search, then mixes parabolic steps with golden ones. It does
// not touch the best point, so the caller evaluates the returned step again.
double GradientDescent::getBrentMethodOptimalStepSize(double initialStepSize, double initialEvaluation,
                                                      Vector<double> argument, Vector<double> direction)
{
    const double f0 = failedAsInfinite(initialEvaluation);
    auto phi = [&](double step) { return evaluate(pointAlong(argument, direction, step)); };

    double b = initialStepSize;
    double fb = f0;
    // At most ten doublings: from 0.001 the far end reaches 1.024 at the most. As fb starts equal
    // to f0, at least one doubling takes place.
    for (int i = 0; i < 10 && fb <= f0; ++i) {
        b *= 2.0;
        if (b >= warningStepSize)
            std::cout << std::endl << "Warning: Step size is  " << b << std::endl;
        fb = phi(b);
    }

    double a = 0.0;
    double fa = f0;
    double x = a + c * (b - a);
    double fx = phi(x);
    // x is the lowest inner point so far, w the next and v an older one. All three start equal, so
    // the first passes are golden ones.
    double w = x;
    double fw = fx;
    double v = x;
    double fv = fx;
    // A parabolic step that lands on x again would stop the interval from shrinking: bound the search.
    int iterations = 0;
    while (b - a > stepSizeTolerance) {
        if (++iterations > maximumBrentIterations) {
            std::cout << "Warning: Brent step search stopped after " << maximumBrentIterations << " iterations."
                      << std::endl;
            break;
        }
        double u = 0.0;
        bool parabolic = false;
        // Three distinct steps are needed to define a parabola.
        if (x != w && w != v && x != v) {
            // The vertex of the parabola through the three points (its formula is symmetric in them).
            const double numerator = (w * w - x * x) * fv + (v * v - w * w) * fx + (x * x - v * v) * fw;
            // For (s − 2)² at v = 0, w = 1 and x = 3 the values are 4, 1 and 1; the numerator is
            // −24, the denominator −6, and u = 2.
            const double denominator = (w - x) * fv + (v - w) * fx + (x - v) * fw;
            u = 0.5 * numerator / denominator;
            // Also false when u is NaN or infinite, as after a zero denominator or a failed
            // evaluation, so such a vertex falls back to the golden step.
            parabolic = a < u && u < b;
        }
        // The golden step goes into the wider side of x: with a = 0, b = 1 and x = 0.382, u is
        // 0.618.
        if (!parabolic)
            u = x >= (a + b) / 2.0 ? x - c * (x - a) : x + c * (b - x);
        const double fu = phi(u);

        // u is the new lowest point, so the old x becomes the end on the side away from u. The
        // shift must run v, w, x in that order, or a value is overwritten before it is passed on.
        if (fu <= fx) {
            if (x > u) {
                b = x;
                fb = fx;
            } else {
                a = x;
                fa = fx;
            }
            v = w;
            fv = fw;
            w = x;
            fw = fx;
            x = u;
            fx = fu;
        } else {
            // x stays the lowest, and u closes the interval on its own side.
            if (x > u) {
                a = u;
                fa = fu;
            } else {
                b = u;
                fb = fu;
            }
            // u still replaces w or v when it is lower than they are, or when they merely
            // duplicate another point, which gives the parabola distinct points.
            if (fu <= fw || w == x) {
                v = w;
                fv = fw;
                w = u;
                fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u;
                fv = fu;
            }
        }
    }

    if (f0 >= fa)
        return a;
    if (f0 >= fb)
        return b;
    if (f0 >= fv)
        return v;
    if (f0 >= fw)
        return w;
    if (f0 >= fx)
        return x;
    return 0.0;
}

// The vector must hold at least one element.
double GradientDescent::getMinimum(Vector<double> vector) const
{
    double minimum = vector[0];
    for (int i = 1; i < vector.getSize(); ++i) {
        if (vector[i] < minimum)
            minimum = vector[i];
    }
    return minimum;
}

}
