#include "fitting/NurbsFitter.h"

#include "fitting/CellGeometry.h"
#include "fitting/GradientDescent.h"
#include "fitting/StripSurface.h"
#include "fitting/SurfaceFitting.h"
#include "platform/Trace.h"
#include "regions/Region.h"

#include <BRepCheck_Wire.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_BSplineCurve.hxx>
#include <GeomPlate_BuildAveragePlane.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Wire.hxx>
#include <vtkCellArray.h>
#include <vtkIncrementalOctreePointLocator.h>
#include <vtkPoints.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <set>

namespace {

// A series of descent steps ends when one step gains less than 5 %.
constexpr double stallRatio = 0.95;
// ... or after this many steps, for a fit that keeps gaining.
constexpr int maximumPoleSteps = 50;
// A fit thins its targets to no fewer than this many points (or all the region has).
constexpr vtkIdType fewestTargets = 100;
// A planar region of at most this many polygons keeps its own mesh edges as boundary.
constexpr vtkIdType fewPolygons = 20;
// The targets of a fit lie about this far apart, in unit-scaled coordinates.
constexpr double targetSpacing = 0.04;

double largestBoxSide(vtkPoints* points)
{
    double bounds[6];
    points->GetBounds(bounds);
    return std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]});
}

// Points on the triangle no farther apart than the spacing: rows parallel to its longest side
// from that side to the opposite corner.
void insertTriangleSamples(vtkIncrementalOctreePointLocator& finder, gp_XYZ a, gp_XYZ b, gp_XYZ c, double spacing)
{
    // a–b the longest side, c the corner opposite it.
    if ((c - b).SquareModulus() > (b - a).SquareModulus())
        std::swap(a, c);
    if ((a - c).SquareModulus() > (b - a).SquareModulus())
        std::swap(b, c);
    const gp_XYZ side = b - a;
    if (!(side.Modulus() > spacing))
        return;
    const double height = side.Crossed(c - a).Modulus() / side.Modulus();
    const int rows = std::max(1, int(std::ceil(height / spacing)));
    vtkIdType inserted = 0;
    for (int row = 0; row <= rows; ++row) {
        const double share = double(row) / rows;
        const gp_XYZ from = a + (c - a) * share, to = b + (c - b) * share;
        const int steps = std::max(1, int(std::ceil((to - from).Modulus() / spacing)));
        for (int step = 0; step <= steps; ++step) {
            const gp_XYZ p = from + (to - from) * (double(step) / steps);
            const double x[3] = {p.X(), p.Y(), p.Z()};
            finder.InsertUniquePoint(x, inserted);
        }
    }
}

// The segments of a closed loop of ids (the first repeated at the end) that are long beside
// its usual one, each as its two ids in increasing order: the straight sides that CAD exporters
// write as one segment beside short ones on the curves.
std::set<std::pair<vtkIdType, vtkIdType>> straightSides(vtkIdType idCount, const vtkIdType ids[], vtkPoints* points)
{
    std::vector<double> lengths;
    for (vtkIdType i = 0; i + 1 < idCount; ++i)
        lengths.push_back(pointOf(points, ids[i]).Distance(pointOf(points, ids[i + 1])));
    std::set<std::pair<vtkIdType, vtkIdType>> sides;
    if (lengths.empty())
        return sides;
    std::vector<double> sorted = lengths;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
    const double usual = sorted[sorted.size() / 2];
    for (size_t i = 0; i < lengths.size(); ++i) {
        if (lengths[i] > NurbsFitter::longSegment * usual)
            sides.insert(std::minmax(ids[i], ids[i + 1]));
    }
    return sides;
}

