#include "importers/OpenFoamReader.h"

#include "importers/BinaryInput.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Walks the data of a file after its header: numbers, punctuation and, in binary lists, raw
// values. Every step checks the end of the data; the first failure stops all later steps.
class FoamCursor
{
public:
    explicit FoamCursor(const QByteArray& givenData)
        : data(givenData)
    {
    }

    bool failed() const { return bad; }
    qint64 offset() const { return at; }
    qint64 remaining() const { return data.size() - at; }

    void skipBlanks()
    {
        while (at < data.size()) {
            const char c = data[int(at)];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                ++at;
            } else if (c == '/' && at + 1 < data.size() && data[int(at + 1)] == '/') {
                while (at < data.size() && data[int(at)] != '\n')
                    ++at;
            } else if (c == '/' && at + 1 < data.size() && data[int(at + 1)] == '*') {
                const int end = data.indexOf("*/", int(at + 2));
                at = end < 0 ? data.size() : end + 2;
            } else {
                return;
            }
        }
    }

    // The next character after blanks is c; it is taken.
    bool expect(char c)
    {
        skipBlanks();
        if (bad || at >= data.size() || data[int(at)] != c)
            return fail();
        ++at;
        return true;
    }

    bool peek(char c)
    {
        skipBlanks();
        return !bad && at < data.size() && data[int(at)] == c;
    }

    // A word: everything up to a blank or one of the punctuation characters.
    QByteArray word()
    {
        skipBlanks();
        const qint64 start = at;
        while (at < data.size() && !std::strchr(" \t\r\n\f(){};", data[int(at)]))
            ++at;
        if (at == start)
            fail();
        return data.mid(int(start), int(at - start));
    }

    qint64 label()
    {
        bool ok = false;
        const qint64 value = word().toLongLong(&ok);
        if (!ok)
            fail();
        return value;
    }

    double scalar()
    {
        bool ok = false;
        const double value = word().toDouble(&ok);
        if (!ok)
            fail();
        return value;
    }

    // Raw values of size bytes each, in the file's byte order.
    const char* raw(qint64 count, int size)
    {
        if (bad || count < 0 || count > remaining() / size) {
            fail();
            return nullptr;
        }
        const char* start = data.constData() + at;
        at += count * size;
        return start;
    }

    bool fail()
    {
        bad = true;
        return false;
    }

private:
    const QByteArray& data;
    qint64 at = 0;
    bool bad = false;
};

qint64 rawLabel(const char* bytes, int size, bool byteSwap)
{
    return size == 8 ? valueAt<qint64>(bytes, byteSwap) : valueAt<qint32>(bytes, byteSwap);
}

double rawScalar(const char* bytes, int size, bool byteSwap)
{
    return size == 8 ? valueAt<double>(bytes, byteSwap) : valueAt<float>(bytes, byteSwap);
}

// The "keyword value;" entries of a header. A quoted value keeps its ";": the architecture
// is written "LSB;label=64;scalar=64".
QList<QByteArray> headerEntries(const QByteArray& header)
{
    QList<QByteArray> entries;
    QByteArray entry;
    bool quoted = false;
    for (const char c : header) {
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted) {
            entries.append(entry);
            entry.clear();
        } else {
            entry += c;
        }
    }
    entries.append(entry);
    return entries;
}

// A point number as the pending cells hold it; numbers beyond an int name no point.
int pendingNode(qint64 label)
{
    return label >= 0 && label <= std::numeric_limits<int>::max() ? int(label) : -1;
}

// The case folder: the last folder before the first "constant" folder of the path.
QString caseName(QString path)
{
    path.replace('\\', '/');
    const QStringList parts = path.split('/');
    const int constant = parts.indexOf("constant");
    return constant > 0 ? parts[constant - 1] : QString();
}

QString corruptMessage(const QString& path, const FoamCursor& cursor)
{
    return QString("%1 is cut short or corrupt near byte %2 of its data.").arg(path).arg(cursor.offset());
}

} // namespace

bool OpenFoamReader::read(const QString& folder)
{
    const QString pointsPath = folder + "/points";
    const QString boundaryPath = folder + "/boundary";
    const QString facesPath = folder + "/faces";
    const struct {
        const QString& path;
        const char* message;
    } files[] = {{pointsPath, "couldn't find points file: "},
                 {boundaryPath, "couldn't find boundary file: "},
                 {facesPath, "couldn't find faces file: "}};
    for (const auto& file : files) {
        if (!QFileInfo::exists(file.path)) {
            reportError(file.message + file.path);
            return false;
        }
    }
    return readGroup(folder, [&](RegionGroup& group) {
        group.name = caseName(folder);
        NodeTable nodes;
        return readPoints(pointsPath, nodes) && readBoundary(boundaryPath, group) && readFaces(facesPath, group)
               && compactPendingCells(group, nodes);
    });
}

