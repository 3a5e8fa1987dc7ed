#include "importers/StarCdReader.h"

#include "importers/TextLines.h"
#include "regions/Region.h"

#include <QFile>

#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <new>

bool StarCdReader::read(const QString& path)
{
    try {
        auto region = std::make_unique<Region>();
        region->name = "tmpRegion";
        const QString boundaryPath = path.left(path.size() - 4) + ".bnd";
        if (!readVertices(path, *region) || !readFaces(boundaryPath, *region))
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
    while (lines.next(line)) {
        // The header line and the line after it.
        if (line.startsWith("PROSTAR_VERTEX")) {
            lines.next(line);
            continue;
        }
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 4)
            continue;
        bool ok = true;
        const qint64 id = fields[0].toLongLong(&ok);
        double xyz[3];
        for (int i = 0; i < 3 && ok; ++i)
            xyz[i] = fields[i + 1].toDouble(&ok);
        if (!ok)
            continue;
        const vtkIdType point = region.points->InsertNextPoint(xyz);
        if (!vertexIds.contains(id))
            vertexIds.insert(id, int(point));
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
