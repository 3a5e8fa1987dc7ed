#include "importers/RavenReader.h"

#include "importers/BinaryInput.h"
#include "importers/QuadrilateralOrder.h"
#include "importers/TextLines.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

// The values of a grid, from Fortran records or from text, where a record is a line: values
// beyond those a line is read for are passed over. Every read says whether the value was there.
class RavenInput
{
public:
    RavenInput(const QByteArray& givenData, bool givenBinary, bool byteSwap)
        : data(givenData)
        , binary(givenBinary)
        , swap(byteSwap)
    {
    }

    // Opens the next record; its length must lie between the given bounds.
    bool beginRecord(qint64 shortest, qint64 longest)
    {
        if (!binary)
            return beginLine();
        qint32 length = 0;
        if (!raw(length) || length < shortest || length > longest || length > data.size() - at)
            return false;
        recordEnd = at + length;
        recordLength = length;
        return true;
    }

    bool endRecord()
    {
        if (!binary) {
            at = std::min(data.size(), int(recordEnd) + 1);
            return true;
        }
        qint32 closing = 0;
        return at == recordEnd && raw(closing) && closing == recordLength;
    }

    // Text goes on with the next line where a binary record runs on.
    bool continueOnNextLine() { return binary || (endRecord() && beginLine()); }

    // The bytes left in the open binary record.
    qint64 recordRemaining() const { return recordEnd - at; }

    bool integer(qint32& value)
    {
        if (binary)
            return raw(value);
        bool ok = false;
        value = word().toInt(&ok);
        return ok;
    }

    bool real(double& value)
    {
        if (binary) {
            float single = 0;
            const bool read = raw(single);
            value = single;
            return read;
        }
        bool ok = false;
        value = word().toDouble(&ok);
        return ok;
    }

    qint64 size() const { return data.size(); }

private:
    template <class T>
    bool raw(T& value)
    {
        if (data.size() - at < qint64(sizeof(T)))
            return false;
        value = valueAt<T>(data.constData() + at, swap);
        at += sizeof(T);
        return true;
    }

    // The next line that holds a value becomes the open record.
    bool beginLine()
    {
        for (;;) {
            if (at >= data.size())
                return false;
            const int end = data.indexOf('\n', int(at));
            recordEnd = end < 0 ? data.size() : end;
            while (at < recordEnd && isBlank(data[int(at)]))
                ++at;
            if (at < recordEnd)
                return true;
            at = recordEnd + 1;
        }
    }

    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

    // The next value of the open line.
    QByteArray word()
    {
        while (at < recordEnd && isBlank(data[int(at)]))
            ++at;
        const qint64 start = at;
        while (at < recordEnd && !isBlank(data[int(at)]))
            ++at;
        return data.mid(int(start), int(at - start));
    }

    const QByteArray& data;
    const bool binary;
    const bool swap;
    qint64 at = 0;
    qint64 recordEnd = 0;
    qint32 recordLength = 0;
};

namespace {

// The length of the first record, as the file's first value says in one byte order or the other.
constexpr qint32 headerLength = 12;

QString corruptMessage(const QString& path)
{
    return path + " is cut short or corrupt.";
}

} // namespace

bool RavenReader::read(const QString& path)
{
    QFile file(path);
    if (!openFile(file))
        return false;
    return readGroup(path, [&](RegionGroup& group) {
        const QByteArray data = file.readAll();
        file.close();
        const qint32 first = data.size() >= 4 ? valueAt<qint32>(data.constData(), false) : 0;
        const bool swapped = data.size() >= 4 && valueAt<qint32>(data.constData(), true) == headerLength;
        RavenInput input(data, first == headerLength || swapped, swapped && first != headerLength);
        if (!readGrid(input, path, group))
            return false;
        renameRegions(path, group);
        return true;
    });
}

