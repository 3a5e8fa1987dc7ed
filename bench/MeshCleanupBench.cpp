/*
 * Times three Region clean-up steps on grids of about 10^4 to 10^6 triangles: merging repeated
 * points, finding cell neighbours and removing repeated cells. A shared-point Grid is the source
 * of every input, either used as it is, split into a soup or given extra reversed triangles. The
 * two steps that change their input get a new copy in each pass, made while the clock is paused.
 */
#include "regions/Region.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <cmath>
#include <memory>

namespace {

// A square grid of about `triangles` triangles, two per square, sharing their points.
struct Grid
{
    explicit Grid(vtkIdType triangles)
    {
        // Two triangles per square make the side sqrt(triangles / 2), rounded: 10,000 gives 71, so
        // 10,082 triangles on 72 * 72 = 5,184 points.
        side = std::max<vtkIdType>(1, vtkIdType(std::lround(std::sqrt(triangles / 2.0))));
        points = vtkSmartPointer<vtkPoints>::New();
        for (vtkIdType y = 0; y <= side; ++y)
            for (vtkIdType x = 0; x <= side; ++x)
                points->InsertNextPoint(double(x), double(y), 0.01 * double((x * y) % 7));
        polys = vtkSmartPointer<vtkCellArray>::New();
        for (vtkIdType y = 0; y < side; ++y) {
            for (vtkIdType x = 0; x < side; ++x) {
                // Points are numbered row by row, side + 1 to a row. With side 71, the square at x
                // = 0, y = 1 has a = 72, b = 73, c = 145, d = 144. Both triangles run
                // anticlockwise and share the diagonal a-c.
                const vtkIdType a = y * (side + 1) + x, b = a + 1, c = a + side + 2, d = a + side + 1;
                const vtkIdType lower[3] = {a, b, c};
                const vtkIdType upper[3] = {a, c, d};
                polys->InsertNextCell(3, lower);
                polys->InsertNextCell(3, upper);
            }
        }
    }

    vtkIdType triangleCount() const { return polys->GetNumberOfCells(); }

    vtkIdType side = 0;
    vtkSmartPointer<vtkPoints> points;
    vtkSmartPointer<vtkCellArray> polys;
};

// Every triangle with its own three points, as a triangle soup comes from a file.
std::unique_ptr<Region> soupRegion(const Grid& grid)
{
    auto region = std::make_unique<Region>();
    region->points = vtkSmartPointer<vtkPoints>::New();
    region->polys = vtkSmartPointer<vtkCellArray>::New();
    region->points->Allocate(3 * grid.triangleCount());
    vtkIdType npts = 0;
    const vtkIdType* ids = nullptr;
    for (vtkIdType c = 0; c < grid.triangleCount(); ++c) {
        grid.polys->GetCellAtId(c, npts, ids);
        vtkIdType copies[3];
        // Both point sets hold floats, so the copies of a corner are exactly equal. For 10,082
        // triangles that makes 30,246 points at 5,184 positions.
        for (int k = 0; k < 3; ++k)
            copies[k] = region->points->InsertNextPoint(grid.points->GetPoint(ids[k]));
        region->polys->InsertNextCell(3, copies);
    }
    return region;
}

void MergeDuplicatePoints(benchmark::State& state)
{
    const Grid grid(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Region> region = soupRegion(grid);
        state.ResumeTiming();
        region->mergeDuplicatePoints();
        benchmark::DoNotOptimize(region->points->GetNumberOfPoints());
    }
    // The fit uses the real triangle count, which differs from the argument through rounding.
    state.SetComplexityN(grid.triangleCount());
}

void BuildCellNeighbors(benchmark::State& state)
{
    const Grid grid(state.range(0));
    // Shares the grid's arrays and is kept for all passes, with nothing reset between the calls.
    Region region;
    region.points = grid.points;
    region.polys = grid.polys;
    for (auto _ : state) {
        region.buildCellNeighbors();
        benchmark::DoNotOptimize(region.cellNeighbors.data());
    }
    state.SetComplexityN(grid.triangleCount());
}

// Every tenth triangle is repeated, reversed, at the end of the list.
void RemoveDuplicateCells(benchmark::State& state)
{
    const Grid grid(state.range(0));
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    // A deep copy keeps the grid's own list unchanged, so ids stays valid while the repeats are
    // added here. 10,082 triangles gain 1,009 repeats.
    cells->DeepCopy(grid.polys);
    vtkIdType npts = 0;
    const vtkIdType* ids = nullptr;
    for (vtkIdType c = 0; c < grid.triangleCount(); c += 10) {
        grid.polys->GetCellAtId(c, npts, ids);
        const vtkIdType reversed[3] = {ids[2], ids[1], ids[0]};
        cells->InsertNextCell(3, reversed);
    }
    Region region;
    region.points = grid.points;
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass needs the repeats back, so the list is copied afresh; the points are shared by
        // all passes.
        region.polys = vtkSmartPointer<vtkCellArray>::New();
        region.polys->DeepCopy(cells);
        state.ResumeTiming();
        region.removeDuplicateCells();
        benchmark::DoNotOptimize(region.polys->GetNumberOfCells());
    }
    state.SetComplexityN(cells->GetNumberOfCells());
}

} // namespace

// Complexity fits a growth curve to the times at 10^4, 10^5 and 10^6, against the N each benchmark
// sets.
BENCHMARK(MergeDuplicatePoints)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BuildCellNeighbors)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(RemoveDuplicateCells)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();
