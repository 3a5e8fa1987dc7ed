#include "regions/PlyFiles.h"

// The threading headers before Qt's: Qt's "emit" keyword would break them.
#include <vtkSMPTools.h>

#include "importers/ByteOrder.h"
#include "regions/FileReplacement.h"
#include "regions/LargePages.h"
#include "regions/Region.h"
#include "regions/RegionFiles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

enum class PlyType { Int8, UInt8, Int16, UInt16, Int32, UInt32, Float32, Float64 };

bool typeOf(std::string_view word, PlyType& type)
{
    static const struct { std::string_view a, b; PlyType type; } names[] = {
        {"char", "int8", PlyType::Int8},       {"uchar", "uint8", PlyType::UInt8},
        {"short", "int16", PlyType::Int16},    {"ushort", "uint16", PlyType::UInt16},
        {"int", "int32", PlyType::Int32},      {"uint", "uint32", PlyType::UInt32},
        {"float", "float32", PlyType::Float32}, {"double", "float64", PlyType::Float64},
    };
    for (const auto& name : names)
        if (word == name.a || word == name.b) {
            type = name.type;
            return true;
        }
    return false;
}

size_t sizeOf(PlyType type)
{
    switch (type) {
    case PlyType::Int8:
    case PlyType::UInt8:
        return 1;
    case PlyType::Int16:
    case PlyType::UInt16:
        return 2;
    case PlyType::Int32:
    case PlyType::UInt32:
    case PlyType::Float32:
        return 4;
    case PlyType::Float64:
        return 8;
    }
    return 0;
}

bool isFloating(PlyType type)
{
    return type == PlyType::Float32 || type == PlyType::Float64;
}

struct PlyProperty
{
    std::string name;
    PlyType type = PlyType::Float32;
    bool isList = false;
    PlyType countType = PlyType::UInt8;
};

struct PlyElement
{
    std::string name;
    long long count = 0;
    std::vector<PlyProperty> properties;
};

struct PlyHeader
{
    bool binary = false;
    bool bigEndian = false;
    std::vector<PlyElement> elements;
};

// Binary values of either byte order, each as a double.
class PlyDecoder
{
public:
    explicit PlyDecoder(bool bigEndian) : bigEndian(bigEndian) {}

    double decode(PlyType type, const char* at) const
    {
        switch (type) {
        case PlyType::Int8: return as<int8_t>(at);
        case PlyType::UInt8: return as<uint8_t>(at);
        case PlyType::Int16: return as<int16_t>(at);
        case PlyType::UInt16: return as<uint16_t>(at);
        case PlyType::Int32: return as<int32_t>(at);
        case PlyType::UInt32: return as<uint32_t>(at);
        case PlyType::Float32: return as<float>(at);
        case PlyType::Float64: return as<double>(at);
        }
        return 0.0;
    }

private:
    // Of a size known here, so that the copies are single moves.
    template <typename T>
    double as(const char* at) const
    {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, at, sizeof bytes);
        if (bigEndian)
            reverseBytes(bytes, static_cast<int>(sizeof bytes));
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return static_cast<double>(value);
    }

    bool bigEndian;
};

// The values of the body in turn, binary or ASCII, each as a double.
class PlyBody
{
public:
    PlyBody(std::string_view text, bool binary, bool bigEndian) : rest(text), binary(binary), values(bigEndian) {}

    bool read(PlyType type, double& value)
    {
        if (!binary)
            return takeNumber(rest, value);
        const size_t size = sizeOf(type);
        if (rest.size() < size)
            return false;
        value = values.decode(type, rest.data());
        rest.remove_prefix(size);
        return true;
    }

    // The fewest bytes one record of the element can take.
    size_t leastRecordSize(const PlyElement& element) const
    {
        size_t size = 0;
        for (const PlyProperty& property : element.properties)
            size += binary ? sizeOf(property.isList ? property.countType : property.type) : 2;
        return size;
    }

