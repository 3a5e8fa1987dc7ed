#include "importers/FluentMeshReader.h"

#include "importers/ByteOrder.h"
#include "regions/Region.h"
#include "regions/VectorHelpers.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr size_t maxZones = 10000;
// Larger numbers name nothing a file can hold; they also keep node numbers within an int.
constexpr qint64 largestNumber = 0x7fffffff;
constexpr int largestFaceNodes = 13;
// A face record holds at most the count, 13 nodes and two cells.
constexpr int maxFaceValues = largestFaceNodes + 3;

// The zone name list: its fields are "zid" and "name", each key followed by one separator
// before its value, and the list ends at its marker.
constexpr std::string_view zoneIdKey = "zid";
constexpr std::string_view zoneNameKey = "name";
constexpr std::string_view zoneListEnd = "#f #f";
// "(45 (" or "(39 (", the opening of a zone section before its zone number.
constexpr size_t zoneSectionOpening = 5;

// Stops a read; an empty text means the message has been shown already.
struct ReadStopped
{
    QString message;
};

bool startsWith(std::string_view line, std::string_view prefix)
{
    return line.substr(0, prefix.size()) == prefix;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view nextWord(std::string_view& text)
{
    size_t start = 0;
    while (start < text.size() && isBlank(text[start]))
        ++start;
    size_t end = start;
    while (end < text.size() && !isBlank(text[end]))
        ++end;
    const std::string_view word = text.substr(start, end - start);
    text.remove_prefix(end);
    return word;
}

// Reads up to capacity numbers of the base from the words of the line; the count read, or
// -1 when a word is no number.
int scanIntegers(std::string_view line, qint64* values, int capacity, int base)
{
    int count = 0;
    for (std::string_view word = nextWord(line); !word.empty() && count < capacity; word = nextWord(line)) {
        qint64 value = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
        if (error != std::errc() || end != word.data() + word.size() || value < 0 || value > largestNumber)
            return -1;
        values[count++] = value;
    }
    return count;
}

bool scanReals(std::string_view line, double* values, int count)
{
    for (int i = 0; i < count; ++i) {
        std::string_view word = nextWord(line);
        if (!word.empty() && word[0] == '+')
            word.remove_prefix(1);
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), values[i]);
        if (word.empty() || error != std::errc() || end != word.data() + word.size())
            return false;
    }
    return true;
}

// A file node number as a pending-cell entry; numbers below 1 give -1, which the
// compaction rejects.
int pendingNode(qint64 nodeNumber)
{
    return nodeNumber > 0 ? int(nodeNumber - 1) : -1;
}

QString text(std::string_view view)
{
    return QString::fromLatin1(view.data(), int(view.size()));
}

} // namespace

bool FluentMeshReader::read(const QString& path)
{
    QFile file(path);
    if (!openFile(file))
        return false;
    filePath = path;
    size = file.size();
    if (size > 0) {
        data = reinterpret_cast<const char*>(file.map(0, size));
        if (!data) {
            reportError("Unable to open file: " + path);
            return false;
        }
    }
    group = std::make_unique<RegionGroup>();
    group->name = groupNameFromPath(path);
    try {
        if (isTwoDimensional())
            read2d();
        else
            read3d();
    } catch (const ReadStopped& stop) {
        if (!stop.message.isEmpty())
            reportError(stop.message);
        return false;
    } catch (const std::bad_alloc&) {
        reportError(outOfMemoryText);
        return false;
    }
    return appendGroup(std::move(group), path);
}

