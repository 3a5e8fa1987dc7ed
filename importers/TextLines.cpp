#include "importers/TextLines.h"

#include <QIODevice>
#include <QList>

TextLines::TextLines(QIODevice& givenDevice)
    : device(givenDevice)
{
}

bool TextLines::next(QByteArray& line)
{
    if (device.atEnd())
        return false;
    line = device.readLine();
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    ++lineNumber;
    return true;
}

bool scanIntegers(const QByteArray& line, qint64* values, int count)
{
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < count)
        return false;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i)
        values[i] = fields[i].toLongLong(&ok);
    return ok;
}
