#pragma once

#include <vector>

// A sized array of values, passed and returned by value throughout the optimisation library.
template <class T>
class Vector
{
public:
    Vector() = default;
    Vector(int size, const T& value) : elements(size, value) {}

    int getSize() const { return static_cast<int>(elements.size()); }

    T& operator[](int i) { return elements[i]; }
    const T& operator[](int i) const { return elements[i]; }

private:
    std::vector<T> elements;
};