// insertTriangleSamples for the fan of every cell the test takes (by its point count and ids),
// each point inserted unless one lies within the finder's tolerance already.
void insertCellSamples(vtkIncrementalOctreePointLocator& finder, vtkPoints* points, vtkCellArray* polys,
                       const std::function<bool(vtkIdType, const vtkIdType*)>& sampled, double spacing)
{
    vtkIdType npts = 0;
    const vtkIdType* pts = nullptr;
    for (vtkIdType k = 0; k < polys->GetNumberOfCells(); ++k) {
        polys->GetCellAtId(k, npts, pts);
        for (vtkIdType t = 1; sampled(npts, pts) && t + 1 < npts; ++t)
            insertTriangleSamples(finder, pointOf(points, pts[0]).XYZ(), pointOf(points, pts[t]).XYZ(),
                                  pointOf(points, pts[t + 1]).XYZ(), spacing);
    }
}

// Whether the cell has one of the sides and all its corners on the loop. A cell with a corner
// inside the region (the first row of a fillet along a straight edge) is told where the surface
// runs by that corner; its chords would hold the surface off the curve.
bool onStraightSide(vtkIdType npts, const vtkIdType* pts, const std::set<std::pair<vtkIdType, vtkIdType>>& sides,
                    const std::set<vtkIdType>& loop)
{
    if (!std::all_of(pts, pts + npts, [&](vtkIdType id) { return loop.count(id) > 0; }))
        return false;
    for (vtkIdType i = 0; i < npts; ++i)
        if (sides.count(std::minmax(pts[i], pts[(i + 1) % npts])) > 0)
            return true;
    return false;
}

// One descent step on all poles and weights; before is the error with the step's parameters
// before the poles move. Returns the error after.
double poleStep(const Handle(Geom_BSplineSurface)& surface, vtkPoints* targets, const std::vector<gp_Pnt>& grid,
                double& before)
{
    std::vector<SurfaceParameter> parameters;
    projectTargets(surface, targets, grid, parameters);
    before = meanSquaredDistance(surface, targets, parameters);
    SurfaceMatcherSimple matcher(surface, targets, parameters);
    Purple::GradientDescent descent(&matcher);
    descent.setMaximumNumberOfIterations(1);
    descent.setInitialArgument(Vector<double>(matcher.getNumberOfVariables(), 0.0));
    matcher.applyArgument(descent.minimize());
    return meanSquaredDistance(surface, targets, parameters);
}

// Descent steps until one gains less than 5 % (or the fit is exact, or the step cap is
// reached). Returns the last error.
// With measureEachStep a step is compared with the error before it, else with the step before.
double optimizePoles(const Handle(Geom_BSplineSurface)& surface, vtkPoints* targets, bool measureEachStep)
{
    const std::vector<gp_Pnt> grid = sampleGrid(surface);
    double before = 0.0;
    double after = poleStep(surface, targets, grid, before);
    for (int step = 1; step < maximumPoleSteps && after > 0.0 && !(after > stallRatio * before); ++step) {
        const double previous = after;
        after = poleStep(surface, targets, grid, before);
        if (!measureEachStep)
            before = previous;
    }
    return after;
}

// Inserts a knot in the middle of every span of one direction, or raises the degree when the
// direction has fewer than four poles.
void refineDirection(const Handle(Geom_BSplineSurface)& surface, bool inU)
{
    const int poles = inU ? surface->NbUPoles() : surface->NbVPoles();
    auto raiseTo = [&](int degree) {
        if (inU)
            surface->IncreaseDegree(degree, surface->VDegree());
        else
            surface->IncreaseDegree(surface->UDegree(), degree);
    };
    auto insert = [&](double knot) {
        if (inU)
            surface->InsertUKnot(knot, 1, 0.0, true);
        else
            surface->InsertVKnot(knot, 1, 0.0, true);
    };
    if (poles < 3) {
        raiseTo(2);
    } else if (poles == 3) {
        raiseTo(3);
        insert(0.5);
    } else {
        TColStd_Array1OfReal knots(1, inU ? surface->NbUKnots() : surface->NbVKnots());
        if (inU)
            surface->UKnots(knots);
        else
            surface->VKnots(knots);
        for (int k = knots.Upper() - 1; k >= 1; --k)
            insert((knots(k) + knots(k + 1)) / 2.0);
    }
}

