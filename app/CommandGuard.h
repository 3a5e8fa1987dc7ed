#pragma once

#include <QString>

#include <functional>

// Runs the reading or writing of a command so that nothing it throws leaves the command: a
// failure to get memory (the standard one or OpenCASCADE's) is told as "Out of memory", any
// other exception as the failure text, in the error box. The work's own result, or false
// after an exception. The memory reserve is armed for the work, and again after it.
bool guardedCommand(const std::function<bool()>& work, const QString& failure);
