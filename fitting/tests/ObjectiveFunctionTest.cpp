/*
 * Checks the vector and matrix containers, then the numerical gradient, Hessian, norm, determinant
 * and inverse Hessian of an objective function, against values worked out by hand. The tests of
 * the objective function wrap a formula in a FormulaFunction and call the method under test on it.
 * The gradient and Hessian tests also compare the size of its evaluated member with an expected
 * cost, so they need a fresh object for each count. quadratic3 serves several tests because its
 * Hessian is the same at every point.
 */
#include "PurpleTestSupport.h"

#include "fitting/Matrix.h"
#include "fitting/Vector.h"

#include <cmath>

namespace {

// The first row sets the width, so there must be at least one row and none longer than the first;
// a shorter row would keep zeros at its end.
Matrix<double> matrixOf(std::initializer_list<std::initializer_list<double>> rows)
{
    Matrix<double> matrix(static_cast<int>(rows.size()), static_cast<int>(rows.begin()->size()), 0.0);
    int i = 0;
    for (const auto& row : rows) {
        int j = 0;
        for (double value : row)
            matrix[i][j++] = value;
        ++i;
    }
    return matrix;
}

// The size checks return from this helper before an index can run out of range, but the calling
// test goes on. A tolerance of 0 demands equal elements.
void expectMatrixNear(const Matrix<double>& actual, const Matrix<double>& expected, double tolerance)
{
    ASSERT_EQ(actual.getNumberOfRows(), expected.getNumberOfRows());
    ASSERT_EQ(actual.getNumberOfColumns(), expected.getNumberOfColumns());
    for (int i = 0; i < expected.getNumberOfRows(); ++i) {
        for (int j = 0; j < expected.getNumberOfColumns(); ++j)
            EXPECT_NEAR(actual[i][j], expected[i][j], tolerance) << "element " << i << ", " << j;
    }
}

// f(x) = x0² + 2 x1² + 3 x2² + x0 x1 − 4 x1 x2 + x0
double quadratic3(const Vector<double>& x)
{
    return x[0] * x[0] + 2 * x[1] * x[1] + 3 * x[2] * x[2] + x[0] * x[1] - 4 * x[1] * x[2] + x[0];
}

}

TEST(PurpleVector, CopiesAndAssignsWithItsOwnStorage)
{
    Vector<double> shorter(2, 1.5);
    const Vector<double> longer = vectorOf({1, 2, 3, 4});
    Vector<double> copy(longer);
    copy[0] = 9;
    EXPECT_EQ(longer[0], 1);

    shorter = longer;
    ASSERT_EQ(shorter.getSize(), 4);
    EXPECT_EQ(shorter[3], 4);
    shorter[3] = 7;
    EXPECT_EQ(longer[3], 4);

    // Self-assignment by way of a reference: an assignment that freed its storage before copying
    // would lose the 7.
    Vector<double>& same = shorter;
    shorter = same;
    ASSERT_EQ(shorter.getSize(), 4);
    EXPECT_EQ(shorter[3], 7);
    EXPECT_EQ(Vector<double>().getSize(), 0);
}

// Two rows and three columns, so that swapped dimensions or indices show up. The copy is made
// before matrix[1][0] goes back to 0 and must keep the 4.
TEST(PurpleMatrix, StoresRowsAndColumnsApart)
{
    Matrix<double> matrix(2, 3, 0.5);
    matrix[1][0] = 4;
    matrix[0][2] = 6;
    const Matrix<double> copy(matrix);
    matrix[1][0] = 0;
    EXPECT_EQ(copy.getNumberOfRows(), 2);
    EXPECT_EQ(copy.getNumberOfColumns(), 3);
    expectMatrixNear(copy, matrixOf({{0.5, 0.5, 6}, {4, 0.5, 0.5}}), 0);
}

TEST(PurpleObjectiveFunction, GradientByForwardDifferences)
{
    struct Case {
        const char* name;
        std::function<double(const Vector<double>&)> formula;
        Vector<double> at;
        Vector<double> gradient;
        // Forward differences of a linear formula leave only rounding errors and those of a
        // constant cancel exactly, but a quadratic adds an error that grows with the step: 3h for
        // the term 3 x2².
        double tolerance;
    };
    const Case cases[] = {
        {"linear", [](const Vector<double>& x) { return 3 * x[0] - 2 * x[1] + 5; }, vectorOf({0.7, -2}),
         vectorOf({3, -2}), 1e-8},
        {"constant", [](const Vector<double>&) { return 4.25; }, vectorOf({1, 2}), vectorOf({0, 0}), 0},
        {"quadratic", quadratic3, vectorOf({0.5, -1, 2}), vectorOf({1 + 1 - 1, -4 + 0.5 - 8, 12 + 4}), 1e-5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormulaFunction function(c.at.getSize(), c.formula);
        // The value at the argument comes from the formula directly, not through function, so it
        // doesn't count in evaluated.
        const Vector<double> gradient = function.getGradient(c.at, c.formula(c.at));
        ASSERT_EQ(gradient.getSize(), c.at.getSize());
        for (int i = 0; i < c.at.getSize(); ++i)
            EXPECT_NEAR(gradient[i], c.gradient[i], c.tolerance) << "element " << i;
        // The evaluation at the argument is given, not computed again.
        EXPECT_EQ(function.evaluated.size(), static_cast<size_t>(c.at.getSize()));
    }
}

TEST(PurpleObjectiveFunction, HessianBySecondDifferencesIsSymmetric)
{
    FormulaFunction twoVariables(2, [](const Vector<double>& x) { return x[0] * x[0] + 3 * x[0] * x[1]; });
    const Matrix<double> small = twoVariables.getHessian(vectorOf({0.5, -0.3}));
    expectMatrixNear(small, matrixOf({{2, 3}, {3, 0}}), 1e-3);
    // Compared exactly: mirrored elements computed separately could differ in their last digits.
    EXPECT_EQ(small[0][1], small[1][0]);

    FormulaFunction threeVariables(3, quadratic3);
    const Matrix<double> hessian = threeVariables.getHessian(vectorOf({0.2, 0.1, -0.4}));
    expectMatrixNear(hessian, matrixOf({{2, 1, 0}, {1, 4, -4}, {0, -4, 6}}), 1e-3);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < i; ++j)
            EXPECT_EQ(hessian[i][j], hessian[j][i]);
    }
    // For three variables this is 24, which is four evaluations for each of the six elements on
    // and above the diagonal.
    EXPECT_EQ(threeVariables.evaluated.size(), 2u * 3 * (3 + 1));
}

