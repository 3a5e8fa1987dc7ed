#pragma once

#include <TopoDS_Shape.hxx>

// Repairs the shape in place (ShapeFix_Shape, precision and largest tolerance 0.01) and
// replaces it by the result; a shape that cannot be repaired stays as it was.
void healShape(TopoDS_Shape& shape);
