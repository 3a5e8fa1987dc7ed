#pragma once

#include <string>

// Reads a BREP, IGES or STEP file ("-brep", "-iges", "-step") and writes what it holds as one
// compound in OpenCASCADE's binary shape format (BinTools), which keeps every number exactly:
// one child per shape the file gives (STEP: per shape of each root; IGES: the whole file's
// shape), as the file builds them: the exchange readers' own healing is left out, for the
// program heals what it imports. Runs in the companion program, so that a file on which
// OpenCASCADE's readers crash or loop takes down only this process. Returns the exit status of
// the program; on a failure the last line on the standard error stream is "KarvelloCMD: " and
// the reason, a sentence for the user. With exitWhenWritten the process ends as soon as the
// shapes are written, with the success status.
int readCadShapes(const std::string& format, const std::string& input, const std::string& output,
                  bool exitWhenWritten = false);
