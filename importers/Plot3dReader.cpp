#include "importers/Plot3dReader.h"

#include "importers/BinaryInput.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// First values at or above this are no block count or record length: the file is text.
constexpr quint32 firstValueLimit = 16000001;

QString truncatedMessage(const QString& path)
{
    return path + " ends before the grid it announces.";
}

// Without record markers the bytes left for the grid tell its layout: 12 or 24 a point for
// single or double coordinates, 16 or 28 when each point also has its 4-byte blanking value.
// 0 when the bytes fit none of them.
int pointBytesOf(qint64 bytes, qint64 points)
{
    for (int size : {12, 24, 16, 28})
        if (points > 0 && bytes == size * points)
            return size;
    return 0;
}

} // namespace

bool Plot3dReader::read(const QString& path)
{
    QFile file(path);
    if (!openFile(file, QStringLiteral("%1 could not be opened.")))
        return false;
    noRecordMarkers = false;
    binary = false;
    nodeOffset = 0;
    return readGroup(path, [&](RegionGroup& group) {
        BinaryInput input(file);
        return readGrid(input, path, group);
    });
}

bool Plot3dReader::readGrid(BinaryInput& input, const QString& path, RegionGroup& group)
{
    // A file too short for a binary value can only be text.
    quint32 first = std::numeric_limits<quint32>::max();
    input.read(first);
    const quint32 reversed = valueAt<quint32>(reinterpret_cast<const char*>(&first), true);
    std::fprintf(stderr, "\nfirst value %u, %d\n", first, qint32(reversed));
    quint32 value = first;
    if (first < firstValueLimit) {
        binary = true;
    } else if (reversed < firstValueLimit) {
        binary = true;
        input.byteSwap = true;
        value = reversed;
    }
    if (!binary) {
        input.seek(0);
        QByteArray text;
        input.readBytes(text, input.size());
        return readAsciiGrid(text, path, group);
    }

    const qint64 fileSize = input.size();
    qint64 blockCount = value;
    noRecordMarkers = value != 4 && value != 8 && value != 12;
    if (!noRecordMarkers) {
        // A count of 4, 8 or 12 blocks without markers fits the file size exactly.
        qint64 sum = 0;
        bool whole = qint64(value) * 12 + 4 <= fileSize;
        for (quint32 b = 0; whole && b < value; ++b) {
            qint32 n[3];
            whole = input.read(n[0]) && input.read(n[1]) && input.read(n[2]);
            const Block block{n[0], n[1], n[2]};
            whole = whole && n[2] >= 1 && block.within(fileSize);
            sum += whole ? block.points() : 0;
        }
        const qint64 dimensions = 4 + 12 * qint64(value);
        std::fprintf(stderr, "file size = %lld, calculatedSize = %lld\n", fileSize, dimensions + 12 * sum);
        noRecordMarkers = whole && pointBytesOf(fileSize - dimensions, sum) != 0;
        input.seek(4);
    }
    if (noRecordMarkers) {
        std::fprintf(stderr, "No Flags file\n");
    } else if (value == 4) {
        qint32 count = 0;
        qint32 closing = 0;
        if (!input.read(count) || !input.read(closing) || closing != 4) {
            reportError(truncatedMessage(path));
            return false;
        }
        blockCount = count;
        std::fprintf(stderr, "The file is a Multi Block Plot3D file with %d blocks.\n", count);
    } else {
        std::fprintf(stderr, "The file is a single Block Plot3D file.\n");
        blockCount = 1;
        input.seek(0);
    }
    // Each block needs at least its three dimensions.
    if (blockCount < 1 || blockCount > fileSize / 12) {
        reportError(QString("The Number of Blocks is invalid at: %1").arg(blockCount));
        return false;
    }

    std::vector<Block> blocks(static_cast<size_t>(blockCount));
    if (!readDimensions(input, path, blocks))
        return false;
    // Every coordinate takes at least four bytes; two of them at least per point.
    const qint64 limit = std::min<qint64>(fileSize / 8, std::numeric_limits<int>::max());
    qint64 total = 0;
    for (const Block& block : blocks)
        total += block.within(limit - total) ? block.points() : limit + 1;
    if (total > limit) {
        reportError(QString("%1 cannot hold the %2 grid points its blocks announce.").arg(path).arg(total));
        return false;
    }
    if (noRecordMarkers) {
        const qint64 rest = fileSize - input.position();
        pointBytes = pointBytesOf(rest, total);
        if (pointBytes == 0) {
            reportError(rest < 12 * total ? truncatedMessage(path)
                                          : QString("%1 holds %2 bytes after its block dimensions, which fits no grid of "
                                                    "%3 points: 12 or 24 bytes a point (single or double precision), "
                                                    "16 or 28 with blanking values.")
                                                .arg(path)
                                                .arg(rest)
                                                .arg(total));
            return false;
        }
    }
    return readBlocks(blocks, total, group, [&](const Block& block, int number, NodeTable& nodes) {
        return readBlockCoordinates(input, block, number, path, nodes);
    });
}

