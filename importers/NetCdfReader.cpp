#include "importers/NetCdfReader.h"

#include "importers/ClassicNetCdfHeader.h"

#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <netcdf.h>

#include <limits>

namespace {

// Closes the file however the read ends.
struct OpenFile
{
    int id = -1;
    ~OpenFile()
    {
        if (id >= 0)
            nc_close(id);
    }
};

int getValues(int file, int variable, const size_t* start, const size_t* count, double* values)
{
    return nc_get_vara_double(file, variable, start, count, values);
}

int getValues(int file, int variable, const size_t* start, const size_t* count, int* values)
{
    return nc_get_vara_int(file, variable, start, count, values);
}

} // namespace

bool NetCdfReader::read(const QString& path)
{
    {
        QFile header(path);
        if (!openFile(header, openFailureWithoutColon))
            return false;
        const QString problem = ClassicNetCdfHeader::problem(header);
        if (!problem.isEmpty()) {
            reportError(QString("%1 is a damaged netCDF file: %2.").arg(path, problem));
            return false;
        }
    }
    OpenFile file;
    if (nc_open(QFile::encodeName(path).constData(), NC_NOWRITE, &file.id) != NC_NOERR) {
        file.id = -1;
        reportError(openFailureWithoutColon.arg(path));
        return false;
    }
    return readGroup(path, [&](RegionGroup& group) { return readSurface(file.id, path, group); });
}

bool NetCdfReader::readSurface(int file, const QString& path, RegionGroup& group)
{
    int pointCount = 0;
    int triangleCount = 0;
    int quadCount = 0;
    if (!readLength(file, "no_of_points", path, pointCount)
        || !readLength(file, "no_of_surfacetriangles", path, triangleCount)
        || !readLength(file, "no_of_surfacequadrilaterals", path, quadCount))
        return false;

    NodeTable nodes;
    {
        std::vector<double> xyz[3];
        const char* const names[3] = {"points_xc", "points_yc", "points_zc"};
        for (int c = 0; c < 3; ++c)
            if (!readValues(file, names[c], {size_t(pointCount)}, path, xyz[c]))
                return false;
        if (!allocateNodeTable(nodes, pointCount))
            return false;
        for (int k = 0; k < pointCount; ++k)
            nodes.set(k, xyz[0][k], xyz[1][k], xyz[2][k]);
    }

    std::vector<int> triangles;
    std::vector<int> quads;
    std::vector<int> markers;
    if (qint64(triangleCount) + quadCount > std::numeric_limits<int>::max()) {
        reportError(path + " holds more surface faces than can be read.");
        return false;
    }
    const int faceCount = triangleCount + quadCount;
    if (!readValues(file, "points_of_surfacetriangles", {size_t(triangleCount), 3}, path, triangles)
        || !readValues(file, "points_of_surfacequadrilaterals", {size_t(quadCount), 4}, path, quads)
        || !readValues(file, "boundarymarker_of_surfaces", {size_t(faceCount)}, path, markers))
        return false;

    // The triangles, then the quadrilaterals, as pending cells: the first pass makes the
    // regions and sizes their cells, the second fills them.
    auto corners = [&](int face) { return face < triangleCount ? 3 : 4; };
    auto firstCorner = [&](int face) {
        return face < triangleCount ? &triangles[3 * size_t(face)] : &quads[4 * size_t(face - triangleCount)];
    };
    QHash<int, Region*> regionOfMarker;
    for (int f = 0; f < faceCount; ++f) {
        Region*& region = regionOfMarker[markers[f]];
        if (!region) {
            auto made = std::make_unique<Region>();
            made->id = markers[f];
            made->name = QString::number(markers[f]);
            group.regions.push_back(made.get());
            region = made.release();
        }
        region->pendingCellLength += corners(f) + 1;
    }
    for (Region* region : group.regions) {
        region->pendingCells.reserve(size_t(region->pendingCellLength));
        region->pendingCellLength = 0;
    }
    for (int f = 0; f < faceCount; ++f) {
        Region* region = regionOfMarker.value(markers[f]);
        const int n = corners(f);
        region->pendingCells.push_back(n);
        region->pendingCells.insert(region->pendingCells.end(), firstCorner(f), firstCorner(f) + n);
        region->pendingCellLength += n + 1;
        ++region->pendingCellCount;
    }
    return compactPendingCells(group, nodes);
}

bool NetCdfReader::readLength(int file, const char* dimension, const QString& path, int& length) const
{
    // An absent dimension has nothing to give: a surface of triangles alone has no
    // quadrilateral dimension.
    int id = -1;
    length = 0;
    if (nc_inq_dimid(file, dimension, &id) != NC_NOERR)
        return true;
    size_t value = 0;
    const int status = nc_inq_dimlen(file, id, &value);
    if (status != NC_NOERR) {
        reportError(QString("%1 could not be read: %2").arg(path, nc_strerror(status)));
        return false;
    }
    // However well its data is compressed, a file holds at least a byte per point or face.
    if (value > size_t(qMin<qint64>(QFileInfo(path).size(), std::numeric_limits<int>::max()))) {
        reportError(QString("%1 cannot hold the %2 entries of \"%3\" it announces.").arg(path).arg(value).arg(dimension));
        return false;
    }
    length = int(value);
    return true;
}

template <class T>
bool NetCdfReader::readValues(int file, const char* variable, const std::vector<size_t>& count, const QString& path,
                              std::vector<T>& values) const
{
    size_t total = 1;
    for (size_t extent : count)
        total *= extent;
    values.assign(total, T());
    if (total == 0)
        return true;
    int id = -1;
    int rank = 0;
    if (nc_inq_varid(file, variable, &id) != NC_NOERR || nc_inq_varndims(file, id, &rank) != NC_NOERR
        || rank != int(count.size())) {
        reportError(QString("%1 has no variable \"%2\" of %3 dimensions.").arg(path, variable).arg(count.size()));
        return false;
    }
    const std::vector<size_t> start(count.size(), 0);
    const int status = getValues(file, id, start.data(), count.data(), values.data());
    if (status != NC_NOERR) {
        reportError(QString("\"%1\" of %2 could not be read: %3").arg(variable, path, nc_strerror(status)));
        return false;
    }
    return true;
}