    size_t remaining() const { return rest.size(); }
    bool isBinary() const { return binary; }
    // The binary bytes not read yet, for decoding in place, and how to decode them.
    const char* at() const { return rest.data(); }
    const PlyDecoder& decoder() const { return values; }
    void skip(size_t size) { rest.remove_prefix(size); }
    // Whether nothing but white space is left.
    bool restIsBlank() const { return trimmed(rest).empty(); }

private:
    std::string_view rest;
    bool binary;
    PlyDecoder values;
};

// Reads the header; on return the text stands at the body. Gives an empty text on success,
// else what is wrong.
QString readHeader(std::string_view& text, PlyHeader& header)
{
    LineReader lines(text);
    std::string_view line;
    while (lines.next(line)) {
        if (startsWith(line, "format")) {
            takeWord(line);
            const std::string_view format = takeWord(line);
            if (format != "ascii" && format != "binary_little_endian" && format != "binary_big_endian")
                return "the format " + QString::fromUtf8(format.data(), int(format.size())) + " is unknown.";
            header.binary = format != "ascii";
            header.bigEndian = format == "binary_big_endian";
        } else if (startsWith(line, "element")) {
            takeWord(line);
            PlyElement element;
            element.name = std::string(takeWord(line));
            if (!takeNumber(line, element.count) || element.count < 0 || !trimmed(line).empty())
                return "the element " + QString::fromStdString(element.name) + " has no count.";
            header.elements.push_back(element);
        } else if (startsWithAnyCase(line, "property")) {
            takeWord(line);
            PlyProperty property;
            std::string_view type = takeWord(line);
            if (type == "list") {
                property.isList = true;
                if (!typeOf(takeWord(line), property.countType))
                    return "a list property has an unknown count type.";
                type = takeWord(line);
            }
            if (!typeOf(type, property.type))
                return "a property has the unknown type " + QString::fromUtf8(type.data(), int(type.size())) + ".";
            property.name = std::string(takeWord(line));
            if (!header.elements.empty())
                header.elements.back().properties.push_back(property);
        } else if (startsWith(line, "end_header")) {
            text = lines.remaining();
            return {};
        }
    }
    return "the header has no end_header line.";
}

// The last property whose name contains the text, or -1.
int propertyNamed(const PlyElement& element, std::string_view text, bool exact)
{
    int found = -1;
    for (size_t k = 0; k < element.properties.size(); ++k) {
        const std::string& name = element.properties[k].name;
        if (!element.properties[k].isList && (exact ? name == text : name.find(text) != std::string::npos))
            found = static_cast<int>(k);
    }
    return found;
}

// Counts and indices are whole numbers; "nan", "inf" or "1.5" name no vertex.
bool isWholeNumber(double value)
{
    // Beyond 2^53 every double is whole; within it the conversion to an integer is exact.
    constexpr double exact = 9007199254740992.0;
    if (!(std::fabs(value) < exact))
        return std::isfinite(value);
    return static_cast<double>(static_cast<long long>(value)) == value;
}

unsigned char colorByte(double value, PlyType type)
{
    // Floating colours run from 0 to 1, whole-number ones from 0 to 255.
    if (isFloating(type))
        value *= 255.0;
    return static_cast<unsigned char>(std::clamp(value + (isFloating(type) ? 0.5 : 0.0), 0.0, 255.0));
}

// Records decoded side by side, this many at a time.
constexpr vtkIdType recordGrain = 1 << 15;

