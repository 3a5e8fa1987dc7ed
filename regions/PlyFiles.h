#pragma once

#include "regions/ReportSink.h"

#include <QString>

#include <vector>

class Region;

// Reads an ASCII or binary (little- or big-endian) PLY file into one region, named by the
// number it gets among the loose regions: a mesh, or a point cloud when the file has no faces,
// with per-point "Colors" when the vertices have red, green and blue. Equal points are merged,
// their colours with them. A file cut short or corrupt, of another format than those, with a
// vertex of a mesh that is not a finite number, or whose faces all collapse, is reported and
// gives false; then nothing is added.
bool readPlyFile(const QString& path);
bool readPlyFile(const QString& path, std::vector<Region*>& regions,
                 const ReportSink& report = showErrorBox);

// Writes the vertices and faces of every polygonal region into one ASCII PLY file.
bool writePlyFile(const QString& path);
bool writePlyFile(const QString& path, const std::vector<Region*>& regions,
                 const ReportSink& report = showErrorBox);