bool Plot3dReader::readBlocks(const std::vector<Block>& blocks, qint64 total, RegionGroup& group,
                              const std::function<bool(const Block&, int, NodeTable&)>& readCoordinates)
{
    NodeTable nodes;
    if (!allocateNodeTable(nodes, total))
        return false;
    for (size_t b = 0; b < blocks.size(); ++b) {
        auto region = std::make_unique<Region>();
        region->name = QString::number(b + 1);
        Region& made = *region;
        group.regions.push_back(region.release());
        if (!readCoordinates(blocks[b], int(b + 1), nodes))
            return false;
        addBoundaryCells(blocks[b], made);
        nodeOffset += blocks[b].points();
    }
    return compactPendingCells(group, nodes);
}

bool Plot3dReader::readDimensions(BinaryInput& input, const QString& path, std::vector<Block>& blocks)
{
    const qint64 count = qint64(blocks.size());
    dimension = 3;
    qint32 marker = 0;
    if (!noRecordMarkers) {
        if (!input.read(marker)) {
            reportError(truncatedMessage(path));
            return false;
        }
        if (marker == 8 * count) {
            dimension = 2;
        } else if (marker != 12 * count) {
            reportError(QString("This file is corrupt when size is %1.").arg(marker / 4));
            return false;
        }
    }
    for (Block& block : blocks) {
        qint32 n[3] = {0, 0, 0};
        for (int d = 0; d < dimension; ++d) {
            if (!input.read(n[d])) {
                reportError(truncatedMessage(path));
                return false;
            }
        }
        block = {n[0], n[1], n[2]};
        if (!block.within(input.size()) || (dimension == 3 && n[2] < 1)) {
            reportError(QString("%1 gives a block the dimensions %2, %3, %4.").arg(path).arg(n[0]).arg(n[1]).arg(n[2]));
            return false;
        }
    }
    qint32 closing = marker;
    if (!noRecordMarkers && (!input.read(closing) || closing != marker)) {
        reportError(truncatedMessage(path));
        return false;
    }
    return true;
}

bool Plot3dReader::readBlockCoordinates(BinaryInput& input, const Block& block, int number, const QString& path,
                                        NodeTable& nodes)
{
    const qint64 w = block.points();
    qint64 length = pointBytes * w;
    if (!noRecordMarkers) {
        qint32 marker = 0;
        if (!input.read(marker)) {
            reportError(truncatedMessage(path));
            return false;
        }
        length = marker;
    }
    // The record holds the coordinates of the grid's dimension, single or double, and may go on
    // with the 4-byte blanking values, which are not read. Other lengths give the dimension.
    struct Layout
    {
        int dimension, size;
        bool blanking;
    };
    const int other = 5 - dimension;
    const Layout layouts[] = {{dimension, 4, false}, {dimension, 8, false}, {dimension, 4, true},
                              {dimension, 8, true},  {other, 8, false},     {other, 4, false}};
    int recordDimension = 0;
    int size = 0;
    for (const Layout& layout : layouts)
        if (!recordDimension && length == (qint64(layout.dimension) * layout.size + (layout.blanking ? 4 : 0)) * w) {
            recordDimension = layout.dimension;
            size = layout.size;
        }
    if (!recordDimension) {
        reportError(QString("The coordinate record of block %1 of %2 holds %3 bytes, which fits no grid of %4 points.")
                        .arg(number)
                        .arg(path)
                        .arg(length)
                        .arg(w));
        return false;
    }
    QByteArray values;
    if (!input.readBytes(values, length)) {
        reportError(truncatedMessage(path));
        return false;
    }
    qint32 closing = qint32(length);
    if (!noRecordMarkers && (!input.read(closing) || closing != length)) {
        reportError(QString("There was an error reading the file closing value.\nBlock %1 of %2 ends with a marker "
                                "that differs from its opening one.")
                            .arg(number)
                            .arg(path));
        return false;
    }
    const char* bytes = values.constData();
    auto coordinate = [&](int axis, qint64 point) {
        if (axis >= recordDimension)
            return 0.0;
        const char* at = bytes + (axis * w + point) * size;
        return size == 8 ? valueAt<double>(at, input.byteSwap) : double(valueAt<float>(at, input.byteSwap));
    };
    for (qint64 p = 0; p < w; ++p)
        nodes.set(nodeOffset + p, coordinate(0, p), coordinate(1, p), coordinate(2, p));
    return true;
}

