#pragma once

#include "fitting/Matrix.h"
#include "fitting/Vector.h"

namespace Purple {

// A scalar function of numberOfVariables real variables, with derivatives by finite differences.
// Subclasses set numberOfVariables in their constructor and supply getEvaluation.
class ObjectiveFunction
{
public:
    ObjectiveFunction() = default;
    virtual ~ObjectiveFunction() = default;

    virtual double getEvaluation(Vector<double> argument) = 0;
    // evaluation must be getEvaluation(argument); it is passed so that it is not computed again.
    virtual Vector<double> getGradient(Vector<double> argument, double evaluation);
    virtual Matrix<double> getHessian(Vector<double> argument);
    virtual Matrix<double> getInverseHessian(Vector<double> argument);
    virtual void argumentHook(Vector<double> argument);

    int getNumberOfVariables() const { return numberOfVariables; }
    double getNorm(Vector<double> vector) const;
    double getDeterminant(Matrix<double> matrix) const;

protected:
    int numberOfVariables = 0;
    double epsilon = 1e-6;
};

}
