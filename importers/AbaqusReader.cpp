#include "importers/AbaqusReader.h"

#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <QFile>
#include <QMap>

#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>

namespace {

// Face corners are 1-based positions in the element's node list.
using Face = std::vector<int>;

struct ElementKind
{
    std::vector<const char*> names;
    // The leading nodes the faces use: quadratic elements give the faces of their linear twin.
    int cornerCount;
    std::vector<Face> faces;
};

const std::vector<Face> tetrahedronFaces = {{1, 2, 4}, {2, 3, 4}, {3, 1, 4}, {1, 3, 2}};
const std::vector<Face> wedgeFaces = {{1, 3, 2}, {4, 5, 6}, {1, 2, 5, 4}, {2, 3, 6, 5}, {3, 1, 4, 6}};
const std::vector<Face> hexahedronFaces = {{1, 4, 3, 2}, {1, 2, 6, 5}, {1, 5, 8, 4},
                                           {2, 3, 7, 6}, {3, 4, 8, 7}, {5, 6, 7, 8}};

// Indexed by kind; kind 0 stands for every type not listed and gives nothing. Kind 4 (8- and
// 9-node quadrilaterals) is known but gives no faces. A type matches the first name it starts
// with, in this order, so suffixes such as "R" or "H" keep their family.
const ElementKind elementKinds[] = {
    {{}, 0, {}},
    {{"CPE3", "CPS3", "CPEG3", "DC2D3", "AC2D3", "M3D3", "R3D3", "SFM3D3", "F3D3", "STRI3", "S3", "DS3"}, 3, {{1, 2, 3}}},
    {{"CPE4", "CPS4", "CPEG4", "DC2D4", "AC2D4", "M3D4", "R3D4", "SFM3D4", "F3D4", "DCC2D4", "S4", "DS4", "CAX4"},
     4,
     {{1, 2, 3, 4}}},
    {{"CPE6", "CPS6", "CPEG6", "DC2D6", "AC2D6", "M3D6", "SFM3D6", "STRI65", "DS6"}, 3, {{1, 2, 3}}},
    {{"CPE8", "CPS8", "CPEG8", "DC2D8", "AC2D8", "M3D8", "SFM3D8", "M3D9", "S8", "S9", "DS8"}, 0, {}},
    {{"C3D4", "DC3D4", "AC3D4"}, 4, tetrahedronFaces},
    {{"C3D6", "DC3D6", "AC3D6"}, 6, wedgeFaces},
    {{"C3D8", "DC3D8", "DCC3D8", "AC3D8"}, 8, hexahedronFaces},
    {{"C3D10", "DC3D10", "AC3D10"}, 4, tetrahedronFaces},
    {{"C3D15", "DC3D15", "AC3D15"}, 6, wedgeFaces},
    {{"C3D20", "C3D27", "DC3D20", "AC3D20"}, 8, hexahedronFaces},
};

// The integers one element of the kind adds to its region's pending cells.
int pendingLength(const ElementKind& kind)
{
    int length = 0;
    for (const Face& face : kind.faces)
        length += 1 + int(face.size());
    return length;
}

enum class Block { Ignored, System, Node, Element, Part, EndPart };

// The keyword of a keyword line in capitals with its blanks folded ("*Node Output" gives
// "*NODE OUTPUT"); Abaqus reads keywords in any letter case.
QByteArray keywordOf(const QByteArray& keywordLine)
{
    const int comma = keywordLine.indexOf(',');
    return keywordLine.left(comma < 0 ? keywordLine.size() : comma).simplified().toUpper();
}

Block blockOf(const QByteArray& keywordLine)
{
    const QByteArray keyword = keywordOf(keywordLine);
    if (keyword == "*SYSTEM")
        return Block::System;
    if (keyword == "*NODE")
        return Block::Node;
    if (keyword == "*ELEMENT")
        return Block::Element;
    if (keyword == "*PART")
        return Block::Part;
    if (keyword == "*END PART")
        return Block::EndPart;
    return Block::Ignored;
}

bool isKeyword(const QByteArray& line)
{
    return line.startsWith('*');
}

bool continues(const QByteArray& line)
{
    return line.trimmed().endsWith(',');
}

// The value of the keyword line's parameter (named in capitals; the line may write it in
// any case, with blanks around "="), as written; empty without one.
QByteArray parameter(const QByteArray& keywordLine, const char* name)
{
    const QList<QByteArray> pieces = keywordLine.split(',');
    for (int i = 1; i < pieces.size(); ++i) {
        const int equals = pieces[i].indexOf('=');
        if (equals > 0 && pieces[i].left(equals).trimmed().toUpper() == name)
            return pieces[i].mid(equals + 1).trimmed();
    }
    return QByteArray();
}

// The kind of an element type name, in capitals.
int kindOfType(const QByteArray& type)
{
    for (int kind = 1; kind < int(std::size(elementKinds)); ++kind) {
        for (const char* name : elementKinds[kind].names) {
            // The "DS" names take no suffix: DS4R is another element altogether.
            const bool exact = name[0] == 'D' && name[1] == 'S';
            if (exact ? type == name : type.startsWith(name))
                return kind;
        }
    }
    return 0;
}

// The decimal integers at the start of an element line, each followed by one separator
// character; reading stops at the first text that is no number.
void appendLineNumbers(const QByteArray& line, std::vector<qint64>& numbers)
{
    const int length = line.size();
    int at = 0;
    for (;;) {
        while (at < length && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        const bool negative = at < length && line[at] == '-';
        if (negative || (at < length && line[at] == '+'))
            ++at;
        if (at >= length || line[at] < '0' || line[at] > '9')
            return;
        qint64 value = 0;
        while (at < length && line[at] >= '0' && line[at] <= '9') {
            if (value <= std::numeric_limits<int>::max())
                value = 10 * value + (line[at] - '0');
            ++at;
        }
        numbers.push_back(negative ? -value : value);
        ++at;
    }
}

// The comma-separated number of a system line; a field the line lacks is 0.
double systemField(const QList<QByteArray>& fields, int index)
{
    return index < fields.size() ? fields[index].trimmed().toDouble() : 0.0;
}

using Vector = std::array<double, 3>;

Vector minus(const Vector& a, const Vector& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vector cross(const Vector& a, const Vector& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double length(const Vector& a)
{
    return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
}

// A local rectangular system: origin a, x axis towards b, x-y plane through c.
struct LocalSystem
{
    bool global = true;
    Vector origin{};
    Vector axes[3]{};

    // False when a, b and c lie in one line and so span no axes.
    bool set(const Vector& a, const Vector& b, const Vector& c)
    {
        const Vector x = minus(b, a);
        const Vector z = cross(x, minus(c, a));
        const Vector y = cross(z, x);
        const Vector axis[3] = {x, y, z};
        const double lengths[3] = {length(x), length(y), length(z)};
        if (!(lengths[2] > 1e-12 * lengths[0] * length(minus(c, a))))
            return false;
        global = false;
        origin = a;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                axes[i][j] = axis[i][j] / lengths[i];
        return true;
    }

    Vector toGlobal(const Vector& local) const
    {
        if (global)
            return local;
        Vector point = origin;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                point[j] += local[i] * axes[i][j];
        return point;
    }
};

// The deck's lines without their line ends, empty and comment lines left out; one line
// can be handed back to be read again.
class DeckLines
{
public:
    explicit DeckLines(QFile& givenFile)
        : file(givenFile)
    {
    }

    bool next(QByteArray& line)
    {
        if (heldBack) {
            heldBack = false;
            line = last;
            return true;
        }
        while (!file.atEnd()) {
            last = file.readLine();
            ++lineNumber;
            while (last.endsWith('\n') || last.endsWith('\r'))
                last.chop(1);
            if (!last.trimmed().isEmpty() && !last.startsWith("**")) {
                line = last;
                return true;
            }
        }
        return false;
    }

    void handBack() { heldBack = true; }
    qint64 number() const { return lineNumber; }

private:
    QFile& file;
    QByteArray last;
    bool heldBack = false;
    qint64 lineNumber = 0;
};

// One pass over the deck. The counting pass counts the node lines and creates and reserves
// the regions; the filling pass, which reads every line exactly as the counting pass did,
// stores the nodes and the faces.
class DeckPass
{
public:
    DeckPass(RegionGroup& givenGroup, NodeTable* nodeTable, std::function<void(const QString&)> report)
        : group(givenGroup)
        , nodes(nodeTable)
        , reportError(std::move(report))
    {
    }

    bool run(QFile& file, const QString& path);

    qint64 nodeLines = 0;
    // Elements left out because they use nodes no node line defines, and the line of the first.
    qint64 undefinedNodeElements = 0;
    qint64 firstUndefinedLine = 0;

private:
    bool filling() const { return nodes != nullptr; }
    void openBlock(const QByteArray& keywordLine);
    void takeSystem(const QByteArray& line, DeckLines& lines, const QString& path);
    bool takeNode(const QByteArray& line);
    bool takeElement(const QByteArray& line, DeckLines& lines, const QString& path);

    RegionGroup& group;
    NodeTable* nodes;
    std::function<void(const QString&)> reportError;

    Block block = Block::Ignored;
    int kind = 0;
    QString regionName;
    // The name of the part whose "*Part" ... "*End Part" block is being read, else empty.
    QString partName;
    // The region of the element block; the counting pass makes it at the block's first element.
    Region* region = nullptr;
    int elementBlocks = 0;
    bool firstNodeOfBlock = false;
    // The numbers of the element being read, kept to spare an allocation per element.
    std::vector<qint64> numbers;
    LocalSystem system;
    // Node key (the file's number plus nodeOffset) to node ordinal, in the filling pass.
    QMap<qint64, int> nodeIndex;
    // Decks of several parts number each part's nodes from 1 again: a node block whose first
    // number is already defined has its keys, and the element lines after it, moved past the
    // keys defined so far.
    qint64 nodeOffset = 0;
};

bool DeckPass::run(QFile& file, const QString& path)
{
    DeckLines lines(file);
    QByteArray line;
    while (lines.next(line)) {
        if (isKeyword(line)) {
            openBlock(line);
            continue;
        }
        switch (block) {
        case Block::System:
            takeSystem(line, lines, path);
            break;
        case Block::Node:
            if (!takeNode(line)) {
                reportError(QString("%1 changed while it was read.").arg(path));
                return false;
            }
            break;
        case Block::Element:
            if (!takeElement(line, lines, path))
                return false;
            break;
        case Block::Ignored:
        case Block::Part:
        case Block::EndPart:
            break;
        }
    }
    return true;
}

void DeckPass::openBlock(const QByteArray& keywordLine)
{
    block = blockOf(keywordLine);
    kind = 0;
    switch (block) {
    case Block::System:
        system = LocalSystem();
        break;
    case Block::Node:
        firstNodeOfBlock = true;
        break;
    case Block::Element: {
        ++elementBlocks;
        const QByteArray set = parameter(keywordLine, "ELSET");
        // Each part has sets of its own: Abaqus/CAE gives every part a set "All" of its elements.
        if (set.isEmpty())
            regionName = QString::number(elementBlocks);
        else if (partName.isEmpty())
            regionName = QString::fromLatin1(set);
        else
            regionName = partName + '.' + QString::fromLatin1(set);
        region = group.findRegion(regionName);
        kind = kindOfType(parameter(keywordLine, "TYPE").toUpper());
        break;
    }
    case Block::Part:
        partName = QString::fromLatin1(parameter(keywordLine, "NAME"));
        block = Block::Ignored;
        break;
    case Block::EndPart:
        partName.clear();
        block = Block::Ignored;
        break;
    case Block::Ignored:
        break;
    }
}

void DeckPass::takeSystem(const QByteArray& line, DeckLines& lines, const QString& path)
{
    const qint64 firstLine = lines.number();
    const QList<QByteArray> first = line.split(',');
    QList<QByteArray> second;
    QByteArray secondLine;
    if (lines.next(secondLine)) {
        if (isKeyword(secondLine))
            lines.handBack();
        else
            second = secondLine.split(',');
    }
    const Vector a = {systemField(first, 0), systemField(first, 1), systemField(first, 2)};
    const Vector b = {systemField(first, 3), systemField(first, 4), systemField(first, 5)};
    const Vector c = {systemField(second, 0), systemField(second, 1), systemField(second, 2)};
    if (filling() && !system.set(a, b, c))
        reportError(QString("The coordinate system on line %1 of %2 has its three points in one line; "
                            "the nodes after it keep their coordinates.")
                        .arg(firstLine)
                        .arg(path));
    block = Block::Ignored;
}

bool DeckPass::takeNode(const QByteArray& line)
{
    if (!filling()) {
        ++nodeLines;
        return true;
    }
    if (nodeLines >= nodes->size())
        return false;
    const QList<QByteArray> fields = line.split(',');
    const qint64 number = fields[0].trimmed().toInt();
    Vector local{};
    for (int i = 0; i < 3 && i + 1 < fields.size(); ++i)
        local[i] = parseFieldNumber(QString::fromLatin1(fields[i + 1]));
    const Vector point = system.toGlobal(local);
    nodes->set(nodeLines, point[0], point[1], point[2]);
    if (number > 0) {
        if (firstNodeOfBlock && nodeIndex.contains(number + nodeOffset))
            nodeOffset = nodeIndex.lastKey();
        nodeIndex[number + nodeOffset] = int(nodeLines);
    }
    firstNodeOfBlock = false;
    ++nodeLines;
    return true;
}

bool DeckPass::takeElement(const QByteArray& line, DeckLines& lines, const QString& path)
{
    const qint64 firstLine = lines.number();
    numbers.clear();
    appendLineNumbers(line, numbers);
    QByteArray continuation = line;
    while (continues(continuation) && lines.next(continuation)) {
        if (isKeyword(continuation)) {
            lines.handBack();
            break;
        }
        appendLineNumbers(continuation, numbers);
    }
    if (kind == 0)
        return true;

    const ElementKind& element = elementKinds[kind];
    // The element number, then the corners.
    if (qint64(numbers.size()) < 1 + element.cornerCount) {
        reportError(QString("Line %1 of %2 holds too few node numbers for its element.").arg(firstLine).arg(path));
        return false;
    }
    if (!filling()) {
        if (!region) {
            auto made = std::make_unique<Region>();
            made->name = regionName;
            group.regions.push_back(made.get());
            region = made.release();
        }
        const int length = pendingLength(element);
        if (region->pendingCellLength > std::numeric_limits<int>::max() - length) {
            reportError(QString("Region \"%1\" of %2 has more elements than can be read.").arg(regionName).arg(path));
            return false;
        }
        region->pendingCellLength += length;
        return true;
    }

    // Only a file changed between the passes has a block without its region here.
    if (!region)
        return true;
    int corners[8];
    for (int i = 0; i < element.cornerCount; ++i) {
        const qint64 number = numbers[i + 1];
        if (number < 1)
            return true;
        const auto found = nodeIndex.constFind(number + nodeOffset);
        if (found == nodeIndex.constEnd()) {
            if (undefinedNodeElements++ == 0)
                firstUndefinedLine = firstLine;
            return true;
        }
        corners[i] = found.value();
    }
    for (const Face& face : element.faces) {
        region->pendingCells.push_back(int(face.size()));
        for (int corner : face)
            region->pendingCells.push_back(corners[corner - 1]);
        region->pendingCellLength += 1 + int(face.size());
        ++region->pendingCellCount;
    }
    return true;
}

} // namespace

bool AbaqusReader::read(const QString& path)
{
    QFile file(path);
    if (!openFile(file))
        return false;
    return readGroup(path, [&](RegionGroup& group) {
        auto report = [this](const QString& text) { reportError(text); };
        DeckPass counting(group, nullptr, report);
        if (!counting.run(file, path))
            return false;
        if (counting.nodeLines > std::numeric_limits<int>::max()) {
            reportError(QString("%1 has more nodes than can be read.").arg(path));
            return false;
        }
        for (Region* region : group.regions) {
            region->pendingCells.reserve(size_t(region->pendingCellLength));
            region->pendingCellLength = 0;
        }
        NodeTable nodes;
        if (!allocateNodeTable(nodes, counting.nodeLines))
            return false;

        file.seek(0);
        DeckPass filling(group, &nodes, report);
        if (!filling.run(file, path))
            return false;
        file.close();
        reportUndefinedNodes(path, filling.undefinedNodeElements, filling.firstUndefinedLine);
        return compactPendingCells(group, nodes, SharedFaces::Removed);
    });
}
