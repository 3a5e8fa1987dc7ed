#include "importers/AnsysReader.h"

#include "importers/TextLines.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>

namespace {

QRegularExpression pattern(const char* text)
{
    return QRegularExpression(text, QRegularExpression::CaseInsensitiveOption);
}

// Every group takes the first whole run of digits that lets the line match.
const QRegularExpression elementTypeLine = pattern("^et,.*?(\\d+),.*?(\\d+)");
const QRegularExpression elementTypeThroughCid = pattern("^et,cid,.*?(\\d+)");
const QRegularExpression elementTypeThroughTid = pattern("^et,tid,.*?(\\d+)");
const QRegularExpression setCidLine = pattern("^\\*set,cid,.*?(\\d+)");
const QRegularExpression setTidLine = pattern("^\\*set,tid,.*?(\\d+)");
const QRegularExpression keyOptionLine = pattern("^keyop,.*?(\\d+),.*?(\\d+),.*?(\\d+)");
const QRegularExpression nodeBlockLine = pattern("^nblock,");
const QRegularExpression nodeFormatLine = pattern("\\((\\d+)i(\\d+),(\\d+)e(\\d+)\\.(\\d+)");
const QRegularExpression nodeBlockEnd = pattern("^n,.*-1");
const QRegularExpression elementBlockLine = pattern("^eblock,19,solid");
const QRegularExpression elementFormatLine = pattern("\\((\\d+)i(\\d+)");
const QRegularExpression elementBlockEnd("^\\s*-1");

// The record fields before the node numbers; the local type and the node count among them.
constexpr int leadingFields = 11;
constexpr int typeField = 1;
constexpr int nodeCountField = 8;
// More node numbers than any element of the solid format has.
constexpr int maxRecordNodes = 64;
// Wider fields than any format line of a real file asks for.
constexpr int maxFieldWidth = 1024;

int captured(const QRegularExpressionMatch& match, int group)
{
    return match.captured(group).toInt();
}

// Faces as 1-based positions in the element's node list.
using Faces = std::vector<std::vector<int>>;

const Faces& facesOf(AnsysReader::Shape shape)
{
    static const Faces none;
    static const Faces hexahedron = {{1, 2, 3, 4}, {8, 7, 6, 5}, {1, 4, 8, 5}, {6, 7, 3, 2}, {5, 6, 2, 1}, {4, 3, 7, 8}};
    static const Faces pyramid = {{1, 2, 3, 4}, {2, 1, 5}, {3, 2, 5}, {4, 3, 5}, {1, 4, 5}};
    static const Faces wedge = {{1, 2, 3}, {5, 7, 6}, {2, 1, 5, 6}, {3, 2, 6, 7}, {1, 3, 7, 5}};
    static const Faces degenerateTetrahedron = {{1, 2, 3}, {2, 1, 5}, {3, 2, 5}, {1, 3, 5}};
    static const Faces tetrahedron = {{1, 2, 3}, {2, 1, 4}, {3, 2, 4}, {1, 3, 4}};
    static const Faces triangle = {{1, 2, 3}};
    static const Faces quadrilateral = {{1, 2, 3, 4}};
    switch (shape) {
    case AnsysReader::Shape::Hexahedron:
        return hexahedron;
    case AnsysReader::Shape::Pyramid:
        return pyramid;
    case AnsysReader::Shape::Wedge:
        return wedge;
    case AnsysReader::Shape::DegenerateTetrahedron:
        return degenerateTetrahedron;
    case AnsysReader::Shape::Tetrahedron:
        return tetrahedron;
    case AnsysReader::Shape::PlanarTriangle:
        return triangle;
    case AnsysReader::Shape::PlanarQuadrilateral:
        return quadrilateral;
    case AnsysReader::Shape::None:
        break;
    }
    return none;
}

bool isPlanar(AnsysReader::Shape shape)
{
    return shape == AnsysReader::Shape::PlanarTriangle || shape == AnsysReader::Shape::PlanarQuadrilateral;
}

template <size_t N>
bool listed(const int (&types)[N], int type)
{
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// The fields of one element record: fixed-width fields one after the other, going on to the
// next line wherever the rest of a line is too short for a whole field.
class RecordFields
{
public:
    RecordFields(TextLines& givenLines, const QByteArray& firstLine, int givenWidth)
        : lines(givenLines)
        , line(firstLine)
        , width(givenWidth)
    {
    }

    // False when the block or the file ends first.
    bool next(int& value)
    {
        while (line.size() - at < width) {
            if (!lines.next(line) || elementBlockEnd.match(QString::fromLatin1(line)).hasMatch())
                return false;
            at = 0;
        }
        value = line.mid(at, width).trimmed().toInt();
        at += width;
        return true;
    }

private:
    TextLines& lines;
    QByteArray line;
    int width;
    int at = 0;
};

} // namespace

struct AnsysReader::Mesh
{
    vtkSmartPointer<vtkPoints> points = vtkSmartPointer<vtkPoints>::New();
    // Node number to the point of its last node line.
    QHash<int, int> pointOfNode;
    vtkSmartPointer<vtkCellArray> solidFaces = vtkSmartPointer<vtkCellArray>::New();
    vtkSmartPointer<vtkCellArray> planarCells = vtkSmartPointer<vtkCellArray>::New();
    double cid = -1.0;
    double tid = -1.0;
    // Elements left out because they use nodes no node line defines, and the line of the first.
    qint64 undefinedNodeElements = 0;
    qint64 firstUndefinedLine = 0;
};

AnsysReader::Shape AnsysReader::classifyElement(int elementType, const std::vector<int>& nodes)
{
    static const int solid[] = {5,   30,  45,  46,  62,  65,  69,  70,  80,  89,  90,  95,  96,
                                97,  107, 117, 122, 128, 142, 147, 164, 185, 186, 191, 226, 231};
    static const int planar[] = {13,  25,  28,  29,  41,  42,  43,  53,  55,  57,  63,  67,  75,  77,  78,  79,
                                 81,  82,  83,  88,  91,  93,  99,  106, 108, 121, 130, 131, 132, 136, 141, 145,
                                 150, 152, 154, 157, 162, 163, 174, 181, 182, 183, 223, 230, 252, 281};
    static const int triangle[] = {35, 146};
    static const int tetrahedron[] = {87, 92, 98, 123, 127, 148, 168, 187, 227, 232};
    const size_t count = nodes.size();
    if (listed(solid, elementType)) {
        if (count < 8)
            return Shape::None;
        if (nodes[6] != nodes[7])
            return Shape::Hexahedron;
        if (nodes[2] != nodes[3])
            return Shape::Pyramid;
        if (nodes[4] != nodes[5])
            return Shape::Wedge;
        return Shape::DegenerateTetrahedron;
    }
    if (listed(planar, elementType)) {
        if (count < 4)
            return Shape::None;
        return nodes[2] == nodes[3] ? Shape::PlanarTriangle : Shape::PlanarQuadrilateral;
    }
    if (listed(triangle, elementType))
        return count < 3 ? Shape::None : Shape::PlanarTriangle;
    if (listed(tetrahedron, elementType))
        return count < 4 ? Shape::None : Shape::Tetrahedron;
    return Shape::None;
}

bool AnsysReader::read(const QString& path)
{
    QFile file(path);
    if (!openFile(file))
        return false;
    return readGroup(path, [&](RegionGroup& group) {
        Mesh mesh;
        elementTypes.clear();
        TextLines lines(file);
        if (!readLines(lines, mesh, path))
            return false;
        file.close();
        reportUndefinedNodes(path, mesh.undefinedNodeElements, mesh.firstUndefinedLine);
        if (mesh.solidFaces->GetNumberOfCells() > 0) {
            auto region = std::make_unique<Region>();
            region->name = group.name;
            region->points = mesh.points;
            region->polys = mesh.solidFaces;
            region->removeDuplicateCells(mesh.planarCells);
            region->buildRegionActor();
            group.regions.push_back(region.release());
        }
        if (mesh.planarCells->GetNumberOfCells() > 0) {
            auto region = std::make_unique<Region>();
            region->name = group.name + " 2d";
            region->points = mesh.points;
            region->polys = mesh.planarCells;
            region->buildRegionActor();
            group.regions.push_back(region.release());
        }
        return true;
    });
}

bool AnsysReader::readLines(TextLines& lines, Mesh& mesh, const QString& path)
{
    QByteArray line;
    while (lines.next(line)) {
        readTypeDefinition(line, lines, mesh);
        const QString text = QString::fromLatin1(line);
        if (nodeBlockLine.match(text).hasMatch()) {
            if (!readNodeBlock(lines, mesh, path))
                return false;
        } else if (elementBlockLine.match(text).hasMatch()) {
            if (!readElementBlock(lines, mesh, path))
                return false;
        }
    }
    return true;
}

void AnsysReader::readTypeDefinition(QByteArray& line, TextLines& lines, Mesh& mesh)
{
    const QString text = QString::fromLatin1(line);
    QRegularExpressionMatch match = elementTypeLine.match(text);
    if (match.hasMatch()) {
        const int local = captured(match, 1);
        int type = captured(match, 2);
        if (type == 200) {
            // The key option on the next line chooses what the general element stands for.
            line.clear();
            lines.next(line);
            const QRegularExpressionMatch option = keyOptionLine.match(QString::fromLatin1(line));
            if (option.hasMatch()) {
                static const int typeOfOption[] = {35, 35, 13, 13, 87, 87, 185, 185};
                const int value = captured(option, 3);
                if (value >= 4 && value <= 11)
                    type = typeOfOption[value - 4];
            }
        }
        elementTypes[local] = type;
    } else if ((match = elementTypeThroughCid.match(text)).hasMatch()) {
        elementTypes[int(mesh.cid)] = captured(match, 1);
    } else if ((match = elementTypeThroughTid.match(text)).hasMatch()) {
        elementTypes[int(mesh.tid)] = captured(match, 1);
    } else if ((match = setCidLine.match(text)).hasMatch()) {
        mesh.cid = match.captured(1).toDouble();
    } else if ((match = setTidLine.match(text)).hasMatch()) {
        mesh.tid = match.captured(1).toDouble();
    }
}

bool AnsysReader::readNodeBlock(TextLines& lines, Mesh& mesh, const QString& path)
{
    QByteArray line;
    const QRegularExpressionMatch format = lines.next(line) ? nodeFormatLine.match(QString::fromLatin1(line))
                                                            : QRegularExpressionMatch();
    const int integerFields = captured(format, 1);
    const int integerWidth = captured(format, 2);
    const int realFields = captured(format, 3);
    const int realWidth = captured(format, 4);
    if (!format.hasMatch() || integerFields < 1 || integerWidth < 1 || integerWidth > maxFieldWidth || realWidth < 1
        || realWidth > maxFieldWidth) {
        reportError("Bad node format line.");
        return false;
    }
    const int realStart = integerFields * integerWidth;
    for (;;) {
        if (!lines.next(line)) {
            reportError(QString("%1 ends inside a node block.").arg(path));
            return false;
        }
        const QString text = QString::fromLatin1(line);
        if (nodeBlockEnd.match(text).hasMatch() || line.startsWith("-1"))
            break;
        const int node = line.left(integerWidth).trimmed().toInt();
        double xyz[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i < std::min(3, realFields) && realStart + (i + 1) * realWidth <= line.size(); ++i)
            xyz[i] = line.mid(realStart + i * realWidth, realWidth).trimmed().toDouble();
        const vtkIdType point = mesh.points->InsertNextPoint(xyz);
        if (point > std::numeric_limits<int>::max()) {
            reportError(QString("%1 has more nodes than can be read.").arg(path));
            return false;
        }
        if (node >= 0)
            mesh.pointOfNode[node] = int(point);
    }
    return true;
}

bool AnsysReader::readElementBlock(TextLines& lines, Mesh& mesh, const QString& path)
{
    QByteArray line;
    if (!lines.next(line)) {
        reportError(QString("%1 ends inside an element block.").arg(path));
        return false;
    }
    if (elementTypes.isEmpty())
        std::fprintf(stderr, "No local element type (ET) definitions found.\n");
    const QRegularExpressionMatch format = elementFormatLine.match(QString::fromLatin1(line));
    const int width = captured(format, 2);
    if (!format.hasMatch() || width < 1 || width > maxFieldWidth)
        return true;

    std::vector<int> nodes;
    for (;;) {
        if (!lines.next(line)) {
            reportError(QString("%1 ends inside an element block.").arg(path));
            return false;
        }
        if (elementBlockEnd.match(QString::fromLatin1(line)).hasMatch())
            break;
        const qint64 firstLine = lines.number();
        RecordFields fields(lines, line, width);
        int leading[leadingFields];
        bool whole = true;
        for (int& value : leading)
            whole = whole && fields.next(value);
        const int nodeCount = whole ? leading[nodeCountField] : 0;
        if (whole && (nodeCount < 0 || nodeCount > maxRecordNodes)) {
            reportError(QString("The element record on line %1 of %2 announces %3 nodes.")
                            .arg(firstLine)
                            .arg(path)
                            .arg(nodeCount));
            return false;
        }
        nodes.assign(size_t(nodeCount), -1);
        for (int& node : nodes) {
            int number = 0;
            whole = whole && fields.next(number);
            node = mesh.pointOfNode.value(number, -1);
        }
        if (!whole) {
            reportError(QString("%1 ends inside the element record on line %2.").arg(path).arg(firstLine));
            return false;
        }

        const Shape shape = classifyElement(elementTypes.value(leading[typeField], 0), nodes);
        const Faces& faces = facesOf(shape);
        const bool defined = std::all_of(faces.begin(), faces.end(), [&nodes](const std::vector<int>& face) {
            return std::all_of(face.begin(), face.end(), [&nodes](int corner) { return nodes[corner - 1] >= 0; });
        });
        if (!defined) {
            if (mesh.undefinedNodeElements++ == 0)
                mesh.firstUndefinedLine = firstLine;
            continue;
        }
        vtkCellArray* cells = isPlanar(shape) ? mesh.planarCells : mesh.solidFaces;
        for (const std::vector<int>& face : faces) {
            cells->InsertNextCell(vtkIdType(face.size()));
            for (int corner : face)
                cells->InsertCellPoint(nodes[corner - 1]);
        }
    }
    return true;
}
