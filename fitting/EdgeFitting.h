#pragma once

#include "volumes/Point3D.h"

#include <Geom_BSplineCurve.hxx>
#include <TopoDS_Edge.hxx>

#include <vector>

// Fitting of B-spline edges to polylines. A closed polyline does not repeat its first point.

// Turning angles (radians) up to this count as straight.
constexpr double straightAngle = 0.001;

// True when every interior point lies on the line through the end points, within 1e-7 of
// the largest coordinate difference of the end points; false for a polyline that returns to its start.
bool isStraight(int count, const Point3D points[]);

// Mean squared distance from the points to the curve, measured on at most 100 curve samples
// refined by seven shrinking passes; far counts the points farther than ten edge tolerances.
// An open polyline's end points are not measured. The sum is divided by count − 2.
double curveDeviation(const Handle(Geom_BSplineCurve)& curve, int count, const Point3D points[], int& far,
                      bool closed, double edgeTolerance);

// An edge on a B-spline curve (periodic when closed) following the points within the edge
// tolerance, or a straight edge through the end points of a straight polyline. A dense polyline
// is fitted to about a hundred of its points plus those that carry its shape, so the cost stays
// about linear in the points. Needs two distinct points; gives a null edge when the curve cannot
// be built. An open polyline that winds round and round (many times longer than its box, as
// a screw's thread) is approximated by least squares within the tolerance instead, through its
// end points. The points are not changed. The edge tolerance is the preferences' one. The thread's
// ThreadStop is asked between the fit's steps: once it says so, the curve is as far as it came.
TopoDS_Edge fitEdgeToPolyline(int count, const Point3D points[], bool closed, double edgeTolerance);

// Straight edges between the points where the polyline turns (a closed one round to its
// first corner, an open one from end to end); empty when an edge cannot be made.
std::vector<TopoDS_Edge> polygonEdges(const std::vector<Point3D>& polyline, bool closed);