bool Plot3dReader::readAsciiGrid(const QByteArray& text, const QString& path, RegionGroup& group)
{
    const QList<QByteArray> lines = text.left(text.indexOf('\n', text.indexOf('\n') + 1)).split('\n');
    const bool singleBlock = lines.size() > 1 && lines[1].contains('.');
    const QList<QByteArray> words = text.simplified().split(' ');
    int at = 0;
    bool ok = true;
    auto next = [&]() -> QByteArray { return at < words.size() ? words[at++] : (ok = false, QByteArray()); };
    auto integer = [&]() {
        bool converted = false;
        const qint64 value = next().toLongLong(&converted);
        ok = ok && converted;
        return value;
    };
    const qint64 blockCount = singleBlock ? 1 : integer();
    if (ok && (blockCount < 1 || blockCount > words.size() / 3)) {
        reportError(QString("The Number of Blocks is invalid at: %1").arg(blockCount));
        return false;
    }
    std::vector<Block> blocks(size_t(ok ? blockCount : 0));
    qint64 total = 0;
    for (Block& block : blocks) {
        block.ni = integer();
        block.nj = integer();
        block.nk = integer();
        if (ok && (block.nk < 1 || !block.within(words.size()))) {
            reportError(QString("%1 gives a block the dimensions %2, %3, %4.").arg(path).arg(block.ni).arg(block.nj)
                            .arg(block.nk));
            return false;
        }
        total += ok ? block.points() : 0;
    }
    // After x, y and z of a block's points may come a blanking value each; the count of the
    // numbers tells.
    const qint64 numbers = words.size() - at;
    if (!ok || numbers < 3 * total) {
        reportError(truncatedMessage(path));
        return false;
    }
    const bool blanking = numbers == 4 * total;
    if (!blanking && numbers != 3 * total) {
        reportError(QString("%1 holds %2 numbers after its block dimensions, neither 3 nor 4 (with blanking values) "
                            "for each of its %3 points.")
                        .arg(path)
                        .arg(numbers)
                        .arg(total));
        return false;
    }
    return readBlocks(blocks, total, group, [&](const Block& block, int, NodeTable&) {
        const qint64 w = block.points();
        for (int axis = 0; axis < 3; ++axis) {
            for (qint64 p = 0; p < w; ++p) {
                const double value = next().toDouble(&ok);
                if (!ok) {
                    reportError(QString("%1 holds no coordinate at word %2.").arg(path).arg(at));
                    return false;
                }
                g_nodeCoords[3 * (nodeOffset + p) + axis] = value;
            }
        }
        // The blanking values are not used: every point is part of the grid.
        for (qint64 p = 0; blanking && p < w; ++p) {
            next().toLongLong(&ok);
            if (!ok) {
                reportError(QString("%1 holds no blanking value at word %2.").arg(path).arg(at));
                return false;
            }
        }
        return true;
    });
}

void Plot3dReader::addBoundaryCells(const Block& block, Region& region) const
{
    const qint64 ni = block.ni;
    const qint64 nj = block.nj;
    const qint64 nk = block.nk;
    const qint64 I = ni - 1;
    const qint64 J = nj - 1;
    const qint64 K = nk - 1;
    auto n = [&](qint64 i, qint64 j, qint64 k) { return int(nodeOffset + i + ni * j + ni * nj * k); };
    std::vector<int>& cells = region.pendingCells;
    auto quad = [&](int a, int b, int c, int d) {
        cells.insert(cells.end(), {4, a, b, c, d});
        ++region.pendingCellCount;
    };
    const qint64 faces = nk <= 1 ? I * J : 2 * (I * J + I * K + J * K);
    cells.reserve(size_t(5 * faces));
    for (qint64 j = 0; j + 1 < nj; ++j) {
        for (qint64 i = 0; i + 1 < ni; ++i) {
            quad(n(i, j, 0), n(i + 1, j, 0), n(i + 1, j + 1, 0), n(i, j + 1, 0));
            if (nk >= 2)
                quad(n(i, j, K), n(i, j + 1, K), n(i + 1, j + 1, K), n(i + 1, j, K));
        }
    }
    for (qint64 k = 0; k + 1 < nk; ++k) {
        for (qint64 j = 0; j + 1 < nj; ++j) {
            quad(n(0, j, k), n(0, j + 1, k), n(0, j + 1, k + 1), n(0, j, k + 1));
            if (ni >= 2)
                quad(n(I, j, k), n(I, j, k + 1), n(I, j + 1, k + 1), n(I, j + 1, k));
        }
    }
    for (qint64 k = 0; k + 1 < nk; ++k) {
        for (qint64 i = 0; i + 1 < ni; ++i) {
            quad(n(i + 1, 0, k), n(i, 0, k), n(i, 0, k + 1), n(i + 1, 0, k + 1));
            if (nj >= 2)
                quad(n(i + 1, J, k), n(i + 1, J, k + 1), n(i, J, k + 1), n(i, J, k));
        }
    }
}
