#include "importers/DtfReader.h"

#include "dtf/dtf.h"
#include "dtf/utils.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <QFile>

#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Closes the library's file however the read ends.
struct OpenDtfFile
{
    int handle = -1;
    void close()
    {
        if (handle >= 0)
            dtf_close_file(&handle);
        handle = -1;
    }
    ~OpenDtfFile() { close(); }
};

// What the zones read so far hold: their nodes in one table, zone after zone, so that one
// compaction gives every region the nodes its cells use.
struct ReadNodes
{
    std::vector<double> xyz;
    qint64 count() const { return qint64(xyz.size() / 3); }
};

void addPendingCell(Region* region, const int* nodes, int count, int offset)
{
    region->pendingCells.push_back(count);
    for (int i = 0; i < count; ++i)
        region->pendingCells.push_back(nodes[i] + offset);
    ++region->pendingCellCount;
}

class ZoneReading
{
public:
    ZoneReading(int file, int sim, int zone, const QString& path, std::function<void(const QString&)> report)
        : fh(file), s(sim), z(zone), path(path), report(std::move(report))
    {
    }

    // Whether the library's result is no failure; a failure is reported with its reason.
    bool check(int result) const
    {
        return result >= 0 || fail(QString::fromLatin1(dtf_error_text(dtf_last_error)));
    }

    bool fail(const QString& text) const
    {
        const QString where = z > 0 ? QString(" (sim %1, zone %2)").arg(s).arg(z) : QString();
        report(QString("%1 could not be read%2: %3").arg(path, where, text));
        return false;
    }

    // Appends the zone's n nodes to the table; the zone's node k is then entry offset + k - 1.
    bool readCoordinates(int n, ReadNodes& nodes, int& offset) const
    {
        if (nodes.count() + n > std::numeric_limits<int>::max())
            return fail("the file has more nodes than can be read");
        std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n)), zz(static_cast<size_t>(n));
        const int all = -1;
        if (!check(dtf_read_node_coords_double(&fh, &s, &z, &all, x.data(), y.data(), zz.data(), nullptr)))
            return false;
        offset = int(nodes.count());
        nodes.xyz.reserve(nodes.xyz.size() + 3 * size_t(n));
        for (int i = 0; i < n; ++i) {
            nodes.xyz.push_back(x[size_t(i)]);
            nodes.xyz.push_back(y[size_t(i)]);
            nodes.xyz.push_back(zz[size_t(i)]);
        }
        return true;
    }

    bool readStructured(RegionGroup& group, ReadNodes& nodes) const
    {
        std::fputs("structured\n", stderr);
        int32_t dims[3] = {};
        if (!check(dtf_structured_dims(&fh, &s, &z, dims)))
            return false;
        const int n = dtf_node_count(&fh, &s, &z);
        if (!check(n))
            return false;
        const qint64 ni = dims[0], nj = dims[1], nk = dims[2];
        if (ni < 1 || nj < 1 || nk < 1 || ni * nj * nk != n)
            return fail(QString("the dimensions %1 x %2 x %3 do not match the zone's %4 nodes").arg(ni).arg(nj).arg(nk).arg(n));
        int offset = 0;
        if (!readCoordinates(n, nodes, offset))
            return false;

        auto region = std::make_unique<Region>();
        region->name = QString("S%1Z%2").arg(s).arg(z);
        const qint64 quads = nk == 1 ? (ni - 1) * (nj - 1)
                                     : 2 * ((ni - 1) * (nj - 1) + (nk - 1) * ((ni - 1) + (nj - 1)));
        region->pendingCells.reserve(size_t(5 * quads));
        auto p = [&](qint64 i, qint64 j, qint64 k) { return int(i + ni * j + ni * nj * k); };
        auto quad = [&](int a, int b, int c, int d) {
            const int corners[4] = {a, b, c, d};
            addPendingCell(region.get(), corners, 4, offset);
        };
        const qint64 I = ni - 1, J = nj - 1, K = nk - 1;
        for (qint64 j = 0; j + 1 < nj; ++j)
            for (qint64 i = 0; i + 1 < ni; ++i) {
                quad(p(i, j, 0), p(i + 1, j, 0), p(i + 1, j + 1, 0), p(i, j + 1, 0));
                if (K > 0)
                    quad(p(i, j + 1, K), p(i, j, K), p(i + 1, j, K), p(i + 1, j + 1, K));
            }
        for (qint64 k = 0; k + 1 < nk; ++k)
            for (qint64 j = 0; j + 1 < nj; ++j) {
                quad(p(0, j, k), p(0, j + 1, k), p(0, j + 1, k + 1), p(0, j, k + 1));
                if (I > 0)
                    quad(p(I, j, k), p(I, j, k + 1), p(I, j + 1, k + 1), p(I, j + 1, k));
            }
        for (qint64 k = 0; k + 1 < nk; ++k)
            for (qint64 i = 0; i + 1 < ni; ++i) {
                quad(p(i + 1, 0, k), p(i, 0, k), p(i, 0, k + 1), p(i + 1, 0, k + 1));
                if (J > 0)
                    quad(p(i + 1, J, k), p(i + 1, J, k + 1), p(i, J, k + 1), p(i, J, k));
            }
        group.regions.push_back(region.release());
        return true;
    }

    bool readUnstructured(RegionGroup& group, ReadNodes& nodes) const
    {
        std::fputs("unstructured\n", stderr);
        const int n = dtf_node_count(&fh, &s, &z);
        if (!check(n))
            return false;
        int offset = 0;
        if (!readCoordinates(n, nodes, offset))
            return false;
        // A polyhedral zone whose flag says neither gives -1 without an error of its own, so
        // only an error raised by this call counts, not one an earlier call left behind; the
        // zone is then taken for a two-dimensional one.
        dtf_last_error = 0;
        const int twoD = dtf_zone_is_2d(&fh, &s, &z);
        if (twoD < 0 && dtf_last_error != 0 && !check(twoD))
            return false;
        if (twoD != 0) {
            std::fputs("2d\n", stderr);
            return true;
        }
        std::fputs("3d\n", stderr);
        int32_t kinds[7], details[21];
        const int faceCount = dtf_face_summary(&fh, &s, &z, kinds, details);
        if (!check(faceCount))
            return false;
        if (faceCount == 0)
            return true;

        const int all = -1;
        std::vector<int32_t> faceNodeCounts(static_cast<size_t>(faceCount));
        const int length = dtf_face_node_counts(&fh, &s, &z, &all, faceNodeCounts.data());
        if (!check(length))
            return false;
        std::vector<int32_t> faceNodes(static_cast<size_t>(length));
        if (!check(dtf_face_nodes(&fh, &s, &z, &all, faceNodes.data())))
            return false;

        const int recordCount = dtf_bc_record_count(&fh, &s, &z);
        if (!check(recordCount))
            return false;
        std::vector<Region*> records;
        for (int b = 1; b <= recordCount; ++b) {
            int32_t key = 0, categories = 0, values = 0;
            char type[81] = {}, name[81] = {};
            if (!check(dtf_read_bc_record(&fh, &s, &z, &b, &key, type, name, &categories, &values)))
                return false;
            auto region = std::make_unique<Region>();
            region->name = QString("%1->S%2Z%3-1").arg(QString::fromLatin1(name, int(qstrnlen(name, 80)))).arg(s).arg(z);
            records.push_back(region.get());
            group.regions.push_back(region.release());
        }

        const int boundaryCount = dtf_boundary_face_summary(&fh, &s, &z, kinds);
        if (!check(boundaryCount))
            return false;
        std::vector<int32_t> faces(static_cast<size_t>(boundaryCount)), faceRecords(static_cast<size_t>(boundaryCount));
        if (boundaryCount > 0 && !check(dtf_boundary_faces(&fh, &s, &z, &all, faces.data(), faceRecords.data())))
            return false;
        for (int m = 0; m < boundaryCount; ++m) {
            const int face = faces[size_t(m)];
            const int record = faceRecords[size_t(m)];
            if (face < 1 || face > faceCount)
                return fail(QString("boundary face %1 is not one of the zone's %2 faces").arg(face).arg(faceCount));
            if (record < 1 || record > recordCount)
                return fail(QString("boundary face %1 names BC record %2 of %3").arg(face).arg(record).arg(recordCount));
            const int count = faceNodeCounts[size_t(face - 1)];
            const int start = dtf_face_node_offset(&fh, &s, &z, &face);
            if (!check(start))
                return false;
            if (count < 1 || start < 1 || qint64(start) - 1 + count > length)
                return fail(QString("the nodes of face %1 lie outside the face-to-node list").arg(face));
            const int32_t* corners = faceNodes.data() + (start - 1);
            for (int i = 0; i < count; ++i)
                if (corners[i] < 1 || corners[i] > n)
                    return fail(QString("face %1 uses node %2 of %3").arg(face).arg(corners[i]).arg(n));
            // Node numbers are 1-based.
            addPendingCell(records[size_t(record - 1)], corners, count, offset - 1);
        }
        return true;
    }

