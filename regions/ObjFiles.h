#pragma once

#include "regions/ReportSink.h"

#include <QString>

#include <vector>

class Region;

// Reads the vertices and faces of a Wavefront OBJ file into one region, named by the number
// it gets among the loose regions. Faces that refer to vertices that do not exist are left
// out, with a message. A file with a vertex line that lacks a number x, y or z, or with a
// coordinate that is not a finite number, or that gives no face, is reported and adds nothing.
// A backslash at the end of a line continues it.
bool readObjFile(const QString& path);
bool readObjFile(const QString& path, std::vector<Region*>& regions,
                 const ReportSink& report = showErrorBox);

// Writes the vertices and faces of every polygonal region into one OBJ file.
bool writeObjFile(const QString& path);
bool writeObjFile(const QString& path, const std::vector<Region*>& regions,
                 const ReportSink& report = showErrorBox);
