#include "importers/ClassicNetCdfHeader.h"

#include "importers/BinaryInput.h"

#include <QIODevice>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr quint64 dimensionTag = 0x0A;
constexpr quint64 variableTag = 0x0B;
constexpr quint64 attributeTag = 0x0C;
// The library's own limits on names and on the dimensions of one variable.
constexpr quint64 longestName = 256;
constexpr quint64 mostVariableDimensions = 1024;

struct Damaged
{
    QString what;
};

// Bytes of one value of the type; 0 for a type the version does not have.
quint64 typeSize(quint64 type, bool cdf5)
{
    static const quint64 sizes[] = {0, 1, 1, 2, 4, 4, 8, 1, 2, 4, 8, 8};
    if (type == 0 || type > (cdf5 ? 11u : 6u))
        return 0;
    return sizes[type];
}

quint64 padded(quint64 bytes)
{
    return (bytes + 3) / 4 * 4;
}

// The header's big-endian numbers, each read only when the file still holds it.
class HeaderInput
{
public:
    HeaderInput(QIODevice& device, int version)
        : cdf5(version == 5)
        , input(device)
        , wideOffsets(version != 1)
    {
        input.byteSwap = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    }

    quint64 word32(const char* what) { return number<quint32>(what); }
    // Counts and lengths: 8 bytes in CDF-5, else 4.
    quint64 count(const char* what) { return cdf5 ? number<quint64>(what) : number<quint32>(what); }
    quint64 offset(const char* what) { return wideOffsets ? number<quint64>(what) : number<quint32>(what); }
    // The record count of a file still being written: every bit of a count set.
    quint64 streamingCount() const
    {
        return cdf5 ? std::numeric_limits<quint64>::max() : std::numeric_limits<quint32>::max();
    }
    int countBytes() const { return cdf5 ? 8 : 4; }
    int offsetBytes() const { return wideOffsets ? 8 : 4; }
    quint64 remaining() const { return quint64(input.size() - input.position()); }
    quint64 position() const { return quint64(input.position()); }

    void skip(quint64 bytes, const char* what)
    {
        if (bytes > remaining() || !input.skip(qint64(bytes)))
            throw endsInside(what);
    }

    // A count of elements of which each takes at least leastBytes of the header.
    quint64 elements(quint64 leastBytes, const char* what)
    {
        const quint64 n = count(what);
        if (n > quint64(std::numeric_limits<int>::max()) || n > remaining() / leastBytes)
            throw Damaged{QString("it announces %1 %2, more than the file can hold").arg(n).arg(what)};
        return n;
    }

    void name(const char* what)
    {
        const quint64 length = count(what);
        if (length > longestName)
            throw Damaged{QString("a name of %1 has %2 characters").arg(what).arg(length)};
        skip(padded(length), what);
    }

    const bool cdf5;

private:
    static Damaged endsInside(const char* what) { return Damaged{QString("it ends inside its %1").arg(what)}; }

    template <class T>
    quint64 number(const char* what)
    {
        T value = 0;
        if (!input.read(value))
            throw endsInside(what);
        return value;
    }

    BinaryInput input;
    const bool wideOffsets;
};

// A list's tag and element count; an absent list is two zeros.
quint64 listLength(HeaderInput& input, quint64 tag, quint64 leastBytes, const char* what)
{
    const quint64 found = input.word32(what);
    if (found == 0) {
        if (input.count(what) != 0)
            throw Damaged{QString("its absent list of %1 has elements").arg(what)};
        return 0;
    }
    if (found != tag)
        throw Damaged{QString("its list of %1 has the tag %2").arg(what).arg(found)};
    return input.elements(leastBytes, what);
}

void skipAttributes(HeaderInput& input)
{
    const quint64 least = 2 * quint64(input.countBytes()) + 4;
    const quint64 count = listLength(input, attributeTag, least, "attributes");
    for (quint64 a = 0; a < count; ++a) {
        input.name("attribute");
        const quint64 size = typeSize(input.word32("attribute"), input.cdf5);
        if (size == 0)
            throw Damaged{"an attribute is of no netCDF type"};
        const quint64 values = input.count("attribute");
        if (values > input.remaining() / size)
            throw Damaged{QString("an attribute announces %1 values, more than the file can hold").arg(values)};
        input.skip(padded(values * size), "attribute values");
    }
}

