#include "volumes/SampleLocator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// About two samples to a bucket for the 1331 samples of a span.
constexpr int cellsPerAxis = 8;

} // namespace

SampleLocator::SampleLocator(std::vector<float> points)
    : samples(std::move(points))
    , cells(cellsPerAxis)
{
    const int n = count();
    double low[3] = {0.0, 0.0, 0.0};
    double high[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a) {
            const double value = samples[3 * i + a];
            low[a] = i == 0 ? value : std::min(low[a], value);
            high[a] = i == 0 ? value : std::max(high[a], value);
        }
    for (int a = 0; a < 3; ++a) {
        origin[a] = low[a];
        const double extent = high[a] - low[a];
        cellSize[a] = extent > 0.0 ? extent / cells : 1.0;
    }

    std::vector<int> bucketOf(static_cast<size_t>(n));
    first.assign(static_cast<size_t>(cells) * cells * cells + 1, 0);
    for (int i = 0; i < n; ++i) {
        int c[3];
        for (int a = 0; a < 3; ++a)
            c[a] = std::clamp(static_cast<int>((samples[3 * i + a] - origin[a]) / cellSize[a]), 0, cells - 1);
        bucketOf[i] = c[0] + cells * (c[1] + cells * c[2]);
        ++first[bucketOf[i] + 1];
    }
    for (size_t b = 1; b < first.size(); ++b)
        first[b] += first[b - 1];
    order.resize(static_cast<size_t>(n));
    std::vector<int> next(first.begin(), first.end() - 1);
    for (int i = 0; i < n; ++i)
        order[next[bucketOf[i]]++] = i;
}

void SampleLocator::point(int id, double p[3]) const
{
    for (int a = 0; a < 3; ++a)
        p[a] = samples[3 * id + a];
}

int SampleLocator::nearest(const double p[3], double* squaredDistance) const
{
    double best = std::numeric_limits<double>::infinity();
    int bestId = -1;
    if (samples.empty()) {
        *squaredDistance = best;
        return bestId;
    }
    int centre[3];
    for (int a = 0; a < 3; ++a) {
        const double at = std::floor((p[a] - origin[a]) / cellSize[a]);
        centre[a] = at < 0.0 ? 0 : at >= cells ? cells - 1 : static_cast<int>(at);
    }
    // Samples on a bucket's face may have been counted to either side of it: shells are taken to
    // reach this much less far than their buckets' faces.
    const double slack = 1e-9 * cells * std::max({cellSize[0], cellSize[1], cellSize[2]});
    for (int shell = 0; shell < cells; ++shell) {
        int low[3], high[3];
        for (int a = 0; a < 3; ++a) {
            low[a] = std::max(centre[a] - shell, 0);
            high[a] = std::min(centre[a] + shell, cells - 1);
        }
        for (int k = low[2]; k <= high[2]; ++k)
            for (int j = low[1]; j <= high[1]; ++j)
                for (int i = low[0]; i <= high[0]; ++i) {
                    // Only the buckets on this shell's surface: the inner ones were searched.
                    if (std::abs(i - centre[0]) != shell && std::abs(j - centre[1]) != shell
                        && std::abs(k - centre[2]) != shell)
                        continue;
                    const int bucket = i + cells * (j + cells * k);
                    for (int at = first[bucket]; at < first[bucket + 1]; ++at) {
                        const int id = order[at];
                        const float* s = &samples[3 * static_cast<size_t>(id)];
                        const double dx = s[0] - p[0];
                        const double dy = s[1] - p[1];
                        const double dz = s[2] - p[2];
                        const double d2 = dx * dx + dy * dy + dz * dz;
                        if (d2 < best || (d2 == best && id < bestId)) {
                            best = d2;
                            bestId = id;
                        }
                    }
                }
        // The nearest distance any bucket outside this shell can have.
        double reach = std::numeric_limits<double>::infinity();
        for (int a = 0; a < 3; ++a) {
            if (low[a] > 0)
                reach = std::min(reach, p[a] - (origin[a] + low[a] * cellSize[a]));
            if (high[a] < cells - 1)
                reach = std::min(reach, origin[a] + (high[a] + 1) * cellSize[a] - p[a]);
        }
        if (std::isinf(reach))
            break;
        reach = std::max(reach - slack, 0.0);
        if (reach * reach > best)
            break;
    }
    *squaredDistance = best;
    return bestId;
}
