#pragma once

#include <QString>

// The CAD writers take the CAD groups, then the loose CAD regions, in document order.
// Geometry a deformation volume may have moved is rebuilt from the regions' points.
// Each returns false when the shapes could not be transferred or the file not written.
bool writeBrepFile(const QString& path);
bool writeIgesFile(const QString& path);
bool writeStepFile(const QString& path);