bool OpenFoamReader::readBody(const QString& path, QByteArray& body)
{
    QFile file(path);
    if (!openFile(file))
        return false;
    const QByteArray data = file.readAll();
    file.close();
    const int header = data.indexOf("FoamFile");
    const int open = header < 0 ? -1 : data.indexOf('{', header);
    const int close = open < 0 ? -1 : data.indexOf('}', open);
    if (close < 0) {
        reportError(path + " has no FoamFile header.");
        return false;
    }
    binary = false;
    byteSwap = false;
    labelSize = 4;
    scalarSize = 8;
    compactFaces = false;
    // Entries are "keyword value;"; a note that mentions a form decides nothing.
    for (const QByteArray& entry : headerEntries(data.mid(open + 1, close - open - 1))) {
        const QList<QByteArray> words = entry.simplified().split(' ');
        if (words.size() < 2)
            continue;
        const QByteArray& value = words[1];
        if (words[0] == "format") {
            binary = value == "binary";
        } else if (words[0] == "class") {
            compactFaces = value == "faceCompactList";
        } else if (words[0] == "arch") {
            const bool bigEndian = value.contains("MSB");
            byteSwap = bigEndian != (QSysInfo::ByteOrder == QSysInfo::BigEndian);
            if (value.contains("label=64"))
                labelSize = 8;
            if (value.contains("scalar=32"))
                scalarSize = 4;
        }
    }
    body = data.mid(close + 1);
    return true;
}

bool OpenFoamReader::readPoints(const QString& path, NodeTable& nodes)
{
    QByteArray body;
    if (!readBody(path, body))
        return false;
    FoamCursor cursor(body);
    const qint64 count = cursor.label();
    // The shortest point: three scalars in binary, "(0 0 0)" in ASCII.
    const qint64 shortest = binary ? 3 * scalarSize : 7;
    if (cursor.failed() || count < 0 || count > cursor.remaining() / shortest) {
        reportError(QString("%1 cannot hold the points it announces.").arg(path));
        return false;
    }
    std::fprintf(stderr, "numNodes = %lld\n", count);
    if (!allocateNodeTable(nodes, count))
        return false;
    cursor.expect('(');
    if (binary) {
        const char* values = cursor.raw(3 * count, scalarSize);
        for (qint64 i = 0; values && i < count; ++i) {
            const char* point = values + 3 * i * scalarSize;
            nodes.set(i, rawScalar(point, scalarSize, byteSwap), rawScalar(point + scalarSize, scalarSize, byteSwap),
                      rawScalar(point + 2 * scalarSize, scalarSize, byteSwap));
        }
    } else {
        for (qint64 i = 0; i < count && !cursor.failed(); ++i) {
            cursor.expect('(');
            const double x = cursor.scalar();
            const double y = cursor.scalar();
            const double z = cursor.scalar();
            cursor.expect(')');
            nodes.set(i, x, y, z);
        }
    }
    cursor.expect(')');
    if (cursor.failed()) {
        reportError(corruptMessage(path, cursor));
        return false;
    }
    return true;
}

bool OpenFoamReader::readBoundary(const QString& path, RegionGroup& group)
{
    QByteArray body;
    if (!readBody(path, body))
        return false;
    FoamCursor cursor(body);
    const qint64 count = cursor.label();
    cursor.expect('(');
    for (qint64 p = 0; p < count && !cursor.failed(); ++p) {
        auto region = std::make_unique<Region>();
        region->name = QString::fromUtf8(cursor.word());
        qint64 faceCount = -1;
        qint64 startFace = -1;
        cursor.expect('{');
        while (!cursor.failed() && !cursor.peek('}')) {
            const QByteArray key = cursor.word();
            QByteArray value;
            // A value runs to its ";"; lists of groups within it are passed over whole.
            while (!cursor.failed() && !cursor.peek(';')) {
                if (cursor.peek('(')) {
                    cursor.expect('(');
                    while (!cursor.failed() && !cursor.peek(')'))
                        cursor.word();
                    cursor.expect(')');
                } else {
                    value = cursor.word();
                }
            }
            cursor.expect(';');
            bool ok = true;
            if (key == "nFaces")
                faceCount = value.toLongLong(&ok);
            else if (key == "startFace")
                startFace = value.toLongLong(&ok);
            if (!ok)
                cursor.fail();
        }
        cursor.expect('}');
        if (cursor.failed())
            break;
        if (faceCount < 0 || startFace < 0 || faceCount > std::numeric_limits<int>::max()) {
            reportError(QString("Patch \"%1\" of %2 lacks a sound nFaces or startFace.").arg(region->name, path));
            return false;
        }
        patches.push_back({startFace, faceCount});
        group.regions.push_back(region.release());
    }
    cursor.expect(')');
    if (cursor.failed()) {
        reportError(corruptMessage(path, cursor));
        return false;
    }
    return true;
}

