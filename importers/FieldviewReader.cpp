#include "importers/FieldviewReader.h"

#include "importers/BinaryInput.h"
#include "importers/TextLines.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <QFile>

#include <limits>

namespace {

constexpr qint32 magicNumber = 66051;
constexpr qint32 nodeSectionTag = 1001;
constexpr qint32 faceSectionTag = 1002;
constexpr qint64 nameLength = 80;
// Title, version, the four constants and the grid count, between the magic number and the
// boundary types.
constexpr qint64 headerItemLengths[] = {80, 8, 16, 4};
// The shortest ASCII lines: a boundary table entry ("1 a"), a node ("0 0 0") and a triangle
// ("1 3 1 2 3"), each with its line end.
constexpr qint64 shortestEntryLine = 4;
constexpr qint64 shortestNodeLine = 6;
constexpr qint64 shortestFaceLine = 10;

// A name field of the file: its bytes up to the first zero byte.
QString fieldName(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size()))));
}

QList<QByteArray> fieldsOf(const QByteArray& line)
{
    return line.simplified().split(' ');
}

// The line after the first that begins with the heading; false at the end of the file.
bool lineAfterHeading(TextLines& lines, const char* heading, QByteArray& line)
{
    while (lines.next(line))
        if (line.startsWith(heading))
            return lines.next(line);
    return false;
}

// Node numbers below 1 (or beyond any table) name no node; the compaction rejects what -1
// stands for.
int zeroBased(qint64 nodeNumber)
{
    return nodeNumber > 0 && nodeNumber <= std::numeric_limits<int>::max() ? int(nodeNumber - 1) : -1;
}

// A face line: boundary entry, vertex count (3 or 4), then that many node numbers.
// Gives the entry and the cell in pending layout, 0-based; false when the line is
// no such face of an entry 1 .. entryCount.
bool scanAsciiFace(const QByteArray& line, int entryCount, int& entry, int* cell)
{
    qint64 numbers[6];
    if (!scanIntegers(line, numbers, 2) || numbers[0] < 1 || numbers[0] > entryCount
        || (numbers[1] != 3 && numbers[1] != 4) || !scanIntegers(line, numbers, 2 + int(numbers[1])))
        return false;
    entry = int(numbers[0]);
    cell[0] = int(numbers[1]);
    for (int v = 0; v < cell[0]; ++v)
        cell[1 + v] = zeroBased(numbers[2 + v]);
    return true;
}

} // namespace

bool FieldviewReader::read(const QString& path)
{
    QFile file(path);
    if (!openFile(file, QStringLiteral("Unable to open Fieldview file:  %1")))
        return false;
    return readGroup(path, [&](RegionGroup& group) {
        BinaryInput input(file);
        qint32 first = 0;
        bool magic = false;
        bool records = false;
        if (input.read(first)) {
            qint32 reversed = first;
            reverseBytes(&reversed, 4);
            magic = first == magicNumber || reversed == magicNumber;
            records = !magic && (first == 4 || reversed == 4);
            if (magic)
                byteSwap = first != magicNumber;
            else if (records)
                byteSwap = first != 4;
        }
        NodeTable nodes;
        input.byteSwap = byteSwap;
        const bool wasRead = magic || records ? readBinary(input, records, path, group, nodes)
                                               : readAscii(file, path, group, nodes);
        file.close();
        return wasRead && compactPendingCells(group, nodes);
    });
}

