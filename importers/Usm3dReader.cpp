#include "importers/Usm3dReader.h"

#include "importers/BinaryInput.h"
#include "importers/TextLines.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <QFile>

#include <limits>

namespace {

// Where the counts stand, and the bytes before the tetrahedra and between them and the points.
constexpr qint64 countsOffset = 8;
constexpr qint64 tetrahedraOffset = 36;
constexpr qint64 gapAfterTetrahedra = 8;

// The space the grid of these counts takes: four point numbers per tetrahedron, three
// coordinates per point.
qint64 gridSize(qint64 tetrahedra, qint64 points)
{
    return tetrahedraOffset + 16 * tetrahedra + gapAfterTetrahedra + 24 * points;
}

} // namespace

bool Usm3dReader::read(const QString& path)
{
    QFile file(path);
    if (!openFile(file, openFailureWithoutColon))
        return false;
    const QString basePath = path.left(path.lastIndexOf('.'));
    return readGroup(path, [&](RegionGroup& group) {
        BinaryInput input(file);
        NodeTable nodes;
        if (!readPoints(input, path, nodes))
            return false;
        file.close();
        return readPatchMap(basePath, group) && readBoundaryFaces(basePath, group)
               && compactPendingCells(group, nodes);
    });
}

bool Usm3dReader::readPoints(BinaryInput& input, const QString& path, NodeTable& nodes)
{
    // The byte order is the one in which the counts fit the file.
    qint32 counts[2] = {-1, -1};
    bool fits = false;
    for (const bool byteSwap : {false, true}) {
        input.byteSwap = byteSwap;
        input.seek(countsOffset);
        fits = input.read(counts[0]) && input.read(counts[1]) && counts[0] >= 0 && counts[1] >= 0
               && gridSize(counts[0], counts[1]) <= input.size();
        if (fits)
            break;
    }
    if (!fits) {
        reportError(path + " is no USM3D grid: its counts fit the file in neither byte order.");
        return false;
    }
    const qint64 pointCount = counts[1];
    if (!allocateNodeTable(nodes, pointCount))
        return false;
    input.seek(tetrahedraOffset + 16 * qint64(counts[0]) + gapAfterTetrahedra);
    QByteArray values;
    input.readBytes(values, 24 * pointCount);
    const char* bytes = values.constData();
    for (qint64 p = 0; p < pointCount; ++p)
        nodes.set(p, valueAt<double>(bytes + 8 * p, input.byteSwap),
                  valueAt<double>(bytes + 8 * (pointCount + p), input.byteSwap),
                  valueAt<double>(bytes + 8 * (2 * pointCount + p), input.byteSwap));
    return true;
}

bool Usm3dReader::readPatchMap(const QString& basePath, RegionGroup& group)
{
    const QString path = basePath + ".mapbc";
    QFile file(path);
    if (!openFile(file, openFailureWithoutColon))
        return false;
    TextLines lines(file);
    QByteArray line;
    for (int header = 0; header < 4; ++header)
        lines.next(line);
    // Fields as a scan of "%d %d %d %s %d %s" takes them: it stops at the first that fails,
    // so a line without a patch number keeps the number of the line before.
    int patchNumber = 0;
    while (lines.next(line)) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        QByteArray words[2];
        bool ok = true;
        const int number = fields[0].toInt(&ok);
        if (ok) {
            patchNumber = number;
            for (int i = 1; i < 3 && ok && i < fields.size(); ++i)
                fields[i].toInt(&ok);
            if (ok && fields.size() > 3)
                words[0] = fields[3];
            if (fields.size() > 4)
                fields[4].toInt(&ok);
            if (ok && fields.size() > 5)
                words[1] = fields[5];
        }
        auto region = std::make_unique<Region>();
        region->name = QString::fromLatin1(words[1].isEmpty() ? words[0] : words[1]) + QString::number(patchNumber);
        group.regions.push_back(region.release());
    }
    return true;
}

bool Usm3dReader::readBoundaryFaces(const QString& basePath, RegionGroup& group)
{
    const QString path = basePath + ".bc";
    QFile file(path);
    if (!openFile(file, openFailureWithoutColon))
        return false;
    TextLines lines(file);
    QByteArray line;
    qint64 faceCount = -1;
    lines.next(line);
    // The shortest face line: five one-digit numbers and their blanks.
    if (!scanIntegers(line, &faceCount, 1) || faceCount < 0 || faceCount > file.size() / 10) {
        reportError(path + " does not begin with a face count it can hold.");
        return false;
    }
    lines.next(line);
    const qint64 regionCount = qint64(group.regions.size());
    for (qint64 f = 0; f < faceCount; ++f) {
        if (!lines.next(line)) {
            reportError(QString("%1 ends after %2 of its %3 faces.").arg(path).arg(f).arg(faceCount));
            return false;
        }
        qint64 values[5];
        if (!scanIntegers(line, values, 5)) {
            reportError(QString("Line %1 of %2 is not a face line.").arg(lines.number()).arg(path));
            return false;
        }
        const qint64 patch = values[1];
        if (patch < 1 || patch > regionCount) {
            reportError(QString("Line %1 of %2 names patch %3, but the patch table has %4.")
                            .arg(lines.number())
                            .arg(path)
                            .arg(patch)
                            .arg(regionCount));
            return false;
        }
        // Point numbers below 1 name no point; the compaction rejects what -1 stands for.
        auto zeroBased = [](qint64 number) {
            return number > 0 && number <= std::numeric_limits<int>::max() ? int(number - 1) : -1;
        };
        Region& region = *group.regions[size_t(patch - 1)];
        region.pendingCells.insert(region.pendingCells.end(),
                                   {3, zeroBased(values[2]), zeroBased(values[3]), zeroBased(values[4])});
        ++region.pendingCellCount;
    }
    return true;
}
