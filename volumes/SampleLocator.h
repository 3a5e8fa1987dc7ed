#pragma once

#include <vector>

// The nearest of a span's sample points to any point, exactly: a grid of buckets over the samples'
// box, searched in growing shells around the point's bucket until no bucket left out can hold a
// nearer sample. Queries only read, so any number of threads may ask at once.
class SampleLocator
{
public:
    // The samples, single precision, x, y, z each; their ids are their positions.
    explicit SampleLocator(std::vector<float> samples);

    int count() const { return static_cast<int>(samples.size() / 3); }
    void point(int id, double p[3]) const;
    // The id of the nearest sample, the lowest of equally near ones, and its squared distance;
    // -1 when there are no samples.
    int nearest(const double p[3], double* squaredDistance) const;

private:
    std::vector<float> samples;
    double origin[3];
    double cellSize[3];
    // Buckets along each axis.
    int cells;
    // Bucket b holds the ids order[first[b]] ... order[first[b + 1] - 1], ascending.
    std::vector<int> first;
    std::vector<int> order;
};
