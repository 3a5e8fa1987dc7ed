#pragma once

#include <optional>

class TopoDS_Shape;

// Whether OpenCASCADE's checker finds the shape valid. The checker asks nothing, and on a face
// of hundreds of holes takes seconds, as long as the face's healing (it sets every wire against
// every other): under a ThreadStop it runs by valueUnlessStopped, empty when the stop ended it
// first.
std::optional<bool> shapeValidity(const TopoDS_Shape& shape);
