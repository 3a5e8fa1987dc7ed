#pragma once

#include <cstddef>
#include <vector>

class vtkCellArray;
class vtkPoints;

// The sides of the creases that a mesh holds without falling apart at them, as where a wall
// meets a curved surface sharply along its middle and runs into it tangentially at its ends:
// Sharp Edges cannot split the mesh there, and no one smooth surface fits across the crease.
// For each cell the number of the side it lies on: the cells beside a crease take the side of
// the crease they lie on, every other cell the side of the crease cell nearest to it over the
// mesh, not across a crease. A crease is a chain of inner edges whose cells bend by more than
// the dihedral angle (degrees) and that runs at least the share of the mesh's largest side.
// A side's piece of at most the specks' cells takes the side it borders along the most edges.
// Empty when the mesh has no such crease.
std::vector<int> creaseSides(vtkPoints* points, vtkCellArray* polys, double dihedralAngle, double leastShare,
                             size_t specks);
