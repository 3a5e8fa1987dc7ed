#include "importers/NetCdfReader.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/FixtureWriter.h"
#include "support/ReaderSink.h"
#include "CellCorners.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <map>

namespace {

// Point k is (k, 2k, -k); the last point is used by no face.
Corner point(int k)
{
    return {double(k), 2.0 * k, -double(k)};
}

struct Grid
{
    int points = 10;
    std::vector<int> triangles = {7, 2, 8, 0, 1, 2, 3, 4, 5};
    std::vector<int> quads = {1, 2, 5, 6};
    std::vector<int> markers = {3, 1, 3, 1};
    // Sizes of dimensions that no variable uses, to test how far the counts are trusted.
    std::map<std::string, size_t> extraDimensions;
    // Variables left out, and written with two dimensions instead of one.
    std::vector<std::string> omitted;
    bool markersAsTable = false;
    // The file format, and whether the grid carries what TAU's own files carry besides the
    // surface: a title attribute and the volume elements.
    int mode = NC_CLOBBER;
    bool tauContent = false;
    // Whether the file also carries an attribute of every type its format has, global and on
    // a variable, and a variable along the unlimited (record) dimension with a few records.
    bool everyKind = false;
};

// One attribute of each type: the classic six, and with CDF-5 the five it adds. Their
// lengths leave the values unaligned, so the header needs its padding.
void putEveryAttributeType(int file, int variable, bool cdf5)
{
    const char text[] = "Karvello fixture";
    EXPECT_EQ(nc_put_att_text(file, variable, "title", sizeof text - 2, text), NC_NOERR);
    const long long values[] = {3, 2, 7};
    for (nc_type type = NC_BYTE; type <= (cdf5 ? NC_UINT64 : NC_DOUBLE); ++type) {
        const std::string name = "values_of_type_" + std::to_string(type);
        if (type != NC_CHAR) {
            EXPECT_EQ(nc_put_att_longlong(file, variable, name.c_str(), type, size_t(type % 3 + 1), values), NC_NOERR)
                << name;
        }
    }
}

// Writes the grid through the library's own calls. A table without rows gets neither its
// dimension nor its variable, as in a surface of triangles alone.
void writeGrid(const QString& path, const Grid& grid)
{
    int file = -1;
    ASSERT_EQ(nc_create(QFile::encodeName(path).constData(), grid.mode, &file), NC_NOERR);
    auto omitted = [&](const std::string& name) {
        return std::find(grid.omitted.begin(), grid.omitted.end(), name) != grid.omitted.end();
    };
    auto dimension = [&](const char* name, size_t length) {
        int id = -1;
        EXPECT_EQ(nc_def_dim(file, name, length, &id), NC_NOERR) << name;
        return id;
    };
    const int points = dimension("no_of_points", size_t(grid.points));
    const int faces = dimension("no_of_surfaces", grid.markers.size());
    const int three = dimension("points_per_surfacetriangle", 3);
    const int four = dimension("points_per_surfacequadrilateral", 4);
    for (const auto& extra : grid.extraDimensions)
        dimension(extra.first.c_str(), extra.second);

    std::vector<std::pair<int, std::vector<double>>> coordinates;
    std::vector<std::pair<int, std::vector<int>>> tables;
    auto variable = [&](const char* name, nc_type type, std::vector<int> dims) {
        int id = -1;
        if (!omitted(name)) {
            EXPECT_EQ(nc_def_var(file, name, type, int(dims.size()), dims.data(), &id), NC_NOERR) << name;
        }
        return id;
    };
    const char* const names[] = {"points_xc", "points_yc", "points_zc"};
    for (int c = 0; c < 3; ++c) {
        std::vector<double> values;
        for (int k = 0; k < grid.points; ++k)
            values.push_back(point(k)[c]);
        coordinates.emplace_back(variable(names[c], NC_DOUBLE, {points}), values);
    }
    if (!grid.triangles.empty())
        tables.emplace_back(variable("points_of_surfacetriangles", NC_INT,
                                     {dimension("no_of_surfacetriangles", grid.triangles.size() / 3), three}),
                            grid.triangles);
    if (!grid.quads.empty())
        tables.emplace_back(variable("points_of_surfacequadrilaterals", NC_INT,
                                     {dimension("no_of_surfacequadrilaterals", grid.quads.size() / 4), four}),
                            grid.quads);
    std::vector<int> markerDims = {faces};
    if (grid.markersAsTable)
        markerDims.push_back(dimension("one", 1));
    tables.emplace_back(variable("boundarymarker_of_surfaces", NC_INT, markerDims), grid.markers);
    if (grid.tauContent) {
        const char title[] = "Primary Grid: Tau Format";
        EXPECT_EQ(nc_put_att_text(file, NC_GLOBAL, "type", sizeof title - 1, title), NC_NOERR);
        tables.emplace_back(variable("points_of_tetraeders", NC_INT,
                                     {dimension("no_of_tetraeders", 2), dimension("points_per_tetraeder", 4)}),
                            std::vector<int>{0, 1, 2, 3, 1, 2, 3, 4});
        const int markers = dimension("no_of_markers", 2);
        tables.emplace_back(variable("marker", NC_INT, {markers}), std::vector<int>{1, 3});
    }
    int records = -1;
    if (grid.everyKind) {
        const bool cdf5 = (grid.mode & NC_64BIT_DATA) != 0;
        putEveryAttributeType(file, NC_GLOBAL, cdf5);
        putEveryAttributeType(file, coordinates[0].first, cdf5);
        const int iterations = dimension("iteration", NC_UNLIMITED);
        records = variable("residual", NC_DOUBLE, {iterations});
    }
    ASSERT_EQ(nc_enddef(file), NC_NOERR);
    if (records >= 0) {
        const double residuals[] = {1.0, 0.1, 0.01};
        const size_t start[] = {0};
        const size_t count[] = {3};
        EXPECT_EQ(nc_put_vara_double(file, records, start, count, residuals), NC_NOERR);
    }
    for (const auto& values : coordinates)
        if (values.first >= 0) {
            EXPECT_EQ(nc_put_var_double(file, values.first, values.second.data()), NC_NOERR);
        }
    for (const auto& values : tables)
        if (values.first >= 0) {
            EXPECT_EQ(nc_put_var_int(file, values.first, values.second.data()), NC_NOERR);
        }
    ASSERT_EQ(nc_close(file), NC_NOERR);
    FixtureWriter::keep(path);
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    return file.readAll();
}

class NetCdfReading : public ::testing::Test
{
protected:
    QString path(const QString& name = "grid.taumesh") const { return dir.filePath(name); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(NetCdfReading, GivesARegionPerMarkerTrianglesFirst)
{
    writeGrid(path(), Grid());
    ReaderSink sink;
    ASSERT_TRUE(NetCdfReader(sink.context()).read(path())) << sink.errors.join('\n').toStdString();
    EXPECT_TRUE(sink.errors.isEmpty());
    EXPECT_EQ(g_nodeCoords, nullptr);
    ASSERT_EQ(sink.groups.size(), 1u);
    const RegionGroup& group = *sink.groups[0];
    EXPECT_EQ(group.name, "grid");
    ASSERT_EQ(group.regions.size(), 2u);
    const Region& three = *group.regions[0];
    EXPECT_EQ(three.name, "3");
    EXPECT_EQ(three.id, 3);
    EXPECT_EQ(cellCorners(three), (std::vector<std::vector<Corner>>{{point(7), point(2), point(8)},
                                                                    {point(3), point(4), point(5)}}));
    EXPECT_EQ(three.points->GetNumberOfPoints(), 6);
    const Region& one = *group.regions[1];
    EXPECT_EQ(one.name, "1");
    EXPECT_EQ(cellCorners(one), (std::vector<std::vector<Corner>>{{point(0), point(1), point(2)},
                                                                  {point(1), point(2), point(5), point(6)}}));
    EXPECT_EQ(one.points->GetNumberOfPoints(), 5) << "a region holds only the points its faces use";
}

TEST_F(NetCdfReading, ASurfaceOfTrianglesAloneHasNoQuadrilateralTable)
{
    Grid grid;
    grid.quads.clear();
    grid.markers = {0, -2, 0};
    writeGrid(path(), grid);
    ReaderSink sink;
    ASSERT_TRUE(NetCdfReader(sink.context()).read(path())) << sink.errors.join('\n').toStdString();
    ASSERT_EQ(sink.groups.size(), 1u);
    const RegionGroup& group = *sink.groups[0];
    ASSERT_EQ(group.regions.size(), 2u);
    EXPECT_EQ(group.regions[0]->name, "0");
    EXPECT_EQ(group.regions[0]->polys->GetNumberOfCells(), 2);
    EXPECT_EQ(group.regions[1]->name, "-2");
    EXPECT_EQ(group.regions[1]->id, -2);
}

TEST_F(NetCdfReading, BadFilesAreReportedAndAddNothing)
{
    const QString text = path("text.taumesh");
    ASSERT_TRUE(FixtureWriter().text("no netCDF file\n").save(text));
    {
        ReaderSink sink;
        EXPECT_FALSE(NetCdfReader(sink.context()).read(text));
        EXPECT_EQ(sink.errors, QStringList("Unable to open file " + text));
    }

    Grid outside;
    outside.quads = {1, 2, 5, 10};
    Grid noMarkers;
    noMarkers.omitted = {"boundarymarker_of_surfaces"};
    Grid markerTable;
    markerTable.markersAsTable = true;
    Grid noCoordinates;
    noCoordinates.omitted = {"points_yc"};
    Grid huge;
    huge.extraDimensions = {{"no_of_surfacetriangles", 100000000}};
    huge.triangles.clear();
    const struct {
        Grid grid;
        const char* message;
    } cases[] = {
        {outside, "The cells of region \"1\" use a node outside the file's 10 nodes."},
        {noMarkers, "%1 has no variable \"boundarymarker_of_surfaces\" of 1 dimensions."},
        {markerTable, "%1 has no variable \"boundarymarker_of_surfaces\" of 1 dimensions."},
        {noCoordinates, "%1 has no variable \"points_yc\" of 1 dimensions."},
        {huge, "%1 cannot hold the 100000000 entries of \"no_of_surfacetriangles\" it announces."},
    };
    for (const auto& c : cases) {
        writeGrid(path(), c.grid);
        ReaderSink sink;
        EXPECT_FALSE(NetCdfReader(sink.context()).read(path())) << c.message;
        EXPECT_EQ(sink.errors, QStringList(QString(c.message).replace("%1", path())));
        EXPECT_TRUE(sink.groups.empty()) << c.message;
        EXPECT_EQ(g_nodeCoords, nullptr);
    }
}

TEST_F(NetCdfReading, AFileCutWithinItsHeaderIsReported)
{
    writeGrid(path(), Grid());
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(100));
    file.close();
    ReaderSink sink;
    EXPECT_FALSE(NetCdfReader(sink.context()).read(path()));
    ASSERT_EQ(sink.errors.size(), 1);
    EXPECT_TRUE(sink.errors[0].startsWith(path() + " is a damaged netCDF file: it ends inside its "))
        << qPrintable(sink.errors[0]);
    EXPECT_TRUE(sink.groups.empty());
}

TEST_F(NetCdfReading, GridsReadAsTauWritesThem)
{
    // Both classic formats, with TAU's title attribute and its volume elements beside the surface.
    for (const int mode : {NC_CLOBBER, NC_CLOBBER | NC_64BIT_OFFSET}) {
        Grid grid;
        grid.mode = mode;
        grid.tauContent = true;
        writeGrid(path(), grid);
        ReaderSink sink;
        ASSERT_TRUE(NetCdfReader(sink.context()).read(path())) << sink.errors.join('\n').toStdString();
        EXPECT_TRUE(sink.errors.isEmpty());
        ASSERT_EQ(sink.groups.size(), 1u);
        const RegionGroup& group = *sink.groups[0];
        ASSERT_EQ(group.regions.size(), 2u);
        EXPECT_EQ(group.regions[0]->polys->GetNumberOfCells(), 2);
        EXPECT_EQ(group.regions[1]->polys->GetNumberOfCells(), 2);
    }
}

TEST_F(NetCdfReading, DamagedClassicHeadersAreRefusedBeforeTheLibraryOpensThem)
{
    writeGrid(path(), Grid());
    const QByteArray valid = contentsOf(path());
    // Magic and version, record count, then the dimension list: its tag, its count, and the
    // first dimension's name length.
    auto patched = [&valid](int offset, const QByteArray& bytes) { return QByteArray(valid).replace(offset, bytes.size(), bytes); };
    const struct {
        QByteArray bytes;
        const char* problem;
    } cases[] = {
        {patched(12, QByteArray::fromHex("80000000")), "it announces 2147483648 dimensions, more than the file can hold"},
        {patched(16, QByteArray::fromHex("7fffffff")), "a name of dimension has 2147483647 characters"},
        {patched(8, QByteArray::fromHex("0000000b")), "its list of dimensions has the tag 11"},
        {patched(3, QByteArray::fromHex("09")), "its version 9 is none of the classic formats"},
        {valid.left(valid.size() - 8), "the file is shorter than its header says"},
        {valid.left(10), "it ends inside its dimensions"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(FixtureWriter().text(c.bytes).save(path()));
        ReaderSink sink;
        EXPECT_FALSE(NetCdfReader(sink.context()).read(path())) << c.problem;
        EXPECT_EQ(sink.errors, QStringList(path() + " is a damaged netCDF file: " + c.problem + "."));
        EXPECT_TRUE(sink.groups.empty());
    }
}

TEST_F(NetCdfReading, FilesOfEachClassicFormatReadAsTheLibraryWritesThem)
{
    const struct {
        const char* format;
        int mode;
        int countBytes;
    } formats[] = {
        {"CDF-1", NC_CLOBBER, 4},
        {"CDF-2", NC_CLOBBER | NC_64BIT_OFFSET, 4},
        {"CDF-5", NC_CLOBBER | NC_64BIT_DATA, 8},
    };
    for (const auto& format : formats) {
        Grid grid;
        grid.mode = format.mode;
        grid.everyKind = true;
        writeGrid(path(), grid);
        const QByteArray written = contentsOf(path());
        ASSERT_EQ(written.mid(4, format.countBytes), QByteArray(format.countBytes - 1, '\0') + '\3') << format.format;

        // A file still being written marks its record count with every bit set.
        const QByteArray streaming = QByteArray(written).replace(4, format.countBytes, QByteArray(format.countBytes, '\xff'));
        const QByteArray dimensionTag = QByteArray(3, '\0') + '\x0a';
        const int tagAt = 4 + format.countBytes;
        ASSERT_EQ(written.mid(tagAt, 4), dimensionTag) << format.format;
        const struct {
            const char* form;
            QByteArray bytes;
            const char* problem;
        } files[] = {
            {"as written", written, nullptr},
            {"while streaming", streaming, nullptr},
            {"cut in its header", written.left(tagAt + 6), "it ends inside its dimensions"},
            {"with a damaged tag", QByteArray(written).replace(tagAt, 4, QByteArray(3, '\0') + '\x0c'),
             "its list of dimensions has the tag 12"},
        };
        for (const auto& f : files) {
            ASSERT_TRUE(FixtureWriter().text(f.bytes).save(path()));
            ReaderSink sink;
            const bool read = NetCdfReader(sink.context()).read(path());
            if (!f.problem) {
                ASSERT_TRUE(read) << format.format << " " << f.form << ": " << qPrintable(sink.errors.join('\n'));
                ASSERT_EQ(sink.groups.size(), 1u);
                const RegionGroup& group = *sink.groups[0];
                ASSERT_EQ(group.regions.size(), 2u) << format.format << " " << f.form;
                EXPECT_EQ(cellCorners(*group.regions[0]), (std::vector<std::vector<Corner>>{{point(7), point(2), point(8)},
                                                                                            {point(3), point(4), point(5)}}));
                EXPECT_EQ(group.regions[1]->polys->GetNumberOfCells(), 2);
            } else {
                EXPECT_FALSE(read) << format.format << " " << f.form;
                EXPECT_EQ(sink.errors, QStringList(path() + " is a damaged netCDF file: " + f.problem + "."))
                    << format.format << " " << f.form;
                EXPECT_TRUE(sink.groups.empty());
            }
        }
    }
}
