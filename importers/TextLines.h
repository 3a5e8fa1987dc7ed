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

// The lines of a text file and the blank-separated words that run across its lines: a word
// read leaves the rest of its line to be read as a line.
class TextWords
{
public:
    explicit TextWords(QIODevice& device);

    // The rest of the line a word was last taken from, or else the next line; false at the
    // end of the file.
    bool line(QByteArray& text);
    // The next line whose first count fields are integers; lines that are not are passed over.
    bool scanningLine(qint64* values, int count);
    // The next word, across line ends; empty at the end of the file.
    QByteArray word();
    bool integer(qint64& value);
    bool real(double& value);
    qint64 number() const { return lines.number(); }

private:
    TextLines lines;
    QByteArray current;
    int at = 0;
    bool pending = false;
};
