#pragma once

#include "regions/ReportSink.h"

#include <Geom_Surface.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

class Region;

// A new shape for a CAD face or wire region from its current, possibly deformed, samples;
// the caller owns it and the region's shape is not changed. A face region gets a B-spline
// surface fitted through its 50 × 50 grid samples, trimmed by edges re-approximated from its
// edge samples; a wire region gets each edge re-approximated. Where part of that fails the
// warning goes to warn: a face whose boundary does not close comes back untrimmed; a face whose
// surface cannot be fitted comes from the region's polygons, and what cannot be rebuilt at
// all comes back as the stored shape.
TopoDS_Shape poly2Nurbs(Region* region, const ReportSink& warn = showErrorBox);

// The wire of the region's edges re-approximated from their samples; null when the new
// edges make no wire.
TopoDS_Shape rebuildWireFromSamples(Region* region);

// The face on the surface, trimmed by the region's boundary edges re-approximated from their
// samples within the tolerance, with p-curves on the surface; the untrimmed surface, and a
// warning, when a boundary wire cannot be closed.
TopoDS_Face rebuildFaceOnSurface(Region* region, const Handle(Geom_Surface)& surface, double tolerance,
                                 const ReportSink& warn = showErrorBox);

// Makes each boundary edge's samples start or end exactly where the next edge of its loop
// meets them, by moving the nearest end sample.
void snapEdgeSampleEnds(Region* region);

// The degenerated edge of the face carried over to the surface, its p-curve mapped from the
// face's UV bounds to the surface's parameter bounds; null when its p-curve is missing or of
// a kind that cannot be mapped.
TopoDS_Edge rebuildDegeneratedEdge(const TopoDS_Edge& edge, const TopoDS_Face& face,
                                   const Handle(Geom_Surface)& surface);
