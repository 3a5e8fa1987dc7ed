#pragma once

#include <vtkCellArray.h>
#include <vtkPoints.h>

// The area of a region's cells that a face's tessellation stands for: the share of each cell
// whose points lie on the tessellation, no farther from it than the reach across it (how far a
// fit may stray from the cells) and no farther beside it than the reach along it (how far the
// face's edges may stray from the cells' sides). A point beyond the face's edge lies beside it;
// a scan's noise only lifts the points off it, so a face under a rough scan still covers it.
// A face whose own area (bounded by the curves of its edges on its surface) falls short of its
// tessellation's stands for that share of what the tessellation covers: its solid and the CAD
// written of it hold only that much.
double faceCoverage(vtkPoints* points, vtkCellArray* polys, vtkPoints* facePoints, vtkCellArray* facePolys,
                    double faceArea, double reachAcross, double reachAlong);
