#include "importers/CgnsReader.h"

#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <QFile>
#include <QFileInfo>

#include <cgnslib.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Closes the file however the read ends.
struct OpenFile
{
    int index = -1;
    ~OpenFile()
    {
        if (index >= 0)
            cg_close(index);
    }
};

QString libraryError(const QString& path)
{
    return QString("%1 could not be read: %2").arg(path, QString::fromLatin1(cg_get_error()));
}

// The codes whose sum names a coordinate system.
int coordinateCode(const char* name)
{
    const char* const names[] = {"CoordinateX", "CoordinateY",     "CoordinateZ",
                                 "CoordinateR", "CoordinateTheta", "CoordinatePhi"};
    for (int i = 0; i < 6; ++i)
        if (std::strcmp(name, names[i]) == 0)
            return 1 << i;
    return 64;
}

struct CoordinateSystem
{
    int sum;
    const char* names[3];
};

// X, Y, Z; R, Theta, Z about z; R, Theta, Phi; X, Theta, R about x; and in the plane z = 0
// of a two-dimensional zone, X, Y and R, Theta. Any other combination, such as X and Theta
// with a third name that is none of these, is not handled. An empty name reads no array.
const CoordinateSystem coordinateSystems[] = {
    {7, {"CoordinateX", "CoordinateY", "CoordinateZ"}},
    {28, {"CoordinateR", "CoordinateTheta", "CoordinateZ"}},
    {56, {"CoordinateR", "CoordinateTheta", "CoordinatePhi"}},
    {25, {"CoordinateX", "CoordinateTheta", "CoordinateR"}},
    {3, {"CoordinateX", "CoordinateY", ""}},
    {24, {"CoordinateR", "CoordinateTheta", ""}},
};

// The Cartesian point of the values a, b, c read in the order the system's names give.
void cartesian(int system, double a, double b, double c, double* point)
{
    switch (system) {
    case 24:
    case 28:
        point[0] = a * std::cos(b);
        point[1] = a * std::sin(b);
        point[2] = c;
        break;
    case 56:
        point[0] = a * std::sin(b) * std::cos(c);
        point[1] = a * std::sin(b) * std::sin(c);
        point[2] = a * std::cos(b);
        break;
    case 25:
        point[0] = a;
        point[1] = c * std::sin(b);
        point[2] = c * std::cos(b);
        break;
    default:
        point[0] = a;
        point[1] = b;
        point[2] = c;
        break;
    }
}

void addQuad(vtkCellArray* polys, vtkIdType p0, vtkIdType p1, vtkIdType p2, vtkIdType p3)
{
    const vtkIdType quad[4] = {p0, p1, p2, p3};
    polys->InsertNextCell(4, quad);
}

} // namespace

bool CgnsReader::read(const QString& path)
{
    OpenFile file;
    if (cg_open(QFile::encodeName(path).constData(), CG_MODE_READ, &file.index) != CG_OK) {
        file.index = -1;
        reportError("Unable to open file: " + path);
        return false;
    }
    fileSize = QFileInfo(path).size();
    return readGroup(path, [&](RegionGroup& group) { return readBases(file.index, path, group); });
}

bool CgnsReader::readBases(int file, const QString& path, RegionGroup& group)
{
    int baseCount = 0;
    if (cg_nbases(file, &baseCount) != CG_OK) {
        reportError(libraryError(path));
        return false;
    }
    for (int base = 1; base <= baseCount; ++base) {
        int zoneCount = 0;
        if (cg_nzones(file, base, &zoneCount) != CG_OK) {
            reportError(libraryError(path));
            return false;
        }
        for (int zone = 1; zone <= zoneCount; ++zone)
            if (!readZone(file, base, zone, path, group))
                return false;
    }
    return true;
}

