/*
 * Turns a region's current samples back into CAD geometry: curves through its edge samples, a
 * surface through its grid, and a wire or trimmed face built from both. The edge samples have no
 * index of their own. Each function walks the edges in explorer order with a running offset and
 * moves it on by 50 for each edge that has a 3-D curve, so all the walks must skip and count the
 * same edges. For a face, the samples' ends are snapped together before the curves are fitted.
 * Failures inside travel as null shapes, which the entry function answers with its next fallback.
 */
#include "fitting/Poly2Nurbs.h"

#include "app/MainWindowAccess.h"
#include "fitting/NurbsFitter.h"
#include "regions/Region.h"
#include "regions/VectorHelpers.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GCE2d_MakeArcOfCircle.hxx>
#include <GCE2d_MakeSegment.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_BezierCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Line.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <GeomAPI_PointsToBSplineSurface.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <ShapeExtend_Status.hxx>
#include <ShapeFix_Edge.hxx>
#include <Standard_Failure.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <vtkPoints.h>

#include <algorithm>
#include <iostream>

namespace {

// The grid must hold exactly 50 × 50 = 2500 points, and each edge with a 3-D curve owns 50
// consecutive edge samples. Code that fills these sets has to keep to the same numbers.
constexpr int gridSide = 50;
constexpr int samplesPerEdge = 50;
// One less than the samples of an edge, because a periodic interpolation closes the curve from its
// last point back to its first by itself.
constexpr int periodicSamples = 49;
// The two wire tolerances serve wire regions only; the edges of a face are fitted within the
// tolerance handed to the face's rebuilding.
constexpr double wireApproximationTolerance = 0.001;
constexpr double wirePeriodicTolerance = 1e-7;
constexpr double newFaceTolerance = 1e-7;
constexpr double untrimmedFaceTolerance = 0.001;
constexpr double vertexToleranceFloor = 1e-4;

QString rebuildWarning(const Region* region, const QString& outcome)
{
    return "The CAD region \"" + region->name + "\" could not be rebuilt from its moved points: " + outcome;
}

// Decides whether an edge owns a block of samples. The walks that count sample blocks rely on this
// same test, so changing it in one place would shift the blocks of all later edges.
bool hasCurve3d(const TopoDS_Edge& edge)
{
    double first = 0, last = 0;
    return !BRep_Tool::Curve(edge, first, last).IsNull();
}

// Both conditions matter: an arc cut from a circle lies on a periodic curve but is open, and must
// be fitted as an open curve.
bool isPeriodicAndClosed(const TopoDS_Edge& edge)
{
    double first = 0, last = 0;
    const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    return !curve.IsNull() && curve->IsPeriodic() && BRep_Tool::IsClosed(edge);
}

// The edge's new curve through its samples first … first + 49: a periodic interpolation of
// the first 49 for a closed periodic edge, else an approximation of all 50. Null when the
// samples run past the end of the set or the fit fails.
Handle(Geom_BSplineCurve) curveFromSamples(const TopoDS_Edge& edge, vtkPoints* samples, vtkIdType first,
                                           double approximationTolerance, double periodicTolerance)
{
    // The whole block has to be there, even for a periodic edge that reads only 49: the third edge
    // starts at 100 and needs at least 150 samples.
    if (!samples || first + samplesPerEdge > samples->GetNumberOfPoints())
        return nullptr;
    const bool periodic = isPeriodicAndClosed(edge);
    const int count = periodic ? periodicSamples : samplesPerEdge;
    Handle(TColgp_HArray1OfPnt) points = new TColgp_HArray1OfPnt(1, count);
    for (int i = 0; i < count; ++i) {
        const double* p = samples->GetPoint(first + i);
        points->SetValue(i + 1, gp_Pnt(p[0], p[1], p[2]));
    }
    // The periodic curve passes through its points, while the approximation below may miss them by
    // its tolerance and picks a degree from 3 to 8.
    if (periodic) {
        GeomAPI_Interpolate interpolation(points, Standard_True, periodicTolerance);
        interpolation.Perform();
        if (!interpolation.IsDone())
            return nullptr;
        Handle(Geom_BSplineCurve) curve = interpolation.Curve();
        if (curve->IsPeriodic())
            std::cerr << "newCurve is Periodic" << std::endl;
        return curve;
    }
    GeomAPI_PointsToBSpline approximation(points->Array1(), 3, 8, GeomAbs_C2, approximationTolerance);
    return approximation.IsDone() ? approximation.Curve() : nullptr;
}

// Asking an unfinished builder for its edge throws, so failure is turned into a null edge that
// callers can test.
TopoDS_Edge edgeIfDone(BRepBuilderAPI_MakeEdge& makeEdge)
{
    return makeEdge.IsDone() ? makeEdge.Edge() : TopoDS_Edge();
}

TopoDS_Edge edgeOnCurve(const Handle(Geom_BSplineCurve)& curve)
{
    BRepBuilderAPI_MakeEdge makeEdge(curve);
    return edgeIfDone(makeEdge);
}

// Only raises: a vertex at 1e-7 goes to 1e-4, one at 0.002 stays. The tolerance belongs to the
// vertex's shared data, so other shapes holding the same vertex see the change too.
void raiseVertexTolerances(const TopoDS_Edge& edge)
{
    BRep_Builder builder;
    for (TopExp_Explorer vertices(edge, TopAbs_VERTEX); vertices.More(); vertices.Next()) {
        const TopoDS_Vertex& vertex = TopoDS::Vertex(vertices.Current());
        if (BRep_Tool::Tolerance(vertex) < vertexToleranceFloor)
            builder.UpdateVertex(vertex, vertexToleranceFloor);
    }
}

// The new face when the surface fits the grid samples; null otherwise.
TopoDS_Face faceFromGrid(Region* region, const ReportSink& warn)
{
    vtkPoints* grid = region->gridPoints;
    if (!grid || grid->GetNumberOfPoints() != gridSide * gridSide)
        return TopoDS_Face();
    // The tolerance follows the size of the part: a grid measuring 20 by 10 by 5 is fitted within
    // 1e-4 · 20 = 0.002. The same value is later used for the boundary curves.
    double bounds[6];
    grid->GetBounds(bounds);
    const double tolerance = 1e-4 * std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]});
    TColgp_Array2OfPnt points(1, gridSide, 1, gridSide);
    for (int row = 1; row <= gridSide; ++row) {
        for (int column = 1; column <= gridSide; ++column) {
            // The row runs fastest in the stored grid: row 2, column 3 reads point 2 · 50 + 1 =
            // 101. Swapping the two would exchange the surface's U and V directions and turn its
            // normal round.
            const double* p = grid->GetPoint((column - 1) * gridSide + (row - 1));
            points(row, column) = gp_Pnt(p[0], p[1], p[2]);
        }
    }
    GeomAPI_PointsToBSplineSurface fit(points, 3, 3, GeomAbs_C2, tolerance);
    if (!fit.IsDone())
        return TopoDS_Face();
    return rebuildFaceOnSurface(region, fit.Surface(), tolerance, warn);
}

} // namespace