FluentMeshReader::SectionClass FluentMeshReader::classifySection(std::string_view line)
{
    if (line.empty())
        return SectionClass::Other;
    if (startsWith(line, "(4 (")) {
        qint64 numbers[2];
        if (scanIntegers(line.substr(4, line.find(')') - 4), numbers, 2, 10) == 2) {
            const bool fileBigEndian = numbers[1] == 1;
            byteSwap = fileBigEndian != (Q_BYTE_ORDER == Q_BIG_ENDIAN);
        }
    }
    const struct {
        const char* prefix;
        SectionClass kind;
        bool binaryValues;
        bool doubles;
    } sections[] = {
        {"(2013", SectionClass::Faces, true, false}, {"(3013", SectionClass::Faces, true, true},
        {"(2012", SectionClass::Cells, true, false}, {"(3012", SectionClass::Cells, true, true},
        {"(2010", SectionClass::Nodes, true, false}, {"(3010", SectionClass::Nodes, true, true},
        {"(10", SectionClass::Nodes, false, false},  {"(13", SectionClass::Faces, false, false},
        {"(12", SectionClass::Cells, false, false},
    };
    for (const auto& section : sections) {
        if (!startsWith(line, section.prefix))
            continue;
        binaryBody = section.binaryValues;
        if (binaryBody) {
            binary = true;
            doublePrecision = section.doubles;
        }
        return section.kind;
    }
    if (startsWith(line, "(45") || startsWith(line, "(39 "))
        return SectionClass::Zone;
    int index = 0;
    const auto [end, error] = std::from_chars(line.data() + 1, line.data() + line.size(), index);
    if (line[0] == '(' && error == std::errc() && end != line.data() + 1 && index >= 2001 && index <= 4999)
        return SectionClass::OtherBinary;
    return SectionClass::Other;
}

bool FluentMeshReader::isTwoDimensional()
{
    bool twoDimensional = false;
    while (!atEnd()) {
        const qint64 start = position;
        const std::string_view line = readLine();
        if (isTextSection(line)) {
            skipTextSection(start);
            continue;
        }
        if (startsWith(line, "(2 ")) {
            qint64 numbers[2];
            twoDimensional = scanIntegers(line.substr(1, 3), numbers, 2, 10) == 2 && numbers[1] == 2;
            break;
        }
        if (startsWith(line, "(10 "))
            break;
    }
    position = 0;
    return twoDimensional;
}

void FluentMeshReader::readSections(int dimension)
{
    while (!atEnd()) {
        const qint64 start = position;
        const std::string_view line = readHeaderLine();
        if (isTextSection(line)) {
            skipTextSection(start);
            continue;
        }
        if (startsWith(line, "(cx-surface-list"))
            readZoneNames(line);
        switch (classifySection(line)) {
        case SectionClass::Nodes: {
            const SectionHeader header = readHeader(line);
            if (header.zone == 0)
                declareNodes(header, dimension);
            else if (header.hasBody)
                readNodes(header, dimension);
            break;
        }
        case SectionClass::Faces: {
            const SectionHeader header = readHeader(line);
            if (header.zone != 0 && !header.hasBody)
                break;
            if (dimension == 2) {
                if (header.zone == 0)
                    declareFaces2d(header);
                else
                    readFaces2d(header);
            } else if (header.zone != 0 && header.type <= 1000) {
                if (header.type == 2) {
                    skipBodyOpening(header);
                    skipFaceSection(header.count(), header.furtherType);
                } else {
                    readFaces3d(header, *zoneRegion(header.zone));
                }
            }
            break;
        }
        case SectionClass::Cells: {
            const SectionHeader header = readHeader(line);
            // Only a cell zone of mixed elements lists the element type of each cell.
            if (header.zone != 0 && header.hasBody && header.numbers == 5 && header.furtherType == 0)
                skipCellTypes(header);
            break;
        }
        case SectionClass::Zone:
            takeZoneName(line);
            break;
        case SectionClass::OtherBinary:
            if (binary)
                skipBinarySection();
            break;
        case SectionClass::Other:
            break;
        }
    }
    if (nodes.size() == 0)
        throw ReadStopped{"Fluent file is corrupt or contains no data."};
}

void FluentMeshReader::read3d()
{
    zoneNames.clear();
    zoneIds.clear();
    readSections(3);
    renameZones();
    if (!compactPendingCells(*group, nodes))
        throw ReadStopped{};
}

