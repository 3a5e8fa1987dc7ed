#pragma once

#include "fitting/Vector.h"

namespace Purple {

class ObjectiveFunction;

// A method that minimises an objective function; the caller owns the function and keeps it
// alive while the algorithm runs.
class OptimizationAlgorithm
{
public:
    explicit OptimizationAlgorithm(ObjectiveFunction* objectiveFunction)
        : objectiveFunction(objectiveFunction)
    {
    }
    virtual ~OptimizationAlgorithm() = default;

    virtual Vector<double> minimize() = 0;

    ObjectiveFunction* getObjectiveFunction() const { return objectiveFunction; }

protected:
    ObjectiveFunction* objectiveFunction;
};

}