// Tries the most faithful result first and warns only when it has to hand back the stored shape;
// the untrimmed face brings its own warning from further down. A null shape gives a null result
// without a warning.
TopoDS_Shape poly2Nurbs(Region* region, const ReportSink& warn)
{
    if (region->shape.IsNull())
        return TopoDS_Shape();
    // Whatever is not a face takes the wire route, which needs edge samples but no grid.
    if (region->shape.ShapeType() != TopAbs_FACE) {
        TopoDS_Shape wire;
        // An exception from the modelling library leaves the wire null, so it ends in the same
        // warning as a wire that could not be joined.
        try {
            wire = rebuildWireFromSamples(region);
        } catch (const Standard_Failure& failure) {
            std::cerr << "poly2Nurbs wire: " << failure.GetMessageString() << std::endl;
        }
        if (!wire.IsNull())
            return wire;
        warn(rebuildWarning(region, "its rebuilt edges make no wire, so it is written undeformed."));
        return region->shape;
    }
    // A missing grid, a failed fit and an exception all lead on to the polygon fitter below. An
    // untrimmed face is not null, so it is returned here and the fitter is not tried.
    try {
        const TopoDS_Face face = faceFromGrid(region, warn);
        if (!face.IsNull())
            return face;
    } catch (const Standard_Failure& failure) {
        std::cerr << "poly2Nurbs surface: " << failure.GetMessageString() << std::endl;
    }
    std::cerr << "poly2Nurbs for Region: " << region->name.toLatin1().constData() << std::endl;
    NurbsFitter fitter(edgeTolerance(), dihedralAngle());
    const TopoDS_Face fitted = fitter.makeFaceFromRegion(region);
    if (!fitted.IsNull())
        return fitted;
    warn(rebuildWarning(region, "no surface fits it, so it is written undeformed."));
    return region->shape;
}

