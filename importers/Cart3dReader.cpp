#include "importers/Cart3dReader.h"

#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <QFile>
#include <QHash>

#include <new>

namespace {

// The shortest node or triangle line: four one-character numbers and their blanks.
constexpr qint64 shortestLine = 7;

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
bool scanIntegers(const QList<QByteArray>& fields, int* values, int count)
{
    if (fields.size() < count)
        return false;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i)
        values[i] = fields[i].toInt(&ok);
    return ok;
}

// A node line: a number that plays no part, then x, y and z.
bool scanNode(const QList<QByteArray>& fields, double* xyz)
{
    int number = 0;
    if (!scanIntegers(fields, &number, 1) || fields.size() < 4)
        return false;
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i)
        xyz[i] = fields[i + 1].toDouble(&ok);
    return ok;
}

// Node numbers below 1 name no node; the compaction rejects what -1 stands for.
int zeroBased(int nodeNumber)
{
    return nodeNumber > 0 ? nodeNumber - 1 : -1;
}

} // namespace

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
    qint64 lineNumber = 0;
    QList<QByteArray> fields;
    int counts[3];
    if (!nextFields(file, lineNumber, fields) || !scanIntegers(fields, counts, 3)) {
        reportError(path + " does not begin with its node and triangle counts.");
        return false;
    }
    const qint64 nodeCount = counts[1];
    const qint64 triangleCount = counts[2];
    if (nodeCount < 0 || triangleCount < 0 || (nodeCount + triangleCount) * shortestLine > file.size()) {
        reportError(QString("%1 cannot hold the %2 nodes and %3 triangles it announces.")
                        .arg(path)
                        .arg(nodeCount)
                        .arg(triangleCount));
        return false;
    }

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

    auto group = std::make_unique<RegionGroup>();
    group->name = groupNameFromPath(path);
    QHash<int, Region*> regionOfTag;
    for (qint64 t = 0; t < triangleCount; ++t) {
        if (!nextFields(file, lineNumber, fields)) {
            reportError(QString("%1 ends after %2 of its %3 triangles.").arg(path).arg(t).arg(triangleCount));
            return false;
        }
        int triangle[4];
        if (!scanIntegers(fields, triangle, 4)) {
            reportError(QString("Line %1 of %2 is not a triangle line.").arg(lineNumber).arg(path));
            return false;
        }
        const int tag = triangle[3];
        Region*& region = regionOfTag[tag];
        if (!region) {
            auto made = std::make_unique<Region>();
            made->id = tag;
            made->name = QString::number(tag);
            group->regions.push_back(made.get());
            region = made.release();
        }
        region->pendingCells.insert(region->pendingCells.end(),
                                    {3, zeroBased(triangle[0]), zeroBased(triangle[1]), zeroBased(triangle[2])});
        ++region->pendingCellCount;
    }
    file.close();

    if (!compactPendingCells(*group, nodes))
        return false;
    return appendGroup(std::move(group), path);
}
