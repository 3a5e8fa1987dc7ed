#include "fitting/SurfaceFitting.h"

#include "regions/Region.h"

#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <BRepGProp.hxx>
#include <BSplCLib.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <math_Matrix.hxx>
#include <GProp_GProps.hxx>
#include <ShapeBuild_Edge.hxx>
#include <ShapeFix_Edge.hxx>
#include <TopExp.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <vtkPoints.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <cmath>

namespace {

// The targets each thread takes at a time: a projection evaluates the surface a few dozen
// times, a distance once.
constexpr vtkIdType projectionGrain = 16;
constexpr vtkIdType evaluationGrain = 32;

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

// The area of a face on the face's surface bounded by the wire alone: positive when the wire
// runs as an outer boundary.
double signedArea(const TopoDS_Face& face, const TopoDS_Wire& wire)
{
    TopoDS_Face single = TopoDS::Face(face.EmptyCopied());
    BRep_Builder().Add(single, wire);
    GProp_GProps properties;
    BRepGProp::SurfaceProperties(single, properties);
    return properties.Mass();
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

std::vector<double> projectTargets(const Handle(Geom_BSplineSurface)& surface, vtkPoints* targets,
                                   const std::vector<gp_Pnt>& grid, std::vector<SurfaceParameter>& parameters)
{
    const vtkIdType count = targets->GetNumberOfPoints();
    parameters.assign(size_t(count), SurfaceParameter());
    std::vector<double> distances(size_t(count), 0.0);
    vtkSMPTools::For(0, count, projectionGrain, [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType i = first; i < last; ++i) {
            double p[3];
            targets->GetPoint(i, p);
            distances[size_t(i)] = projectPointOnSurface(p, surface, grid, parameters[size_t(i)].u, parameters[size_t(i)].v);
        }
    });
    return distances;
}

double meanSquaredDistance(const Handle(Geom_BSplineSurface)& surface, vtkPoints* targets,
                           const std::vector<SurfaceParameter>& parameters)
{
    if (parameters.empty())
        return 0.0;
    std::vector<double> distances(parameters.size(), 0.0);
    vtkSMPTools::For(0, vtkIdType(parameters.size()), evaluationGrain, [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType i = first; i < last; ++i) {
            double p[3];
            targets->GetPoint(i, p);
            distances[size_t(i)] = squaredDistance(surface->Value(parameters[size_t(i)].u, parameters[size_t(i)].v), p);
        }
    });
    // Summed in the targets' order, so the mean is the same whatever threads computed its terms.
    double sum = 0.0;
    for (const double distance : distances)
        sum += distance;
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

Vector<double> SurfaceMatcherSimple::getGradient(Vector<double> argument, double)
{
    applyArgument(argument);
    const int nv = surface->NbVPoles();
    const int uOrder = surface->UDegree() + 1, vOrder = surface->VDegree() + 1;
    TColStd_Array1OfReal uKnots(1, surface->NbUPoles() + uOrder), vKnots(1, nv + vOrder);
    surface->UKnotSequence(uKnots);
    surface->VKnotSequence(vKnots);
    math_Matrix uBasis(1, 1, 1, uOrder), vBasis(1, 1, 1, vOrder);
    Vector<double> gradient(numberOfVariables, 0.0);
    if (parameters.empty())
        return gradient;
    const double scale = 2.0 / static_cast<double>(parameters.size());
    std::vector<double> rational(static_cast<size_t>(uOrder * vOrder));
    for (size_t i = 0; i < parameters.size(); ++i) {
        int uFirst = 0, vFirst = 0;
        BSplCLib::EvalBsplineBasis(0, uOrder, uKnots, parameters[i].u, uFirst, uBasis);
        BSplCLib::EvalBsplineBasis(0, vOrder, vKnots, parameters[i].v, vFirst, vBasis);
        double weightSum = 0.0;
        gp_XYZ point(0.0, 0.0, 0.0);
        for (int a = 0; a < uOrder; ++a) {
            for (int b = 0; b < vOrder; ++b) {
                const double w = uBasis(1, a + 1) * vBasis(1, b + 1) * surface->Weight(uFirst + a, vFirst + b);
                rational[a * vOrder + b] = w;
                weightSum += w;
                point += w * surface->Pole(uFirst + a, vFirst + b).XYZ();
            }
        }
        if (!(weightSum > 0.0))
            continue;
        point /= weightSum;
        double target[3];
        targets->GetPoint(static_cast<vtkIdType>(i), target);
        const gp_XYZ residual = point - gp_XYZ(target[0], target[1], target[2]);
        for (int a = 0; a < uOrder; ++a) {
            for (int b = 0; b < vOrder; ++b) {
                const int uPole = uFirst + a, vPole = vFirst + b;
                const double share = rational[a * vOrder + b] / weightSum;
                const int k = 4 * ((uPole - 1) * nv + (vPole - 1));
                gradient[k] += scale * share * residual.X();
                gradient[k + 1] += scale * share * residual.Y();
                gradient[k + 2] += scale * share * residual.Z();
                const double weight = surface->Weight(uPole, vPole);
                gradient[k + 3]
                    += scale * share / weight * residual.Dot(surface->Pole(uPole, vPole).XYZ() - point);
            }
        }
    }
    return gradient;
}

namespace {

// The edges as one wire in their order, each beginning at the vertex where the one before ends
// and the last ending where the first begins. The wire maker joins an edge's end to any vertex
// of the wire within their tolerances instead: an edge shorter than the tolerances the fit gave
// its face would end where it begins, and the healing would take it out of this face alone.
TopoDS_Wire joinedInOrder(const std::vector<TopoDS_Shape>& edges)
{
    BRep_Builder builder;
    // The vertex an edge's end is joined to stands for that end too.
    const auto cover = [&builder](const TopoDS_Vertex& shared, const TopoDS_Vertex& own) {
        const double reach = BRep_Tool::Pnt(own).Distance(BRep_Tool::Pnt(shared)) + BRep_Tool::Tolerance(own);
        if (reach > BRep_Tool::Tolerance(shared))
            builder.UpdateVertex(shared, reach);
    };
    TopoDS_Wire wire;
    builder.MakeWire(wire);
    const TopoDS_Vertex first = TopExp::FirstVertex(TopoDS::Edge(edges.front()), true);
    TopoDS_Vertex start = first;
    for (size_t i = 0; i < edges.size(); ++i) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges[i]);
        const TopoDS_Vertex end = i + 1 < edges.size() ? TopExp::LastVertex(edge, true) : first;
        const bool reversed = edge.Orientation() == TopAbs_REVERSED;
        const TopoDS_Vertex& from = reversed ? end : start;
        const TopoDS_Vertex& to = reversed ? start : end;
        TopoDS_Edge joined = ShapeBuild_Edge().CopyReplaceVertices(TopoDS::Edge(edge.Oriented(TopAbs_FORWARD)),
                                                                   TopoDS::Vertex(from.Oriented(TopAbs_FORWARD)),
                                                                   TopoDS::Vertex(to.Oriented(TopAbs_REVERSED)));
        joined.Orientation(edge.Orientation());
        cover(start, TopExp::FirstVertex(edge, true));
        cover(end, TopExp::LastVertex(edge, true));
        builder.Add(wire, joined);
        start = end;
    }
    wire.Closed(true);
    return wire;
}

} // namespace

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
        // The wire maker moves a vertex of the wire it has onto an edge's end within their
        // tolerances, in the very edges it is given, onto any vertex, not only the one before:
        // it checks copies, so that each vertex stays at the end of its curves, as the faces
        // beside have it.
        wireMaker.Add(TopoDS::Edge(BRepBuilderAPI_Copy(edge, false).Shape()));
    }
    if (!wireMaker.IsDone())
        return false;
    TopoDS_Wire wire = joinedInOrder(edges);
    // An outer wire bounds a positive area on its own, a hole a negative one.
    const double area = signedArea(face, wire);
    if (outer ? area < 0.0 : area > 0.0)
        wire.Reverse();
    builder.Add(face, wire);
    return true;
}
