#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

// Where a list of points (three floats each) lies in memory: records of a fixed size, each
// holding one or more points at fixed places (not necessarily aligned), such as the facets of
// a binary STL file read in place.
struct PointSource
{
    // Points packed as x, y, z, one after the other.
    static PointSource packed(const float* xyz, size_t count)
    {
        return {reinterpret_cast<const char*>(xyz), count, 12, 1, {0, 0, 0}};
    }

    void copy(size_t i, float p[3]) const
    {
        const size_t record = perRecord == 1 ? i : i / perRecord;
        std::memcpy(p, base + record * recordSize + places[i - record * perRecord], 3 * sizeof(float));
    }

    // Runs visit(i, p) for the points i from first to last (not included), in turn.
    template <typename Visit> void visit(size_t first, size_t last, Visit visit) const
    {
        size_t record = first / perRecord;
        size_t place = first - record * perRecord;
        const char* at = base + record * recordSize;
        for (size_t i = first; i < last; ++i) {
            float p[3];
            std::memcpy(p, at + places[place], 3 * sizeof(float));
            visit(i, p);
            if (++place == perRecord) {
                place = 0;
                at += recordSize;
            }
        }
    }

    const char* base;
    size_t count;
    size_t recordSize;
    size_t perRecord;
    size_t places[3];
};

// For every point, the number of the first point of exactly equal coordinates (-0 equals 0);
// null when a coordinate is not a finite number. The expected number of distinct points sizes
// the work, which is shared among the cores.
std::unique_ptr<int32_t[]> firstEqualPoints(const PointSource& points, size_t expected);
