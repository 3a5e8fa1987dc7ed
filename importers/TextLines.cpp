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

TextWords::TextWords(QIODevice& device)
    : lines(device)
{
}

bool TextWords::line(QByteArray& text)
{
    if (pending) {
        pending = false;
        text = current.mid(at);
        return true;
    }
    return lines.next(text);
}

bool TextWords::scanningLine(qint64* values, int count)
{
    QByteArray text;
    while (line(text))
        if (scanIntegers(text, values, count))
            return true;
    return false;
}

QByteArray TextWords::word()
{
    for (;;) {
        if (!pending) {
            if (!lines.next(current))
                return QByteArray();
            pending = true;
            at = 0;
        }
        while (at < current.size() && (current[at] == ' ' || current[at] == '\t'))
            ++at;
        if (at < current.size())
            break;
        pending = false;
    }
    const int start = at;
    while (at < current.size() && current[at] != ' ' && current[at] != '\t')
        ++at;
    return current.mid(start, at - start);
}

bool TextWords::integer(qint64& value)
{
    bool ok = false;
    value = word().toLongLong(&ok);
    return ok;
}

bool TextWords::real(double& value)
{
    bool ok = false;
    value = word().toDouble(&ok);
    return ok;
}
