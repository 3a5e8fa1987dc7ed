#include "app/MainWindowAccess.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    // The CAD readers start the companion program, which the build leaves in its own folder.
    g_ExePath = KARVELLO_CMD_DIR;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
