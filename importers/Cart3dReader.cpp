#include "importers/Cart3dReader.h"

#include "importers/BinaryInput.h"
#include "importers/TextLines.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <limits>
#include <type_traits>
#include <new>

namespace {

// The shortest node or triangle line of the tagged layout: four one-character numbers and
// their blanks; of Cart3D's text: three; a component number and its line end.
constexpr qint64 shortestTaggedLine = 7;
constexpr qint64 shortestCart3dLine = 5;
constexpr qint64 shortestComponentLine = 2;
// Cart3D's binary records: the counts record is two int32 between markers of 8.
constexpr qint32 countsRecordLength = 8;

// The fields of the next line that holds any; false at the end of the file.
bool nextFields(QFile& file, qint64& lineNumber, QList<QByteArray>& fields)
{
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().simplified();
        ++lineNumber;
        if (!line.isEmpty()) {
            fields = line.split(' ');
            return true;
        }
    }
    return false;
}

// The first count fields as integers; later fields are not looked at.
bool scanIntegers(const QList<QByteArray>& fields, qint64* values, int count)
{
    if (fields.size() < count)
        return false;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i)
        values[i] = fields[i].toInt(&ok);
    return ok;
}

// How many fields, from the first, are integers.
int leadingIntegers(const QList<QByteArray>& fields)
{
    int count = 0;
    bool ok = true;
    while (count < fields.size() && (fields[count].toInt(&ok), ok))
        ++count;
    return count;
}

// A node line: a number that plays no part, then x, y and z.
bool scanNode(const QList<QByteArray>& fields, double* xyz)
{
    qint64 number = 0;
    if (!scanIntegers(fields, &number, 1) || fields.size() < 4)
        return false;
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i)
        xyz[i] = fields[i + 1].toDouble(&ok);
    return ok;
}

// Node numbers below 1, or beyond what an int holds, name no node; the compaction rejects
// what -1 stands for.
int zeroBased(qint64 nodeNumber)
{
    return nodeNumber > 0 && nodeNumber <= std::numeric_limits<int>::max() ? int(nodeNumber - 1) : -1;
}

// A Fortran unformatted record: its length, its bytes, the same length again.
enum class Record { Read, Truncated, Unclosed };

Record readRecord(BinaryInput& input, QByteArray& bytes)
{
    qint32 length = 0;
    if (!input.read(length) || !input.readBytes(bytes, length))
        return Record::Truncated;
    qint32 closing = 0;
    if (!input.read(closing))
        return Record::Truncated;
    return closing == length ? Record::Read : Record::Unclosed;
}

} // namespace

Cart3dReader::Cart3dReader(ImportContext context)
    : Cart3dReader(std::move(context), Layouts::TaggedAndCart3d)
{
}

Cart3dReader::Cart3dReader(ImportContext context, Layouts givenLayouts)
    : MeshReader(std::move(context))
    , layouts(givenLayouts)
{
}

bool Cart3dReader::read(const QString& path)
{
    QFile file(path);
    if (!openFile(file))
        return false;
    try {
        return readSurface(file, path);
    } catch (const std::bad_alloc&) {
        reportError(outOfMemoryText);
        return false;
    }
}

bool Cart3dReader::readSurface(QFile& file, const QString& path)
{
    const bool cart3d = layouts == Layouts::TaggedAndCart3d;
    BinaryInput input(file);
    qint32 first = 0;
    if (cart3d && input.read(first)) {
        // A binary file opens with the length of its counts record, in either byte order.
        input.byteSwap = first != countsRecordLength;
        if (valueAt<qint32>(reinterpret_cast<const char*>(&first), input.byteSwap) == countsRecordLength) {
            input.seek(0);
            return readCart3dBinary(input, path);
        }
    }
    input.seek(0);

    qint64 lineNumber = 0;
    QList<QByteArray> fields;
    const int integers = nextFields(file, lineNumber, fields) ? leadingIntegers(fields) : 0;
    if (integers < 2) {
        reportError(path + " does not begin with its node and triangle counts.");
        return false;
    }
    qint64 counts[3];
    scanIntegers(fields, counts, std::min(integers, 3));
    if (integers >= 3)
        return readTagged(file, path, lineNumber, counts[1], counts[2]);
    if (cart3d)
        return readCart3dText(file, path, lineNumber, counts[0], counts[1]);
    reportError(path + " begins with two numbers, as a Cart3D surface does, not with the three whose second and "
                       "third are the node and triangle counts.");
    return false;
}