bool OpenFoamReader::readFaces(const QString& path, RegionGroup& group)
{
    QByteArray body;
    if (!readBody(path, body))
        return false;
    // Room for the faces each patch claims, as far as the file has faces at all.
    auto reserve = [&](qint64 faceTotal) {
        for (size_t p = 0; p < patches.size(); ++p)
            group.regions[p]->pendingCells.reserve(size_t(std::min(patches[p].faceCount, faceTotal)) * 5);
    };
    // Faces come in order, and each patch's faces stand together: the patch of the last face
    // is tried first.
    size_t patch = 0;
    auto append = [&](qint64 face, qint64 vertexCount, const auto& vertex) {
        if (patches.empty())
            return;
        if (!patches[patch].holds(face)) {
            patch = 0;
            while (patch < patches.size() && !patches[patch].holds(face))
                ++patch;
            if (patch == patches.size()) {
                patch = 0;
                return;
            }
        }
        Region& region = *group.regions[patch];
        region.pendingCells.push_back(int(vertexCount));
        for (qint64 v = 0; v < vertexCount; ++v)
            region.pendingCells.push_back(pendingNode(vertex(v)));
        ++region.pendingCellCount;
    };

    FoamCursor cursor(body);
    if (binary && compactFaces) {
        // The faces' start offsets (one more than the faces), then all their point numbers.
        const qint64 offsetCount = cursor.label();
        cursor.expect('(');
        const char* offsets = cursor.raw(offsetCount, labelSize);
        cursor.expect(')');
        const qint64 pointCount = cursor.label();
        cursor.expect('(');
        const char* points = cursor.raw(pointCount, labelSize);
        cursor.expect(')');
        auto offset = [&](qint64 i) { return rawLabel(offsets + i * labelSize, labelSize, byteSwap); };
        if (!cursor.failed())
            reserve(offsetCount - 1);
        for (qint64 face = 0; !cursor.failed() && face + 1 < offsetCount; ++face) {
            const qint64 start = offset(face);
            const qint64 end = offset(face + 1);
            if (start < 0 || end < start || end > pointCount || end - start > std::numeric_limits<int>::max()) {
                cursor.fail();
                break;
            }
            append(face, end - start,
                   [&](qint64 v) { return rawLabel(points + (start + v) * labelSize, labelSize, byteSwap); });
        }
    } else {
        const qint64 count = cursor.label();
        // The shortest face: its count and a parenthesis on each side.
        if (!cursor.failed() && (count < 0 || count > cursor.remaining() / 3)) {
            reportError(QString("%1 cannot hold the faces it announces.").arg(path));
            return false;
        }
        reserve(count);
        cursor.expect('(');
        std::vector<qint64> vertices;
        for (qint64 face = 0; face < count && !cursor.failed(); ++face) {
            const qint64 vertexCount = cursor.label();
            if (vertexCount < 0 || vertexCount > std::numeric_limits<int>::max() / 2) {
                cursor.fail();
                break;
            }
            cursor.expect('(');
            if (binary) {
                const char* values = cursor.raw(vertexCount, labelSize);
                if (values)
                    append(face, vertexCount,
                           [&](qint64 v) { return rawLabel(values + v * labelSize, labelSize, byteSwap); });
            } else {
                vertices.clear();
                for (qint64 v = 0; v < vertexCount && !cursor.failed(); ++v)
                    vertices.push_back(cursor.label());
                if (!cursor.failed())
                    append(face, vertexCount, [&](qint64 v) { return vertices[size_t(v)]; });
            }
            cursor.expect(')');
        }
        cursor.expect(')');
    }
    if (cursor.failed()) {
        reportError(corruptMessage(path, cursor));
        return false;
    }
    return true;
}