// A binary vertex element whose properties are all single values has records of one size, so
// they are decoded side by side in place. False, leaving xyz and colours as they were, when a
// property is a list or a colour is not a number: the record by record read then names the
// first fault.
bool decodeVertices(PlyBody& body, const PlyElement& element, const int coordinate[3], const int color[3],
                    bool hasColors, std::vector<float>& xyz, std::vector<unsigned char>& colors)
{
    size_t size = 0;
    std::vector<size_t> offsets;
    for (const PlyProperty& property : element.properties) {
        if (property.isList)
            return false;
        offsets.push_back(size);
        size += sizeOf(property.type);
    }
    struct Place
    {
        size_t offset;
        PlyType type;
    };
    Place coordinates[3] = {}, colorPlaces[3] = {};
    for (int k = 0; k < 3; ++k) {
        const auto c = static_cast<size_t>(coordinate[k]);
        coordinates[k] = {offsets[c], element.properties[c].type};
        if (hasColors) {
            const auto c2 = static_cast<size_t>(color[k]);
            colorPlaces[k] = {offsets[c2], element.properties[c2].type};
        }
    }
    const auto count = static_cast<size_t>(element.count);
    const size_t pointsBefore = xyz.size(), colorsBefore = colors.size();
    xyz.resize(pointsBefore + 3 * count);
    if (hasColors)
        colors.resize(colorsBefore + 3 * count);
    float* const points = xyz.data() + pointsBefore;
    unsigned char* const bytes = colors.data() + colorsBefore;
    const char* const base = body.at();
    const PlyDecoder& decoder = body.decoder();
    std::atomic<bool> sound{true};
    vtkSMPTools::For(0, vtkIdType(count), recordGrain, [&](vtkIdType first, vtkIdType last) {
        for (auto i = size_t(first); i < size_t(last); ++i) {
            const char* const record = base + i * size;
            for (int k = 0; k < 3; ++k)
                points[3 * i + k] =
                    static_cast<float>(decoder.decode(coordinates[k].type, record + coordinates[k].offset));
            if (!hasColors)
                continue;
            for (int k = 0; k < 3; ++k) {
                const double value = decoder.decode(colorPlaces[k].type, record + colorPlaces[k].offset);
                if (std::isnan(value))
                    sound.store(false, std::memory_order_relaxed);
                else
                    bytes[3 * i + k] = colorByte(value, colorPlaces[k].type);
            }
        }
    });
    if (!sound.load()) {
        xyz.resize(pointsBefore);
        colors.resize(colorsBefore);
        return false;
    }
    body.skip(count * size);
    return true;
}

// Binary faces whose only list is the index list and which all have as many corners as the
// first have records of one size, so they are decoded side by side in place. False, leaving
// the cells as they were, otherwise or at a fault: the record by record read then reads them
// and names the first fault.
bool decodeFaces(PlyBody& body, const PlyElement& element, int indexList, long long vertexCount,
                 std::vector<vtkIdType>& cells)
{
    size_t before = 0, after = 0;
    for (size_t k = 0; k < element.properties.size(); ++k) {
        const PlyProperty& property = element.properties[k];
        if (static_cast<int>(k) == indexList)
            continue;
        if (property.isList)
            return false;
        (static_cast<int>(k) < indexList ? before : after) += sizeOf(property.type);
    }
    const PlyProperty& list = element.properties[static_cast<size_t>(indexList)];
    const size_t countSize = sizeOf(list.countType), itemSize = sizeOf(list.type);
    const char* const base = body.at();
    const PlyDecoder& decoder = body.decoder();
    const double corners = decoder.decode(list.countType, base + before);
    if (!isWholeNumber(corners) || corners < 0 || corners > static_cast<double>(body.remaining()))
        return false;
    const auto n = static_cast<size_t>(corners);
    const size_t size = before + countSize + n * itemSize + after;
    const auto count = static_cast<size_t>(element.count);
    if (count > body.remaining() / size)
        return false;
    const size_t cellsBefore = cells.size();
    cells.resize(cellsBefore + count * (n + 1));
    vtkIdType* const out = cells.data() + cellsBefore;
    const auto vertices = static_cast<double>(vertexCount);
    std::atomic<bool> sound{true};
    vtkSMPTools::For(0, vtkIdType(count), recordGrain, [&](vtkIdType first, vtkIdType last) {
        bool fine = true;
        for (auto i = size_t(first); i < size_t(last); ++i) {
            const char* const record = base + i * size + before;
            fine &= decoder.decode(list.countType, record) == corners;
            vtkIdType* const cell = out + i * (n + 1);
            cell[0] = static_cast<vtkIdType>(n);
            // Reversed into the region's turn.
            for (size_t j = 0; j < n; ++j) {
                const double item = decoder.decode(list.type, record + countSize + j * itemSize);
                const bool names = isWholeNumber(item) && item >= 0 && item < vertices;
                fine &= names;
                cell[n - j] = names ? static_cast<vtkIdType>(item) : 0;
            }
        }
        if (!fine)
            sound.store(false, std::memory_order_relaxed);
    });
    if (!sound.load()) {
        cells.resize(cellsBefore);
        return false;
    }
    body.skip(count * size);
    return true;
}

