#pragma once

#include <QString>
#include <QStringList>

class QAction;

// What a file command showed when run with a chosen file.
struct FileCommandRun
{
    bool dialogShown = false;
    QString dialogTitle;
    QStringList dialogFilters;
    QString dialogFolder;
    // The text of the message box that followed the dialog, empty when none did.
    QString boxText;
};

// Triggers the action, chooses path in the file dialog it opens and presses OK in the message
// box that may follow.
FileCommandRun runFileCommand(QAction* action, const QString& path);