void check(QIODevice& file, int version)
{
    HeaderInput input(file, version);
    const quint64 records = input.count("record count");

    const quint64 dimensionCount = listLength(input, dimensionTag, 2 * quint64(input.countBytes()), "dimensions");
    std::vector<quint64> lengths(dimensionCount);
    bool recordDimension = false;
    for (quint64& length : lengths) {
        input.name("dimension");
        length = input.count("dimension");
        if (length == 0 && recordDimension)
            throw Damaged{"it has two record dimensions"};
        recordDimension = recordDimension || length == 0;
    }

    skipAttributes(input);

    const quint64 leastVariable = 4 * quint64(input.countBytes()) + 8 + quint64(input.offsetBytes());
    const quint64 variableCount = listLength(input, variableTag, leastVariable, "variables");
    struct Extent
    {
        quint64 begin, bytes;
        bool record;
    };
    std::vector<Extent> extents;
    extents.reserve(variableCount);
    const quint64 fileSize = quint64(file.size());
    for (quint64 v = 0; v < variableCount; ++v) {
        input.name("variable");
        const quint64 rank = input.count("variable");
        if (rank > mostVariableDimensions || rank > input.remaining() / quint64(input.countBytes()))
            throw Damaged{QString("a variable announces %1 dimensions").arg(rank)};
        // The bytes of one record of the variable, or of all of it; never more than the file.
        quint64 bytes = 1;
        bool record = false;
        for (quint64 d = 0; d < rank; ++d) {
            const quint64 id = input.count("variable");
            if (id >= dimensionCount)
                throw Damaged{QString("a variable uses dimension %1 of %2").arg(id).arg(dimensionCount)};
            if (lengths[id] == 0) {
                if (d != 0)
                    throw Damaged{"a variable has the record dimension other than first"};
                record = true;
                continue;
            }
            bytes = bytes > fileSize / lengths[id] ? fileSize + 1 : bytes * lengths[id];
        }
        skipAttributes(input);
        const quint64 size = typeSize(input.word32("variable"), input.cdf5);
        if (size == 0)
            throw Damaged{"a variable is of no netCDF type"};
        bytes = bytes > fileSize / size ? fileSize + 1 : bytes * size;
        input.count("variable size");
        const quint64 begin = input.offset("variable offset");
        extents.push_back({begin, bytes, record});
    }

    const quint64 headerEnd = input.position();
    const bool recordsKnown = records != input.streamingCount();
    quint64 recordBytes = 0;
    quint64 firstRecord = fileSize;
    for (const Extent& extent : extents) {
        if (extent.begin < headerEnd || extent.begin > fileSize)
            throw Damaged{QString("a variable's data starts at %1, outside the file").arg(extent.begin)};
        if (extent.record) {
            recordBytes += extent.bytes;
            firstRecord = std::min(firstRecord, extent.begin);
        } else if (extent.bytes > fileSize - extent.begin) {
            throw Damaged{"the file is shorter than its header says"};
        }
    }
    // Records are at least as long as their variables' data, so the last one ends no sooner.
    if (recordsKnown && records > 0 && recordBytes > 0
        && (recordBytes > fileSize || records > (fileSize - firstRecord) / recordBytes))
        throw Damaged{"the file is shorter than its header says"};
}

} // namespace

QString ClassicNetCdfHeader::problem(QIODevice& file)
{
    file.seek(0);
    const QByteArray magic = file.read(4);
    if (magic.size() < 4 || !magic.startsWith("CDF"))
        return QString();
    const int version = magic[3];
    if (version != 1 && version != 2 && version != 5)
        return QString("its version %1 is none of the classic formats").arg(version);
    try {
        check(file, version);
    } catch (const Damaged& damaged) {
        return damaged.what;
    }
    return QString();
}
