#include "importers/ScTetraReader.h"

#include "importers/BinaryInput.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <new>

namespace {

constexpr int keywordField = 32;
// Bytes of the record frame between the lists of a section.
constexpr qint64 frameGap = 28;

struct ElementKind
{
    int type;
    int nodeCount;
    std::vector<std::vector<int>> faces;
    // The faces a region entry for the whole element gives, in this order.
    std::vector<int> wholeOrder;
};

const ElementKind elementKinds[] = {
    {34, 4, {{1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 2, 1}}, {0, 1, 2, 3}},
    {35, 5, {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}, {0, 3, 2, 1}}, {0, 1, 2, 3, 4}},
    {36, 6, {{0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}, {0, 2, 1}, {3, 4, 5}}, {3, 0, 1, 2, 4}},
    {38, 8, {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}, {0, 3, 2, 1}, {4, 5, 6, 7}}, {0, 1, 3, 2, 4, 5}},
};

const ElementKind* kindOf(int type)
{
    for (const ElementKind& kind : elementKinds)
        if (kind.type == type)
            return &kind;
    return nullptr;
}

// A section header of count ints. The byte-order mark, where the header has one, decides
// the order of itself and of every value after it.
bool readHeader(BinaryInput& input, std::vector<qint32>& header, int count, int byteOrderMark = -1)
{
    header.assign(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        if (i == byteOrderMark) {
            qint32 mark = 0;
            input.byteSwap = false;
            if (!input.read(mark))
                return false;
            if (mark != 1) {
                input.byteSwap = true;
                mark = valueAt<qint32>(reinterpret_cast<const char*>(&mark), true);
                if (mark != 1)
                    return false;
            }
            header[size_t(i)] = mark;
        } else if (!input.read(header[size_t(i)])) {
            return false;
        }
    }
    return true;
}

// The ints of a list written as Fortran records of at most a given byte length: after each
// record's bytes come its closing length and the next record's opening length.
class RecordInts
{
public:
    RecordInts(BinaryInput& givenInput, qint32 firstLength)
        : input(givenInput)
        , length(firstLength)
        , remaining(firstLength)
    {
    }

    bool next(qint32& value)
    {
        if (remaining == 0) {
            qint32 closing = 0;
            if (!input.read(closing) || closing != length || !input.read(length))
                return false;
            remaining = length;
        }
        if (remaining < 4 || remaining % 4 != 0)
            return false;
        remaining -= 4;
        return input.read(value);
    }

private:
    BinaryInput& input;
    qint32 length;
    qint32 remaining;
};

QString truncatedMessage(const QString& path, const char* section)
{
    return QString("The %1 section of %2 is cut short or corrupt.").arg(section, path);
}

} // namespace

bool ScTetraReader::read(const QString& path)
{
    QFile file(path);
    if (!openFile(file))
        return false;
    return readGroup(path, [&](RegionGroup& group) {
        QByteArray data = file.readAll();
        file.close();
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        BinaryInput input(buffer);
        NodeTable nodes;
        if (!seekKeyword(input, data, "LS_Elements", path) || !readElements(input, path))
            return false;
        std::fprintf(stderr, "read nodes\n");
        if (!seekKeyword(input, data, "LS_Nodes", path) || !readNodes(input, path, nodes))
            return false;
        std::fprintf(stderr, "read region info\n");
        if (!seekKeyword(input, data, "LS_SctRegions", path) || !readRegions(input, path, group))
            return false;
        elementTypes = std::vector<int>();
        elementNodes = std::vector<int>();
        return compactPendingCells(group, nodes);
    }, outOfMemoryLowerCaseText);
}

bool ScTetraReader::seekKeyword(BinaryInput& input, const QByteArray& data, const char* keyword, const QString& path)
{
    const int at = data.indexOf(keyword, int(input.position()));
    if (at < 0 || at + keywordField > data.size() || !input.seek(at + keywordField)) {
        reportError(QString("%1 has no %2 section.").arg(path, keyword));
        return false;
    }
    return true;
}

bool ScTetraReader::readElements(BinaryInput& input, const QString& path)
{
    std::vector<qint32> header;
    if (!readHeader(input, header, 23, 7)) {
        reportError(truncatedMessage(path, "LS_Elements"));
        return false;
    }
    const qint64 count = header[15];
    std::fprintf(stderr, "read elements %lld\n", count);
    // Each element takes a type and four node numbers at least.
    if (count < 0 || count > input.size() / 20) {
        reportError(QString("%1 cannot hold the %2 elements it announces.").arg(path).arg(count));
        return false;
    }
    try {
        elementTypes.assign(size_t(count), 0);
        elementNodes.assign(size_t(8 * count), 0);
    } catch (const std::bad_alloc&) {
        reportError("Not enough memory");
        return false;
    }
    for (qint64 e = 0; e < count; ++e) {
        qint32 type = 0;
        if (!input.read(type)) {
            reportError(truncatedMessage(path, "LS_Elements"));
            return false;
        }
        // A value that is no type closes a record: the next record's length, then the type.
        if (!kindOf(type)) {
            std::printf("\nunsupported element[%lld] = %d", e, type);
            if (!input.skip(4) || !input.read(type)) {
                reportError(truncatedMessage(path, "LS_Elements"));
                return false;
            }
        }
        if (!kindOf(type)) {
            reportError(QString("Element %1 of %2 has the unknown type %3.").arg(e).arg(path).arg(type));
            return false;
        }
        elementTypes[size_t(e)] = type;
    }
    std::vector<qint32> frame;
    if (!readHeader(input, frame, 15)) {
        reportError(truncatedMessage(path, "LS_Elements"));
        return false;
    }
    RecordInts nodeNumbers(input, frame[14]);
    for (qint64 e = 0; e < count; ++e) {
        for (int n = 0; n < kindOf(elementTypes[size_t(e)])->nodeCount; ++n) {
            qint32 node = 0;
            if (!nodeNumbers.next(node)) {
                reportError(truncatedMessage(path, "LS_Elements"));
                return false;
            }
            elementNodes[size_t(8 * e + n)] = node;
        }
    }
    return true;
}

