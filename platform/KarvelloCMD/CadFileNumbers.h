#pragma once

#include <string>

// Why the CAD file ("-brep", "-iges", "-step") cannot be read for its numbers: empty when every
// number in it is finite, else a sentence for the user that names the first one that is not
// ("nan", "inf", or one beyond the largest double, such as 1e400 or IGES's 1.D400) and its line.
// OpenCASCADE's readers take such numbers as they come, and the transfer or the healing then
// runs on for good. The numbers are found as each format's reader finds them: BREP's every
// word, STEP's outside its strings, binaries and comments, IGES's in the parameters of its
// global and data sections outside Hollerith strings, with the delimiters the file declares.
std::string nonFiniteNumberFailure(const std::string& format, const std::string& input);
