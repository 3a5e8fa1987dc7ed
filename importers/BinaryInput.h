#pragma once

#include "importers/ByteOrder.h"

#include <QByteArray>
#include <QIODevice>

#include <cstring>

// One value of type T from bytes in the file's byte order.
template <class T>
T valueAt(const char* bytes, bool byteSwap)
{
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    if (byteSwap)
        reverseBytes(&value, sizeof(T));
    return value;
}

// Binary values of a file, each turned into this machine's byte order when byteSwap is set.
// Every read says whether the file held the bytes.
class BinaryInput
{
public:
    explicit BinaryInput(QIODevice& givenDevice)
        : device(givenDevice)
    {
    }

    template <class T>
    bool read(T& value)
    {
        char bytes[sizeof(T)];
        if (device.read(bytes, sizeof(T)) != qint64(sizeof(T)))
            return false;
        value = valueAt<T>(bytes, byteSwap);
        return true;
    }

    // The next count bytes, unconverted.
    bool readBytes(QByteArray& bytes, qint64 count)
    {
        if (count < 0 || count > device.bytesAvailable())
            return false;
        bytes = device.read(count);
        return bytes.size() == count;
    }

    bool skip(qint64 count) { return count >= 0 && count <= device.bytesAvailable() && device.seek(device.pos() + count); }
    bool seek(qint64 offset) { return device.seek(offset); }
    qint64 position() const { return device.pos(); }
    qint64 size() const { return device.size(); }

    bool byteSwap = false;

private:
    QIODevice& device;
};
