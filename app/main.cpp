/*
 * Sets up the process, then builds the main window and runs Qt's event loop, whose result becomes
 * the exit code.
 */
#include "app/HeapThresholds.h"
#include "app/MyApplication.h"
#include "platform/MemoryReserve.h"
#include "platform/WorkerThreads.h"

#include <QApplication>
#include <QDir>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>

#include <iostream>

int main(int argc, char* argv[])
{
    setHeapThresholds();
    armMemoryReserve();
    startWorkerThreads();
    // Qt uses the default format for surfaces created later, so it is set before the application
    // and its window.
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication application(argc, argv);
    // The executable's own folder, wherever it was started from.
    g_ExePath = QCoreApplication::applicationDirPath() + QDir::separator();
    std::cerr << "g_ExePath = " << g_ExePath.toLatin1().constData() << std::endl;
    MyApplication window;
    window.show();
    return application.exec();
}
