#include "importers/StarCdReader.h"

#include "importers/TextLines.h"
#include "regions/Region.h"
#include "regions/RegionFiles.h"

#include <QFile>

#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <new>
#include <string_view>

namespace {

// pro-STAR writes a vertex in fixed columns: a 9-wide number, 6 blanks and three 16-wide
// numbers (I9,6X,3G16.9), so a negative number touches the one before it. A line is taken
// in these columns when each field holds exactly one number and the 6 columns are blank.
constexpr int idWidth = 9;
constexpr int gapWidth = 6;
constexpr int coordinateWidth = 16;

bool wholeNumber(std::string_view field, long long& value)
{
    return takeNumber(field, value) && trimmed(field).empty();
}

bool wholeNumber(std::string_view field, double& value)
{
    return takeNumber(field, value) && trimmed(field).empty();
}

bool scanFixedVertex(std::string_view line, long long& id, double* xyz)
{
    const size_t first = idWidth + gapWidth;
    if (line.size() < first + 3 * coordinateWidth || !trimmed(line.substr(first + 3 * coordinateWidth)).empty())
        return false;
    if (!wholeNumber(line.substr(0, idWidth), id) || !trimmed(line.substr(idWidth, gapWidth)).empty())
        return false;
    for (int i = 0; i < 3; ++i)
        if (!wholeNumber(line.substr(first + i * coordinateWidth, coordinateWidth), xyz[i]))
            return false;
    return true;
}

// Blank-separated, read as "%d %le %le %le" reads it: a coordinate ends where the text stops
// being a number, so coordinates may also touch at a sign. What follows them is not read.
bool scanFreeVertex(std::string_view line, long long& id, double* xyz)
{
    if (!takeNumber(line, id) || (!line.empty() && line.front() != ' ' && line.front() != '\t'))
        return false;
    return takeNumber(line, xyz[0]) && takeNumber(line, xyz[1]) && takeNumber(line, xyz[2]);
}

} // namespace

bool StarCdReader::read(const QString& path)
{
    try {
        auto region = std::make_unique<Region>();
        region->name = "tmpRegion";
        const QString boundaryPath = path.left(path.size() - 4) + ".bnd";
        if (!readVertices(path, *region) || !readFaces(boundaryPath, *region) || !hasFinitePoints(*region, path))
            return false;
        region->buildRegionActor();
        if (context.regions)
            context.regions->push_back(region.release());
        return true;
    } catch (const std::bad_alloc&) {
        reportError(outOfMemoryText);
        return false;
    }
}

bool StarCdReader::readVertices(const QString& path, Region& region)
{
    QFile file(path);
    if (!openFile(file, openFailureWithoutColon))
        return false;
    vertexIds.clear();
    region.points = vtkSmartPointer<vtkPoints>::New();
    region.points->Allocate(2000, 1000);
    TextLines lines(file);
    QByteArray line;
    qint64 unreadLines = 0;
    qint64 firstUnreadLine = 0;
    QByteArray firstUnread;
    while (lines.next(line)) {
        // The header line and the line after it.
        if (line.startsWith("PROSTAR_VERTEX")) {
            lines.next(line);
            continue;
        }
        const std::string_view text(line.constData(), size_t(line.size()));
        if (trimmed(text).empty())
            continue;
        long long id = 0;
        double xyz[3];
        if (!scanFixedVertex(text, id, xyz) && !scanFreeVertex(text, id, xyz)) {
            if (unreadLines++ == 0) {
                firstUnreadLine = lines.number();
                firstUnread = line;
            }
            continue;
        }
        const vtkIdType point = region.points->InsertNextPoint(xyz);
        if (!vertexIds.contains(id))
            vertexIds.insert(id, int(point));
    }
    if (unreadLines > 0) {
        const bool one = unreadLines == 1;
        reportError(QString("%1 holds %2 that %3 no vertex (a number, then x, y and z) and %4 left out; the first is "
                            "line %5: \"%6\".")
                        .arg(path, one ? QString("a line") : QString("%1 lines").arg(unreadLines),
                             one ? "holds" : "hold", one ? "was" : "were", QString::number(firstUnreadLine),
                             QString::fromLatin1(firstUnread.left(80))));
    }
    return true;
}

bool StarCdReader::readFaces(const QString& path, Region& region)
{
    QFile file(path);
    if (!openFile(file, openFailureWithoutColon))
        return false;
    region.polys = vtkSmartPointer<vtkCellArray>::New();
    TextLines lines(file);
    QByteArray line;
    while (lines.next(line)) {
        // pro-STAR heads the file as it heads the vertex file: its name, then a line of
        // counts that is no face.
        if (line.startsWith("PROSTAR_BOUNDARY")) {
            lines.next(line);
            continue;
        }
        qint64 fields[5];
        if (!scanIntegers(line, fields, 5)) {
            // A line that starts as a face but stops short is a file cut off or damaged.
            if (scanIntegers(line, fields, 1)) {
                reportError(QString("The face on line %1 of %2 cannot be read.").arg(lines.number()).arg(path));
                return false;
            }
            continue;
        }
        vtkIdType corners[4];
        for (int v = 0; v < 4; ++v) {
            const auto found = vertexIds.constFind(fields[v + 1]);
            if (found == vertexIds.constEnd()) {
                reportError(QString("The face on line %1 of %2 uses vertex %3, which the vertex file does not hold.")
                                .arg(lines.number())
                                .arg(path)
                                .arg(fields[v + 1]));
                return false;
            }
            corners[v] = found.value();
        }
        if (fields[3] == fields[4]) {
            const vtkIdType triangle[3] = {corners[0], corners[2], corners[1]};
            region.polys->InsertNextCell(3, triangle);
        } else {
            const vtkIdType quadrilateral[4] = {corners[0], corners[3], corners[2], corners[1]};
            region.polys->InsertNextCell(4, quadrilateral);
        }
    }
    return true;
}