bool FieldviewReader::readBinary(BinaryInput& input, bool records, const QString& path, RegionGroup& group,
                                 NodeTable& nodes)
{
    // Each item group is a record of its own in the record form: the closing length of one
    // and the opening length of the next stand between them. The record form's first record
    // holds the magic number alone.
    auto nextRecord = [&] { return !records || input.skip(8); };
    auto truncated = [&](const QString& what) {
        reportError(QString("%1 ends within its %2.").arg(path, what));
        return false;
    };
    if (records && !input.skip(4))
        return truncated("header");
    for (const qint64 length : headerItemLengths)
        if (!nextRecord() || !input.skip(length))
            return truncated("header");

    // A count, then that many names.
    auto readNames = [&](const QString& what, QStringList& names) {
        qint32 count = 0;
        if (!nextRecord() || !input.read(count) || count < 0 || count * nameLength > input.size() - input.position())
            return truncated(what);
        for (qint32 i = 0; i < count; ++i) {
            QByteArray name;
            if (!nextRecord() || !input.readBytes(name, nameLength))
                return truncated(what);
            names << fieldName(name);
        }
        return true;
    };
    // The variables' names are read past: results are not imported.
    QStringList boundaryTypes;
    QStringList variables;
    if (!readNames("boundary types", boundaryTypes) || !readNames("variables", variables))
        return false;

    qint32 tag = 0;
    qint32 nodeCount = 0;
    if (!nextRecord() || !input.read(tag) || tag != nodeSectionTag) {
        reportError("Unable to find Nodes Section");
        return false;
    }
    if (!input.read(nodeCount) || nodeCount < 0)
        return truncated("node section");
    QByteArray coordinates;
    if (!nextRecord() || !input.readBytes(coordinates, 12 * qint64(nodeCount)))
        return truncated("node coordinates");
    if (!allocateNodeTable(nodes, nodeCount))
        return false;
    // All x, then all y, then all z.
    const char* bytes = coordinates.constData();
    const qint64 n = nodeCount;
    for (qint64 k = 0; k < n; ++k)
        nodes.set(k, valueAt<float>(bytes + 4 * k, byteSwap), valueAt<float>(bytes + 4 * (n + k), byteSwap),
                  valueAt<float>(bytes + 4 * (2 * n + k), byteSwap));

    for (int section = 1; section <= boundaryTypes.size(); ++section) {
        if (!nextRecord() || !input.read(tag) || tag != faceSectionTag)
            break;
        qint32 type = 0;
        qint32 faceCount = 0;
        const QString what = QString("face section %1").arg(section);
        if (!input.read(type) || !input.read(faceCount) || faceCount < 0)
            return truncated(what);
        if (type < 1 || type > boundaryTypes.size()) {
            reportError(QString("Face section %1 of %2 names boundary type %3, but the file has %4.")
                            .arg(section)
                            .arg(path)
                            .arg(type)
                            .arg(boundaryTypes.size()));
            return false;
        }
        QByteArray faces;
        if (!nextRecord() || !input.readBytes(faces, 16 * qint64(faceCount)))
            return truncated(what);

        auto region = std::make_unique<Region>();
        region->name = boundaryTypes[type - 1];
        std::vector<int>& cells = region->pendingCells;
        cells.reserve(5 * size_t(faceCount));
        for (qint32 f = 0; f < faceCount; ++f) {
            qint32 node[4];
            for (int v = 0; v < 4; ++v)
                node[v] = valueAt<qint32>(faces.constData() + 16 * qint64(f) + 4 * v, byteSwap);
            if (node[3] == 0)
                cells.insert(cells.end(), {3, zeroBased(node[0]), zeroBased(node[1]), zeroBased(node[2])});
            else
                cells.insert(cells.end(),
                             {4, zeroBased(node[0]), zeroBased(node[1]), zeroBased(node[2]), zeroBased(node[3])});
        }
        region->pendingCellCount = faceCount;
        region->pendingCellLength = int(cells.size());
        group.regions.push_back(region.release());
    }
    return true;
}

