#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Builds a reader test's input file: text and binary numbers in either byte order, and
// Fortran unformatted records (each framed by its byte length as an int32 before and after).
class FixtureWriter
{
public:
    enum class ByteOrder { Little, Big };

    explicit FixtureWriter(ByteOrder order = ByteOrder::Little);

    // The byte order of the numbers added from here on.
    FixtureWriter& setByteOrder(ByteOrder order);
    FixtureWriter& text(const QByteArray& text);
    FixtureWriter& int32(qint32 value);
    FixtureWriter& float32(float value);
    FixtureWriter& float64(double value);
    // What is added between the two calls becomes one record; records do not nest.
    FixtureWriter& beginRecord();
    FixtureWriter& endRecord();

    const QByteArray& bytes() const { return data; }
    // Writes the bytes to path; false when the file cannot be written.
    bool save(const QString& path) const;
    // When KARVELLO_FIXTURE_DIR names a folder, a copy of the file goes there under the running
    // test's name, so that the fuzzing seeds are the tests' own files. save() keeps what it
    // writes; a test that writes a file otherwise keeps it itself.
    static void keep(const QString& path);

private:
    FixtureWriter& raw(const void* value, int size);

    QByteArray data;
    ByteOrder order;
    int recordStart = -1;
};
