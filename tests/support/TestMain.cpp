#include "app/HeapThresholds.h"
#include "app/MyApplication.h"
#include "platform/WorkerThreads.h"

#include <QApplication>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QVTKOpenGLNativeWidget.h>
#include <gtest/gtest.h>

// GUI tests need one QApplication for the whole run, made before any widget.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setHeapThresholds();
    // Each test runs with the threads the program starts with.
    startWorkerThreads();
    // Every test process keeps its settings apart: CTest runs them side by side, and none may
    // see another's (or the user's) settings. Qt reads the folder once, so it is set first.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toLocal8Bit());
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication application(argc, argv);
    // The program finds its companion beside itself; the tests find the one of this build.
    g_ExePath = KARVELLO_CMD_DIR;
    return RUN_ALL_TESTS();
}
