#pragma once

#include <QString>

#include <functional>

class CadDocWidget;
class PolyDocWidget;
class PreferencesDlg;
class QWidget;

// What the folders below the main window reach of it, through the same globals but without
// its header, so that editing the window or its form rebuilds none of them. Each also works
// without a main window (tests, benchmarks, fuzzing), as said at each.

// The executable's folder with its trailing separator.
extern QString g_ExePath;

// Where a reader, writer or command tells what went wrong.
using ReportSink = std::function<void(const QString& text)>;

// The main window's error box; the standard error stream without a main window.
void showErrorBox(const QString& text);

// The polygonal and the CAD document; null without a main window.
PolyDocWidget* polyDocument();
CadDocWidget* cadDocument();

// The main window's title; the program's own without a main window.
QString applicationTitle();
