#include "volumes/BezierVolume.h"
#include "volumes/DeformVolume.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

struct Located
{
    int span;
    double u, v, w;
};

// An n x n x n lattice over a jittered grid, with spans and sample locators built.
std::unique_ptr<DeformVolume> jitteredLattice(int n)
{
    auto volume = std::make_unique<DeformVolume>(n, n, n);
    std::mt19937 random(n);
    std::uniform_real_distribution<double> jitter(-0.15, 0.15);
    for (int i = 0; i < volume->pointCount(); ++i) {
        const Point3D p = volume->controlPoints[i];
        volume->setControlPoint(i, p.x + jitter(random), p.y + jitter(random), p.z + jitter(random));
    }
    volume->buildBezierSpans();
    for (int i = 0; i < volume->spanCount; ++i)
        volume->spans[i].buildSampleLocator();
    return volume;
}

std::vector<Located> randomParameters(const DeformVolume& volume, size_t count)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> span(0, volume.spanCount - 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Located> parameters(count);
    for (Located& p : parameters)
        p = {span(random), unit(random), unit(random), unit(random)};
    return parameters;
}

// Locating 10^5 random points inside the lattice.
void locatePoints(benchmark::State& state)
{
    auto volume = jitteredLattice(static_cast<int>(state.range(0)));
    std::vector<Point3D> points;
    for (const Located& p : randomParameters(*volume, 100000)) {
        Point3D q;
        volume->spans[p.span].evaluate(p.u, p.v, p.w, &q.x, &q.y, &q.z);
        points.push_back(q);
    }
    size_t missed = 0;
    for (auto _ : state)
        for (const Point3D& q : points) {
            Located found;
            if (!volume->locatePoint(q.x, q.y, q.z, &found.span, &found.u, &found.v, &found.w))
                ++missed;
            benchmark::DoNotOptimize(found);
        }
    state.counters["points/s"] = benchmark::Counter(double(points.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate);
    state.counters["missed"] = double(missed) / state.iterations();
}

// Evaluating the volume at 10^6 located span parameters (uniform over the spans).
void evaluateVolume(benchmark::State& state)
{
    auto volume = jitteredLattice(static_cast<int>(state.range(0)));
    const std::vector<Located> parameters = randomParameters(*volume, 1000000);
    for (auto _ : state)
        for (const Located& p : parameters) {
            Point3D q;
            volume->spans[p.span].evaluate(p.u, p.v, p.w, &q.x, &q.y, &q.z);
            benchmark::DoNotOptimize(q);
        }
    state.counters["points/s"] = benchmark::Counter(double(parameters.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(locatePoints)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(evaluateVolume)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
