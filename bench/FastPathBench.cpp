// The hand-written fast paths, each beside what it replaced or what VTK offers instead, in the
// same run: the large pages of the readers' working arrays (against the same array on small
// pages), the copy of the lattice sums compiled for 256-bit vectors (against the plain copy), the
// bucket grid of a span's samples (against vtkKdTreePointLocator, which it replaced), the
// parallel merge of equal points (against vtkStaticCleanPolyData) and the edge fit's values of
// its curve by span (against the curve's own evaluation, which it replaced). Each reports how
// many times faster the fast path is (x_...) and the machine's load average over the last minute.

// The threading headers before Qt's: Qt's "emit" keyword would break them.
#include <vtkSMPTools.h>

#include "fitting/CurveSpans.h"
#include "regions/EqualPoints.h"
#include "regions/LargePages.h"
#include "volumes/BernsteinSum.h"
#include "volumes/BezierVolume.h"
#include "volumes/SampleLocator.h"

#include <benchmark/benchmark.h>
#include <GeomAPI_Interpolate.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkKdTreePointLocator.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCleanPolyData.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

template <typename Work> double secondsOf(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void reportLoad(benchmark::State& state)
{
    double load = 0;
    if (getloadavg(&load, 1) == 1)
        state.counters["load_1min"] = load;
}

// Fills a new array of 2^26 floats (256 MB) on every core, as a reader fills its working arrays:
// with large pages preferred, and the same without.
void LargePages(benchmark::State& state)
{
    constexpr size_t count = size_t(1) << 26;
    auto fill = [](float* values) {
        vtkSMPTools::For(0, vtkIdType(count), [values](vtkIdType first, vtkIdType last) {
            for (vtkIdType i = first; i < last; ++i)
                values[i] = float(i);
        });
        benchmark::DoNotOptimize(values);
    };
    double large = 0, small = 0;
    for (auto _ : state) {
        large += secondsOf([&] { fill(largeArray<float>(count).get()); });
        small += secondsOf([&] { fill(std::unique_ptr<float[]>(new float[count]).get()); });
    }
    const double gigabytes = double(count * sizeof(float)) * double(state.iterations()) / 1e9;
    state.counters["large_GB/s"] = gigabytes / large;
    state.counters["small_GB/s"] = gigabytes / small;
    state.counters["x_small_pages"] = small / large;
    reportLoad(state);
}

// The sums of 10^6 points of a cubic span, in the copy for 256-bit vectors and in the plain copy.
void LatticeSums(benchmark::State& state)
{
    if (!BernsteinSum::wideVectors()) {
        state.SkipWithError("the processor has no 256-bit vectors");
        return;
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    std::vector<double> controlPoints(4 * 64);
    for (double& value : controlPoints)
        value = coordinate(random);
    constexpr int side = 100;
    double checksum[2] = {0, 0};
    auto sums = [&](double& total) {
        return [&] {
            for (int i = 0; i < side; ++i)
                for (int j = 0; j < side; ++j)
                    for (int k = 0; k < side; ++k) {
                        double bu[4], bv[4], bw[4], sum[3];
                        BezierVolume::bernstein(3, i / double(side), bu);
                        BezierVolume::bernstein(3, j / double(side), bv);
                        BezierVolume::bernstein(3, k / double(side), bw);
                        BernsteinSum::point(controlPoints.data(), 4, 4, 4, bu, bv, bw, sum);
                        total += sum[0] + sum[1] + sum[2];
                    }
        };
    };
    double wide = 0, plain = 0;
    for (auto _ : state) {
        wide += secondsOf([&] { BernsteinSum::runWide(sums(checksum[0])); });
        plain += secondsOf([&] { BernsteinSum::runNarrow(sums(checksum[1])); });
    }
    if (checksum[0] != checksum[1])
        state.SkipWithError("the two copies gave different sums");
    const double points = double(side * side * side) * double(state.iterations());
    state.counters["wide_points/s"] = points / wide;
    state.counters["plain_points/s"] = points / plain;
    state.counters["x_plain"] = plain / wide;
    reportLoad(state);
}

// A span's 11 x 11 x 11 samples of a bent box, and the nearest of them to 10^5 points around it:
// the bucket grid built and asked, and vtkKdTreePointLocator the same.
void SpanSamples(benchmark::State& state)
{
    std::vector<float> samples;
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 11; ++j)
            for (int k = 0; k < 11; ++k) {
                const double u = 0.01 + 0.098 * i, v = 0.01 + 0.098 * j, w = 0.01 + 0.098 * k;
                samples.insert(samples.end(),
                               {float(u + 0.2 * v * v), float(v + 0.1 * std::sin(3 * w)), float(w + 0.15 * u * v)});
            }
    std::mt19937 random(11);
    std::uniform_real_distribution<double> around(-0.2, 1.4);
    std::vector<double> queries(3 * 100000);
    for (double& value : queries)
        value = around(random);
    vtkNew<vtkPoints> points;
    points->SetDataTypeToFloat();
    for (size_t s = 0; s < samples.size(); s += 3)
        points->InsertNextPoint(samples[s], samples[s + 1], samples[s + 2]);
    vtkNew<vtkPolyData> cloud;
    cloud->SetPoints(points);

    double grid = 0, tree = 0;
    long long differing = 0;
    for (auto _ : state) {
        std::vector<int> found(queries.size() / 3);
        grid += secondsOf([&] {
            const SampleLocator locator(samples);
            for (size_t q = 0; q < found.size(); ++q) {
                double d2;
                found[q] = locator.nearest(&queries[3 * q], &d2);
            }
        });
        tree += secondsOf([&] {
            vtkNew<vtkKdTreePointLocator> locator;
            locator->SetDataSet(cloud);
            locator->BuildLocator();
            for (size_t q = 0; q < found.size(); ++q)
                differing += locator->FindClosestPoint(&queries[3 * q]) != found[q];
        });
    }
    // Equally near samples may be told apart differently; more than a few would be a fault.
    if (differing > 10 * state.iterations())
        state.SkipWithError("the locators found different samples");
    const double asked = double(queries.size() / 3) * double(state.iterations());
    state.counters["grid_queries/s"] = asked / grid;
    state.counters["kdtree_queries/s"] = asked / tree;
    state.counters["x_kdtree"] = tree / grid;
    reportLoad(state);
}

// The corners of about 10^6 triangles of a wavy grid, each triangle with its own three, as a
// binary STL holds them: made one per position by the parallel merge and by vtkStaticCleanPolyData.
void EqualPointMerge(benchmark::State& state)
{
    constexpr int side = 708;
    auto height = [](int i, int j) { return 0.2f * std::sin(0.05f * float(i)) * std::cos(0.03f * float(j)); };
    std::vector<float> corners;
    corners.reserve(size_t(18) * (side - 1) * (side - 1));
    for (int j = 0; j + 1 < side; ++j)
        for (int i = 0; i + 1 < side; ++i) {
            const int square[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
            for (const int corner : {0, 1, 2, 0, 2, 3}) {
                const auto [x, y] = square[corner];
                corners.insert(corners.end(), {0.01f * float(x), 0.01f * float(y), height(x, y)});
            }
        }
    const size_t count = corners.size() / 3;
    vtkNew<vtkFloatArray> coordinates;
    coordinates->SetNumberOfComponents(3);
    coordinates->SetArray(corners.data(), vtkIdType(corners.size()), 1);
    vtkNew<vtkPoints> points;
    points->SetData(coordinates);
    vtkNew<vtkCellArray> triangles;
    for (vtkIdType t = 0; t < vtkIdType(count / 3); ++t) {
        const vtkIdType ids[3] = {3 * t, 3 * t + 1, 3 * t + 2};
        triangles->InsertNextCell(3, ids);
    }
    vtkNew<vtkPolyData> soup;
    soup->SetPoints(points);
    soup->SetPolys(triangles);

    double ours = 0, vtk = 0;
    vtkIdType oursDistinct = 0, vtkDistinct = 0;
    for (auto _ : state) {
        ours += secondsOf([&] {
            const std::unique_ptr<int32_t[]> classOf = largeArray<int32_t>(count);
            oursDistinct =
                vtkIdType(classifyEqualPoints(PointSource::packed(corners.data(), count), classOf.get())->classes);
        });
        vtkNew<vtkStaticCleanPolyData> clean;
        clean->SetInputData(soup);
        vtk += secondsOf([&] { clean->Update(); });
        vtkDistinct = clean->GetOutput()->GetNumberOfPoints();
    }
    if (oursDistinct != vtkDistinct)
        state.SkipWithError("the merges kept different numbers of points");
    const double merged = double(count) * double(state.iterations());
    state.counters["ours_points/s"] = merged / ours;
    state.counters["vtk_static_points/s"] = merged / vtk;
    state.counters["x_vtk_static"] = vtk / ours;
    reportLoad(state);
}

// The values at 10^6 parameters of a closed cubic of 64 spans, as the edge fit refines its
// curves: by span, and by the curve's own evaluation (the same numbers, bit for bit).
void SpanValues(benchmark::State& state)
{
    Handle(TColgp_HArray1OfPnt) through = new TColgp_HArray1OfPnt(1, 64);
    for (int i = 0; i < 64; ++i) {
        const double a = 2.0 * M_PI * i / 64;
        through->SetValue(i + 1, gp_Pnt(std::cos(a), std::sin(a), 0.1 * std::sin(5.0 * a)));
    }
    GeomAPI_Interpolate interpolation(through, true, 1e-7);
    interpolation.Perform();
    const Handle(Geom_BSplineCurve) curve = interpolation.Curve();
    std::mt19937 random(3);
    std::uniform_real_distribution<double> along(curve->FirstParameter(), curve->LastParameter());
    std::vector<double> parameters(1000000);
    for (double& u : parameters)
        u = along(random);
    double bySpan = 0.0, own = 0.0, sum = 0.0;
    for (auto _ : state) {
        const CurveSpans spans(curve);
        bySpan += secondsOf([&] {
            for (double u : parameters)
                sum += spans.value(u).X();
        });
        own += secondsOf([&] {
            for (double u : parameters)
                sum -= curve->Value(u).X();
        });
    }
    benchmark::DoNotOptimize(sum);
    const double values = double(parameters.size()) * double(state.iterations());
    reportLoad(state);
    state.counters["span_values/s"] = values / bySpan;
    state.counters["curve_values/s"] = values / own;
    state.counters["x_curve_value"] = own / bySpan;
}

} // namespace

BENCHMARK(LargePages)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LatticeSums)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SpanSamples)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(EqualPointMerge)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SpanValues)->Unit(benchmark::kMillisecond)->Iterations(3);
