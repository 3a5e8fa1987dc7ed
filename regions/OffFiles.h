#pragma once

#include "regions/ReportSink.h"

#include <QString>

#include <vector>

class Region;

// Reads an OFF file into one region named after the file: the optional keyword in its forms
// [ST][C][N][4][n]OFF (the values beyond the coordinates passed over, homogeneous
// coordinates divided by w), "#" comments, and a colour after a face's indices. A file cut
// short or without faces, a face of more than 10 vertices, an index outside the vertices or a
// vertex at infinity is reported and gives false; then nothing is added.
bool readOffFile(const QString& path);
bool readOffFile(const QString& path, std::vector<Region*>& regions,
                 const ReportSink& report = showErrorBox);

// Writes the vertices and faces of every polygonal region into one OFF file.
bool writeOffFile(const QString& path);
bool writeOffFile(const QString& path, const std::vector<Region*>& regions,
                 const ReportSink& report = showErrorBox);
