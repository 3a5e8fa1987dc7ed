#pragma once

class vtkCellArray;
class vtkPoints;

// How far a scanner's noise moves the points of a mesh off the smooth surface they sample:
// the spread of each inner point's offset from its neighbours' centre, along its normal, about
// the mean offset of its neighbours. The surface's curvature shifts neighbouring offsets alike
// and drops out; a median keeps the few rough places of a smooth mesh (its creases and fans)
// from counting. 0 for a mesh whose points lie on a plane or smoothly on a curved surface.
double scanNoise(vtkPoints* points, vtkCellArray* polys);
