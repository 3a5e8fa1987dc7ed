#pragma once

#include <cstddef>
#include <vector>

// A rectangular array of values in row order: element (i, j) is row i, column j.
template <class T>
class Matrix
{
public:
    Matrix(int rows, int columns, const T& value)
        : rows(rows), columns(columns), elements(static_cast<std::size_t>(rows) * columns, value)
    {
    }

    int getNumberOfRows() const { return rows; }
    int getNumberOfColumns() const { return columns; }

    // Row i starts at element i × columns of the one block.
    T* operator[](int i) { return elements.data() + static_cast<std::size_t>(i) * columns; }
    const T* operator[](int i) const { return elements.data() + static_cast<std::size_t>(i) * columns; }

private:
    int rows;
    int columns;
    std::vector<T> elements;
};