// The average plane of the loop's points with the parameter box of the points on it, tried
// with the plane and normal options 2 and then 1; false when neither gives a plane.
bool averagePlane(const Handle(TColgp_HArray1OfPnt)& loop, Handle(Geom_Plane)& plane, double box[4])
{
    for (int option = 2; option >= 1; --option) {
        GeomPlate_BuildAveragePlane builder(loop, loop->Length(), 1e-5, option, option);
        if (builder.IsPlane()) {
            plane = builder.Plane();
            builder.MinMaxBox(box[0], box[1], box[2], box[3]);
            return true;
        }
    }
    return false;
}

// A face on the surface with the edges as outer wire; false, the face untouched, when the
// edges make no wire.
bool makeBoundedFace(const Handle(Geom_Surface)& surface, const std::vector<TopoDS_Shape>& edges, TopoDS_Face& face)
{
    TopoDS_Face bounded;
    BRep_Builder().MakeFace(bounded, surface, 1e-7);
    if (!addBoundaryWire(bounded, edges, true)) {
        trace() << "makewire not done\n";
        return false;
    }
    face = bounded;
    return true;
}

// Whether the face's outer wire crosses itself.
bool crossesItself(const TopoDS_Face& face)
{
    TopoDS_Edge first, second;
    const TopoDS_Wire outer = BRepTools::OuterWire(face);
    return !outer.IsNull() && BRepCheck_Wire(outer).SelfIntersect(face, first, second) == BRepCheck_SelfIntersectingWire;
}

} // namespace

bool NurbsFitter::surfInf(vtkIdType idCount, const vtkIdType ids[], Region* region, TopoDS_Face& face)
{
    SurfaceFit fit;
    if (fitAhead && fitAhead->region == region && fitAhead->ids == std::vector<vtkIdType>(ids, ids + idCount)) {
        fit = std::move(*fitAhead);
        trace() << fit.trace;
    } else {
        fit = fittedSurface(idCount, ids, region);
    }
    fitAhead.reset();
    if (fit.targets)
        targetPoints = fit.targets;
    vtkPoints* points = region->points;
    if (fit.plane.IsNull())
        return false;
    straightLoops = fit.planar && region->polys && region->polys->GetNumberOfCells() <= fewPolygons;
    polygonBorders = false;
    if (fit.planar) {
        trace() << "region " << region->name.toLatin1().constData() << " is Planar\n";
        if (makeBoundedFace(fit.plane, loopEdges(idCount, ids, points), face) && (straightLoops || !crossesItself(face)))
            return true;
        if (straightLoops)
            return false;
        // Fitted curves along a winding outline may cut across each other where the mesh edges
        // do not: the region keeps its own polygon, holes included.
        trace() << "fitted outer wire of " << region->name.toLatin1().constData()
                  << " crosses itself or makes no wire, its polygon kept" << std::endl;
        straightLoops = true;
        polygonBorders = true;
        face.Nullify();
        return makeBoundedFace(fit.plane, loopEdges(idCount, ids, points), face);
    }
    if (fit.surface.IsNull())
        return false;
    const std::vector<TopoDS_Shape> outerEdges = loopEdges(idCount, ids, points);
    return makeBoundedFace(fit.surface, outerEdges, face);
}