// Where the header puts the vertices: their element, the properties of their coordinates and
// of their colours, which count when there are all three.
struct PlyVertices
{
    const PlyElement* element = nullptr;
    int coordinate[3] = {-1, -1, -1};
    int color[3] = {-1, -1, -1};
    bool hasColors = false;
};

// What the elements give: the vertices' coordinates and colours, and the faces as cells in the
// region's turn.
struct PlyContents
{
    std::vector<float> xyz;
    std::vector<unsigned char> colors;
    std::vector<vtkIdType> cells;
    bool hasFaces = false;
};

// Finds the vertex element and its properties in the header; a header without them is refused.
bool findVertices(const PlyHeader& header, PlyVertices& vertices, const Refusal& refuse)
{
    for (const PlyElement& element : header.elements)
        if (element.name == "vertex")
            vertices.element = &element;
    if (!vertices.element)
        return refuse("the header has no vertex element.");
    const char* const colorNames[3] = {"red", "green", "blue"};
    for (int k = 0; k < 3; ++k) {
        if ((vertices.coordinate[k] = propertyNamed(*vertices.element, std::string(1, char('x' + k)), true)) < 0)
            return refuse("the vertices have no x, y and z.");
        vertices.color[k] = propertyNamed(*vertices.element, colorNames[k], false);
    }
    vertices.hasColors = vertices.color[0] >= 0 && vertices.color[1] >= 0 && vertices.color[2] >= 0;
    return true;
}

QString cutShortWithin(const PlyElement& element)
{
    return "the file ends or breaks off within its " + QString::fromStdString(element.name) + " elements.";
}

// Reads one list of the record: a face's index list into the cells, in the region's turn; the
// items of any other list are passed over.
bool readList(PlyBody& body, const PlyElement& element, const PlyProperty& property, bool isIndexList, long long record,
              long long vertexCount, std::vector<vtkIdType>& cells, const Refusal& refuse)
{
    double countValue = 0;
    if (!body.read(property.countType, countValue))
        return refuse(cutShortWithin(element));
    if (!isWholeNumber(countValue) || countValue < 0)
        return refuse(QString("%1 %2 lists %3 vertices, which do not exist.")
                          .arg(QString::fromStdString(element.name))
                          .arg(record + 1)
                          .arg(countValue));
    if (countValue > static_cast<double>(body.remaining()))
        return refuse(cutShortWithin(element));
    const auto n = static_cast<vtkIdType>(countValue);
    if (isIndexList)
        cells.push_back(n);
    const size_t start = cells.size();
    for (vtkIdType j = 0; j < n; ++j) {
        double item = 0;
        if (!body.read(property.type, item))
            return refuse(cutShortWithin(element));
        if (!isIndexList)
            continue;
        if (!isWholeNumber(item) || item < 0 || item >= static_cast<double>(vertexCount))
            return refuse(QString("face %1 refers to vertex %2, which does not exist.").arg(record + 1).arg(item));
        cells.push_back(static_cast<vtkIdType>(item));
    }
    if (isIndexList)
        std::reverse(cells.begin() + static_cast<long>(start), cells.end());
    return true;
}

