#pragma once

#include <QString>

class FileReplacement;

// The CAD writers take the CAD groups, then the loose CAD regions, in document order.
// Geometry a deformation volume may have moved is rebuilt from the regions' points.
// Each returns false when the shapes could not be transferred or the file not written.
bool writeBrepFile(const QString& path);
bool writeIgesFile(const QString& path);
bool writeStepFile(const QString& path);

// The BREP file of the path written into the replacement's new file and not yet put in place:
// a project puts it in place together with its own file.
bool writeBrepFileInto(FileReplacement& file, const QString& path);