NurbsFitter::SurfaceFit NurbsFitter::fittedSurface(vtkIdType idCount, const vtkIdType ids[], Region* region)
{
    SurfaceFit fit;
    fit.region = region;
    fit.ids.assign(ids, ids + idCount);
    vtkPoints* points = region->points;
    const double c = largestBoxSide(points);
    if (!(c > 0.0))
        return fit;

    // Triangles joined where one collapses lie on the plane of the one the others joined, their
    // first cell, as its face alone would: the others add no area where the borders put them.
    vtkIdType planeCount = idCount;
    const vtkIdType* planeIds = ids;
    if (joinedTriangles)
        region->polys->GetCellAtId(0, planeCount, planeIds);
    Handle(TColgp_HArray1OfPnt) loop = new TColgp_HArray1OfPnt(1, static_cast<int>(planeCount));
    for (vtkIdType i = 0; i < planeCount; ++i) {
        double p[3];
        points->GetPoint(planeIds[i], p);
        loop->SetValue(static_cast<int>(i) + 1, gp_Pnt(p[0], p[1], p[2]));
    }
    Handle(Geom_Plane) plane;
    double box[4] = {0.0, 0.0, 0.0, 0.0};
    if (!averagePlane(loop, plane, box)) {
        trace() << "average plane failed\n";
        return fit;
    }
    const double uMin = box[0], uMax = box[1], vMin = box[2], vMax = box[3];
    fit.plane = plane;
    fit.planar = joinedTriangles || isPlanarRegion(region, plane, c);
    if (fit.planar)
        return fit;

    // The fit runs on a unit-scaled copy, so the region's own points stay exactly as they are.
    auto scaled = vtkSmartPointer<vtkPoints>::New();
    scaled->SetDataType(points->GetDataType());
    scaled->SetNumberOfPoints(points->GetNumberOfPoints());
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        scaled->SetPoint(i, p[0] / c, p[1] / c, p[2] / c);
    }
    double bounds[6];
    scaled->GetBounds(bounds);

    std::vector<gp_Pnt> corners;
    // The edges would begin at the loop's corners; they are fitted only for an accepted surface.
    for (const Point3D& point : loopCorners(idCount, ids, points))
        corners.emplace_back(point.x / c, point.y / c, point.z / c);
    const std::set<std::pair<vtkIdType, vtkIdType>> sides = straightSides(idCount, ids, points);
    const std::set<vtkIdType> onLoop(ids, ids + idCount);
    double stripWidth = 0.0;
    const Handle(Geom_BSplineSurface) strip = stripSurface(distinctLoop(idCount, ids, scaled), stripWidth);
    // Targets as far apart as across a whole strip would leave its rims alone to say where it
    // runs: its surface would span straight across a fillet. A strip's lie a few across it.
    constexpr double stripTargetsAcross = 4.0;
    const double stripSpacing = std::min(targetSpacing, stripWidth / stripTargetsAcross);
    // Points closer than the merge distance are one target.
    auto findTargets = [&](double mergeDistance, bool forStrip) {
        targetPoints = vtkSmartPointer<vtkPoints>::New();
        targetPoints->Allocate(500, 300);
        targetPoints->Reset();
        auto finder = vtkSmartPointer<vtkIncrementalOctreePointLocator>::New();
        finder->SetTolerance(mergeDistance);
        finder->InitPointInsertion(targetPoints, bounds, 1000);
        vtkIdType inserted = 0;
        for (const gp_Pnt& corner : corners) {
            const double p[3] = {corner.X(), corner.Y(), corner.Z()};
            finder->InsertUniquePoint(p, inserted);
        }
        trace() << "ptFinder numPts1 = " << targetPoints->GetNumberOfPoints() << std::endl;
        for (vtkIdType i = 0; i < idCount; ++i)
            finder->InsertUniquePoint(scaled->GetPoint(ids[i]), inserted);
        trace() << "ptFinder numPts2 = " << targetPoints->GetNumberOfPoints() << std::endl;
        for (vtkIdType i = 0; i < scaled->GetNumberOfPoints(); ++i)
            finder->InsertUniquePoint(scaled->GetPoint(i), inserted);
        trace() << "ptFinder numPts3 = " << targetPoints->GetNumberOfPoints() << std::endl;
        // A strip's long thin cells (a fillet's along its straight stretches) have no points
        // between their ends to hold its surface across them: the surface would sag from
        // column to column of the mesh's points. Points on all its cells do.
        if (region->polys && forStrip)
            insertCellSamples(*finder, scaled, region->polys, [](vtkIdType, const vtkIdType*) { return true; },
                              stripSpacing);
        // The flat cells along a straight side, as the long thin triangles of a flat wall
        // between two rims, have no points inside to tell the surface where it runs across
        // them: points on them do, as closely spaced as the targets.
        else if (region->polys)
            insertCellSamples(*finder, scaled, region->polys,
                              [&](vtkIdType npts, const vtkIdType* pts) { return onStraightSide(npts, pts, sides, onLoop); },
                              targetSpacing);
    };
    // The targets of a fit, for a strip's surface or one grown over the average plane.
    auto makeTargets = [&](bool forStrip) {
        findTargets(forStrip ? stripSpacing : targetSpacing, forStrip);
        // A coarse or thin region (a wall's two rims close together) would keep too few targets
        // for any surface: it keeps every point.
        if (targetPoints->GetNumberOfPoints() < std::min<vtkIdType>(fewestTargets, scaled->GetNumberOfPoints()))
            findTargets(0.0, forStrip);
        // A region whose points all lie on its outer loop, as flat walls of long thin triangles
        // between two rims, tells the surface nothing of where it runs inside: the centres of its
        // cells do.
        if (std::set<vtkIdType>(ids, ids + idCount).size() >= size_t(scaled->GetNumberOfPoints()) && region->polys) {
            vtkIdType npts = 0;
            const vtkIdType* pts = nullptr;
            for (vtkIdType k = 0; k < region->polys->GetNumberOfCells(); ++k) {
                region->polys->GetCellAtId(k, npts, pts);
                const gp_XYZ centre = cellCentre(scaled, npts, pts);
                targetPoints->InsertNextPoint(centre.X(), centre.Y(), centre.Z());
            }
        }
        for (const gp_Pnt& corner : corners)
            targetPoints->InsertNextPoint(corner.X(), corner.Y(), corner.Z());
        trace() << "ptFinder numPts4 = " << targetPoints->GetNumberOfPoints() << std::endl;
    };

    // The edge tolerance in this region's unit-scaled coordinates.
    const double tolerance = edgeTolerance * std::pow(std::max(c, toleranceSize) / c, 2);
    // Whether the surface, refined, fits within the tolerance.
    auto fits = [&](Handle(Geom_BSplineSurface)& surface) {
        // More poles than targets would follow anything, noise included, and swing freely between.
        const vtkIdType targetCount = targetPoints->GetNumberOfPoints();
        auto tooManyPoles = [&] { return vtkIdType(surface->NbUPoles()) * surface->NbVPoles() > targetCount; };
        double error = 0.0;
        for (int i = 0; i < 6; ++i) {
            error = refineSimple(surface);
            trace() << "refineSimple " << error << std::endl;
            if (error < tolerance || tooManyPoles())
                break;
        }
        if (!(error <= 1000.0 * tolerance) || tooManyPoles())
            return false;
        for (int i = 0; i < 4 && error > tolerance && !tooManyPoles(); ++i) {
            error = InsertOptimalRow(surface);
            trace() << "InsertOptimalRow " << error << std::endl;
        }
        trace() << "surfInf: numCPs " << surface->NbUPoles() << ", " << surface->NbVPoles() << ", numKnots = "
                  << surface->NbUKnots() << ", " << surface->NbVKnots() << std::endl;
        return error <= tolerance && !tooManyPoles();
    };
    Handle(Geom_BSplineSurface) surface = strip;
    if (!surface.IsNull()) {
        trace() << "surfInf: " << region->name.toLatin1().constData() << " is a strip, grown from its rims"
                  << std::endl;
        makeTargets(true);
        if (!fits(surface))
            surface.Nullify();
    }
    if (surface.IsNull()) {
        makeTargets(false);
        TColgp_Array2OfPnt poles(1, 2, 1, 2);
        poles(1, 1) = plane->Value(uMin, vMin).XYZ() / c;
        poles(1, 2) = plane->Value(uMin, vMax).XYZ() / c;
        poles(2, 1) = plane->Value(uMax, vMin).XYZ() / c;
        poles(2, 2) = plane->Value(uMax, vMax).XYZ() / c;
        TColStd_Array1OfReal knots(1, 2);
        knots(1) = 0.0;
        knots(2) = 1.0;
        TColStd_Array1OfInteger multiplicities(1, 2);
        multiplicities.Init(2);
        surface = new Geom_BSplineSurface(poles, knots, knots, multiplicities, multiplicities, 1, 1);
        if (!fits(surface)) {
            fit.targets = targetPoints;
            return fit;
        }
    }
    for (int i = 1; i <= surface->NbUPoles(); ++i)
        for (int j = 1; j <= surface->NbVPoles(); ++j)
            surface->SetPole(i, j, gp_Pnt(surface->Pole(i, j).XYZ() * c));
    fit.surface = surface;
    fit.targets = targetPoints;
    return fit;
}

