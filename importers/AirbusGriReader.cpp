#include "importers/AirbusGriReader.h"

#include "importers/BinaryInput.h"
#include "importers/TextLines.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <QFile>
#include <QHash>

#include <limits>

namespace {

// The header (tetrahedron, point and triangle counts), then four point numbers per
// tetrahedron, three coordinates per point and five numbers per triangle.
qint64 gridSize(qint64 tetrahedra, qint64 points, qint64 triangles)
{
    return 12 + 16 * tetrahedra + 12 * points + 20 * triangles;
}

// The surface file's header of six numbers, the second its point count, then per point a
// number and three coordinates.
constexpr qint64 surfaceHeaderSize = 24;
constexpr qint64 surfacePointSize = 16;
// The shortest point line of the viscous file: "0 0 0" and its line end.
constexpr qint64 shortestPointLine = 6;

// Where the grid's counts fit the file in both byte orders: the first word that is negative
// in one order is read in the other; a file without such a word is in this machine's order.
bool scanByteOrder(BinaryInput& input)
{
    input.byteSwap = false;
    input.seek(0);
    qint32 word = 0;
    while (input.read(word)) {
        if (word < 0)
            return true;
        reverseBytes(&word, 4);
        if (word < 0)
            return false;
    }
    return false;
}

QList<QByteArray> fieldsOf(const QByteArray& line)
{
    return line.simplified().split(' ');
}

void appendFloatPoint(std::vector<double>& points, const char* bytes, bool byteSwap)
{
    for (int c = 0; c < 3; ++c)
        points.push_back(valueAt<float>(bytes + 4 * c, byteSwap));
}

} // namespace

bool AirbusGriReader::read(const QString& path)
{
    QFile file(path);
    if (!openFile(file))
        return false;
    return readGroup(path, [&](RegionGroup& group) {
        BinaryInput input(file);
        QByteArray gridPoints;
        QByteArray triangles;
        if (!readGrid(input, path, gridPoints, triangles))
            return false;
        file.close();

        const QString stem = path.left(path.size() - 4);
        std::vector<double> viscousPoints;
        std::vector<double> surfacePoints;
        if (!readViscousPoints(stem + ".vmesh", viscousPoints) || !readSurfacePoints(stem + ".fro", surfacePoints))
            return false;
        const qint64 total = qint64(griNodes) + viscousNodes + surfaceNodes;
        if (total > std::numeric_limits<int>::max()) {
            reportError(QString("%1 and its companion files hold more points than can be read.").arg(path));
            return false;
        }
        totalNodes = int(total);

        NodeTable nodes;
        if (!allocateNodeTable(nodes, totalNodes))
            return false;
        for (int k = 0; k < griNodes; ++k) {
            const char* bytes = gridPoints.constData() + 12 * qint64(k);
            nodes.set(k, valueAt<float>(bytes, byteSwap), valueAt<float>(bytes + 4, byteSwap),
                      valueAt<float>(bytes + 8, byteSwap));
        }
        qint64 next = griNodes;
        for (const std::vector<double>* points : {&viscousPoints, &surfacePoints})
            for (size_t at = 0; at < points->size(); at += 3)
                nodes.set(next++, (*points)[at], (*points)[at + 1], (*points)[at + 2]);

        addTriangles(triangles, group);
        return compactPendingCells(group, nodes);
    }, outOfMemoryLowerCaseText);
}

bool AirbusGriReader::readGrid(BinaryInput& input, const QString& path, QByteArray& points, QByteArray& triangles)
{
    qint32 counts[3] = {};
    auto countsFit = [&](bool swapped) {
        input.byteSwap = swapped;
        input.seek(0);
        return input.read(counts[0]) && input.read(counts[1]) && input.read(counts[2]) && counts[0] >= 0
               && counts[1] >= 0 && counts[2] >= 0 && gridSize(counts[0], counts[1], counts[2]) <= input.size();
    };
    const bool fitsAsRead = countsFit(false);
    const bool fitsSwapped = countsFit(true);
    if (!fitsAsRead && !fitsSwapped) {
        reportError(path + " is no Airbus grid: its counts fit the file in neither byte order.");
        return false;
    }
    byteSwap = fitsAsRead && fitsSwapped ? scanByteOrder(input) : fitsSwapped;
    countsFit(byteSwap);
    griNodes = counts[1];
    return input.skip(16 * qint64(counts[0])) && input.readBytes(points, 12 * qint64(griNodes))
           && input.readBytes(triangles, 20 * qint64(counts[2]));
}