void FluentMeshReader::read2d()
{
    readSections(2);
    const std::vector<int> cells = assembleCells2d();
    QHash<int, Region*> regionOfZone;
    size_t at = 0;
    for (size_t cell = 1; at < cells.size(); ++cell) {
        const int n = cells[at];
        if (n > 0 && cellZone[cell] != 0) {
            Region*& region = regionOfZone[cellZone[cell]];
            if (!region) {
                auto made = std::make_unique<Region>();
                made->id = cellZone[cell];
                made->name = QString::number(made->id);
                group->regions.push_back(made.get());
                region = made.release();
            }
            region->pendingCells.push_back(n);
            for (int v = 1; v <= n; ++v)
                region->pendingCells.push_back(cells[at + v] - 1);
            ++region->pendingCellCount;
        }
        at += n + 1;
    }
    edges = std::vector<Edge>();
    cellZone = std::vector<int>();
    renameZones();
    if (!compactPendingCells(*group, nodes))
        throw ReadStopped{};
}

std::vector<int> FluentMeshReader::assembleCells2d() const
{
    qint64 largestCell = 0;
    for (const Edge& edge : edges)
        largestCell = std::max({largestCell, edge.cell0, edge.cell1});

    // Each cell keeps the nodes of at most four of its edges.
    std::vector<std::array<qint64, 8>> cellNodes(largestCell + 1);
    std::vector<unsigned char> nodeCount(largestCell + 1, 0);
    for (const Edge& edge : edges) {
        for (const qint64 node : {edge.node0, edge.node1})
            if (node < 1 || node > nodes.size())
                fail(QString("has a face whose node %1 lies outside its %2 nodes.").arg(node).arg(nodes.size()));
        for (const qint64 cell : {edge.cell0, edge.cell1}) {
            if (cell == 0 || nodeCount[cell] > 6)
                continue;
            cellNodes[cell][nodeCount[cell]++] = edge.node0;
            cellNodes[cell][nodeCount[cell]++] = edge.node1;
        }
    }

    std::vector<int> cells;
    cells.reserve(5 * largestCell);
    for (qint64 cell = 1; cell <= largestCell; ++cell) {
        qint64 corner[8];
        int corners = 0;
        for (int i = 0; i < nodeCount[cell]; ++i) {
            const qint64 node = cellNodes[cell][i];
            if (std::find(corner, corner + corners, node) == corner + corners)
                corner[corners++] = node;
        }
        if (corners < 3) {
            cells.push_back(0);
            continue;
        }
        if (corners == 3) {
            cells.insert(cells.end(), {3, int(corner[0]), int(corner[1]), int(corner[2])});
            continue;
        }
        // Edges come in any order: of the two ways to close a, b, c, d, take the one whose
        // c - b runs along d - a rather than across it.
        const double* a = nodes.node(corner[0] - 1);
        const double* b = nodes.node(corner[1] - 1);
        const double* c = nodes.node(corner[2] - 1);
        const double* d = nodes.node(corner[3] - 1);
        const double cb[3] = {c[0] - b[0], c[1] - b[1], 0.0};
        const double da[3] = {d[0] - a[0], d[1] - a[1], 0.0};
        const double ca[3] = {c[0] - a[0], c[1] - a[1], 0.0};
        const double db[3] = {d[0] - b[0], d[1] - b[1], 0.0};
        double angle1 = 0.0;
        double angle2 = 0.0;
        angleBetweenVectors(cb, da, angle1);
        angleBetweenVectors(ca, db, angle2);
        if (angle1 > angle2)
            std::swap(corner[2], corner[3]);
        cells.insert(cells.end(), {4, int(corner[0]), int(corner[1]), int(corner[2]), int(corner[3])});
    }
    return cells;
}

