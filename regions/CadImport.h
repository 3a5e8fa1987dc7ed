#pragma once

#include <QString>
#include <TopTools_HSequenceOfShape.hxx>

class TopoDS_Shape;

// Shapes read by a CAD reader and not yet turned into regions.
extern Handle(TopTools_HSequenceOfShape) g_pendingShapes;
// Shapes gathered by the IGES and STEP writers.
extern Handle(TopTools_HSequenceOfShape) g_exportShapes;

// Replaces both shape lists by new empty ones.
void resetShapeSequences();

// The CAD readers put what they read into the CAD document. A file that cannot be read or
// gives no shape is reported in the error box and adds nothing.
bool readBrepFile(const QString& path);
bool readIgesFile(const QString& path);
bool readStepFile(const QString& path);
// No ACIS or Parasolid reader is available: these read nothing.
bool readAcisFile(const QString& path);
bool readParasolidFile(const QString& path);

// Heals and splits every pending shape into groups and loose regions of the CAD document.
void facetFacesCreateRegions();
// Replaces the shape by its healed form.
void healShape(TopoDS_Shape& shape);
// Appends the records of a shape: a group per solid or shell, a loose region per face or wire.
void splitShapeIntoRegions(const TopoDS_Shape& shape);
