#pragma once

#include <QApplication>

// The application object that a benchmark's main window needs, made once for the whole run.
inline void makeBenchApplication()
{
    static int argc = 1;
    static char name[] = "karvello_bench";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
}