double NurbsFitter::refineSimple(Handle(Geom_BSplineSurface)& surface)
{
    const Handle(Geom_BSplineSurface) candidates[2] = {
        surface, Handle(Geom_BSplineSurface)::DownCast(surface->Copy())};
    double errors[2] = {0.0, 0.0};
    std::exception_ptr thrown[2];
    // The two candidates share nothing but the targets, which they only read: refined side by
    // side, a scan's main region, the last one left converting, keeps two cores busy.
    vtkSMPTools::For(0, 2, 1, [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType i = first; i < last; ++i) {
            try {
                refineDirection(candidates[i], i == 0);
                errors[i] = optimizePoles(candidates[i], targetPoints, false);
            } catch (...) {
                thrown[i] = std::current_exception();
            }
        }
    });
    for (const std::exception_ptr& failure : thrown)
        if (failure)
            std::rethrow_exception(failure);
    if (errors[0] > errors[1]) {
        surface = candidates[1];
        return errors[1];
    }
    return errors[0];
}

double NurbsFitter::InsertOptimalRow(Handle(Geom_BSplineSurface)& surface)
{
    const int uSpans = surface->NbUKnots() - 1, vSpans = surface->NbVKnots() - 1;
    std::vector<double> errors(uSpans * vSpans, 0.0);
    std::vector<SurfaceParameter> parameters;
    const std::vector<double> distances = projectTargets(surface, targetPoints, sampleGrid(surface), parameters);
    for (size_t i = 0; i < parameters.size(); ++i) {
        const int uSpan = std::min(static_cast<int>(parameters[i].u / (1.0 / uSpans)), uSpans - 1);
        const int vSpan = std::min(static_cast<int>(parameters[i].v / (1.0 / vSpans)), vSpans - 1);
        errors[vSpan * uSpans + uSpan] += distances[i];
    }

    // The error of one row of cells: u span `index` across all v spans, or v span `index`.
    auto rowError = [&](bool alongU, int index) {
        double sum = 0.0;
        for (int other = 0; other < (alongU ? vSpans : uSpans); ++other)
            sum += alongU ? errors[other * uSpans + index] : errors[index * uSpans + other];
        return sum;
    };
    double worst = 0.0;
    int span = 0;
    bool inU = true;
    for (bool alongU : {true, false}) {
        for (int index = 0; index < (alongU ? uSpans : vSpans); ++index) {
            const double sum = rowError(alongU, index);
            if (sum > worst) {
                worst = sum;
                span = index;
                inU = alongU;
            }
        }
    }

    if (inU)
        surface->InsertUKnot((surface->UKnot(span + 1) + surface->UKnot(span + 2)) / 2.0, 1, 0.0, true);
    else
        surface->InsertVKnot((surface->VKnot(span + 1) + surface->VKnot(span + 2)) / 2.0, 1, 0.0, true);
    const int n = inU ? surface->NbUKnots() : surface->NbVKnots();
    TColStd_Array1OfReal knots(1, n);
    for (int j = 1; j <= n; ++j)
        knots(j) = double(j - 1) / double(n - 1);
    if (inU)
        surface->SetUKnots(knots);
    else
        surface->SetVKnots(knots);
    return optimizePoles(surface, targetPoints, true);
}
