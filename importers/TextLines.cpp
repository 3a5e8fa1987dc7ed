#include "importers/TextLines.h"

#include <QIODevice>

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
