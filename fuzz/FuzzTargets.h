#pragma once

#include <cstddef>
#include <cstdint>

// The inputs the fuzzing harnesses feed to the program's readers. An input is one file, or a
// bundle of files for the formats that read companion files or a folder: each file of a bundle
// follows a line "@@file <name>", and the line end before the next such line belongs to neither.
// The reader is given the first file, or the bundle's folder for a reader of folders.
extern const char* const fuzzBundleMark;

// Sets up what every read needs; false when the target is unknown.
bool startFuzzTarget(const char* target);
// Writes the input into a scratch folder and reads it with the started target's reader.
void runFuzzTarget(const uint8_t* data, size_t size);
