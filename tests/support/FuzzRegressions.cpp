#include "support/FuzzRegressions.h"

#include <QDir>
#include <QFile>

QStringList fuzzRegressionInputs(const QString& harness)
{
    const QDir folder(QStringLiteral(KARVELLO_SOURCE_DIR "/fuzz/regressions/") + harness);
    QStringList paths;
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
        paths << folder.filePath(name);
    return paths;
}

QByteArray fuzzInputFirstFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray input = file.readAll();
    const QByteArray mark = "@@file ";
    if (!input.startsWith(mark))
        return input;
    const int start = input.indexOf('\n');
    if (start < 0)
        return QByteArray();
    const int next = input.indexOf("\n" + mark, start + 1);
    return input.mid(start + 1, next < 0 ? -1 : next - start - 1);
}