void FluentMeshReader::readZoneNames(std::string_view line)
{
    zoneNames.clear();
    zoneIds.clear();
    const qint64 start = line.data() - data;
    std::string_view block(data + start, size_t(size - start));
    const qint64 end = sectionEnd(start);
    if (end >= 0)
        block = block.substr(0, size_t(end - start));
    const size_t marker = block.find(zoneListEnd);
    if (marker != std::string_view::npos)
        block = block.substr(0, marker);
    else if (end < 0)
        fail("ends inside its list of zone names.");
    // What follows the list, or the marker of one that never closes, belongs to the section
    // loop again.
    position = end >= 0 ? end : start + qint64(marker + zoneListEnd.size());
    // Each field ends at its ")"; a name is taken whole before the next "zid" is looked for,
    // so every byte of the list is looked at once, however its fields are damaged.
    for (size_t zid = block.find(zoneIdKey); zid != std::string_view::npos;) {
        const size_t idStart = std::min(block.size(), zid + zoneIdKey.size() + 1);
        const size_t name = block.find(zoneNameKey, idStart);
        if (name == std::string_view::npos)
            break;
        const std::string_view id = block.substr(idStart, name - idStart);
        const size_t nameStart = std::min(block.size(), name + zoneNameKey.size() + 1);
        const size_t nameEnd = std::min(block.find(')', nameStart), block.size());
        const std::string_view zoneName = block.substr(nameStart, nameEnd - nameStart);
        if (zoneNames.size() < maxZones) {
            zoneIds.push_back(text(id.substr(0, id.find(')'))).trimmed().toInt());
            zoneNames.push_back(text(zoneName));
        }
        zid = block.find(zoneIdKey, nameEnd);
    }
}

void FluentMeshReader::skipBinarySection()
{
    static const char marker[] = "EndofBinarySection";
    size_t matched = 0;
    while (!atEnd()) {
        const char c = data[position++];
        if (isBlank(c))
            continue;
        matched = c == marker[matched] ? matched + 1 : (c == marker[0] ? 1 : 0);
        if (matched == sizeof(marker) - 1)
            return;
    }
    fail("ends inside a binary section.");
}

void FluentMeshReader::skipFaceSection(qint64 count, qint64 faceType)
{
    checkCount(count, 8, "faces");
    if (!binaryBody) {
        for (qint64 i = 0; i < count; ++i)
            readRecordLine("face");
        return;
    }
    // The fixed records of a face type; mixed faces take at least the room of a triangle.
    const qint64 recordBytes = faceType == 2 ? 16 : faceType == 4 ? 24 : 20;
    need(count * recordBytes);
    position += count * recordBytes;
    skipBinarySection();
}

FluentMeshReader::SectionHeader FluentMeshReader::readHeader(std::string_view line) const
{
    SectionHeader header;
    size_t at = 1;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9')
        ++at;
    while (at < line.size() && isBlank(line[at]))
        ++at;
    const size_t close = line.find(')', at);
    qint64 values[5] = {0, 0, 0, 0, 0};
    const int count = at < line.size() && line[at] == '(' && close != std::string_view::npos
        ? scanIntegers(line.substr(at + 1, close - at - 1), values, 5, 16)
        : -1;
    if (count < 3)
        fail("has a section header that cannot be read: " + text(line));
    header.numbers = count;
    size_t after = close + 1;
    while (after < line.size() && isBlank(line[after]))
        ++after;
    header.hasBody = after >= line.size() || line[after] != ')';
    header.zone = values[0];
    header.first = values[1];
    header.last = values[2];
    header.type = values[3];
    header.furtherType = values[4];
    header.bodyOnSameLine = line.substr(line.size() >= 3 ? line.size() - 3 : 0).find('(') != std::string_view::npos;
    return header;
}

void FluentMeshReader::declareNodes(const SectionHeader& header, int dimension)
{
    if (nodesDeclared)
        fail("declares its nodes twice.");
    // The shortest node record is a digit and a blank per coordinate.
    checkCount(header.last, 2 * dimension, "nodes");
    if (!allocateNodeTable(nodes, header.last))
        throw ReadStopped{};
    nodesDeclared = true;
    for (qint64 i = 0; i < header.last; ++i)
        nodes.set(i, 0.0, 0.0, 0.0);
}