private:
    const int fh, s, z;
    const QString& path;
    const std::function<void(const QString&)> report;
};

} // namespace

bool DtfReader::read(const QString& path)
{
    // The library may change a file while reading it; opened for reading only, it keeps its
    // changes in memory, so the user's file stays as it was and nothing is copied unless the
    // file needs a change.
    OpenDtfFile file;
    file.handle = dtf_open_file_for_reading(QFile::encodeName(path).constData());
    if (file.handle < 0) {
        // A file that is there but is no whole DTF file says why.
        const int code = dtf_last_error;
        reportError(openFailureWithoutColon.arg(path) + (code == 11 ? QString() : ": " + QString::fromLatin1(dtf_error_text(code))));
        return false;
    }

    const std::function<void(const QString&)> report = [this](const QString& text) { reportError(text); };
    return readGroup(path, [&](RegionGroup& group) {
        ReadNodes nodes;
        const int fh = file.handle;
        const int simCount = dtf_sim_count(&fh);
        if (!ZoneReading(fh, 0, 0, path, report).check(simCount))
            return false;
        for (int s = 1; s <= simCount; ++s) {
            const int zoneCount = dtf_zone_count(&fh, &s);
            if (!ZoneReading(fh, s, 0, path, report).check(zoneCount))
                return false;
            for (int z = 1; z <= zoneCount; ++z) {
                const ZoneReading zone(fh, s, z, path, report);
                const int kind = dtf_zone_kind(&fh, &s, &z);
                if (!zone.check(kind))
                    return false;
                // Cartesian and point zones have no nodes of their own to read.
                if (kind == 2 || kind == 4)
                    continue;
                if (!(kind == 1 ? zone.readStructured(group, nodes) : zone.readUnstructured(group, nodes)))
                    return false;
            }
        }
        // Closing writes nothing back, so it cannot fail a read that went well.
        file.close();

        NodeTable table;
        if (!allocateNodeTable(table, nodes.count()))
            return false;
        for (qint64 i = 0; i < nodes.count(); ++i)
            table.set(i, nodes.xyz[size_t(3 * i)], nodes.xyz[size_t(3 * i + 1)], nodes.xyz[size_t(3 * i + 2)]);
        nodes.xyz = std::vector<double>();
        return compactPendingCells(group, table);
    });
}
