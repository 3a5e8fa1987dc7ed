#include "app/MyApplication.h"
#include "bench/BenchApplication.h"
#include "fitting/EdgeFitting.h"
#include "fitting/NurbsFitter.h"
#include "regions/CadDocWidget.h"
#include "regions/CadExport.h"
#include "regions/CadImport.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "regions/tests/BSplineFaceFixture.h"
#include "ui_CadDocFrame.h"

#include <benchmark/benchmark.h>

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <TopoDS.hxx>
#include <gp_Ax3.hxx>
#include <gp_Pln.hxx>
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <vtkPoints.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// A section as a cutting plane gives it: a wavy loop of radius about 1 through `count` points.
std::vector<Point3D> sectionLoop(int count)
{
    std::vector<Point3D> points;
    for (int i = 0; i < count; ++i) {
        const double a = 2.0 * M_PI * i / count;
        const double r = 1.0 + 0.05 * std::sin(5.0 * a);
        points.push_back({r * std::cos(a), 0.0, r * std::sin(a)});
    }
    return points;
}

// Create Wire on a closed section: the boundary fitting of the loop, points → time.
void FitClosedSection(benchmark::State& state)
{
    const std::vector<Point3D> loop = sectionLoop(int(state.range(0)));
    vtkNew<vtkPoints> points;
    std::vector<vtkIdType> ids;
    for (const Point3D& p : loop)
        ids.push_back(points->InsertNextPoint(p.x, p.y, p.z));
    ids.push_back(0);
    size_t edges = 0;
    for (auto _ : state) {
        NurbsFitter fitter(edgeTolerance(), dihedralAngle());
        edges = fitter.fitBoundaryEdges(vtkIdType(ids.size()), ids.data(), points).size();
    }
    state.counters["points"] = double(loop.size());
    state.counters["edges"] = double(edges);
}

// The largest distance from the points to the edge's curve.
double largestDeviation(const TopoDS_Edge& edge, const std::vector<Point3D>& points)
{
    double first = 0.0, last = 0.0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    double largest = 0.0;
    for (const Point3D& p : points) {
        GeomAPI_ProjectPointOnCurve projection(gp_Pnt(p.x, p.y, p.z), curve, first, last);
        if (projection.NbPoints() > 0)
            largest = std::max(largest, projection.LowerDistance());
    }
    return largest;
}

// Create Wire on an open section: one edge through a wavy arc, points → time.
void FitOpenSection(benchmark::State& state)
{
    std::vector<Point3D> arc = sectionLoop(int(state.range(0)) * 2);
    arc.resize(arc.size() / 2);
    TopoDS_Edge edge;
    for (auto _ : state)
        edge = fitEdgeToPolyline(int(arc.size()), arc.data(), false, edgeTolerance());
    state.counters["points"] = double(arc.size());
    state.counters["edgeMade"] = edge.IsNull() ? 0.0 : 1.0;
    state.counters["largestDeviation"] = edge.IsNull() ? -1.0 : largestDeviation(edge, arc);
}

// A converted model of `faces` loose B-spline faces exported to STEP and imported again:
// the seconds of each half. Needs a display for the main window.
void StepExportAndImport(benchmark::State& state)
{
    makeBenchApplication();
    const int faces = int(state.range(0));
    const int side = int(std::ceil(std::sqrt(double(faces))));
    QTemporaryDir dir;
    const QString path = dir.filePath("model.step");
    double exportSeconds = 0.0;
    double importSeconds = 0.0;
    size_t imported = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<MyApplication>();
        for (int i = 0; i < faces; ++i)
            window->cadDoc->regions.push_back(new Region(bsplineFace(1.5 * (i % side), 1.5 * (i / side))));
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        resetShapeSequences();
        writeStepFile(path);
        exportSeconds = clock.elapsed() / 1000.0;
        window->actionClear->trigger();
        clock.restart();
        resetShapeSequences();
        if (!readStepFile(path)) {
            state.SkipWithError("the import failed");
            break;
        }
        importSeconds = clock.elapsed() / 1000.0;
        imported = window->cadDoc->regions.size();
    }
    state.counters["faces"] = faces;
    state.counters["exportSeconds"] = exportSeconds;
    state.counters["importSeconds"] = importSeconds;
    state.counters["facesImported"] = double(imported);
}

// The closed surface of a 60 × 50 × 40 box, each side cut into n × n patches: 6n² loose B-spline
// faces that meet edge to edge, each with edges of its own, as the conversion gives them.
std::vector<TopoDS_Face> patchedBox(int n)
{
    const gp_Pnt corner(0.0, 0.0, 0.0);
    const double size[3] = {60.0, 50.0, 40.0};
    std::vector<TopoDS_Face> faces;
    for (int axis = 0; axis < 3; ++axis) {
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        gp_Dir directions[3] = {gp::DX(), gp::DY(), gp::DZ()};
        for (int side = 0; side < 2; ++side) {
            gp_XYZ origin = corner.XYZ();
            origin.SetCoord(axis + 1, side * size[axis]);
            // The normal points out of the box.
            const gp_Ax3 frame(gp_Pnt(origin), side ? directions[axis] : -directions[axis], directions[u]);
            const gp_Pln plane(frame);
            const double flip = side ? 1.0 : -1.0;
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < n; ++j) {
                    const double u0 = size[u] * i / n, u1 = size[u] * (i + 1) / n;
                    const double v0 = flip * size[v] * j / n, v1 = flip * size[v] * (j + 1) / n;
                    const TopoDS_Face patch
                        = BRepBuilderAPI_MakeFace(plane, u0, u1, std::min(v0, v1), std::max(v0, v1)).Face();
                    faces.push_back(TopoDS::Face(BRepBuilderAPI_NurbsConvert(patch).Shape()));
                }
            }
        }
    }
    return faces;
}

// Stitch Together of the loose faces of a closed part into its solid: faces → seconds. Needs
// a display for the main window.
void StitchClosedPart(benchmark::State& state)
{
    makeBenchApplication();
    const std::vector<TopoDS_Face> faces = patchedBox(int(state.range(0)));
    bool solid = false;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<MyApplication>();
        for (const TopoDS_Face& face : faces)
            window->cadDoc->regions.push_back(new Region(face));
        window->cadDoc->rebuildTree();
        window->cadDoc->ui->selectAllButton->click();
        state.ResumeTiming();
        window->cadDoc->ui->sewButton->click();
        solid = window->cadDoc->groups.size() == 1 && window->cadDoc->groups[0]->name == "Solid"
                && window->cadDoc->regions.empty();
    }
    state.counters["faces"] = double(faces.size());
    state.counters["solid"] = solid ? 1.0 : 0.0;
}

} // namespace

BENCHMARK(StitchClosedPart)->Arg(10)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(FitClosedSection)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FitOpenSection)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(StepExportAndImport)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1);