// Reads the records of one element one at a time: a vertex's coordinates and colours to the
// places given, a face's index list (indexList, or -1) appended to the cells.
class RecordReader
{
public:
    RecordReader(const PlyElement& element, const PlyVertices& vertices, int indexList)
        : element(element), vertices(vertices), indexList(indexList), values(element.properties.size())
    {
    }

    bool read(PlyBody& body, long long record, float* xyz, unsigned char* colors, std::vector<vtkIdType>& cells,
              const Refusal& refuse)
    {
        for (size_t k = 0; k < element.properties.size(); ++k) {
            const PlyProperty& property = element.properties[k];
            if (property.isList) {
                if (!readList(body, element, property, static_cast<int>(k) == indexList, record,
                              vertices.element->count, cells, refuse))
                    return false;
            } else if (!body.read(property.type, values[k])) {
                return refuse(cutShortWithin(element));
            }
        }
        if (&element != vertices.element)
            return true;
        for (int k = 0; k < 3; ++k)
            xyz[k] = static_cast<float>(values[static_cast<size_t>(vertices.coordinate[k])]);
        if (!vertices.hasColors)
            return true;
        for (int k = 0; k < 3; ++k) {
            const auto c = static_cast<size_t>(vertices.color[k]);
            if (std::isnan(values[c]))
                return refuse(QString("vertex %1 has a colour that is not a number.").arg(record + 1));
            colors[k] = colorByte(values[c], element.properties[c].type);
        }
        return true;
    }

private:
    const PlyElement& element;
    const PlyVertices& vertices;
    int indexList;
    // The values of the record read last, one per property.
    std::vector<double> values;
};

// Where the element's records put their coordinates and colours: the vertex element's, three
// of each per record, at the end of the contents' lists; none for another element.
struct VertexRoom
{
    VertexRoom(const PlyElement& element, const PlyVertices& vertices, PlyContents& contents)
        : xyzBefore(contents.xyz.size()), colorsBefore(contents.colors.size())
    {
        if (&element != vertices.element)
            return;
        const auto count = static_cast<size_t>(element.count);
        contents.xyz.resize(xyzBefore + 3 * count);
        if (vertices.hasColors)
            contents.colors.resize(colorsBefore + 3 * count);
        xyz = contents.xyz.data() + xyzBefore;
        colors = contents.colors.data() + colorsBefore;
    }

    // The coordinates and colours of the record.
    float* xyzOf(size_t record) const { return xyz ? xyz + 3 * record : nullptr; }
    unsigned char* colorsOf(size_t record) const { return colors ? colors + 3 * record : nullptr; }
    // Gives the lists back as they were.
    void release(PlyContents& contents) const
    {
        contents.xyz.resize(xyzBefore);
        contents.colors.resize(colorsBefore);
    }

private:
    size_t xyzBefore, colorsBefore;
    float* xyz = nullptr;
    unsigned char* colors = nullptr;
};

// Reads the element's records one by one, which names the first fault, into the contents.
bool readRecords(PlyBody& body, const PlyElement& element, const PlyVertices& vertices, int indexList,
                 PlyContents& contents, const Refusal& refuse)
{
    RecordReader reader(element, vertices, indexList);
    const VertexRoom room(element, vertices, contents);
    for (long long record = 0; record < element.count; ++record)
        if (!reader.read(body, record, room.xyzOf(size_t(record)), room.colorsOf(size_t(record)), contents.cells,
                         refuse))
            return false;
    return true;
}

// Bytes of an ASCII body parsed on one core, and the pieces whose lines are counted together.
constexpr size_t asciiPieceBytes = size_t(1) << 18;
constexpr size_t piecesCounted = 32;