TEST(PurpleObjectiveFunction, NormIsTheEuclideanLength)
{
    FormulaFunction function(2, [](const Vector<double>&) { return 0.0; });
    EXPECT_DOUBLE_EQ(function.getNorm(vectorOf({3, -4})), 5);
}

TEST(PurpleObjectiveFunction, DeterminantByCofactorExpansion)
{
    // The matrix alone sets the size of the determinant, so a function of one variable serves for
    // matrices up to 4 × 4.
    FormulaFunction function(1, [](const Vector<double>&) { return 0.0; });
    EXPECT_EQ(function.getDeterminant(matrixOf({{-2.5}})), -2.5);
    EXPECT_EQ(function.getDeterminant(matrixOf({{1, 2}, {3, 4}})), -2);
    EXPECT_DOUBLE_EQ(function.getDeterminant(matrixOf({{2, -3, 1}, {2, 0, -1}, {1, 4, 5}})), 49);
    EXPECT_DOUBLE_EQ(function.getDeterminant(matrixOf({{1, 0, 2, -1}, {3, 0, 0, 5}, {2, 1, 4, -3}, {1, 0, 5, 0}})), 30);
}

TEST(PurpleObjectiveFunction, InverseHessianUndoesTheHessian)
{
    FormulaFunction twoVariables(2, [](const Vector<double>& x) {
        return x[0] * x[0] + 3 * x[0] * x[1] + 2 * x[1] * x[1];
    });
    // The Hessian is {{2, 3}, {3, 4}} with determinant 8 − 9 = −1, hence the inverse {{-4, 3}, {3,
    // -2}}.
    expectMatrixNear(twoVariables.getInverseHessian(vectorOf({0.1, 0.2})), matrixOf({{-4, 3}, {3, -2}}), 1e-3);

    FormulaFunction threeVariables(3, quadratic3);
    const Vector<double> at = vectorOf({0.3, -0.2, 0.1});
    const Matrix<double> hessian = threeVariables.getHessian(at);
    const Matrix<double> inverse = threeVariables.getInverseHessian(at);
    Matrix<double> product(3, 3, 0.0);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k)
                product[i][j] += hessian[i][k] * inverse[k][j];
        }
    }
    // Both matrices come from the same point, so the error of the differences cancels in the
    // product and the bound can be far tighter than the 1e-3 used for the Hessian itself.
    expectMatrixNear(product, matrixOf({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 1e-6);
}

// GoogleTest runs suites whose names end in DeathTest before the others.
TEST(PurpleObjectiveFunctionDeathTest, BadMatricesEndTheProcessWithAReport)
{
    FormulaFunction constant(2, [](const Vector<double>&) { return 1.0; });
    FormulaFunction oneVariable(1, [](const Vector<double>& x) { return x[0] * x[0]; });
    EXPECT_BAD_ARGUMENT_REPORT(constant.getDeterminant(Matrix<double>(2, 3, 1.0)),
                               "Error: NewtonMethod class. getDeterminant(Matrix<double>) method.\n"
                               "Matrix must be square\n\n");
    EXPECT_BAD_ARGUMENT_REPORT(constant.getDeterminant(Matrix<double>(0, 0, 1.0)),
                               "Error: NewtonMethod class. getDeterminant(Matrix<double>) method.\n"
                               "Size of matrix is zero.\n\n");
    // The differences of a constant are exactly zero, and so is the determinant of its Hessian.
    EXPECT_BAD_ARGUMENT_REPORT(constant.getInverseHessian(vectorOf({1, 2})),
                               "Error: ObjectiveFunction class. Matrix<double> getInverseHessian(Vector<double>) method.\n"
                               "Hessian matrix is singular.\n\n");
    EXPECT_BAD_ARGUMENT_REPORT(oneVariable.getInverseHessian(vectorOf({1})),
                               "Error: NewtonMethod class. getDeterminant(Matrix<double>) method.\n"
                               "Size of matrix is zero.\n\n");
}
