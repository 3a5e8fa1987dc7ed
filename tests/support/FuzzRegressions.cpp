#include "support/FuzzRegressions.h"

#include <QDir>

QStringList fuzzRegressionInputs(const QString& harness)
{
    const QDir folder(QStringLiteral(KARVELLO_SOURCE_DIR "/fuzz/regressions/") + harness);
    QStringList paths;
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
        paths << folder.filePath(name);
    return paths;
}