bool Cart3dReader::countsFit(const QString& path, qint64 nodeCount, qint64 triangleCount, qint64 nodeBytes,
                             qint64 triangleBytes, qint64 fileSize) const
{
    if (nodeCount >= 0 && triangleCount >= 0 && nodeCount * nodeBytes + triangleCount * triangleBytes <= fileSize)
        return true;
    reportError(QString("%1 cannot hold the %2 nodes and %3 triangles it announces.")
                    .arg(path)
                    .arg(nodeCount)
                    .arg(triangleCount));
    return false;
}

bool Cart3dReader::readTagged(QFile& file, const QString& path, qint64 lineNumber, qint64 nodeCount,
                              qint64 triangleCount)
{
    if (!countsFit(path, nodeCount, triangleCount, shortestTaggedLine, shortestTaggedLine, file.size()))
        return false;
    QList<QByteArray> fields;
    NodeTable nodes;
    if (!allocateNodeTable(nodes, nodeCount))
        return false;
    for (qint64 k = 0; k < nodeCount; ++k) {
        if (!nextFields(file, lineNumber, fields)) {
            reportError(QString("%1 ends after %2 of its %3 nodes.").arg(path).arg(k).arg(nodeCount));
            return false;
        }
        double xyz[3];
        if (!scanNode(fields, xyz)) {
            reportError(QString("Line %1 of %2 is not a node line.").arg(lineNumber).arg(path));
            return false;
        }
        nodes.set(k, xyz[0], xyz[1], xyz[2]);
    }

    std::vector<qint64> corners(static_cast<size_t>(3 * triangleCount));
    std::vector<qint64> tags(static_cast<size_t>(triangleCount));
    for (qint64 t = 0; t < triangleCount; ++t) {
        if (!nextFields(file, lineNumber, fields)) {
            reportError(QString("%1 ends after %2 of its %3 triangles.").arg(path).arg(t).arg(triangleCount));
            return false;
        }
        qint64 triangle[4];
        if (!scanIntegers(fields, triangle, 4)) {
            reportError(QString("Line %1 of %2 is not a triangle line.").arg(lineNumber).arg(path));
            return false;
        }
        std::copy(triangle, triangle + 3, corners.begin() + 3 * t);
        tags[size_t(t)] = triangle[3];
    }
    return makeRegions(path, nodes, corners, tags);
}

bool Cart3dReader::readCart3dText(QFile& file, const QString& path, qint64 linesBefore, qint64 nodeCount,
                                  qint64 triangleCount)
{
    if (!countsFit(path, nodeCount, triangleCount, shortestCart3dLine, shortestCart3dLine + shortestComponentLine,
                   file.size()))
        return false;
    // Numbers run across lines as Fortran's list-directed reading takes them.
    TextWords words(file);
    // The next word as a number; false, after saying where the file ends or which line holds
    // something else, when it is none.
    struct Item
    {
        // Given the path, the items read and the items announced.
        const char* ending;
        // Given the line, the path, what it holds and the item's number.
        const char* missing;
        qint64 count;
    };
    const Item node{"%1 ends after %2 of its %3 nodes.", "Line %1 of %2 holds \"%3\" where a coordinate of node %4 "
                                                         "should be.", nodeCount};
    const Item triangle{"%1 ends after %2 of its %3 triangles.",
                        "Line %1 of %2 holds \"%3\" where a node number of triangle %4 should be.", triangleCount};
    const Item component{"%1 ends after %2 of the component numbers of its %3 triangles.",
                         "Line %1 of %2 holds \"%3\" where the component number of triangle %4 should be.",
                         triangleCount};
    // The next word as a number of the index-th item (from 0); false, after saying where the file
    // ends or what stands in the number's place, when it is none.
    auto take = [&](auto& value, const Item& item, qint64 index) {
        const QByteArray word = words.word();
        bool ok = false;
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, double>)
            value = word.toDouble(&ok);
        else
            value = word.toLongLong(&ok);
        if (ok)
            return true;
        if (word.isEmpty())
            reportError(QString(item.ending).arg(path, QString::number(index), QString::number(item.count)));
        else
            reportError(QString(item.missing)
                            .arg(QString::number(linesBefore + words.number()), path,
                                 QString::fromLatin1(word.left(40)), QString::number(index + 1)));
        return false;
    };
    NodeTable nodes;
    if (!allocateNodeTable(nodes, nodeCount))
        return false;
    for (qint64 k = 0; k < nodeCount; ++k) {
        double xyz[3];
        for (double& value : xyz)
            if (!take(value, node, k))
                return false;
        nodes.set(k, xyz[0], xyz[1], xyz[2]);
    }
    std::vector<qint64> corners(static_cast<size_t>(3 * triangleCount));
    for (qint64 t = 0; t < 3 * triangleCount; ++t)
        if (!take(corners[size_t(t)], triangle, t / 3))
            return false;
    std::vector<qint64> tags(static_cast<size_t>(triangleCount));
    for (qint64 t = 0; t < triangleCount; ++t)
        if (!take(tags[size_t(t)], component, t))
            return false;
    return makeRegions(path, nodes, corners, tags);
}

