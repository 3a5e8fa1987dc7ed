#pragma once

#include <QString>
#include <TopoDS_Shape.hxx>

#include <array>
#include <vector>

class QLineEdit;
class QSpinBox;
class RegionGroup;

// A field's number: its text read in single precision, 0 when it is no number.
double fieldValue(const QLineEdit* edit);
// The angle in radians of a spin box in whole degrees, in single precision.
float spinBoxAngle(const QSpinBox* spinBox);

// The shape of an OpenCASCADE builder; null when it reports that it failed. Throws as the builder does.
template <typename Builder>
TopoDS_Shape builtShape(Builder&& builder)
{
    const TopoDS_Shape shape = builder.Shape();
    return builder.IsDone() ? shape : TopoDS_Shape();
}

// A new CAD group of the shape with the name, appended to the CAD document; null, adding
// nothing, when the shape is null, has no face or cannot be tessellated into regions.
RegionGroup* appendCadGroup(const TopoDS_Shape& shape, const QString& name);
// Rebuilds the CAD document's tree and puts its actors back into the view; no render.
void refreshCadDocument();

// The index of the point nearest to p (the first of equally near ones), -1 for no points.
// Distances are compared in single precision.
int nearestPoint(const std::vector<std::array<double, 3>>& points, const double p[3]);
