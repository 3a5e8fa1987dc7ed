#pragma once

#include "app/MainWindowAccess.h"

#include <QString>

#include <vector>

class Region;

// Reads an OFF file into one region named after the file. A file cut short or without faces, a face of more
// than 10 vertices or an index outside the vertices is reported and gives false; then
// nothing is added.
bool readOffFile(const QString& path);
bool readOffFile(const QString& path, std::vector<Region*>& regions,
                 const ReportSink& report = showErrorBox);

// Writes the vertices and faces of every polygonal region into one OFF file.
bool writeOffFile(const QString& path);
bool writeOffFile(const QString& path, const std::vector<Region*>& regions,
                 const ReportSink& report = showErrorBox);
