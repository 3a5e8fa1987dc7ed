#include "importers/AutodeskGbiReader.h"

#include "importers/TextLines.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <QFile>

namespace {

// The shortest node or face line: four or five one-digit numbers and their blanks.
constexpr qint64 shortestLine = 8;

} // namespace

bool AutodeskGbiReader::read(const QString& path)
{
    QFile file(path);
    if (!openFile(file, openFailureWithoutFile))
        return false;
    return readGroup(path, [&](RegionGroup& group) {
        nodeCount = 0;
        NodeTable nodes;
        bool nodesRead = false;
        TextLines lines(file);
        QByteArray line;
        while (lines.next(line)) {
            if (line.startsWith("*** Summary")) {
                qint64 count = 0;
                if (!lines.next(line) || !scanIntegers(line, &count, 1) || count < 0
                    || count > file.size() / shortestLine) {
                    reportError(QString("The summary of %1 holds no node count it can hold.").arg(path));
                    return false;
                }
                nodeCount = count;
            }
            if (line.startsWith("*** Nodes")) {
                if (nodesRead) {
                    reportError(QString("%1 has a second nodes section on line %2.").arg(path).arg(lines.number()));
                    return false;
                }
                nodesRead = true;
                if (!readNodes(lines, path, nodes))
                    return false;
            }
            if (line.startsWith("*** Surface Connectivity Data") && !readSurfaces(lines, path, group))
                return false;
        }
        file.close();
        // Without a nodes section every face names a node the file lacks.
        if (!nodesRead && !allocateNodeTable(nodes, 0))
            return false;
        return compactPendingCells(group, nodes);
    });
}

bool AutodeskGbiReader::readNodes(TextLines& lines, const QString& path, NodeTable& nodes)
{
    if (!allocateNodeTable(nodes, nodeCount))
        return false;
    QByteArray line;
    for (qint64 k = 0; k < nodeCount; ++k) {
        if (!lines.next(line)) {
            reportError(QString("%1 ends after %2 of its %3 nodes.").arg(path).arg(k).arg(nodeCount));
            return false;
        }
        const QList<QByteArray> fields = line.simplified().split(' ');
        bool ok = fields.size() >= 4;
        double xyz[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i < 3 && ok; ++i)
            xyz[i] = fields[i + 1].toDouble(&ok);
        if (!ok) {
            reportError(QString("Line %1 of %2 is not a node line.").arg(lines.number()).arg(path));
            return false;
        }
        nodes.set(k, xyz[0], xyz[1], xyz[2]);
    }
    return true;
}

bool AutodeskGbiReader::readSurfaces(TextLines& lines, const QString& path, RegionGroup& group)
{
    QByteArray line;
    auto ended = [&]() {
        reportError(QString("%1 ends inside its surface list.").arg(path));
        return false;
    };
    for (;;) {
        if (!lines.next(line))
            return ended();
        qint64 header[4];
        if (!scanIntegers(line, header, 1)) {
            reportError(QString("Line %1 of %2 is not a surface header.").arg(lines.number()).arg(path));
            return false;
        }
        if (header[0] == -1)
            return true;
        if (!scanIntegers(line, header, 4) || header[2] < 0 || header[3] < 0) {
            reportError(QString("Line %1 of %2 is not a surface header.").arg(lines.number()).arg(path));
            return false;
        }
        const qint64 surface = header[0];
        const qint64 faceCount = header[2];
        // The items of the surface, five to a line, and one line more.
        for (qint64 skipped = 0; skipped < (header[3] + 4) / 5 + 1; ++skipped)
            if (!lines.next(line))
                return ended();
        if (faceCount == 0)
            continue;
        auto region = std::make_unique<Region>();
        region->name = "Surface " + QString::number(surface);
        for (qint64 f = 0; f < faceCount; ++f) {
            if (!lines.next(line))
                return ended();
            qint64 face[5];
            if (!scanIntegers(line, face, 5)) {
                reportError(QString("Line %1 of %2 is not a face line.").arg(lines.number()).arg(path));
                return false;
            }
            // Node numbers outside 1 .. the node count name no node; the compaction rejects -1.
            auto node = [this](qint64 number) { return number >= 1 && number <= nodeCount ? int(number - 1) : -1; };
            const bool quadrilateral = face[4] != 0 && face[4] <= nodeCount;
            region->pendingCells.push_back(quadrilateral ? 4 : 3);
            for (int v = 1; v <= (quadrilateral ? 4 : 3); ++v)
                region->pendingCells.push_back(node(face[v]));
            ++region->pendingCellCount;
        }
        group.regions.push_back(region.release());
    }
}
