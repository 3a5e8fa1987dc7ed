#include "fuzz/FuzzTargets.h"

#include <cstdio>
#include <cstdlib>

// One harness per reader: this file is built once per target, its name given at build time.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!startFuzzTarget(KARVELLO_FUZZ_TARGET)) {
        std::fprintf(stderr, "no reader for fuzzing target %s\n", KARVELLO_FUZZ_TARGET);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    runFuzzTarget(data, size);
    return 0;
}
