#include "fitting/NurbsFitter.h"
#include "fitting/tests/GeneratedRegions.h"

#include <benchmark/benchmark.h>

#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>

#include <algorithm>
#include <cmath>

namespace {

// The largest distance from the region's points to the face's surface.
double largestDeviation(const TopoDS_Face& face, vtkPoints* points)
{
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    double largest = 0.0;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        const double* p = points->GetPoint(i);
        GeomAPI_ProjectPointOnSurf projection(gp_Pnt(p[0], p[1], p[2]), surface);
        if (projection.NbPoints() > 0)
            largest = std::max(largest, projection.LowerDistance());
    }
    return largest;
}

// A paraboloid dish of radius 1 (largest side 2) of about state.range(0) well-shaped triangles.
void FitCurvedRegionToFace(benchmark::State& state)
{
    const int rings = std::max(2, int(std::lround(std::sqrt(state.range(0) / 12.0))));
    const std::unique_ptr<Region> dish = ringRegion(6 * rings, rings, 0.0, 1.0, paraboloid);
    TopoDS_Face face;
    for (auto _ : state) {
        NurbsFitter fitter;
        face = fitter.makeFaceFromRegion(dish.get());
        benchmark::DoNotOptimize(face);
    }
    state.counters["triangles"] = double(dish->polys->GetNumberOfCells());
    state.counters["faceMade"] = face.IsNull() ? 0.0 : 1.0;
    state.counters["largestDeviation"] = face.IsNull() ? -1.0 : largestDeviation(face, dish->points);
}

} // namespace

BENCHMARK(FitCurvedRegionToFace)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kSecond)->Iterations(1);