// An ASCII element of one record per line, as producing programs write them, is parsed in
// pieces of whole lines side by side, and the pieces' faces joined in file order. False,
// leaving the contents and the body as they were, when a line holds other than exactly one
// record or the text ends first: the record by record read then names the first fault.
bool parseLines(PlyBody& body, const PlyElement& element, const PlyVertices& vertices, int indexList,
                PlyContents& contents)
{
    const std::string_view text(body.at(), body.remaining());
    const std::vector<size_t> starts = linePieces(text, asciiPieceBytes);
    auto pieceOf = [&](size_t k) { return text.substr(starts[k], starts[k + 1] - starts[k]); };
    // The line each piece begins with, the pieces counted a batch at a time until they hold the
    // element's records, so that an element is not counted to the end of the file.
    const auto count = static_cast<size_t>(element.count);
    std::vector<size_t> firstLine(1, 0);
    while (firstLine.size() < starts.size() && firstLine.back() < count) {
        const size_t first = firstLine.size() - 1, last = std::min(starts.size() - 1, first + piecesCounted);
        firstLine.resize(last + 1);
        vtkSMPTools::For(vtkIdType(first), vtkIdType(last), 1, [&](vtkIdType begin, vtkIdType end) {
            for (auto k = size_t(begin); k < size_t(end); ++k)
                firstLine[k + 1] = lineCount(pieceOf(k));
        });
        for (size_t k = first + 1; k <= last; ++k)
            firstLine[k] += firstLine[k - 1];
    }
    if (firstLine.back() < count)
        return false;
    const auto pieces = vtkIdType(firstLine.size() - 1);

    const VertexRoom room(element, vertices, contents);
    std::vector<std::vector<vtkIdType>> pieceCells(firstLine.size() - 1);
    // Where the element ends: where its last record's line does (where it begins without records).
    std::atomic<size_t> end{0};
    std::atomic<bool> sound{true};
    const Refusal silent = [](const QString&) { return false; };
    vtkSMPTools::For(0, pieces, 1, [&](vtkIdType first, vtkIdType last) {
        RecordReader reader(element, vertices, indexList);
        for (vtkIdType k = first; k < last && sound.load(std::memory_order_relaxed); ++k) {
            size_t record = firstLine[size_t(k)];
            if (record >= count)
                break;
            std::vector<vtkIdType>& cells = pieceCells[size_t(k)];
            if (indexList >= 0)
                cells.reserve(4 * std::min(count - record, firstLine[size_t(k) + 1] - record));
            LineReader lines(pieceOf(size_t(k)));
            std::string_view line;
            for (; record < count && lines.next(line); ++record) {
                PlyBody lineBody(line, false, false);
                if (!reader.read(lineBody, static_cast<long long>(record), room.xyzOf(record), room.colorsOf(record),
                                 cells, silent)
                    || !lineBody.restIsBlank()) {
                    sound.store(false, std::memory_order_relaxed);
                    break;
                }
            }
            if (record == count)
                end.store(size_t(lines.remaining().data() - text.data()), std::memory_order_relaxed);
        }
    });
    if (!sound.load()) {
        room.release(contents);
        return false;
    }
    std::vector<size_t> cellStarts(pieceCells.size() + 1, contents.cells.size());
    for (size_t k = 0; k < pieceCells.size(); ++k)
        cellStarts[k + 1] = cellStarts[k] + pieceCells[k].size();
    contents.cells.resize(cellStarts.back());
    vtkSMPTools::For(0, pieces, 1, [&](vtkIdType first, vtkIdType last) {
        for (auto k = size_t(first); k < size_t(last); ++k)
            std::copy(pieceCells[k].begin(), pieceCells[k].end(), contents.cells.data() + cellStarts[k]);
    });
    body.skip(end.load());
    return true;
}

