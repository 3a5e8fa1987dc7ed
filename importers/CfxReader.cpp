#include "importers/CfxReader.h"

#include "importers/TextLines.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <QFile>

#include <cstdio>

namespace {

// Faces as local node positions, by element node count; face numbers count from 1.
const std::vector<std::vector<int>>& facesOf(int kind)
{
    static const std::vector<std::vector<int>> none;
    static const std::vector<std::vector<int>> tetrahedron = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
    static const std::vector<std::vector<int>> pyramid = {{0, 3, 2, 1}, {0, 3, 4}, {3, 2, 4}, {2, 1, 4}, {1, 0, 4}};
    // The fifth face is turned against the fourth, as opposite faces are.
    static const std::vector<std::vector<int>> wedge = {{0, 3, 5, 2}, {0, 1, 4, 3}, {1, 2, 5, 4}, {3, 4, 5}, {0, 2, 1}};
    static const std::vector<std::vector<int>> hexahedron = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                                             {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    switch (kind) {
    case 4:
        return tetrahedron;
    case 5:
        return pyramid;
    case 6:
        return wedge;
    case 8:
        return hexahedron;
    default:
        return none;
    }
}

// The element lists in file order, by their node counts.
constexpr int listKinds[] = {4, 6, 8, 5};

QString endedMessage(const QString& path)
{
    return path + " ends before the mesh its counts announce.";
}

} // namespace

bool CfxReader::read(const QString& path)
{
    QFile file(path);
    if (!openFile(file, openFailureWithoutFile))
        return false;
    return readGroup(path, [&](RegionGroup& group) {
        TextWords lines(file);
        return readMesh(lines, path, group);
    });
}

bool CfxReader::readMesh(TextWords& lines, const QString& path, RegionGroup& group)
{
    QByteArray line;
    do {
        if (!lines.line(line)) {
            reportError(path + " has no line naming its version.");
            return false;
        }
    } while (!line.toLower().contains("version"));
    // Nodes, tetrahedra, wedges, hexahedra, pyramids, regions passed over, regions.
    qint64 counts[7];
    if (!lines.line(line) || !scanIntegers(line, counts, 7)) {
        reportError(QString("Line %1 of %2 does not hold the mesh's seven counts.").arg(lines.number()).arg(path));
        return false;
    }
    const qint64 fileSize = QFile(path).size();
    // The shortest node line holds three numbers, an element line four, a record one line end.
    bool sound = true;
    for (const qint64 count : counts)
        sound = sound && count >= 0 && count <= fileSize;
    if (!sound || counts[0] > fileSize / 6 || counts[1] + counts[2] + counts[3] + counts[4] > fileSize / 8) {
        reportError(QString("%1 cannot hold the mesh its counts announce.").arg(path));
        return false;
    }

    NodeTable nodes;
    if (!allocateNodeTable(nodes, counts[0]))
        return false;
    for (qint64 n = 0; n < counts[0]; ++n) {
        double xyz[3];
        bool ok = false;
        while (!ok) {
            if (!lines.line(line)) {
                reportError(endedMessage(path));
                return false;
            }
            const QList<QByteArray> fields = line.simplified().split(' ');
            ok = fields.size() >= 3;
            for (int i = 0; i < 3 && ok; ++i)
                xyz[i] = fields[i].toDouble(&ok);
        }
        nodes.set(n, xyz[0], xyz[1], xyz[2]);
    }
    if (!readElements(lines, path, counts + 1, counts[0]))
        return false;

    for (qint64 r = 0; r < counts[5]; ++r) {
        qint64 size = 0;
        if (!lines.line(line) || !scanIntegers(line, &size, 1) || size < 0) {
            reportError(endedMessage(path));
            return false;
        }
        std::fprintf(stderr, "skipped region %s\n", line.constData());
        qint64 value = 0;
        for (qint64 i = 0; i < size; ++i) {
            if (!lines.integer(value)) {
                reportError(endedMessage(path));
                return false;
            }
        }
        lines.line(line);
    }
    for (qint64 r = 0; r < counts[6]; ++r)
        if (!readRegion(lines, path, group))
            return false;
    elementKinds = std::vector<int>();
    elementNodes = std::vector<int>();
    return compactPendingCells(group, nodes);
}

bool CfxReader::readElements(TextWords& lines, const QString& path, const qint64* counts, qint64 nodeCount)
{
    qint64 total = 0;
    for (int list = 0; list < 4; ++list)
        total += counts[list];
    elementKinds.reserve(size_t(total));
    elementNodes.reserve(size_t(8 * total));
    for (int list = 0; list < 4; ++list) {
        const int kind = listKinds[list];
        for (qint64 e = 0; e < counts[list]; ++e) {
            qint64 numbers[8];
            if (!lines.scanningLine(numbers, kind)) {
                reportError(endedMessage(path));
                return false;
            }
            for (int i = 0; i < 8; ++i) {
                if (i < kind && (numbers[i] < 1 || numbers[i] > nodeCount)) {
                    reportError(QString("Line %1 of %2 uses node %3 of the mesh's %4.")
                                    .arg(lines.number())
                                    .arg(path)
                                    .arg(numbers[i])
                                    .arg(nodeCount));
                    return false;
                }
                elementNodes.push_back(i < kind ? int(numbers[i] - 1) : 0);
            }
            elementKinds.push_back(kind);
        }
    }
    return true;
}

bool CfxReader::readRegion(TextWords& lines, const QString& path, RegionGroup& group)
{
    QByteArray line;
    if (!lines.line(line)) {
        reportError(endedMessage(path));
        return false;
    }
    // An empty line is a record without a region.
    if (line.trimmed().isEmpty())
        return true;
    const QList<QByteArray> fields = line.simplified().split(' ');
    bool ok = fields.size() >= 2;
    const qint64 pairs = ok ? fields[0].toLongLong(&ok) : 0;
    if (!ok || pairs < 0) {
        reportError(QString("Line %1 of %2 does not begin a region record.").arg(lines.number()).arg(path));
        return false;
    }
    const QString name = QString::fromLatin1(fields[1]);
    std::fprintf(stderr, "read region = %lld, %s\n", pairs, fields[1].constData());
    auto region = std::make_unique<Region>();
    region->name = name;
    const qint64 elementCount = qint64(elementKinds.size());
    for (qint64 p = 0; p < pairs; ++p) {
        qint64 element = 0;
        qint64 face = 0;
        if (!lines.integer(element) || !lines.integer(face)) {
            reportError(endedMessage(path));
            return false;
        }
        if (element < 1 || element > elementCount) {
            reportError(QString("Region \"%1\" of %2 lists element %3 of the mesh's %4.")
                            .arg(name, path)
                            .arg(element)
                            .arg(elementCount));
            return false;
        }
        const std::vector<std::vector<int>>& faces = facesOf(elementKinds[size_t(element - 1)]);
        if (face < 1 || face > qint64(faces.size()))
            continue;
        const int* nodes = &elementNodes[size_t(8 * (element - 1))];
        const std::vector<int>& corners = faces[size_t(face - 1)];
        region->pendingCells.push_back(int(corners.size()));
        for (int c : corners)
            region->pendingCells.push_back(nodes[c]);
        ++region->pendingCellCount;
    }
    lines.line(line);
    group.regions.push_back(region.release());
    return true;
}
