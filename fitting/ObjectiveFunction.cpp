/*
 * Derives a gradient, a Hessian and its inverse for a function known through getEvaluation alone.
 * The differences move elements of one working argument by epsilon, evaluate, and put them back
 * before the next step. The inverse is built from the finished Hessian by cofactors, for which
 * getDeterminant and withoutRowAndColumn call on each other's results down to 2 by 2 matrices.
 */
#include "fitting/ObjectiveFunction.h"

#include "fitting/PurpleFailure.h"

#include <cmath>

namespace Purple {

namespace {

// The matrix without one row and one column.
Matrix<double> withoutRowAndColumn(const Matrix<double>& matrix, int row, int column)
{
    const int rows = matrix.getNumberOfRows();
    const int columns = matrix.getNumberOfColumns();
    Matrix<double> result(rows - 1, columns - 1, 0.0);
    // k and l count the kept rows and columns, so they fall one behind i and j past the skipped
    // one: without row 0 and column 1, matrix[1][2] lands in result[0][1].
    for (int i = 0, k = 0; i < rows; ++i) {
        if (i == row)
            continue;
        for (int j = 0, l = 0; j < columns; ++j) {
            if (j == column)
                continue;
            result[k][l++] = matrix[i][j];
        }
        ++k;
    }
    return result;
}

}

Vector<double> ObjectiveFunction::getGradient(Vector<double> argument, double evaluation)
{
    Vector<double> gradient(numberOfVariables, 0.0);
    for (int i = 0; i < numberOfVariables; ++i) {
        // Forward difference, one extra evaluation per variable. For f = x² at 3 it gives
        // (9.000006000001 - 9) / 1e-6 = 6.000001 against the exact 6.
        argument[i] += epsilon;
        const double perturbed = getEvaluation(argument);
        argument[i] -= epsilon;
        gradient[i] = (perturbed - evaluation) / epsilon;
    }
    return gradient;
}

Matrix<double> ObjectiveFunction::getHessian(Vector<double> argument)
{
    const int n = numberOfVariables;
    Matrix<double> hessian(n, n, 0.0);
    // f at element k moved by sk·ε and element l by sl·ε; on the diagonal both fall on one element.
    auto shifted = [&](int k, double sk, int l, double sl) {
        argument[k] += sk * epsilon;
        argument[l] += sl * epsilon;
        const double value = getEvaluation(argument);
        argument[l] -= sl * epsilon;
        argument[k] -= sk * epsilon;
        return value;
    };
    // Only the upper triangle is evaluated, four calls per pair, so 3 variables take 6 pairs and
    // 24 evaluations; the loop below mirrors it.
    for (int k = 0; k < n; ++k) {
        for (int l = k; l < n; ++l) {
            const double plusPlus = shifted(k, 1, l, 1);
            const double plusMinus = shifted(k, 1, l, -1);
            const double minusPlus = shifted(k, -1, l, 1);
            const double minusMinus = shifted(k, -1, l, -1);
            // On the diagonal the mixed shifts cancel and the others move by 2ε, leaving (f(x+2ε)
            // - 2f(x) + f(x-2ε)) / 4ε², which is 2 for x².
            hessian[k][l] = (plusPlus - plusMinus - minusPlus + minusMinus) / (4.0 * epsilon * epsilon);
        }
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < i; ++j)
            hessian[i][j] = hessian[j][i];
    }
    return hessian;
}

Matrix<double> ObjectiveFunction::getInverseHessian(Vector<double> argument)
{
    const Matrix<double> hessian = getHessian(argument);
    const double determinant = getDeterminant(hessian);
    if (determinant == 0.0) {
        reportBadArgument("Error: ObjectiveFunction class. Matrix<double> getInverseHessian(Vector<double>) method.\n"
                          "Hessian matrix is singular.\n\n");
    }
    const int n = hessian.getNumberOfRows();
    Matrix<double> inverse(n, n, 0.0);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const double sign = (i + j) % 2 == 0 ? 1.0 : -1.0;
            // The cofactor is taken at (j, i), not (i, j), because the inverse is the transposed
            // cofactor matrix over the determinant. For rows (2, 1) and (1, 3) the determinant is
            // 5 and inverse[0][1] is -1/5.
            inverse[i][j] = sign * getDeterminant(withoutRowAndColumn(hessian, j, i)) / determinant;
        }
    }
    return inverse;
}

void ObjectiveFunction::argumentHook(Vector<double>)
{
}

double ObjectiveFunction::getNorm(Vector<double> vector) const
{
    double sum = 0.0;
    for (int i = 0; i < vector.getSize(); ++i)
        sum += vector[i] * vector[i];
    return std::sqrt(sum);
}

double ObjectiveFunction::getDeterminant(Matrix<double> matrix) const
{
    const int n = matrix.getNumberOfRows();
    if (n != matrix.getNumberOfColumns()) {
        reportBadArgument("Error: NewtonMethod class. getDeterminant(Matrix<double>) method.\n"
                          "Matrix must be square\n\n");
    }
    if (n == 0) {
        reportBadArgument("Error: NewtonMethod class. getDeterminant(Matrix<double>) method.\n"
                          "Size of matrix is zero.\n\n");
    }
    if (n == 1)
        return matrix[0][0];
    if (n == 2)
        return matrix[0][0] * matrix[1][1] - matrix[0][1] * matrix[1][0];
    double determinant = 0.0;
    // Expansion along the first row with alternating signs. Each size calls for n determinants of
    // size n - 1, so the work grows like n factorial.
    for (int i = 0; i < n; ++i) {
        const double sign = i % 2 == 0 ? 1.0 : -1.0;
        determinant += sign * matrix[0][i] * getDeterminant(withoutRowAndColumn(matrix, 0, i));
    }
    return determinant;
}

}