// Reads the body's elements in turn into the contents: a binary body's vertices and faces
// decoded side by side where their records allow it, everything else record by record.
bool readElements(PlyBody& body, const PlyHeader& header, const PlyVertices& vertices, PlyContents& contents,
                  const Refusal& refuse)
{
    const long long vertexCount = vertices.element->count;
    for (const PlyElement& element : header.elements) {
        // An element without properties takes no bytes, whatever its count.
        if (element.properties.empty())
            continue;
        const bool isVertex = &element == vertices.element;
        const bool isFace = element.name == "face" && element.count > 0;
        const size_t least = body.leastRecordSize(element);
        if (static_cast<unsigned long long>(element.count) > body.remaining() / least)
            return refuse(QString("it declares %1 elements %2, more than the file holds.")
                              .arg(element.count)
                              .arg(QString::fromStdString(element.name)));
        int indexList = -1;
        if (isFace) {
            contents.hasFaces = true;
            for (size_t k = 0; k < element.properties.size(); ++k)
                if (element.properties[k].isList
                    && (element.properties[k].name == "vertex_indices" || element.properties[k].name == "vertex_index"))
                    indexList = static_cast<int>(k);
            if (indexList < 0)
                return refuse("the faces have no vertex_indices list.");
            contents.cells.reserve(4 * static_cast<size_t>(element.count));
            preferLargePages(contents.cells.data(), contents.cells.capacity() * sizeof(vtkIdType));
        }
        if (isVertex) {
            contents.xyz.reserve(3 * static_cast<size_t>(vertexCount));
            preferLargePages(contents.xyz.data(), contents.xyz.capacity() * sizeof(float));
            if (vertices.hasColors)
                contents.colors.reserve(3 * static_cast<size_t>(vertexCount));
        }
        const bool decoded =
            body.isBinary()
                ? (isVertex
                   && decodeVertices(body, element, vertices.coordinate, vertices.color, vertices.hasColors,
                                     contents.xyz, contents.colors))
                      || (isFace && decodeFaces(body, element, indexList, vertexCount, contents.cells))
                : parseLines(body, element, vertices, indexList, contents);
        if (decoded)
            continue;
        if (!readRecords(body, element, vertices, indexList, contents, refuse))
            return false;
    }
    return true;
}

// Adds the region of what was read: a surface, its points merged with its cells, when the file
// has faces, else a cloud.
bool addRegion(PlyContents& contents, bool hasColors, std::vector<Region*>& regions, const Refusal& refuse)
{
    const QString name = QString::number(regions.size() + 1);
    std::vector<unsigned char>* pointColors = hasColors ? &contents.colors : nullptr;
    if (!contents.hasFaces) {
        cleanCloudPoints(contents.xyz, pointColors);
        regions.push_back(makeRegion(name, contents.xyz, nullptr, pointColors));
        return true;
    }
    return addSurfaceRegion(regions, name, contents.xyz, contents.cells, pointColors, refuse);
}

} // namespace

bool readPlyFile(const QString& path)
{
    std::vector<Region*>* regions = documentRegions();
    return regions && readPlyFile(path, *regions);
}

bool readPlyFile(const QString& path, std::vector<Region*>& regions, const ReportSink& report)
{
    return readMappedFile(path, "PLY file", report, [&regions](std::string_view text, const Refusal& refuse) {
        PlyHeader header;
        const QString headerProblem = readHeader(text, header);
        if (!headerProblem.isEmpty())
            return refuse(headerProblem);
        PlyVertices vertices;
        if (!findVertices(header, vertices, refuse))
            return false;
        PlyBody body(text, header.binary, header.bigEndian);
        PlyContents contents;
        return readElements(body, header, vertices, contents, refuse)
            && addRegion(contents, vertices.hasColors, regions, refuse);
    });
}

bool writePlyFile(const QString& path)
{
    return writePlyFile(path, regionsToWrite());
}

bool writePlyFile(const QString& path, const std::vector<Region*>& regions, const ReportSink& report)
{
    return writeReplacingFile(path, unableToWrite(path), report, [&regions](std::ostream& out) {
        const MeshTotals totals(regions);
        out << "ply\n"
            << "format ascii 1.0\n"
            << "comment written by Karvello 1.00\n"
            << "element vertex " << totals.points << "\n"
            << "property float x\n"
            << "property float y\n"
            << "property float z\n"
            << "element face " << totals.faces << "\n"
            << "property list uchar int vertex_indices\n"
            << "end_header\n";
        writePointLines(out, regions, " ", "\n");
        writeFaceLines(out, regions);
    });
}