bool CgnsReader::readZone(int file, int base, int zone, const QString& path, RegionGroup& group)
{
    char zoneName[100] = {};
    cgsize_t size[9] = {};
    ZoneType_t zoneType = ZoneTypeNull;
    if (cg_zone_read(file, base, zone, zoneName, size) != CG_OK || cg_zone_type(file, base, zone, &zoneType) != CG_OK) {
        reportError(libraryError(path));
        return false;
    }
    if (zoneType != Structured && zoneType != Unstructured) {
        reportError(QString("Zone \"%1\" of %2 is neither structured nor unstructured.").arg(zoneName, path));
        return false;
    }

    auto region = std::make_unique<Region>();
    const size_t looseRegions = context.regions ? context.regions->size() : 0;
    region->name = QString::fromLatin1(zoneName) + QString::number(looseRegions + 1);
    region->points = vtkSmartPointer<vtkPoints>::New();
    region->polys = vtkSmartPointer<vtkCellArray>::New();

    int coordinateCount = 0;
    if (cg_ncoords(file, base, zone, &coordinateCount) != CG_OK) {
        reportError(libraryError(path));
        return false;
    }
    for (int c = 0; c < 3; ++c) {
        DataType_t dataType;
        coordNames[c][0] = '\0';
        if (c < coordinateCount && cg_coord_info(file, base, zone, c + 1, &dataType, coordNames[c]) != CG_OK) {
            reportError(libraryError(path));
            return false;
        }
    }
    if (!classifyCoordinates())
        return false;

    // The vertex counts of a two-dimensional structured zone are followed by its cell
    // counts and zeros, those of a three-dimensional one by its non-zero cell counts.
    const bool planar = zoneType == Structured && size[4] == 0 && size[5] == 0;
    const int dimensions = zoneType == Unstructured ? 1 : planar ? 2 : 3;
    qint64 pointCount = 1;
    for (int d = 0; d < dimensions; ++d) {
        if (size[d] < 1) {
            reportError(QString("Zone \"%1\" of %2 has no vertices.").arg(zoneName, path));
            return false;
        }
        pointCount *= size[d];
        if (pointCount > fileSize) {
            reportError(QString("Zone \"%1\" of %2 announces more vertices than the file can hold.").arg(zoneName, path));
            return false;
        }
    }

    {
        std::vector<double> values[3];
        const cgsize_t lower[3] = {1, 1, 1};
        for (int c = 0; c < 3; ++c) {
            values[c].resize(size_t(pointCount));
            if (coordNames[c][0] != '\0' && cg_coord_read(file, base, zone, coordNames[c], RealDouble, lower, size, values[c].data()) != CG_OK) {
                reportError(libraryError(path));
                return false;
            }
        }
        region->points->SetNumberOfPoints(pointCount);
        for (qint64 i = 0; i < pointCount; ++i) {
            double point[3];
            cartesian(coordSystem, values[0][i], values[1][i], values[2][i], point);
            region->points->SetPoint(i, point);
        }
    }

    if (zoneType == Unstructured) {
        if (!readSections(file, base, zone, path, region.get()))
            return false;
    } else if (planar) {
        addStructuredSurface(size[0], size[1], region.get());
    } else {
        addBlockBoundary(size[0], size[1], size[2], region.get());
    }
    region->buildRegionActor();
    group.regions.push_back(region.release());
    return true;
}

bool CgnsReader::classifyCoordinates()
{
    coordSystem = 0;
    for (const char* name : coordNames)
        if (name[0] != '\0')
            coordSystem += coordinateCode(name);
    for (const CoordinateSystem& system : coordinateSystems) {
        if (system.sum == coordSystem) {
            for (int c = 0; c < 3; ++c)
                std::strcpy(coordNames[c], system.names[c]);
            return true;
        }
    }
    reportError("Coordinate system not handled.");
    return false;
}

void CgnsReader::addStructuredSurface(int ni, int nj, Region* region)
{
    for (vtkIdType j = 0; j + 1 < nj; ++j)
        for (vtkIdType i = 0; i + 1 < ni; ++i)
            addQuad(region->polys, i + ni * j, i + 1 + ni * j, i + 1 + ni * (j + 1), i + ni * (j + 1));
}

void CgnsReader::addBlockBoundary(int ni, int nj, int nk, Region* region)
{
    const auto p = [ni, nj](vtkIdType i, vtkIdType j, vtkIdType k) { return i + ni * j + vtkIdType(ni) * nj * k; };
    vtkCellArray* polys = region->polys;
    for (vtkIdType j = 0; j + 1 < nj; ++j)
        for (vtkIdType i = 0; i + 1 < ni; ++i) {
            addQuad(polys, p(i, j, 0), p(i + 1, j, 0), p(i + 1, j + 1, 0), p(i, j + 1, 0));
            if (nk > 1)
                addQuad(polys, p(i, j, nk - 1), p(i + 1, j, nk - 1), p(i + 1, j + 1, nk - 1), p(i, j + 1, nk - 1));
        }
    for (vtkIdType k = 0; k + 1 < nk; ++k)
        for (vtkIdType j = 0; j + 1 < nj; ++j) {
            addQuad(polys, p(0, j, k), p(0, j + 1, k), p(0, j + 1, k + 1), p(0, j, k + 1));
            if (ni > 1)
                addQuad(polys, p(ni - 1, j, k), p(ni - 1, j + 1, k), p(ni - 1, j + 1, k + 1), p(ni - 1, j, k + 1));
        }
    for (vtkIdType k = 0; k + 1 < nk; ++k)
        for (vtkIdType i = 0; i + 1 < ni; ++i) {
            addQuad(polys, p(i + 1, 0, k), p(i, 0, k), p(i, 0, k + 1), p(i + 1, 0, k + 1));
            if (nj > 1)
                addQuad(polys, p(i + 1, nj - 1, k), p(i, nj - 1, k), p(i, nj - 1, k + 1), p(i + 1, nj - 1, k + 1));
        }
}

