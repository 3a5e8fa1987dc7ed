#pragma once

#include <cstddef>
#include <vector>

class vtkCellArray;
class vtkPoints;

// The kinds of surface that a mesh joins tangentially, as Sharp Edges leaves a flange's top,
// the fillet round a body's foot and the body's wall in one region, with no edge sharp enough
// between them to split it: one surface fits none of them well across the tangent lines.
enum class SurfaceKind
{
    flat,    // parallel to the mesh's largest flat part
    wall,    // at the one angle to that part that most of the rest stands at
    between, // the cells whose angle to it turns (the fillet)
};

// The kind of each cell of the mesh; empty when the mesh has no flat part of a few per cent of
// its area that leaves a few per cent to other kinds, or when all its cells stand along one
// direction (an extruded outline, whose pieces each fit one surface along it). On a scan (noise,
// the scanner's standard deviation, above 0) the cells' normals are smoothed and the kinds
// widened to what the noise leaves of their scatter, the flat part is grown from its broad
// patches into the cells within the noise's reach of their planes, and pieces of a kind of at
// most the specks' cells take the kind round them.
std::vector<SurfaceKind> surfaceKinds(vtkPoints* points, vtkCellArray* polys, double noise, size_t specks);