TopoDS_Shape rebuildWireFromSamples(Region* region)
{
    // The edges are joined in the order the explorer meets them, and each has to connect to what
    // is already in the wire.
    BRepBuilderAPI_MakeWire makeWire;
    vtkIdType first = 0;
    bool edgeFailed = false;
    for (TopExp_Explorer edges(region->shape, TopAbs_EDGE); edges.More(); edges.Next()) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
        // Edges without a 3-D curve have no samples.
        if (!hasCurve3d(edge))
            continue;
        if (isPeriodicAndClosed(edge))
            std::cerr << "orig edge periodic" << std::endl;
        const Handle(Geom_BSplineCurve) curve = curveFromSamples(edge, region->edgePoints, first,
                                                                 wireApproximationTolerance, wirePeriodicTolerance);
        // Moves on even when this edge's fit failed, so that the next edge still reads its own
        // block.
        first += samplesPerEdge;
        const TopoDS_Edge newEdge = curve.IsNull() ? TopoDS_Edge() : edgeOnCurve(curve);
        if (newEdge.IsNull()) {
            edgeFailed = true;
            continue;
        }
        makeWire.Add(newEdge);
    }
    // One failed edge rejects the whole wire, as a wire with a gap would pass for a complete one.
    // A shape without any sampled edge ends here too, because an empty wire builder is not done.
    if (edgeFailed || !makeWire.IsDone()) {
        std::cerr << "makewire not done!" << std::endl;
        return TopoDS_Shape();
    }
    return makeWire.Wire();
}

void snapEdgeSampleEnds(Region* region)
{
    vtkPoints* samples = region->edgePoints;
    if (!samples)
        return;
    const vtkIdType count = samples->GetNumberOfPoints();
    vtkIdType base = 0;
    // Explored as a forward face, like in the rebuilding of the face, so both walks see the wires
    // and edges alike.
    const TopoDS_Shape face = region->shape.Oriented(TopAbs_FORWARD);
    for (TopExp_Explorer wires(face, TopAbs_WIRE); wires.More(); wires.Next()) {
        vtkIdType n = 0;
        for (TopExp_Explorer edges(wires.Current(), TopAbs_EDGE); edges.More(); edges.Next())
            if (hasCurve3d(TopoDS::Edge(edges.Current())))
                ++n;
        // A sample set too short for this wire ends the work; wires already handled keep their
        // snapped ends.
        if (base + samplesPerEdge * n > count)
            return;
        // Each edge is paired with the next and the last with the first. In a wire of three edges
        // starting at 0, the first compares its samples 0 and 49 with 50 and 99, the third its 100
        // and 149 with 0 and 49. A single edge has no partner and is left alone.
        for (vtkIdType j = 0; n >= 2 && j < n; ++j) {
            const vtkIdType a = base + samplesPerEdge * j;
            const vtkIdType b = a + samplesPerEdge - 1;
            const vtkIdType c = base + samplesPerEdge * ((j + 1) % n);
            const vtkIdType d = c + samplesPerEdge - 1;
            double pa[3], pb[3], pc[3], pd[3];
            samples->GetPoint(a, pa);
            samples->GetPoint(b, pb);
            samples->GetPoint(c, pc);
            samples->GetPoint(d, pd);
            // Either end may be the meeting one, since samples follow the edge's own curve and not
            // the direction of the loop. Squared distances are enough for finding the smallest of
            // the four.
            const double ac = squaredDistance(pa, pc), ad = squaredDistance(pa, pd);
            const double bc = squaredDistance(pb, pc), bd = squaredDistance(pb, pd);
            if (ac < ad && ac <= bc && ac <= bd)
                samples->SetPoint(a, pc);
            else if (ad < ac && ad <= bc && ad <= bd)
                samples->SetPoint(a, pd);
            else if (bc < ac && bc <= ad && bc <= bd)
                samples->SetPoint(b, pc);
            else
                samples->SetPoint(b, pd);
        }
        base += samplesPerEdge * n;
    }
    samples->Modified();
}