bool CgnsReader::readSections(int file, int base, int zone, const QString& path, Region* region)
{
    int sectionCount = 0;
    if (cg_nsections(file, base, zone, &sectionCount) != CG_OK) {
        reportError(libraryError(path));
        return false;
    }
    const vtkIdType pointCount = region->points->GetNumberOfPoints();
    for (int section = 1; section <= sectionCount; ++section) {
        char sectionName[100] = {};
        ElementType_t type = ElementTypeNull;
        cgsize_t start = 0;
        cgsize_t end = 0;
        int boundaryCount = 0;
        int parentFlag = 0;
        if (cg_section_read(file, base, zone, section, sectionName, &type, &start, &end, &boundaryCount, &parentFlag)
            != CG_OK) {
            reportError(libraryError(path));
            return false;
        }
        if (type != TRI_3 && type != QUAD_4 && type != MIXED && type != NGON_n)
            continue;
        const auto corrupt = [&]() {
            reportError(QString("Section \"%1\" of region \"%2\" in %3 is corrupt.").arg(sectionName, region->name, path));
            return false;
        };
        cgsize_t dataSize = 0;
        if (cg_ElementDataSize(file, base, zone, section, &dataSize) != CG_OK) {
            reportError(libraryError(path));
            return false;
        }
        const qint64 elementCount = qint64(end) - start + 1;
        if (elementCount < 0 || dataSize < elementCount || dataSize > fileSize)
            return corrupt();

        // Every element of a fixed type takes as many entries as its nodes; a mixed or
        // polygon section has its offsets, one per element and one past the last.
        std::vector<cgsize_t> connectivity(static_cast<size_t>(dataSize));
        std::vector<cgsize_t> offsets(size_t(elementCount) + 1);
        std::vector<cgsize_t> parents(parentFlag ? 4 * size_t(elementCount) : 0);
        cgsize_t* parentData = parents.empty() ? nullptr : parents.data();
        int result = CG_OK;
        if (type == TRI_3 || type == QUAD_4) {
            const int nodes = type == TRI_3 ? 3 : 4;
            if (dataSize != nodes * elementCount)
                return corrupt();
            for (qint64 e = 0; e <= elementCount; ++e)
                offsets[e] = cgsize_t(nodes * e);
            result = cg_elements_read(file, base, zone, section, connectivity.data(), parentData);
        } else {
            result = cg_poly_elements_read(file, base, zone, section, connectivity.data(), offsets.data(), parentData);
        }
        if (result != CG_OK) {
            reportError(libraryError(path));
            return false;
        }
        if (offsets[0] != 0 || offsets[elementCount] != dataSize)
            return corrupt();

        for (qint64 e = 0; e < elementCount; ++e) {
            qint64 first = offsets[e];
            const qint64 last = offsets[e + 1];
            if (last < first || (type == MIXED && last == first))
                return corrupt();
            if (type == MIXED) {
                const cgsize_t elementType = connectivity[first++];
                const qint64 nodes = last - first;
                if ((elementType == TRI_3 && nodes != 3) || (elementType == QUAD_4 && nodes != 4))
                    return corrupt();
                // Volume and line elements have no place in a surface.
                if (elementType != TRI_3 && elementType != QUAD_4)
                    continue;
            }
            region->polys->InsertNextCell(vtkIdType(last - first));
            for (qint64 at = first; at < last; ++at) {
                const cgsize_t node = connectivity[at];
                if (node < 1 || node > pointCount)
                    return corrupt();
                region->polys->InsertCellPoint(node - 1);
            }
        }
    }
    return true;
}
