/*
 * Measures point location, span evaluation, the binding of a region and its later deformation on a
 * DeformVolume with jittered control points. Parameters drawn from a fixed seed are evaluated into
 * points, so the test points come from inside the lattice and repeat from run to run. The binding
 * and deformation benchmarks first time a point-by-point reference once, before their loop, and
 * report the speed-up against it. Lattices, models and parameters are all made before the timed
 * loops start.
 */
#include "volumes/BezierVolume.h"
#include "volumes/DeformVolume.h"
#include "volumes/tests/LatticeFixtures.h"

#include "regions/Region.h"

#include <benchmark/benchmark.h>
#include <vtkPoints.h>
#include <vtkSMPTools.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace {

// A span's index in the volume's spans and a position within that span; randomParameters draws u,
// v and w from 0 up to, but not including, 1.
struct Located
{
    int span;
    double u, v, w;
};

// An n x n x n lattice over a jittered grid, with spans and sample locators built.
std::unique_ptr<DeformVolume> jitteredLattice(int n)
{
    auto volume = std::make_unique<DeformVolume>(n, n, n);
    // Seeding with n gives each lattice size its own fixed jitter, so repeated runs measure the
    // same shape.
    std::mt19937 random(n);
    std::uniform_real_distribution<double> jitter(-0.15, 0.15);
    for (int i = 0; i < volume->pointCount(); ++i) {
        const Point3D p = volume->controlPoints[i];
        volume->setControlPoint(i, p.x + jitter(random), p.y + jitter(random), p.z + jitter(random));
    }
    // The order matters: the spans are built once the last control point is in place, and the
    // locators need the spans to exist.
    volume->buildBezierSpans();
    for (int i = 0; i < volume->spanCount; ++i)
        volume->spans[i].buildSampleLocator();
    return volume;
}

std::vector<Located> randomParameters(const DeformVolume& volume, size_t count)
{
    std::mt19937 random(7);
    // Both ends of this distribution are inclusive, hence the minus one. The volume must have at
    // least one span, or the range is invalid.
    std::uniform_int_distribution<int> span(0, volume.spanCount - 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Located> parameters(count);
    for (Located& p : parameters)
        p = {span(random), unit(random), unit(random), unit(random)};
    return parameters;
}

// A model of count points inside the lattice, as a polygonal region's points.
vtkSmartPointer<vtkPoints> modelInside(const DeformVolume& volume, size_t count)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    // SetPoint does not grow the array, so the size has to be set before the loop. vtkPoints holds
    // floats by default, so the evaluated doubles are rounded when stored.
    points->SetNumberOfPoints(static_cast<vtkIdType>(count));
    vtkIdType i = 0;
    for (const Located& p : randomParameters(volume, count)) {
        double q[3];
        volume.spans[p.span].evaluate(p.u, p.v, p.w, &q[0], &q[1], &q[2]);
        points->SetPoint(i++, q);
    }
    return points;
}