void FluentMeshReader::readNodes(const SectionHeader& header, int dimension)
{
    if (header.first < 1 || header.first > header.last || header.last > nodes.size())
        fail(QString("has nodes %1 to %2 outside its %3 declared nodes.")
                 .arg(header.first)
                 .arg(header.last)
                 .arg(nodes.size()));
    skipBodyOpening(header);
    if (binaryBody)
        need(header.count() * dimension * (doublePrecision ? 8 : 4));
    for (qint64 node = header.first - 1; node < header.last; ++node) {
        double xyz[3] = {0.0, 0.0, 0.0};
        if (binaryBody) {
            for (int i = 0; i < dimension; ++i)
                xyz[i] = readReal();
        } else {
            const std::string_view line = readRecordLine("node");
            if (!scanReals(line, xyz, dimension))
                fail("has a node line that cannot be read: " + text(line));
        }
        nodes.set(node, xyz[0], xyz[1], xyz[2]);
    }
}

void FluentMeshReader::readFaces3d(const SectionHeader& header, Region& region)
{
    const qint64 faceType = header.furtherType;
    if (faceType != 0 && faceType != 3 && faceType != 4 && faceType != 5) {
        if (binaryBody)
            skipBinarySection();
        return;
    }
    const qint64 count = header.count();
    checkCount(count, 8, "faces");
    skipBodyOpening(header);
    std::vector<int>& cells = region.pendingCells;
    const int fixedNodes = faceType == 0 || faceType == 5 ? 0 : int(faceType);
    if (fixedNodes)
        cells.reserve(cells.size() + count * (fixedNodes + 1));
    qint64 values[maxFaceValues];
    for (qint64 face = 0; face < count; ++face) {
        qint64 n = fixedNodes;
        if (binaryBody) {
            if (!fixedNodes) {
                n = readInt32();
                if (n < 0 || n > largestNumber)
                    fail(QString("has a face of %1 nodes.").arg(n));
                need((n + 2) * 4);
                if (n == 0 || n > largestFaceNodes) {
                    std::fprintf(stderr, "\n(binary) face with %lld nodes not currently supported", n);
                    position += (n + 2) * 4;
                    continue;
                }
            }
            for (int v = 0; v < n + 2; ++v)
                values[v] = readInt32();
        } else {
            const std::string_view line = readRecordLine("face");
            const int read = scanIntegers(line, values, maxFaceValues, 16);
            if (!fixedNodes && read > 0) {
                n = values[0];
                if (n < 3 || n > largestFaceNodes) {
                    std::fprintf(stderr, "\nface with %lld nodes not currently supported %s", n, qPrintable(text(line)));
                    continue;
                }
                std::memmove(values, values + 1, sizeof(qint64) * (maxFaceValues - 1));
            }
            if (read < n + (fixedNodes ? 2 : 3))
                fail("has a face line that cannot be read: " + text(line));
        }
        cells.push_back(int(n));
        for (int v = 0; v < n; ++v)
            cells.push_back(pendingNode(values[v]));
        ++region.pendingCellCount;
    }
    region.pendingCellLength = int(cells.size());
}

void FluentMeshReader::declareFaces2d(const SectionHeader& header)
{
    if (declaredFaces >= 0)
        fail("declares its faces twice.");
    checkCount(header.last, 8, "faces");
    declaredFaces = header.last;
    edges.reserve(declaredFaces);
    cellZone.assign(declaredFaces + 1, 0);
}