TopoDS_Face rebuildFaceOnSurface(Region* region, const Handle(Geom_Surface)& surface, double tolerance,
                                 const ReportSink& warn)
{
    // Has to come before any curve is fitted: the new edges are joined by their end points. It
    // changes the region's own edge samples, and the change stays after the call.
    snapEdgeSampleEnds(region);
    const TopoDS_Face original = TopoDS::Face(region->shape);
    BRep_Builder builder;
    TopoDS_Face face;
    builder.MakeFace(face, surface, newFaceTolerance);
    Handle(ShapeFix_Edge) fixer = new ShapeFix_Edge;
    vtkIdType first = 0;
    bool wireFailed = false;
    // On a reversed face the explorer would hand out the edges with flipped orientation. The wires
    // are therefore built for a forward face and the orientation is put back once, at the end.
    for (TopExp_Explorer wires(original.Oriented(TopAbs_FORWARD), TopAbs_WIRE); wires.More(); wires.Next()) {
        BRepBuilderAPI_MakeWire makeWire;
        bool edgeFailed = false;
        for (TopExp_Explorer edges(wires.Current(), TopAbs_EDGE); edges.More(); edges.Next()) {
            const TopoDS_Edge& edge = TopoDS::Edge(edges.Current());
            const bool sampled = hasCurve3d(edge);
            if (BRep_Tool::Degenerated(edge)) {
                // A degenerated edge is rebuilt from its p-curve, but if it has a 3-D curve its
                // block of samples must still be passed over.
                if (sampled)
                    first += samplesPerEdge;
                TopoDS_Edge degenerated = rebuildDegeneratedEdge(edge, original, surface);
                // Without a mappable p-curve the pole is left out: the wire closes without it.
                if (degenerated.IsNull())
                    continue;
                builder.Degenerated(degenerated, Standard_True);
                makeWire.Add(degenerated);
                continue;
            }
            if (!sampled) {
                // The wire is lost from here on, yet the loop goes on so that the offset is right
                // for the wires that follow.
                edgeFailed = true;
                continue;
            }
            const Handle(Geom_BSplineCurve) curve
                = curveFromSamples(edge, region->edgePoints, first, tolerance, tolerance);
            first += samplesPerEdge;
            TopoDS_Edge newEdge = curve.IsNull() ? TopoDS_Edge() : edgeOnCurve(curve);
            if (newEdge.IsNull()) {
                edgeFailed = true;
                continue;
            }
            if (edge.Orientation() == TopAbs_REVERSED)
                newEdge.Reverse();
            // The new edge knows only its 3-D curve; a face needs its trace on the surface as
            // well. The second call then brings both curves to the same parameters, so it must
            // come after the first.
            fixer->FixAddPCurve(newEdge, surface, TopLoc_Location(), Standard_False, 0.0);
            fixer->FixSameParameter(newEdge, 0.0);
            if (fixer->Status(ShapeExtend_FAIL))
                std::cerr << "fail" << std::endl;
            makeWire.Add(newEdge);
            raiseVertexTolerances(newEdge);
        }
        if (!edgeFailed && makeWire.IsDone() && BRep_Tool::IsClosed(makeWire.Wire())) {
            builder.Add(face, makeWire.Wire());
        } else {
            std::cerr << "mw is NOT done!" << std::endl;
            wireFailed = true;
        }
    }
    // One open wire, even that of a hole, gives up the trimming of the whole face: the face built
    // so far is replaced by one over the surface's full bounds.
    if (wireFailed) {
        std::cerr << "MakeWire FAILED!!" << std::endl;
        BRepBuilderAPI_MakeFace untrimmed(surface, untrimmedFaceTolerance);
        face = untrimmed.Face();
        warn(rebuildWarning(region, "its boundary no longer closes, so its whole untrimmed surface is written."));
    }
    if (original.Orientation() == TopAbs_REVERSED)
        face.Reverse();
    return face;
}