// Wall time of a single call, on a clock that is never set back. It serves the references, which
// run once outside the benchmark loop.
template <typename Work> double seconds(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    // Summed over all passes and divided by their number at the end, so the counter gives the
    // misses of one pass whatever the iteration count.
    size_t missed = 0;
    for (auto _ : state)
        for (const Point3D& q : points) {
            Located found;
            if (!volume->locatePoint(q.x, q.y, q.z, &found.span, &found.u, &found.v, &found.w))
                ++missed;
            benchmark::DoNotOptimize(found);
        }
    // This kind of counter is multiplied by the iterations and divided by the elapsed time: 20
    // passes over 100,000 points in 4 s give 500,000 points/s.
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

// Freezing binds 10^6 points of a polygonal region to an n x n x n lattice on every core; the
// reference locates 10^5 of them one by one in the same run ("ratio" is the speed-up).
void freezeBinding(benchmark::State& state)
{
    auto volume = jitteredLattice(static_cast<int>(state.range(0)));
    Region region;
    region.points = modelInside(*volume, 1000000);
    auto sample = vtkSmartPointer<vtkPoints>::New();
    sample->SetNumberOfPoints(100000);
    // Takes every tenth point of the model, up to index 99,999 * 10 = 999,990, so the reference
    // covers the same distribution at a tenth of the cost.
    for (vtkIdType i = 0; i < sample->GetNumberOfPoints(); ++i)
        sample->SetPoint(i, region.points->GetPoint(i * 10));
    const double serial = double(sample->GetNumberOfPoints()) / seconds([&] { locateOneByOne(*volume, sample, true); });
    for (auto _ : state) {
        volume->addFrozenNodes(&region, false);
        state.PauseTiming();
        // Runs off the clock between two bindings, so only addFrozenNodes counts in the rates.
        volume->forgetRegion(&region);
        state.ResumeTiming();
    }
    const double points = double(region.points->GetNumberOfPoints());
    state.counters["points/s"] = benchmark::Counter(points, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["one-by-one points/s"] = serial;
    state.counters["threads"] = vtkSMPTools::GetEstimatedNumberOfThreads();
    // points / serial is the time the reference would need for all the points, and the rate
    // divides it by the time of one pass. At 50,000 points/s one by one, 10^6 points need 20 s; a
    // pass of 4 s then gives a ratio of 5.
    state.counters["ratio"] = benchmark::Counter(points / serial, benchmark::Counter::kIsIterationInvariantRate);
}

// One update after a control-point move of 10^6 points bound to a 4 x 4 x 4 lattice: the points
// reset to their undeformed copy, then deformed. Argument 0: threads (0 = every core); argument 1:
// 1 when one control point moved, 0 when all did. The reference deforms every node one by one.
void deformUpdate(benchmark::State& state)
{
    auto volume = jitteredLattice(4);
    Region region;
    region.points = modelInside(*volume, 1000000);
    volume->addFrozenNodes(&region, false);
    std::vector<LocatedPoint> located;
    // Copies the binding out of the linked list, so the reference deforms the same nodes with the
    // same spans and parameters. The rates count these nodes, not the 10^6 points asked for.
    for (const FrozenNode* node = volume->heads[0]; node; node = node->next)
        located.push_back({node->pointIndex, node->spanIndex, node->u, node->v, node->w});
    const bool one = state.range(1) == 1;
    // 21 = 1 + 4 + 16, so with strides of 1, 4 and 16 it is index 1 along each axis, a point
    // inside the lattice and not on its boundary.
    for (int i = 0; i < volume->pointCount(); ++i)
        if (!one || i == 21) {
            const Point3D p = volume->controlPoints[i];
            volume->setControlPoint(i, p.x + 0.2, p.y - 0.1, p.z + 0.05);
        }
    vtkPoints* points = region.points;
    vtkPoints* undeformed = region.undeformedPoints;
    const double nodes = double(located.size());
    // The reference includes the same reset copy as the loop below, so the ratio compares whole
    // updates.
    const double serial = nodes / seconds([&] {
        points->DeepCopy(undeformed);
        deformOneByOne(*volume, located, points, undeformed);
    });
    const int threads = static_cast<int>(state.range(0));
    // The thread limit holds only inside LocalScope, which restores the former setting afterwards,
    // so one run's argument does not carry over to the next.
    for (auto _ : state)
        vtkSMPTools::LocalScope(vtkSMPTools::Config{threads}, [&] {
            points->DeepCopy(undeformed);
            volume->deformFrozenNodes();
        });
    state.counters["points/s"] = benchmark::Counter(nodes, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["one-by-one points/s"] = serial;
    state.counters["ratio"] = benchmark::Counter(nodes / serial, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

// The arguments are control points per axis. These two report rates over CPU time, the two below
// over wall time.
BENCHMARK(locatePoints)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(evaluateVolume)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
// Wall time is needed because the work is spread over threads, while the default CPU time covers
// only the main one.
BENCHMARK(freezeBinding)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(deformUpdate)
    ->Args({1, 1})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2)
    ->UseRealTime();
