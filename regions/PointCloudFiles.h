#pragma once

#include "regions/ReportSink.h"

#include <QString>

#include <vector>

class Region;

// The point-cloud readers make one cloud region named after the file, one point from each
// line that begins with three numbers apart by white space, commas or semicolons (other
// lines add none; further columns are ignored). A file that gives no point at all is
// reported and gives false; then nothing is added.

// ASC: lines beginning with "#" and lines of fewer than five characters are skipped.
bool readAscFile(const QString& path);
bool readAscFile(const QString& path, std::vector<Region*>& regions,
                 const ReportSink& report = showErrorBox);
// XYZ: every line.
bool readXyzFile(const QString& path);
bool readXyzFile(const QString& path, std::vector<Region*>& regions,
                 const ReportSink& report = showErrorBox);
// Tovaline ".pc": the n lines after a "NODES n" line; a later block replaces an earlier one.
// A file without a block, or whose block is cut short, is reported and gives false.
bool readTovalinePcFile(const QString& path);
bool readTovalinePcFile(const QString& path, std::vector<Region*>& regions,
                 const ReportSink& report = showErrorBox);

// The writers write the points of every polygonal region, completing the path with the
// format's extension (case-sensitive) when it does not end in it already.
bool writeAscFile(const QString& path);
bool writeAscFile(const QString& path, const std::vector<Region*>& regions,
                 const ReportSink& report = showErrorBox);
bool writeXyzFile(const QString& path);
bool writeXyzFile(const QString& path, const std::vector<Region*>& regions,
                 const ReportSink& report = showErrorBox);
bool writeTovalinePcFile(const QString& path);
bool writeTovalinePcFile(const QString& path, const std::vector<Region*>& regions,
                 const ReportSink& report = showErrorBox);