void FluentMeshReader::readFaces2d(const SectionHeader& header)
{
    const qint64 faceType = header.furtherType;
    if (faceType != 0 && faceType != 2) {
        if (binaryBody)
            skipBinarySection();
        return;
    }
    if (declaredFaces < 0)
        fail("has faces before their declaration.");
    const qint64 count = header.count();
    checkCount(count, 8, "faces");
    skipBodyOpening(header);
    qint64 values[maxFaceValues];
    for (qint64 face = 0; face < count; ++face) {
        if (binaryBody) {
            qint64 n = 2;
            if (faceType == 0) {
                n = readInt32();
                if (n < 0 || n > largestNumber)
                    fail(QString("has a face of %1 nodes.").arg(n));
                need((n + 2) * 4);
            }
            for (qint64 v = 0; v < n; ++v) {
                const qint64 node = readInt32();
                if (v < 2)
                    values[v] = node;
            }
            values[2] = readInt32();
            values[3] = readInt32();
            if (n < 2) {
                std::fprintf(stderr, "\n(binary) face with %lld nodes not currently supported", n);
                continue;
            }
        } else {
            const std::string_view line = readRecordLine("face");
            const int read = scanIntegers(line, values, maxFaceValues, 16);
            if (faceType == 0 && read > 0) {
                if (values[0] != 2) {
                    std::fprintf(stderr, "\nface with %lld nodes not currently supported %s", values[0],
                                 qPrintable(text(line)));
                    continue;
                }
                std::memmove(values, values + 1, sizeof(qint64) * (maxFaceValues - 1));
            }
            if (read < (faceType == 0 ? 5 : 4))
                fail("has a face line that cannot be read: " + text(line));
        }
        storeEdge(header, values);
    }
}

void FluentMeshReader::storeEdge(const SectionHeader& header, const qint64* values)
{
    if (qint64(edges.size()) >= declaredFaces)
        fail(QString("holds more than its %1 declared faces.").arg(declaredFaces));
    const Edge edge{values[0], values[1], values[2], values[3]};
    for (const qint64 cell : {edge.cell0, edge.cell1})
        if (cell < 0 || cell > declaredFaces)
            fail(QString("has a face whose cell %1 lies beyond its %2 declared faces.").arg(cell).arg(declaredFaces));
    edges.push_back(edge);
    if (header.type == 2) {
        cellZone[edge.cell0] = int(header.zone);
        cellZone[edge.cell1] = int(header.zone);
    }
}

void FluentMeshReader::skipCellTypes(const SectionHeader& header)
{
    const qint64 count = header.count();
    checkCount(count, 2, "cells");
    skipBodyOpening(header);
    if (binaryBody) {
        need(count * 4);
        position += count * 4;
        return;
    }
    for (qint64 cell = 0; cell < count; ++cell) {
        while (!atEnd() && isBlank(data[position]))
            ++position;
        const char* start = data + position;
        int type = 0;
        const auto [end, error] = std::from_chars(start, data + size, type);
        if (error != std::errc())
            fail(atEnd() ? QString("ends inside a cell section.") : QString("has a cell type that cannot be read."));
        position = end - data;
    }
}

void FluentMeshReader::takeZoneName(std::string_view line)
{
    std::string_view words = line.substr(std::min(zoneSectionOpening, line.size()));
    const size_t close = words.find(')');
    if (close == std::string_view::npos)
        fail("has a zone section that cannot be read: " + text(line));
    words = words.substr(0, close);
    const std::string_view zone = nextWord(words);
    nextWord(words);
    const std::string_view name = nextWord(words);
    if (!name.empty())
        zoneSectionNames.emplace_back(text(zone), text(name));
}

void FluentMeshReader::renameZones()
{
    // Regions named by the zone name list keep their names: only those still named by
    // their zone number are found.
    for (const auto& [zone, name] : zoneSectionNames)
        if (Region* region = group->findRegion(zone))
            region->name = name;
}

bool FluentMeshReader::isTextSection(std::string_view line)
{
    return line.size() >= 3 && line[0] == '(' && (line[1] == '0' || line[1] == '1') && (line[2] < '0' || line[2] > '9');
}

