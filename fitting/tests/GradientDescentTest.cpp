/*
 * Checks gradient descent at two levels: its step searches called directly on functions of one
 * variable, and whole minimize runs on functions whose minima are known. FormulaFunction wraps a
 * lambda as the objective and records the points it is evaluated at, so the tests can check which
 * points were tried and how many, not just the answer. LineSearch ties the two together by
 * searching from 0 along direction 1. Several expected counts and brackets rest on the default
 * step, tolerance and goals, which the first test pins down.
 */
#include "PurpleTestSupport.h"

#include "fitting/GradientDescent.h"
#include "platform/ThreadStop.h"

#include <algorithm>
#include <cmath>
#include <limits>

using Purple::GradientDescent;

namespace {

// About 0.382, with 1 − c about 0.618. Since (1 − c)² = c, cutting one end off a golden section
// bracket leaves an old trial point where the shorter bracket needs one.
const double c = (3 - std::sqrt(5.0)) / 2;

double rosenbrock(const Vector<double>& x)
{
    // The minimum is 0 at (1, 1), at the bottom of a curved valley. At the usual start (−1.2, 1)
    // the value is 100 · 0.44² + 2.2² = 24.2. Only the first two variables count, however many the
    // function has.
    return 100 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1 - x[0], 2);
}

// A descent along direction 1 from 0 on a function of one variable, so that steps are arguments.
struct LineSearch {
    explicit LineSearch(std::function<double(double)> phi)
        : function(1, [phi](const Vector<double>& x) { return phi(x[0]); }), descent(&function)
    {
    }

    double golden(double firstStep)
    {
        const Vector<double> origin(1, 0.0);
        // This evaluation is recorded too, so evaluated holds the origin ahead of the trials of
        // the search.
        bestEvaluation = function.formula(origin);
        bestArgument = origin;
        // The value at the origin serves twice: as the level a step has to beat, and as the best
        // so far, which the search lowers together with bestArgument.
        return descent.getGoldenSectionStepSize(firstStep, bestEvaluation, origin, Vector<double>(1, 1.0),
                                                bestEvaluation, bestArgument);
    }

    double brent(double firstStep)
    {
        const Vector<double> origin(1, 0.0);
        return descent.getBrentMethodOptimalStepSize(firstStep, function.formula(origin), origin,
                                                     Vector<double>(1, 1.0));
    }

    double largestTrial() const
    {
        // Starting from 0 loses nothing, since the origin itself is among the recorded points.
        double largest = 0;
        for (const Vector<double>& point : function.evaluated)
            largest = std::max(largest, point[0]);
        return largest;
    }

    // Must stay declared before descent: members are built in this order, and descent is built
    // from this function's address.
    FormulaFunction function;
    GradientDescent descent;
    double bestEvaluation = 0;
    Vector<double> bestArgument;
};

}

