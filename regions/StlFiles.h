#pragma once

#include "regions/ReportSink.h"

#include <QString>

#include <vector>

class Region;

// Reads every solid of an ASCII or binary STL file, one region each, named by the number
// it gets among the loose regions. A file that cannot be opened, or whose first solid is cut
// short or corrupt, or that gives no solid is reported and gives false; then nothing is added.
// A damaged or empty solid after whole ones ends the reading: the whole ones are kept, and
// the user is told what was left out unless all that follows them is padding or text.
bool readStlFile(const QString& path);
// The same, appending to the given list.
bool readStlFile(const QString& path, std::vector<Region*>& regions,
                 const ReportSink& report = showErrorBox);

// Writes the triangles of every polygonal region (polygons as fans), binary or ASCII, as one
// solid or as one solid per region that has triangles. False, after a message, when the
// file cannot be opened or written.
bool writeStlFile(const QString& path, bool binary, bool singleSolid);
bool writeStlFile(const QString& path, bool binary, bool singleSolid, const std::vector<Region*>& regions,
                 const ReportSink& report = showErrorBox);