qint64 FluentMeshReader::sectionEnd(qint64 start)
{
    // Once a section has run to the end of the file unclosed, the file's parentheses are known
    // not to balance: later sections are not searched to the end again, which on a file of
    // many unclosed sections would take time of the square of its size.
    if (unclosedSection >= 0 && start >= unclosedSection)
        return -1;
    int depth = 0;
    bool quoted = false;
    for (qint64 at = start; at < size; ++at) {
        const char c = data[at];
        if (quoted) {
            if (c == '\\')
                ++at;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return at + 1;
        }
    }
    unclosedSection = start;
    return -1;
}

void FluentMeshReader::skipTextSection(qint64 start)
{
    position = sectionEnd(start);
    // A section that never closes is taken for its first line alone.
    if (position < 0) {
        position = start;
        readLine();
    }
}

void FluentMeshReader::skipBodyOpening(const SectionHeader& header)
{
    if (header.bodyOnSameLine)
        return;
    if (!binaryBody) {
        readRecordLine("section");
        return;
    }
    while (!atEnd() && isBlank(data[position]))
        ++position;
    need(1);
    ++position;
}

Region* FluentMeshReader::zoneRegion(qint64 zone)
{
    Region* last = nullptr;
    auto append = [&](const QString& name) {
        auto region = std::make_unique<Region>();
        region->name = name;
        region->id = int(zone);
        group->regions.push_back(region.get());
        last = region.release();
    };
    for (size_t i = 0; i < zoneIds.size(); ++i)
        if (zoneIds[i] == zone)
            append(zoneNames[i]);
    if (!last)
        append(QString::number(zone));
    return last;
}

void FluentMeshReader::checkCount(qint64 count, qint64 leastBytes, const char* what) const
{
    if (count < 0 || count > (size - position) / leastBytes)
        fail(QString("announces %1 %2, more than the rest of the file can hold.").arg(count).arg(what));
}

std::string_view FluentMeshReader::readLine()
{
    const char* start = data + position;
    const void* end = std::memchr(start, '\n', size_t(size - position));
    const qint64 length = end ? static_cast<const char*>(end) - start : size - position;
    position += length + (end ? 1 : 0);
    std::string_view line(start, size_t(length));
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

std::string_view FluentMeshReader::readHeaderLine()
{
    std::string_view line = readLine();
    if (line.size() < 2 || line[0] != '(' || line[1] < '0' || line[1] > '9')
        return line;
    // A binary body follows its opening "(" on the same line, so the header ends there.
    const size_t open = line.find('(', 1);
    const size_t close = open == std::string_view::npos ? open : line.find(')', open);
    if (close == std::string_view::npos)
        return line;
    size_t body = close + 1;
    while (body < line.size() && isBlank(line[body]))
        ++body;
    if (body >= line.size() || line[body] != '(')
        return line;
    position = (line.data() - data) + qint64(body) + 1;
    return line.substr(0, body + 1);
}

std::string_view FluentMeshReader::readRecordLine(const char* section)
{
    while (!atEnd()) {
        const std::string_view line = readLine();
        std::string_view rest = line;
        if (!nextWord(rest).empty())
            return line;
    }
    fail(QString("ends inside a %1 section.").arg(section));
}

template <class T>
T FluentMeshReader::readValue()
{
    need(sizeof(T));
    T value;
    std::memcpy(&value, data + position, sizeof(T));
    position += sizeof(T);
    if (byteSwap)
        reverseBytes(&value, sizeof(T));
    return value;
}

qint64 FluentMeshReader::readInt32()
{
    return readValue<qint32>();
}

double FluentMeshReader::readReal()
{
    return doublePrecision ? readValue<double>() : readValue<float>();
}

void FluentMeshReader::need(qint64 bytes) const
{
    if (bytes < 0 || bytes > size - position)
        fail("ends inside a binary section.");
}

void FluentMeshReader::fail(const QString& what) const
{
    throw ReadStopped{filePath + QChar(32) + what};
}