TEST(PurpleGradientDescent, StartsWithItsDefaults)
{
    FormulaFunction function(3, rosenbrock);
    const GradientDescent descent(&function);
    EXPECT_EQ(descent.getEvaluationGoal(), -1e69);
    EXPECT_EQ(descent.getMaximumTime(), 1e6);
    // An assertion that ends the test here, so that a wrong size is not followed by reads past the
    // end in the loop.
    ASSERT_EQ(descent.getInitialArgument().getSize(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(descent.getInitialArgument()[i], 0);
    EXPECT_EQ(descent.getGradientNormGoal(), 0);
    EXPECT_EQ(descent.getMaximumNumberOfIterations(), 1000);
    EXPECT_EQ(descent.getFirstStepSize(), 0.001);
    EXPECT_EQ(descent.getStepSizeTolerance(), 0.001);
    EXPECT_EQ(descent.getWarningStepSize(), 1000);
    EXPECT_EQ(descent.getStepSizeMethod(), GradientDescent::GoldenSection);
    EXPECT_EQ(descent.getObjectiveFunction(), &function);
}

TEST(PurpleGradientDescent, GoldenSectionBracketsAndNarrowsToTheMinimum)
{
    LineSearch search([](double s) { return (s - 1) * (s - 1); });
    const double step = search.golden(0.001);
    EXPECT_NEAR(step, 1, 0.001);
    // The bracket doubles from 0.001 while the value falls: 0.238 at 0.512, 0.0006 at 1.024, then
    // 1.098 at 2.048. That rise ends the growth, so 0.001 · 2¹¹ is the farthest point tried.
    EXPECT_DOUBLE_EQ(search.largestTrial(), 2.048);
    // The best trial point of the search is handed back as well.
    EXPECT_NEAR(search.bestArgument[0], 1, 0.001);
    EXPECT_DOUBLE_EQ(search.bestEvaluation, std::pow(search.bestArgument[0] - 1, 2));
    EXPECT_LE(search.bestEvaluation, std::pow(step - 1, 2));
}

TEST(PurpleGradientDescent, GoldenSectionWithoutDecreaseAtTheFirstTrialProbesOnlyItsInterior)
{
    struct Case {
        double minimumAt;
        double step;
    };
    // The bracket 0.001 is not above the tolerance: only u = c·0.001 and t = (1 − c)·0.001 are tried.
    for (const Case& expected : {Case{0.0005, c * 0.001}, Case{-1, 0}}) {
        // With the minimum at 0.0005, u = 0.000382 and t = 0.000618 lie equally far from it and
        // both beat the value at 0; u is the one expected. With it at −1 the function rises from 0
        // on, so neither trial helps and the step is 0.
        SCOPED_TRACE(expected.minimumAt);
        LineSearch search([&](double s) { return (s - expected.minimumAt) * (s - expected.minimumAt); });
        EXPECT_DOUBLE_EQ(search.golden(0.001), expected.step);
        // The origin, evaluated by golden itself, and the two interior points.
        EXPECT_EQ(search.function.evaluated.size(), 3u);
    }
}

TEST(PurpleGradientDescent, GoldenSectionBracketStopsAtTheWarningStepWithoutEvaluatingThere)
{
    LineSearch search([](double s) { return -s; });
    const double step = search.golden(0.001);
    // 1048.576, the first doubling of 0.001 above the warning step of 1000; the one before is
    // 524.288.
    const double lastDoubling = 0.001 * (1 << 20);
    EXPECT_NEAR(step, lastDoubling, 0.001);
    bool evaluatedLastGrownBracket = false;
    // Exact comparison is sound here, because multiplying or halving by powers of two does not
    // round.
    for (const Vector<double>& point : search.function.evaluated)
        evaluatedLastGrownBracket = evaluatedLastGrownBracket || point[0] == lastDoubling / 2;
    EXPECT_TRUE(evaluatedLastGrownBracket);
    EXPECT_LT(search.largestTrial(), lastDoubling - 1e-6);
}

TEST(PurpleGradientDescent, BrentSearchFindsTheMinimumAndWarnsOfLongSteps)
{
    LineSearch parabola([](double s) { return (s - 1) * (s - 1); });
    EXPECT_NEAR(parabola.brent(0.001), 1, 0.001);

    LineSearch downhill([](double s) { return -s; });
    ::testing::internal::CaptureStdout();
    downhill.brent(1);
    // Doubling from 1 first exceeds the warning step of 1000 at 2¹⁰ = 1024. The whole output is
    // compared, so a second warning would fail the test as well.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nWarning: Step size is  1024\n");
}

TEST(PurpleGradientDescent, MinimizesQuadraticsWithEitherStepSearch)
{
    for (auto method : {GradientDescent::GoldenSection, GradientDescent::BrentMethod}) {
        SCOPED_TRACE(method);
        FormulaFunction function(3, [](const Vector<double>& x) {
            return std::pow(x[0] - 3, 2) + 4 * std::pow(x[1] + 1, 2) + 2 * std::pow(x[2] - 0.5, 2) + x[0] * x[2];
        });
        GradientDescent descent(&function);
        descent.setStepSizeMethod(method);
        descent.setInitialArgument(vectorOf({1, 1, 1}));
        const Vector<double> found = descent.minimize();
        // ∂/∂x0: 2 (x0 − 3) + x2 = 0, ∂/∂x2: 4 (x2 − 0.5) + x0 = 0.
        EXPECT_NEAR(found[0], 22.0 / 7, 1e-3);
        EXPECT_NEAR(found[1], -1, 1e-3);
        EXPECT_NEAR(found[2], -2.0 / 7, 1e-3);
    }
}

TEST(PurpleGradientDescent, MinimizesRosenbrock)
{
    FormulaFunction function(2, rosenbrock);
    GradientDescent descent(&function);
    descent.setInitialArgument(vectorOf({-1.2, 1}));
    const Vector<double> found = descent.minimize();
    EXPECT_NEAR(found[0], 1, 1e-3);
    EXPECT_NEAR(found[1], 1, 1e-3);
}

TEST(PurpleGradientDescent, ReturnsTheStartWhenTheGoalsAreMetThere)
{
    FormulaFunction bowl(2, [](const Vector<double>& x) { return x[0] * x[0] + x[1] * x[1]; });
    GradientDescent atGoal(&bowl);
    atGoal.setInitialArgument(vectorOf({0.5, -0.5}));
    // The value at the start is 0.25 + 0.25 = 0.5, so reaching the goal exactly is enough. The
    // single evaluation shows that not even the gradient is probed.
    atGoal.setEvaluationGoal(0.5);
    const Vector<double> unchanged = atGoal.minimize();
    EXPECT_EQ(unchanged[0], 0.5);
    EXPECT_EQ(unchanged[1], -0.5);
    EXPECT_EQ(bowl.evaluated.size(), 1u);

    FormulaFunction flat(2, [](const Vector<double>&) { return 2.0; });
    GradientDescent noSlope(&flat);
    noSlope.setInitialArgument(vectorOf({3, 4}));
    const Vector<double> start = noSlope.minimize();
    EXPECT_EQ(start[0], 3);
    EXPECT_EQ(start[1], 4);
    // The start and one probe for each variable. The slope of 0 meets the default gradient norm
    // goal of 0, so no step search follows.
    EXPECT_EQ(flat.evaluated.size(), 1u + 2u);
}

TEST(PurpleGradientDescent, OneIterationReturnsTheLowestPointOfItsSearch)
{
    FormulaFunction function(2, rosenbrock);
    GradientDescent descent(&function);
    descent.setInitialArgument(vectorOf({-1.2, 1}));
    descent.setMaximumNumberOfIterations(1);
    const Vector<double> found = descent.minimize();

    // Evaluations: the start, n gradient probes, the search, the point stepped to, n probes.
    const std::vector<Vector<double>>& evaluated = function.evaluated;
    ASSERT_GT(evaluated.size(), 1u + 2u + 2u);
    double lowest = rosenbrock(evaluated[0]);
    // Index 0 is the start and 1 and 2 are its probes; the last two entries are the probes at the
    // new point. Calling rosenbrock directly, not through function, keeps the record from growing
    // while it is read.
    for (size_t i = 3; i < evaluated.size() - 2; ++i)
        lowest = std::min(lowest, rosenbrock(evaluated[i]));
    EXPECT_LT(lowest, rosenbrock(evaluated[0]));
    EXPECT_EQ(rosenbrock(found), lowest);
}

TEST(PurpleGradientDescent, TheThreadsStopEndsTheDescentBetweenItsSteps)
{
    // Asked after each step, a stop that says so at once leaves the point of one iteration; one
    // that never does leaves the descent to its minimum.
    FormulaFunction function(2, rosenbrock);
    GradientDescent one(&function);
    one.setInitialArgument(vectorOf({-1.2, 1}));
    one.setMaximumNumberOfIterations(1);
    const Vector<double> afterOne = one.minimize();

    GradientDescent descent(&function);
    descent.setInitialArgument(vectorOf({-1.2, 1}));
    int asked = 0;
    Vector<double> stopped;
    {
        // The block keeps stop alive for the whole of minimize and ends it before never is made
        // below; stopped is declared outside to outlive it.
        const ThreadStop stop([&asked] {
            ++asked;
            return true;
        });
        stopped = descent.minimize();
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(stopped[0], afterOne[0]);
    EXPECT_EQ(stopped[1], afterOne[1]);

    asked = 0;
    Vector<double> found;
    {
        const ThreadStop never([&asked] {
            ++asked;
            return false;
        });
        found = descent.minimize();
    }
    EXPECT_GT(asked, 1);
    EXPECT_NEAR(found[0], 1, 1e-3);
    EXPECT_NEAR(found[1], 1, 1e-3);
}

TEST(PurpleGradientDescent, StopsWhenTheStepSearchFindsNoDecrease)
{
    // So steep that every trial of the first search overshoots: the search returns 0 and the run ends.
    FormulaFunction steep(1, [](const Vector<double>& x) { return 1e6 * x[0] * x[0]; });
    GradientDescent descent(&steep);
    descent.setInitialArgument(vectorOf({1}));
    EXPECT_EQ(descent.minimize()[0], 1);
    // One start, one probe for the single variable, and three evaluations after that.
    EXPECT_EQ(steep.evaluated.size(), 1u + 1u + 3u);
}

TEST(PurpleGradientDescent, FailedEvaluationsAwayFromTheMinimumCountAsFailedSteps)
{
    // Each value misleads a comparison in its own way: NaN compares false with everything, +∞
    // looks like a rise, and −∞ looks like the best point of all.
    for (double failure : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(failure);
        // Undefined beyond x0 = 1.5, which the first bracket of the search crosses.
        FormulaFunction function(2, [failure](const Vector<double>& x) {
            return x[0] > 1.5 ? failure : std::pow(x[0] - 1, 2) + std::pow(x[1] - 1, 2);
        });
        GradientDescent descent(&function);
        const Vector<double> found = descent.minimize();
        // Guards the test itself: if no trial went beyond 1.5, the checks below would pass without
        // a failed evaluation ever occurring.
        EXPECT_TRUE(std::any_of(function.evaluated.begin(), function.evaluated.end(),
                                [](const Vector<double>& x) { return x[0] > 1.5; }));
        EXPECT_NEAR(found[0], 1, 1e-3);
        EXPECT_NEAR(found[1], 1, 1e-3);
    }
}

TEST(PurpleGradientDescent, AStartWhereTheFunctionFailsIsReturned)
{
    // The square root of −1 is NaN, so the value at the start (−1, 2) is NaN and gives nothing to
    // compare a step with.
    FormulaFunction function(2, [](const Vector<double>& x) { return std::sqrt(x[0]) + x[1] * x[1]; });
    GradientDescent descent(&function);
    descent.setInitialArgument(vectorOf({-1, 2}));
    const Vector<double> found = descent.minimize();
    EXPECT_EQ(found[0], -1);
    EXPECT_EQ(found[1], 2);
}

TEST(PurpleGradientDescentDeathTest, BadSettingsEndTheProcessWithAReport)
{
    FormulaFunction function(2, rosenbrock);
    GradientDescent descent(&function);
    EXPECT_BAD_ARGUMENT_REPORT(descent.setInitialArgument(vectorOf({1, 2, 3})),
                               "\nError: GradientDescent class. double setInitialArgument(Vector<double>) method.\n"
                               "Size of initial argument must be equal to number of variables.\n\n");
    // 0 is the boundary case, as the report asks for more than 0; −3 stands for the negative
    // values.
    for (int iterations : {0, -3}) {
        EXPECT_BAD_ARGUMENT_REPORT(descent.setMaximumNumberOfIterations(iterations),
                                   "\nError: GradientDescent class.\nvoid setMaximumNumberOfIterations(int) method.\n"
                                   "Maximum number of iterations must be greater than 0.\n\n");
    }
}
