#pragma once

#include "app/HeapThresholds.h"

#include <QApplication>

// The application object that a benchmark's main window needs, made once for the whole run,
// and the heap set up as the program sets it.
inline void makeBenchApplication()
{
    raiseHeapThresholds();
    static int argc = 1;
    static char name[] = "karvello_bench";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
}