bool RavenReader::readGrid(RavenInput& input, const QString& path, RegionGroup& group)
{
    qint32 header[6];
    const bool read = input.beginRecord(headerLength, headerLength) && input.integer(header[0])
                      && input.integer(header[1]) && input.integer(header[2]) && input.endRecord()
                      && input.beginRecord(12, 20) && input.integer(header[3]) && input.integer(header[4])
                      && input.integer(header[5]);
    qint32 unused = 0;
    while (read && input.recordRemaining() > 0 && input.integer(unused)) {
    }
    if (!read || !input.endRecord()) {
        reportError(corruptMessage(path));
        return false;
    }
    const int dimension = header[0] == 2 ? 2 : 3;
    const qint64 patchCount = header[2];
    const qint64 nodeCount = header[3];
    const qint64 faceCount = header[4];
    const qint64 cellCount = header[5];
    // A node takes two values, a face five, each of two bytes at least; each cell and patch
    // needs a face.
    const qint64 size = input.size();
    if (nodeCount < 0 || faceCount < 0 || cellCount < 0 || patchCount < 0 || nodeCount > size / 4
        || faceCount > size / 10 || cellCount > 2 * faceCount || patchCount > faceCount + 1000) {
        reportError(QString("%1 cannot hold the %2 nodes, %3 faces, %4 cells and %5 patches it announces.")
                        .arg(path)
                        .arg(nodeCount)
                        .arg(faceCount)
                        .arg(cellCount)
                        .arg(patchCount));
        return false;
    }
    NodeTable nodes;
    if (!allocateNodeTable(nodes, nodeCount))
        return false;
    for (qint64 n = 0; n < nodeCount; ++n) {
        double xyz[3] = {0.0, 0.0, 0.0};
        bool whole = input.beginRecord(4 * dimension, 4 * dimension);
        for (int d = 0; d < dimension && whole; ++d)
            whole = input.real(xyz[d]);
        if (!whole || !input.endRecord()) {
            reportError(corruptMessage(path));
            return false;
        }
        nodes.set(n, xyz[0], xyz[1], xyz[2]);
    }
    const bool faces = dimension == 2 ? readPlanarCells(input, path, faceCount, cellCount, nodeCount, group)
                                      : readPatchFaces(input, path, faceCount, patchCount, group);
    return faces && compactPendingCells(group, nodes);
}

bool RavenReader::readPlanarCells(RavenInput& input, const QString& path, qint64 faceCount, qint64 cellCount,
                                  qint64 nodeCount, RegionGroup& group)
{
    // Per cell the distinct nodes met so far (1-based), in the order met; a fifth marks a
    // cell of more than four nodes.
    struct Cell
    {
        int count = 0;
        std::array<qint32, 4> nodes{};
        void add(qint32 node)
        {
            for (int i = 0; i < std::min(count, 4); ++i)
                if (nodes[size_t(i)] == node)
                    return;
            if (count < 4)
                nodes[size_t(count)] = node;
            count = std::min(count + 1, 5);
        }
    };
    std::vector<Cell> cells(static_cast<size_t>(cellCount));
    for (qint64 f = 0; f < faceCount; ++f) {
        qint32 values[5];
        bool whole = input.beginRecord(20, 20);
        for (qint32& value : values)
            whole = whole && input.integer(value);
        if (!whole || !input.endRecord()) {
            reportError(corruptMessage(path));
            return false;
        }
        const qint32 ends[2] = {values[1], values[2]};
        for (const qint32 cell : {values[3], values[4]}) {
            if (cell <= 0)
                continue;
            if (cell > cellCount || ends[0] < 1 || ends[0] > nodeCount || ends[1] < 1 || ends[1] > nodeCount) {
                reportError(QString("Face %1 of %2 names cell %3 or nodes %4 and %5 beyond its %6 cells and %7 nodes.")
                                .arg(f + 1)
                                .arg(path)
                                .arg(cell)
                                .arg(ends[0])
                                .arg(ends[1])
                                .arg(cellCount)
                                .arg(nodeCount));
                return false;
            }
            cells[size_t(cell - 1)].add(ends[0]);
            cells[size_t(cell - 1)].add(ends[1]);
        }
    }

    auto region = std::make_unique<Region>();
    region->name = "2D mesh";
    std::vector<int>& pending = region->pendingCells;
    for (const Cell& cell : cells) {
        if (cell.count == 3) {
            pending.insert(pending.end(), {3, cell.nodes[0] - 1, cell.nodes[1] - 1, cell.nodes[2] - 1});
        } else if (cell.count == 4) {
            const int a = cell.nodes[0] - 1;
            const int b = cell.nodes[1] - 1;
            int c = cell.nodes[2] - 1;
            int d = cell.nodes[3] - 1;
            // In the plane: z plays no part.
            auto planar = [](int node) {
                return std::array<double, 3>{g_nodeCoords[3 * node], g_nodeCoords[3 * node + 1], 0.0};
            };
            if (isCrossedQuadrilateral(planar(a).data(), planar(b).data(), planar(c).data(), planar(d).data()))
                std::swap(c, d);
            pending.insert(pending.end(), {4, a, b, c, d});
        } else {
            continue;
        }
        ++region->pendingCellCount;
    }
    group.regions.push_back(region.release());
    return true;
}