bool Cart3dReader::readCart3dBinary(BinaryInput& input, const QString& path)
{
    QByteArray bytes;
    auto record = [&](const char* what) {
        switch (readRecord(input, bytes)) {
        case Record::Read:
            return true;
        case Record::Truncated:
            reportError(QString("%1 ends inside its %2 record.").arg(path, what));
            return false;
        case Record::Unclosed:
            reportError(QString("The %1 record of %2 does not end with the length it begins with.").arg(what, path));
            return false;
        }
        return false;
    };
    auto wrongLength = [&](const char* what, const QString& wanted) {
        reportError(QString("The %1 record of %2 holds %3 bytes, not %4.").arg(what, path).arg(bytes.size()).arg(wanted));
        return false;
    };
    if (!record("counts"))
        return false;
    const qint64 nodeCount = valueAt<qint32>(bytes.constData(), input.byteSwap);
    const qint64 triangleCount = valueAt<qint32>(bytes.constData() + 4, input.byteSwap);
    // Single-precision coordinates, the triangles' nodes and components, and the markers.
    if (!countsFit(path, nodeCount, triangleCount, 12, 16, input.size()))
        return false;

    if (!record("node"))
        return false;
    const bool doublePrecision = bytes.size() == 24 * nodeCount;
    if (!doublePrecision && bytes.size() != 12 * nodeCount)
        return wrongLength("node", QString("the 12 or 24 bytes a node of its %1 nodes (single or double precision)")
                                       .arg(nodeCount));
    NodeTable nodes;
    if (!allocateNodeTable(nodes, nodeCount))
        return false;
    for (qint64 k = 0; k < nodeCount; ++k) {
        double xyz[3];
        for (int i = 0; i < 3; ++i) {
            const qint64 at = 3 * k + i;
            xyz[i] = doublePrecision ? valueAt<double>(bytes.constData() + 8 * at, input.byteSwap)
                                     : valueAt<float>(bytes.constData() + 4 * at, input.byteSwap);
        }
        nodes.set(k, xyz[0], xyz[1], xyz[2]);
    }

    auto integers = [&](const char* what, int perTriangle, std::vector<qint64>& values) {
        if (!record(what))
            return false;
        if (bytes.size() != 4 * perTriangle * triangleCount)
            return wrongLength(what, QString("the %1 of its %2 triangles").arg(4 * perTriangle * triangleCount).arg(triangleCount));
        values.resize(size_t(perTriangle * triangleCount));
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = valueAt<qint32>(bytes.constData() + 4 * i, input.byteSwap);
        return true;
    };
    std::vector<qint64> corners;
    std::vector<qint64> tags;
    if (!integers("triangle", 3, corners) || !integers("component", 1, tags))
        return false;
    return makeRegions(path, nodes, corners, tags);
}

bool Cart3dReader::makeRegions(const QString& path, const NodeTable& nodes, const std::vector<qint64>& corners,
                               const std::vector<qint64>& tags)
{
    auto group = std::make_unique<RegionGroup>();
    group->name = groupNameFromPath(path);
    QHash<qint64, Region*> regionOfTag;
    for (size_t t = 0; t < tags.size(); ++t) {
        const qint64 tag = tags[t];
        if (tag < std::numeric_limits<int>::min() || tag > std::numeric_limits<int>::max()) {
            reportError(QString("Triangle %1 of %2 has the tag %3, which is no region number.").arg(t + 1).arg(path).arg(tag));
            return false;
        }
        Region*& region = regionOfTag[tag];
        if (!region) {
            auto made = std::make_unique<Region>();
            made->id = int(tag);
            made->name = QString::number(tag);
            group->regions.push_back(made.get());
            region = made.release();
        }
        region->pendingCells.insert(region->pendingCells.end(), {3, zeroBased(corners[3 * t]),
                                                                 zeroBased(corners[3 * t + 1]),
                                                                 zeroBased(corners[3 * t + 2])});
        ++region->pendingCellCount;
    }
    if (!compactPendingCells(*group, nodes))
        return false;
    return appendGroup(std::move(group), path);
}
