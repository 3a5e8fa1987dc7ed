#include "support/FixtureWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

FixtureWriter::FixtureWriter(ByteOrder givenOrder)
    : order(givenOrder)
{
}

FixtureWriter& FixtureWriter::setByteOrder(ByteOrder givenOrder)
{
    order = givenOrder;
    return *this;
}

FixtureWriter& FixtureWriter::text(const QByteArray& text)
{
    data += text;
    return *this;
}

FixtureWriter& FixtureWriter::raw(const void* value, int size)
{
    char bytes[8];
    std::memcpy(bytes, value, size);
    const bool machineLittle = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    if (machineLittle != (order == ByteOrder::Little))
        std::reverse(bytes, bytes + size);
    data.append(bytes, size);
    return *this;
}

FixtureWriter& FixtureWriter::int32(qint32 value)
{
    return raw(&value, 4);
}

FixtureWriter& FixtureWriter::float32(float value)
{
    return raw(&value, 4);
}

FixtureWriter& FixtureWriter::float64(double value)
{
    return raw(&value, 8);
}

FixtureWriter& FixtureWriter::beginRecord()
{
    Q_ASSERT(recordStart < 0);
    int32(0);
    recordStart = data.size();
    return *this;
}

FixtureWriter& FixtureWriter::endRecord()
{
    Q_ASSERT(recordStart >= 0);
    const qint32 length = data.size() - recordStart;
    int32(length);
    data.replace(recordStart - 4, 4, data.right(4));
    recordStart = -1;
    return *this;
}

bool FixtureWriter::save(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const bool written = file.write(data) == data.size();
    file.close();
    keep(path);
    return written && file.error() == QFileDevice::NoError;
}

void FixtureWriter::keep(const QString& path)
{
    static const QString kept = qEnvironmentVariable("KARVELLO_FIXTURE_DIR");
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (kept.isEmpty() || !test)
        return;
    // The files of one test stay together, numbered in the order they were written; the names
    // of parameterised tests hold a "/".
    static int written = 0;
    const QString folder =
        kept + "/" + QString("%1.%2").arg(test->test_suite_name(), test->name()).replace('/', '_');
    QDir().mkpath(folder);
    QFile::copy(path, QString("%1/%2-%3").arg(folder).arg(++written, 4, 10, QChar('0')).arg(QFileInfo(path).fileName()));
}