bool ScTetraReader::readNodes(BinaryInput& input, const QString& path, NodeTable& nodes)
{
    std::vector<qint32> header;
    if (!readHeader(input, header, 23)) {
        reportError(truncatedMessage(path, "LS_Nodes"));
        return false;
    }
    const qint64 count = header[15];
    realSize = header[18] == 4 ? 4 : 8;
    if (count < 0 || count > input.size() / (3 * realSize)) {
        reportError(QString("%1 cannot hold the %2 nodes it announces.").arg(path).arg(count));
        return false;
    }
    // Node numbers beyond the nodes are brought to the nearest node.
    for (size_t i = 0; i < elementNodes.size(); ++i) {
        int& node = elementNodes[i];
        const int changed = node >= count ? int(count - 1) : node < 0 ? 0 : node;
        if (changed != node) {
            std::fprintf(stderr, "\nElement[%zu] = %d, changed to %d", i / 8, node, changed);
            node = changed;
        }
    }
    if (!allocateNodeTable(nodes, count))
        return false;
    for (int axis = 0; axis < 3; ++axis) {
        QByteArray values;
        if ((axis > 0 && !input.skip(frameGap)) || !input.readBytes(values, count * realSize)) {
            reportError(truncatedMessage(path, "LS_Nodes"));
            return false;
        }
        for (qint64 n = 0; n < count; ++n) {
            const char* at = values.constData() + n * realSize;
            g_nodeCoords[3 * n + axis] =
                realSize == 4 ? double(valueAt<float>(at, input.byteSwap)) : valueAt<double>(at, input.byteSwap);
        }
    }
    return true;
}

bool ScTetraReader::readRegions(BinaryInput& input, const QString& path, RegionGroup& group)
{
    std::vector<qint32> header;
    if (!readHeader(input, header, 24)) {
        reportError(truncatedMessage(path, "LS_SctRegions"));
        return false;
    }
    const qint64 count = header[15];
    const qint64 nameLength = header[23];
    std::fprintf(stderr, "numRegions = %lld\n", count);
    // Each record takes its frames, its name and fifteen ints at least.
    if (count < 0 || nameLength < 0 || nameLength > input.size() || count > input.size() / (2 * frameGap + 60)) {
        reportError(QString("%1 cannot hold the %2 regions it announces.").arg(path).arg(count));
        return false;
    }
    const qint64 elementCount = qint64(elementTypes.size());
    for (qint64 r = 0; r < count; ++r) {
        QByteArray name;
        std::vector<qint32> numbers;
        if (!input.skip(frameGap) || !input.readBytes(name, nameLength) || !readHeader(input, numbers, 15)) {
            reportError(truncatedMessage(path, "LS_SctRegions"));
            return false;
        }
        const int zero = name.indexOf('\0');
        name = name.left(std::min(zero < 0 ? name.size() : zero, int(std::max<qint64>(nameLength - 1, 0))));
        std::fprintf(stderr, "namestr = %s\n", name.constData());
        for (std::size_t i = 0; i < numbers.size(); ++i)
            std::fprintf(stderr, "inum%zu = %d\n", i, numbers[i]);
        const qint64 entries = numbers[11];
        std::fprintf(stderr, "numElementsInRegion = %lld\n", entries);
        QByteArray elementBytes;
        QByteArray faceBytes;
        if (entries < 0 || !input.readBytes(elementBytes, 4 * entries) || !input.skip(frameGap)
            || !input.readBytes(faceBytes, 4 * entries)) {
            reportError(truncatedMessage(path, "LS_SctRegions"));
            return false;
        }
        auto region = std::make_unique<Region>();
        region->name = QString::fromLatin1(name).simplified();
        for (qint64 j = 0; j < entries; ++j) {
            const qint32 element = valueAt<qint32>(elementBytes.constData() + 4 * j, input.byteSwap);
            const qint32 face = valueAt<qint32>(faceBytes.constData() + 4 * j, input.byteSwap);
            if (element < 0 || element >= elementCount) {
                reportError(QString("Region \"%1\" of %2 lists element %3 of the file's %4.")
                                .arg(region->name, path)
                                .arg(element)
                                .arg(elementCount));
                return false;
            }
            const ElementKind& kind = *kindOf(elementTypes[size_t(element)]);
            const int* nodes = &elementNodes[size_t(8 * element)];
            auto addFace = [&](int f) {
                const std::vector<int>& corners = kind.faces[size_t(f)];
                region->pendingCells.push_back(int(corners.size()));
                for (int c : corners)
                    region->pendingCells.push_back(nodes[c]);
                ++region->pendingCellCount;
            };
            if (face == -1) {
                region->visible = false;
                for (int f : kind.wholeOrder)
                    addFace(f);
            } else if (face >= 0 && face < int(kind.faces.size())) {
                addFace(face);
            }
        }
        group.regions.push_back(region.release());
    }
    return true;
}
