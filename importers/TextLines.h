#pragma once

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

// The lines of a text file, of any length, without their line ends (LF or CRLF).
class TextLines
{
public:
    explicit TextLines(QIODevice& device);

    // False at the end of the file.
    bool next(QByteArray& line);
    // The 1-based number of the line last read.
    qint64 number() const { return lineNumber; }

private:
    QIODevice& device;
    qint64 lineNumber = 0;
};

// The first count blank-separated fields of the line as integers; false when the line holds
// fewer or one of them is no integer. Later fields are not looked at.
bool scanIntegers(const QByteArray& line, qint64* values, int count);
