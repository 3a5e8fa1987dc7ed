#pragma once

#include <string>

namespace Purple {

// A caller's bad argument: the report goes to the standard output stream and the process
// ends with exit status 1, as every user of the library expects.
[[noreturn]] void reportBadArgument(const std::string& report);

}
