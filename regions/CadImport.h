#pragma once

#include "platform/CadMesher.h"
#include "regions/ReportSink.h"

#include <Message_ProgressRange.hxx>
#include <QString>
#include <TopTools_HSequenceOfShape.hxx>

#include <algorithm>

class CadProgress;
class TopoDS_Shape;

// Shapes read by a CAD reader and not yet turned into regions.
extern Handle(TopTools_HSequenceOfShape) g_pendingShapes;
// Shapes gathered by the IGES and STEP writers.
extern Handle(TopTools_HSequenceOfShape) g_exportShapes;

// Replaces both shape lists by new empty ones.
void resetShapeSequences();

// The CAD readers put what they read into the CAD document, under a progress dialog whose Cancel
// leaves the document as it was. A file that cannot be read or gives no shape is reported, with
// the reason why, and adds nothing; so are faces that could not be tessellated. The one-argument
// forms report in the error box.
bool readBrepFile(const QString& path, const ReportSink& report);
bool readIgesFile(const QString& path, const ReportSink& report);
bool readStepFile(const QString& path, const ReportSink& report);
bool readBrepFile(const QString& path);
bool readIgesFile(const QString& path);
bool readStepFile(const QString& path);
// No ACIS or Parasolid reader is available: these read nothing.
bool readAcisFile(const QString& path);
bool readParasolidFile(const QString& path);

// The reading half of the readers: the file's shapes appended to g_pendingShapes, nothing
// added to any document. Cancelled when the range's indicator is told to stop. An unreadable
// file leaves the reason, a sentence for the user, in failure.
enum class CadLoad { Loaded, Unreadable, Cancelled };
CadLoad loadBrepShapes(const QString& path, const Message_ProgressRange& range, QString& failure);
CadLoad loadIgesShapes(const QString& path, const Message_ProgressRange& range, QString& failure);
CadLoad loadStepShapes(const QString& path, const Message_ProgressRange& range, QString& failure);

// The precision and largest tolerance the healing works to.
constexpr double healingPrecision = 0.01;
// The healing's precision for a model of the size (its largest side): healingPrecision for a
// part 5 or more across, in proportion for smaller ones, so that a part written in metres does
// not lose its edges shorter than a hundredth of a unit.
inline double healingPrecisionFor(double size)
{
    return size > 0.0 ? std::min(healingPrecision, healingPrecision * size / 5.0) : healingPrecision;
}
// The largest tolerance that healing may give a shape read from an IGES or STEP file: as far as
// OpenCASCADE's own transfer heals ("read.maxprecision.val"), so that gaps it would close close.
constexpr double exchangeMaxTolerance = CadMesher::largestHealedTolerance;

// Heals and splits every pending shape into groups and loose regions of the CAD document; the
// progress, when given, follows the faces, the healing runs under it (healShapeUnderProgress),
// and its Cancel removes again what was added, as any failure does before it is thrown on.
// Returns the number of faces that could not be tessellated (they have no triangles).
int facetFacesCreateRegions(CadProgress* progress = nullptr, double maxTolerance = healingPrecision);
// The same for pending shapes healed already.
int splitPendingShapes(CadProgress* progress = nullptr);
// healShape off the GUI thread, the progress's dialog answering meanwhile; its Cancel ends the
// healing for the caller, leaving the shape null (see healShape).
void healShapeUnderProgress(TopoDS_Shape& shape, CadProgress& progress, double maxTolerance = healingPrecision);
// Replaces the shape by its healed form, healed to the precision, whose tolerances grow to at
// most maxTolerance. Under a ThreadStop the healing runs on a thread of its own, and the stop
// ends it for the caller: the shape is then null, and the healing, which writes into the parts
// of the shape, runs on alone and is dropped; the caller leaves those parts alone after.
// KeepCorners leaves two edges that cross beside the vertex they share as they are, where the
// fixer would trim both back to the crossing and move the vertex there. Returns false when the
// fixer made no fix: the shape is the one given, at most some of its tolerances raised to cover
// its curves, and OpenCASCADE's checker finds it as it did before.
bool healShape(TopoDS_Shape& shape, double maxTolerance = healingPrecision, double precision = healingPrecision,
               bool keepCorners = false);
// Appends the records of a shape: a group per solid or shell, a loose region per face or wire.
// Loose edges become wires too: the edges of one compound that chain join one wire.
void splitShapeIntoRegions(const TopoDS_Shape& shape);
