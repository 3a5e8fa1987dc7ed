#pragma once

#include "fitting/ObjectiveFunction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <unistd.h>
#include <utility>
#include <vector>

// An objective function given by a formula, keeping every argument it was evaluated at.
class FormulaFunction : public Purple::ObjectiveFunction
{
public:
    FormulaFunction(int variables, std::function<double(const Vector<double>&)> formula)
        : formula(std::move(formula))
    {
        numberOfVariables = variables;
    }

    double getEvaluation(Vector<double> argument) override
    {
        evaluated.push_back(argument);
        return formula(argument);
    }

    std::function<double(const Vector<double>&)> formula;
    std::vector<Vector<double>> evaluated;
};

inline Vector<double> vectorOf(std::initializer_list<double> values)
{
    Vector<double> vector(static_cast<int>(values.size()), 0.0);
    int i = 0;
    for (double value : values)
        vector[i++] = value;
    return vector;
}

// The library reports bad arguments on the standard output stream and exits with status 1;
// a death test reads the standard error stream, so the child sends the one into the other.
#define EXPECT_BAD_ARGUMENT_REPORT(statement, report)                                                  \
    EXPECT_EXIT(                                                                                         \
        {                                                                                                \
            std::fflush(stdout);                                                                         \
            dup2(STDERR_FILENO, STDOUT_FILENO);                                                          \
            statement;                                                                                   \
        },                                                                                               \
        ::testing::ExitedWithCode(1), ::testing::Eq(std::string(report)))
