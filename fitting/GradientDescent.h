#pragma once

#include "fitting/OptimizationAlgorithm.h"

namespace Purple {

// Steepest descent with a one-dimensional search for the step along the negative gradient.
// minimize returns the lowest point seen, also when the thread's ThreadStop ends it between two
// steps. An evaluation that is not a finite number counts as a failed step, so a function
// undefined away from its minimum can still be minimised.
class GradientDescent : public OptimizationAlgorithm
{
public:
    enum StepSizeMethod { GoldenSection = 0, BrentMethod = 1 };

    explicit GradientDescent(ObjectiveFunction* objectiveFunction);
    ~GradientDescent() override = default;

    Vector<double> minimize() override;

    // bestEvaluation and bestArgument are those of the running descent; every trial point
    // below bestEvaluation replaces them.
    double getGoldenSectionStepSize(double initialStepSize, double initialEvaluation, Vector<double> argument,
                                    Vector<double> direction, double& bestEvaluation, Vector<double>& bestArgument);
    double getBrentMethodOptimalStepSize(double initialStepSize, double initialEvaluation, Vector<double> argument,
                                         Vector<double> direction);
    double getMinimum(Vector<double> vector) const;

    double getEvaluationGoal() const { return evaluationGoal; }
    double getMaximumTime() const { return maximumTime; }
    const Vector<double>& getInitialArgument() const { return initialArgument; }
    double getGradientNormGoal() const { return gradientNormGoal; }
    int getMaximumNumberOfIterations() const { return maximumNumberOfIterations; }
    double getFirstStepSize() const { return firstStepSize; }
    double getStepSizeTolerance() const { return stepSizeTolerance; }
    double getWarningStepSize() const { return warningStepSize; }
    StepSizeMethod getStepSizeMethod() const { return stepSizeMethod; }

    void setEvaluationGoal(double goal) { evaluationGoal = goal; }
    void setMaximumTime(double seconds) { maximumTime = seconds; }
    void setInitialArgument(Vector<double> argument);
    void setGradientNormGoal(double goal) { gradientNormGoal = goal; }
    void setMaximumNumberOfIterations(int iterations);
    void setFirstStepSize(double step) { firstStepSize = step; }
    void setStepSizeTolerance(double tolerance) { stepSizeTolerance = tolerance; }
    void setWarningStepSize(double step) { warningStepSize = step; }
    void setStepSizeMethod(StepSizeMethod method) { stepSizeMethod = method; }

private:
    double evaluate(const Vector<double>& argument) const;

    double evaluationGoal = -1e69;
    double maximumTime = 1e6;
    Vector<double> initialArgument;
    double gradientNormGoal = 0.0;
    int maximumNumberOfIterations = 1000;
    double firstStepSize = 0.001;
    double stepSizeTolerance = 0.001;
    double warningStepSize = 1000.0;
    StepSizeMethod stepSizeMethod = GoldenSection;
};

}