TopoDS_Edge rebuildDegeneratedEdge(const TopoDS_Edge& edge, const TopoDS_Face& face,
                                   const Handle(Geom_Surface)& surface)
{
    double umin = 0, umax = 0, vmin = 0, vmax = 0;
    BRepTools::UVBounds(face, umin, umax, vmin, vmax);
    double u1 = 0, u2 = 0, v1 = 0, v2 = 0;
    surface->Bounds(u1, u2, v1, v2);
    // Shifts and scales each axis on its own: with face bounds from 2 to 6 in U and a surface from
    // 0 to 1, U = 3 becomes 1 / 4 = 0.25.
    auto mapped = [&](const gp_Pnt2d& p) {
        return gp_Pnt2d(u1 + (p.X() - umin) * (u2 - u1) / (umax - umin),
                        v1 + (p.Y() - vmin) * (v2 - v1) / (vmax - vmin));
    };
    double first = 0, last = 0;
    const Handle(Geom2d_Curve) pcurve = BRep_Tool::CurveOnSurface(edge, face, first, last);
    if (pcurve.IsNull())
        return TopoDS_Edge();

    // Each kind of curve is carried over by the few points that define it. The edge is made from
    // its p-curve and the surface alone, since a degenerated edge shrinks to one point in space.
    TopoDS_Edge newEdge;
    bool traceVertices = false;
    if (const Handle(Geom2d_BSplineCurve) spline = Handle(Geom2d_BSplineCurve)::DownCast(pcurve)) {
        TColgp_Array1OfPnt2d poles(1, spline->NbPoles());
        spline->Poles(poles);
        for (int i = poles.Lower(); i <= poles.Upper(); ++i)
            poles(i) = mapped(poles(i));
        TColStd_Array1OfReal knots(1, spline->NbKnots());
        spline->Knots(knots);
        TColStd_Array1OfInteger multiplicities(1, spline->NbKnots());
        spline->Multiplicities(multiplicities);
        TColStd_Array1OfReal weights(1, spline->NbPoles());
        spline->Weights(weights);
        // A spline follows its poles under such a mapping, so weights, knots and degree stay as
        // they are. With the knots unchanged, the edge's old range from first to last still fits
        // the moved curve.
        const Handle(Geom2d_BSplineCurve) moved = new Geom2d_BSplineCurve(
            poles, weights, knots, multiplicities, spline->Degree(), spline->IsPeriodic());
        BRepBuilderAPI_MakeEdge makeEdge(moved, surface, first, last);
        newEdge = edgeIfDone(makeEdge);
        traceVertices = true;
    } else if (const Handle(Geom2d_BezierCurve) bezier = Handle(Geom2d_BezierCurve)::DownCast(pcurve)) {
        TColgp_Array1OfPnt2d poles(1, bezier->NbPoles());
        bezier->Poles(poles);
        for (int i = poles.Lower(); i <= poles.Upper(); ++i)
            poles(i) = mapped(poles(i));
        const Handle(Geom2d_BezierCurve) moved = new Geom2d_BezierCurve(poles);
        BRepBuilderAPI_MakeEdge makeEdge(moved, surface, first, last);
        newEdge = edgeIfDone(makeEdge);
    } else if (pcurve->DynamicType() == STANDARD_TYPE(Geom2d_Line)) {
        // A line stays a line when mapped, so its two ends are enough.
        gp_Pnt2d start, end;
        BRep_Tool::UVPoints(edge, face, start, end);
        GCE2d_MakeSegment segment(mapped(start), mapped(end));
        if (!segment.IsDone())
            return TopoDS_Edge();
        BRepBuilderAPI_MakeEdge makeEdge(segment.Value(), surface);
        newEdge = edgeIfDone(makeEdge);
    } else if (pcurve->DynamicType() == STANDARD_TYPE(Geom2d_Circle)) {
        gp_Pnt2d start, end;
        BRep_Tool::UVPoints(edge, face, start, end);
        double rangeFirst = 0, rangeLast = 0;
        BRep_Tool::Range(edge, face, rangeFirst, rangeLast);
        // An arc needs a third point besides its ends to tell which way it bulges; the middle of
        // the edge's range supplies it.
        GCE2d_MakeArcOfCircle arc(mapped(start), mapped(pcurve->Value(0.5 * (rangeFirst + rangeLast))), mapped(end));
        if (!arc.IsDone())
            return TopoDS_Edge();
        BRepBuilderAPI_MakeEdge makeEdge(arc.Value(), surface);
        newEdge = edgeIfDone(makeEdge);
    } else {
        std::cerr << "pcurve type not handled " << pcurve->DynamicType()->Name() << std::endl;
        return TopoDS_Edge();
    }
    if (newEdge.IsNull())
        return newEdge;
    // The edge was made forward, so the old orientation is given back for it to fit its place in
    // the loop.
    if (edge.Orientation() == TopAbs_REVERSED)
        newEdge.Reverse();
    BRep_Builder builder;
    builder.Degenerated(newEdge, Standard_True);
    for (TopExp_Explorer vertices(newEdge, TopAbs_VERTEX); vertices.More(); vertices.Next()) {
        const TopoDS_Vertex& vertex = TopoDS::Vertex(vertices.Current());
        if (traceVertices) {
            const gp_Pnt p = BRep_Tool::Pnt(vertex);
            std::cerr << "vertex = " << p.X() << ", " << p.Y() << ", " << p.Z()
                      << ", tolerance = " << BRep_Tool::Tolerance(vertex) << std::endl;
        }
        builder.UpdateVertex(vertex, vertexToleranceFloor);
    }
    return newEdge;
}
