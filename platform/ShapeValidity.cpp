/*
 * Runs the shape check as a call its caller can abandon.
 */
#include "platform/ShapeValidity.h"

#include "platform/StoppableCall.h"

#include <BRepCheck_Analyzer.hxx>
#include <TopoDS_Shape.hxx>

std::optional<bool> shapeValidity(const TopoDS_Shape& shape)
{
    // Captures a copy, since a check left running can outlive the caller's shape.
    return valueUnlessStopped([shape] { return bool(BRepCheck_Analyzer(shape).IsValid()); });
}
