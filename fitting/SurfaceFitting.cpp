#include "fitting/SurfaceFitting.h"

#include "regions/Region.h"

#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <ShapeAnalysis.hxx>
#include <ShapeExtend_WireData.hxx>
#include <ShapeFix_Edge.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>
#include <vtkPoints.h>

#include <algorithm>
#include <cmath>

namespace {

double squaredDistance(const gp_Pnt& a, const double b[3])
{
    const double dx = a.X() - b[0], dy = a.Y() - b[1], dz = a.Z() - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// One shrinking pass along one parameter: moves t to the lower or higher trial when that is nearer.
template <class Evaluate>
void shrinkingStep(float& t, double step, double& best, Evaluate distanceAt)
{
    const double lo = std::max(0.0, t - step);
    const double hi = std::min(1.0, t + step);
    const double low = distanceAt(lo);
    const double high = distanceAt(hi);
    if (best > low && high > low) {
        t = static_cast<float>(lo);
        best = low;
    } else if (best > high) {
        t = static_cast<float>(hi);
        best = high;
    }
}

} // namespace

std::vector<gp_Pnt> sampleGrid(const Handle(Geom_BSplineSurface)& surface)
{
    const int nu = surface->NbUPoles(), nv = surface->NbVPoles();
    std::vector<gp_Pnt> grid;
    grid.reserve(nu * nv);
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j)
            grid.push_back(surface->Value((i + 0.5) / nu, (j + 0.5) / nv));
    return grid;
}

bool isPlanarRegion(const Region* region, const Handle(Geom_Plane)& plane, double scale)
{
    const gp_Pnt origin = plane->Location();
    const gp_Dir normal = plane->Axis().Direction();
    const double limit = 0.001 * scale;
    for (vtkIdType i = 0; i < region->points->GetNumberOfPoints(); ++i) {
        double p[3];
        region->points->GetPoint(i, p);
        const double height = (p[0] - origin.X()) * normal.X() + (p[1] - origin.Y()) * normal.Y()
                              + (p[2] - origin.Z()) * normal.Z();
        if (std::fabs(height) > limit)
            return false;
    }
    return true;
}

double projectPointOnSurface(const double point[3], const Handle(Geom_BSplineSurface)& surface,
                             const std::vector<gp_Pnt>& grid, float& u, float& v)
{
    const int nu = surface->NbUPoles(), nv = surface->NbVPoles();
    size_t nearest = 0;
    double best = squaredDistance(grid[0], point);
    for (size_t k = 1; k < grid.size(); ++k) {
        const double d = squaredDistance(grid[k], point);
        if (d < best) {
            best = d;
            nearest = k;
        }
    }
    u = static_cast<float>((static_cast<int>(nearest) / nv + 0.5) / nu);
    v = static_cast<float>((static_cast<int>(nearest) % nv + 0.5) / nv);

    double du = 0.5 / nu, dv = 0.5 / nv;
    for (int pass = 1;; ++pass) {
        du *= 0.55;
        dv *= 0.55;
        shrinkingStep(u, du, best, [&](double t) { return squaredDistance(surface->Value(t, v), point); });
        shrinkingStep(v, dv, best, [&](double t) { return squaredDistance(surface->Value(u, t), point); });
        if ((pass >= 5 && best > 0.04) || (pass >= 8 && best > 0.02) || pass > 10)
            break;
    }
    return best;
}

double meanSquaredDistance(const Handle(Geom_BSplineSurface)& surface, vtkPoints* targets,
                           const std::vector<SurfaceParameter>& parameters)
{
    if (parameters.empty())
        return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < parameters.size(); ++i) {
        double p[3];
        targets->GetPoint(static_cast<vtkIdType>(i), p);
        sum += squaredDistance(surface->Value(parameters[i].u, parameters[i].v), p);
    }
    return sum / static_cast<double>(parameters.size());
}

SurfaceMatcherSimple::SurfaceMatcherSimple(const Handle(Geom_BSplineSurface)& surface, vtkPoints* targets,
                                           const std::vector<SurfaceParameter>& parameters)
    : surface(surface)
    , targets(targets)
    , parameters(parameters)
{
    const int nu = surface->NbUPoles(), nv = surface->NbVPoles();
    numberOfVariables = 4 * nu * nv;
    startPoles.reserve(numberOfVariables);
    for (int i = 1; i <= nu; ++i) {
        for (int j = 1; j <= nv; ++j) {
            const gp_Pnt& pole = surface->Pole(i, j);
            startPoles.insert(startPoles.end(), {pole.X(), pole.Y(), pole.Z(), surface->Weight(i, j)});
        }
    }
}

void SurfaceMatcherSimple::applyArgument(const Vector<double>& argument)
{
    const int nu = surface->NbUPoles(), nv = surface->NbVPoles();
    for (int i = 0; i < nu; ++i) {
        for (int j = 0; j < nv; ++j) {
            const int k = 4 * (i * nv + j);
            const gp_Pnt pole(startPoles[k] + argument[k], startPoles[k + 1] + argument[k + 1],
                              startPoles[k + 2] + argument[k + 2]);
            double weight = startPoles[k + 3] + argument[k + 3];
            if (!(weight > 0.0))
                weight = 1e-4;
            surface->SetPole(i + 1, j + 1, pole, weight);
        }
    }
}

double SurfaceMatcherSimple::getEvaluation(Vector<double> argument)
{
    applyArgument(argument);
    return meanSquaredDistance(surface, targets, parameters);
}

bool addBoundaryWire(TopoDS_Face& face, const std::vector<TopoDS_Shape>& edges, bool outer)
{
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    ShapeFix_Edge fix;
    BRep_Builder builder;
    BRepBuilderAPI_MakeWire wireMaker;
    for (const TopoDS_Shape& shape : edges) {
        const TopoDS_Edge& edge = TopoDS::Edge(shape);
        fix.FixAddPCurve(edge, surface, TopLoc_Location(), false, 0.0);
        // Measured on the face, so that a plane's implicit pcurve counts too: the fitted curve
        // lies off the surface by the fit's error, which the edge's tolerance must cover.
        fix.FixSameParameter(edge, face, 0.0);
        wireMaker.Add(edge);
    }
    if (!wireMaker.IsDone())
        return false;
    TopoDS_Wire wire = wireMaker.Wire();
    Handle(ShapeExtend_WireData) data = new ShapeExtend_WireData(wire, true, true);
    const double crossing = ShapeAnalysis::TotCross2D(data, face);
    if (outer ? crossing < 0.0 : crossing > 0.0)
        wire.Reverse();
    builder.Add(face, wire);
    return true;
}