bool FieldviewReader::readAscii(QFile& file, const QString& path, RegionGroup& group, NodeTable& nodes)
{
    // The form test took the first four bytes.
    file.seek(qMin<qint64>(4, file.size()));
    TextLines lines(file);
    QByteArray line;
    auto badLine = [&](const char* what) {
        reportError(QString("Line %1 of %2 is not %3.").arg(lines.number()).arg(path, what));
        return false;
    };
    auto count = [&](qint64 shortestLine, const char* what, int& value) {
        qint64 announced = 0;
        if (!scanIntegers(line, &announced, 1) || announced < 0)
            return badLine(what);
        if (announced > file.size() / shortestLine || announced > std::numeric_limits<int>::max()) {
            reportError(QString("%1 cannot hold the %2 %3 it announces.").arg(path).arg(announced).arg(what));
            return false;
        }
        value = int(announced);
        return true;
    };

    int entryCount = 0;
    if (!lineAfterHeading(lines, "Boundary Table", line)) {
        reportError(path + " has no Boundary Table.");
        return false;
    }
    if (!count(shortestEntryLine, "boundary table entries", entryCount))
        return false;
    for (int e = 0; e < entryCount; ++e) {
        qint64 number = 0;
        if (!lines.next(line) || !scanIntegers(line, &number, 1) || fieldsOf(line).size() < 2)
            return badLine("a boundary table entry");
        auto region = std::make_unique<Region>();
        region->name = QString::fromLatin1(fieldsOf(line)[1]);
        group.regions.push_back(region.release());
    }

    int nodeCount = 0;
    if (!lineAfterHeading(lines, "Nodes", line)) {
        reportError(path + " has no Nodes section.");
        return false;
    }
    if (!count(shortestNodeLine, "nodes", nodeCount) || !allocateNodeTable(nodes, nodeCount))
        return false;
    for (int k = 0; k < nodeCount; ++k) {
        if (!lines.next(line))
            return badLine("a node");
        const QList<QByteArray> fields = fieldsOf(line);
        double xyz[3];
        bool ok = fields.size() >= 3;
        for (int c = 0; c < 3 && ok; ++c)
            xyz[c] = fields[c].toDouble(&ok);
        if (!ok)
            return badLine("a node");
        nodes.set(k, xyz[0], xyz[1], xyz[2]);
    }
    return readAsciiFaces(file, lines, path, group);
}

bool FieldviewReader::readAsciiFaces(QFile& file, TextLines& lines, const QString& path, RegionGroup& group)
{
    QByteArray line;
    qint64 faceCount = 0;
    if (!lines.next(line) || !lines.next(line) || !scanIntegers(line, &faceCount, 1) || faceCount < 0) {
        reportError(QString("Line %1 of %2 is not the face count.").arg(lines.number()).arg(path));
        return false;
    }
    if (faceCount > file.size() / shortestFaceLine) {
        reportError(QString("%1 cannot hold the %2 faces it announces.").arg(path).arg(faceCount));
        return false;
    }

    // The first pass checks the lines and sizes each region's cells, the second fills them.
    const qint64 facesStart = file.pos();
    const qint64 lineBeforeFaces = lines.number();
    const int entryCount = int(group.regions.size());
    for (const bool filling : {false, true}) {
        file.seek(facesStart);
        TextLines faceLines(file);
        for (qint64 f = 0; f < faceCount; ++f) {
            int entry = 0;
            int cell[5];
            if (!faceLines.next(line)) {
                reportError(QString("%1 ends after %2 of its %3 faces.").arg(path).arg(f).arg(faceCount));
                return false;
            }
            if (!scanAsciiFace(line, entryCount, entry, cell)) {
                reportError(QString("Line %1 of %2 is not a face of one of its %3 boundary table entries.")
                                .arg(lineBeforeFaces + faceLines.number())
                                .arg(path)
                                .arg(entryCount));
                return false;
            }
            Region* region = group.regions[entry - 1];
            if (filling) {
                region->pendingCells.insert(region->pendingCells.end(), cell, cell + cell[0] + 1);
                ++region->pendingCellCount;
            }
            region->pendingCellLength += cell[0] + 1;
        }
        if (!filling)
            for (Region* region : group.regions) {
                region->pendingCells.reserve(size_t(region->pendingCellLength));
                region->pendingCellLength = 0;
            }
    }
    return true;
}