bool RavenReader::readPatchFaces(RavenInput& input, const QString& path, qint64 faceCount, qint64 patchCount,
                                 RegionGroup& group)
{
    for (qint64 p = 1; p <= patchCount; ++p) {
        auto region = std::make_unique<Region>();
        region->name = "patch" + QString::number(p);
        group.regions.push_back(region.release());
    }
    for (qint64 f = 0; f < faceCount; ++f) {
        qint32 vertexCount = 0;
        qint32 values[6];
        bool whole = input.beginRecord(24, 28) && input.integer(vertexCount) && (vertexCount == 3 || vertexCount == 4);
        for (int i = 0; whole && i <= vertexCount; ++i)
            whole = input.integer(values[i]);
        // A quadrilateral's second cell stands on a line of its own.
        if (whole && vertexCount == 4)
            whole = input.continueOnNextLine();
        whole = whole && input.integer(values[vertexCount + 1]);
        if (!whole || !input.endRecord()) {
            reportError(corruptMessage(path));
            return false;
        }
        const qint32 cells[2] = {values[vertexCount], values[vertexCount + 1]};
        const qint32 boundary = cells[0] < 0 ? cells[0] : cells[1];
        if (boundary >= 0)
            continue;
        if (-qint64(boundary) > patchCount) {
            reportError(QString("Face %1 of %2 lies on patch %3 of its %4.").arg(f + 1).arg(path).arg(-qint64(boundary))
                            .arg(patchCount));
            return false;
        }
        Region& region = *group.regions[size_t(-boundary - 1)];
        region.pendingCells.push_back(vertexCount);
        // Node numbers below 1 name no node; the compaction rejects what -1 stands for.
        for (int v = 0; v < vertexCount; ++v)
            region.pendingCells.push_back(values[v] > 0 ? values[v] - 1 : -1);
        ++region.pendingCellCount;
    }
    return true;
}

void RavenReader::renameRegions(const QString& path, RegionGroup& group) const
{
    const QFileInfo mesh(path);
    QString companion = mesh.path() + "/" + mesh.completeBaseName() + ".bc";
    if (!QFileInfo::exists(companion))
        companion = path + ".bc";
    QFile file(companion);
    if (!file.open(QIODevice::ReadOnly))
        return;
    TextLines lines(file);
    QByteArray line;
    for (int header = 0; header < 4; ++header)
        lines.next(line);
    // Entries of seven lines: the region number, its name and five lines not read here.
    while (lines.next(line)) {
        bool ok = false;
        const int number = line.simplified().split(' ')[0].toInt(&ok);
        if (!ok || !lines.next(line))
            return;
        if (number >= 1 && number <= int(group.regions.size()))
            group.regions[size_t(number - 1)]->name = QString::fromLatin1(line);
        for (int skipped = 0; skipped < 5; ++skipped)
            lines.next(line);
    }
}
