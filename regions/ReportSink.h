#pragma once

#include <QString>

#include <functional>

// Where a reader, writer or command tells what went wrong.
using ReportSink = std::function<void(const QString& text)>;

// The main window's error box; the standard error stream without a main window.
void showErrorBox(const QString& text);
