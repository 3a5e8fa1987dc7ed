#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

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

// Exactly equal points (-0 equal to 0) as classes, numbered in the order of their first points.
struct EqualPoints
{
    // The first point of each class, in class order (so in point order too).
    std::unique_ptr<int32_t[]> firstPoints;
    size_t classes = 0;
};

// Writes each point's class into classOf (one value per point) and gives the classes; nothing
// when a coordinate is not a finite number. The work is shared among the cores. Points that
// repeat near one another in the list, as a mesh's corners do, cost least.
std::optional<EqualPoints> classifyEqualPoints(const PointSource& points, int32_t* classOf);
