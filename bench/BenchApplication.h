#pragma once

#include "app/HeapThresholds.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

// The application object that a benchmark's main window needs, made once for the whole run,
// and the heap set up as the program sets it.
inline void makeBenchApplication()
{
    setHeapThresholds();
    static int argc = 1;
    static char name[] = "karvello_bench";
    static char* argv[] = {name, nullptr};
    static QApplication application(argc, argv);
}

// Shows the window and waits (up to 10 s) until it is on screen, so that its view really draws.
inline void showWindow(QWidget* window)
{
    window->show();
    QElapsedTimer waited;
    waited.start();
    while ((!window->windowHandle() || !window->windowHandle()->isExposed()) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}
