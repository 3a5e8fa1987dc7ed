#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// For every point (three floats each), the number of the first point of exactly equal
// coordinates (-0 equals 0); the expected number of distinct points sizes the work.
std::vector<int32_t> firstEqualPoints(const std::vector<float>& xyz, size_t expected);
