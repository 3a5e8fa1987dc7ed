#pragma once

#include "fitting/ObjectiveFunction.h"

#include <Geom_BSplineSurface.hxx>
#include <Geom_Plane.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>

#include <vector>

class Region;
class vtkPoints;

// The surface parameters of one target point; single precision halves their memory.
struct SurfaceParameter
{
    float u = 0.0f;
    float v = 0.0f;
};

// The surface at the centres of its nu × nv pole cells, (i + 0.5)/nu, (j + 0.5)/nv with i
// outer: the start of every point projection.
std::vector<gp_Pnt> sampleGrid(const Handle(Geom_BSplineSurface)& surface);

// True when every point of the region lies within 0.001 · scale of the plane.
bool isPlanarRegion(const Region* region, const Handle(Geom_Plane)& plane, double scale);

// The squared distance from the point to S(u, v), with (u, v) found from the nearest grid
// sample by at most eleven shrinking passes (fewer for points beyond 0.2).
double projectPointOnSurface(const double point[3], const Handle(Geom_BSplineSurface)& surface,
                             const std::vector<gp_Pnt>& grid, float& u, float& v);

// projectPointOnSurface for every target, side by side on the machine's cores: the parameters
// in the targets' order, and the squared distances returned.
std::vector<double> projectTargets(const Handle(Geom_BSplineSurface)& surface, vtkPoints* targets,
                                   const std::vector<gp_Pnt>& grid, std::vector<SurfaceParameter>& parameters);

// The mean over the targets of |S(u_i, v_i) − target_i|²; 0 without targets. The surface is
// evaluated side by side on the machine's cores, the mean is the same as one after another.
double meanSquaredDistance(const Handle(Geom_BSplineSurface)& surface, vtkPoints* targets,
                           const std::vector<SurfaceParameter>& parameters);

// Gives the face a wire of the edges (each given a pcurve on the face's surface), oriented
// for an outer boundary (bounding a positive area on its own) or a hole (the opposite). The
// edges come in loop order, each joined to the next alone. False when the edges make no wire.
bool addBoundaryWire(TopoDS_Face& face, const std::vector<TopoDS_Shape>& edges, bool outer);

// The fit of a surface to fixed target parameters as a function of the displacement of every
// pole (variables 4k … 4k + 2, pole k in u-major order) and the change of its weight
// (variable 4k + 3); a weight that would not be positive becomes 1e-4. Every evaluation
// writes the poles into the surface.
class SurfaceMatcherSimple : public Purple::ObjectiveFunction
{
public:
    // The targets and parameters are not copied and must outlive the matcher.
    SurfaceMatcherSimple(const Handle(Geom_BSplineSurface)& surface, vtkPoints* targets,
                         const std::vector<SurfaceParameter>& parameters);

    double getEvaluation(Vector<double> argument) override;
    // The exact derivatives: each target moves only with the poles whose basis functions are
    // not zero at its parameters.
    Vector<double> getGradient(Vector<double> argument, double evaluation) override;

    // Sets the poles and weights to their start values moved by the argument.
    void applyArgument(const Vector<double>& argument);

private:
    std::vector<double> startPoles;
    Handle(Geom_BSplineSurface) surface;
    vtkPoints* targets;
    const std::vector<SurfaceParameter>& parameters;
};