bool AirbusGriReader::readViscousPoints(const QString& path, std::vector<double>& points)
{
    viscousNodes = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reportError("Unable to open viscous file: " + path);
        return true;
    }
    TextLines lines(file);
    QByteArray line;
    qint64 layers[2] = {};
    if (!lines.next(line) || !lines.next(line) || !scanIntegers(line, layers, 2) || layers[0] < 0 || layers[1] < 0) {
        reportError(QString("Line 2 of %1 does not hold its two point counts.").arg(path));
        return false;
    }
    const qint64 room = qMin<qint64>(file.size() / shortestPointLine, std::numeric_limits<int>::max());
    if (layers[0] > 0 && layers[1] > room / layers[0]) {
        reportError(QString("%1 cannot hold the %2 by %3 points it announces.").arg(path).arg(layers[0]).arg(layers[1]));
        return false;
    }
    const qint64 count = layers[0] * layers[1];
    lines.next(line);
    points.reserve(3 * size_t(count));
    for (qint64 k = 0; k < count; ++k) {
        if (!lines.next(line)) {
            reportError(QString("%1 ends after %2 of its %3 points.").arg(path).arg(k).arg(count));
            return false;
        }
        const QList<QByteArray> fields = fieldsOf(line);
        bool ok = fields.size() >= 3;
        for (int c = 0; c < 3 && ok; ++c)
            points.push_back(fields[c].toDouble(&ok));
        if (!ok) {
            reportError(QString("Line %1 of %2 is not a point.").arg(lines.number()).arg(path));
            return false;
        }
    }
    viscousNodes = int(count);
    return true;
}

bool AirbusGriReader::readSurfacePoints(const QString& path, std::vector<double>& points)
{
    surfaceNodes = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        reportError("Unable to open surface mesh: " + path);
        return true;
    }
    BinaryInput input(file);
    QByteArray header;
    if (!input.readBytes(header, surfaceHeaderSize)) {
        reportError(path + " ends within its header.");
        return false;
    }
    // A grid in the other byte order makes the surface file so too; else its sixth header
    // word tells, a count being smaller read the right way round.
    quint32 sixth = valueAt<quint32>(header.constData() + 20, false);
    const quint32 sixthAsRead = sixth;
    reverseBytes(&sixth, 4);
    const bool swapped = byteSwap || sixth < sixthAsRead;
    const qint32 count = valueAt<qint32>(header.constData() + 4, swapped);
    if (count < 0 || surfaceHeaderSize + surfacePointSize * count > input.size()) {
        reportError(QString("%1 cannot hold the %2 points it announces.").arg(path).arg(count));
        return false;
    }
    QByteArray records;
    input.readBytes(records, surfacePointSize * count);
    points.reserve(3 * size_t(count));
    for (qint32 k = 0; k < count; ++k)
        appendFloatPoint(points, records.constData() + surfacePointSize * k + 4, swapped);
    surfaceNodes = count;
    return true;
}

void AirbusGriReader::addTriangles(const QByteArray& triangles, RegionGroup& group) const
{
    // Each triangle: three 1-based point numbers, a number not used, the marker. The first
    // pass makes the regions and sizes their cells, the second fills them.
    const qint64 count = triangles.size() / 20;
    auto number = [&](qint64 triangle, int field) {
        return valueAt<qint32>(triangles.constData() + 20 * triangle + 4 * field, byteSwap);
    };
    QHash<qint32, Region*> regionOfMarker;
    for (qint64 t = 0; t < count; ++t) {
        const qint32 marker = number(t, 4);
        Region*& region = regionOfMarker[marker];
        if (!region) {
            auto made = std::make_unique<Region>();
            made->id = marker;
            made->name = QString::number(marker);
            group.regions.push_back(made.get());
            region = made.release();
        }
        region->pendingCellLength += 4;
    }
    for (Region* region : group.regions) {
        region->pendingCells.reserve(size_t(region->pendingCellLength));
        region->pendingCellCount = region->pendingCellLength / 4;
        region->pendingCellLength = 0;
    }
    for (qint64 t = 0; t < count; ++t) {
        Region* region = regionOfMarker.value(number(t, 4));
        region->pendingCells.push_back(3);
        for (int v = 0; v < 3; ++v) {
            const qint32 point = number(t, v);
            region->pendingCells.push_back(point > 0 ? point - 1 : -1);
        }
        region->pendingCellLength += 4;
    }
}
