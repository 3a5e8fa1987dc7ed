#include "regions/StlFiles.h"

#include "regions/Region.h"
#include "regions/AsciiStlFacets.h"
#include "regions/EqualPoints.h"
#include "regions/RegionFiles.h"
#include "regions/VectorHelpers.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// A larger count would not fit the working arrays.
constexpr uint64_t maxBinaryFacets = 800000000;
constexpr size_t headerSize = 80;
constexpr size_t recordSize = 50;

// The corners of a solid's triangles in the region's turn: a facet's vertices a, b, c are
// kept as the triangle (a, c, b). Binary facets are read where they lie in the file; ASCII
// ones are parsed into the list.
struct StlSolid
{
    std::vector<float> parsed;
    PointSource corners = PointSource::packed(nullptr, 0);
};

enum class SolidResult { Read, End, Refused };

// Reads the solids of one file in turn from its mapped bytes.
class StlReader
{
public:
    StlReader(std::string_view file, const QString& path) : file(file), path(path) {}

    SolidResult readStlSolid(StlSolid& solid);
    bool atEnd() const { return position >= file.size(); }
    QString problem;

private:
    bool isAscii() const;
    SolidResult readAscii(StlSolid& solid);
    SolidResult readBinary(StlSolid& solid);
    SolidResult refuse(const QString& text);

    std::string_view file;
    QString path;
    size_t position = 0;
    int solidNumber = 0;
};

SolidResult StlReader::refuse(const QString& text)
{
    problem = "Unable to read STL file " + path + ": " + text;
    return SolidResult::Refused;
}

// A binary header may begin with "solid" too: only a second line that begins with
// "facet" or "color" makes the solid ASCII.
bool StlReader::isAscii() const
{
    LineReader lines(file.substr(position));
    std::string_view line;
    if (!startsWithAnyCase(file.substr(position), "solid") || !lines.next(line) || !lines.next(line))
        return false;
    const std::string_view second = trimmed(line);
    return startsWithAnyCase(second, "facet") || startsWithAnyCase(second, "color");
}

SolidResult StlReader::readStlSolid(StlSolid& solid)
{
    if (file.size() - position < headerSize)
        return SolidResult::End;
    ++solidNumber;
    return isAscii() ? readAscii(solid) : readBinary(solid);
}

SolidResult StlReader::readBinary(StlSolid& solid)
{
    const std::string_view rest = file.substr(position);
    if (rest.size() < headerSize + 4)
        return SolidResult::End;
    uint32_t count = 0;
    std::memcpy(&count, rest.data() + headerSize, sizeof count);
    if (count > maxBinaryFacets)
        return refuse(QString("solid %1 declares %2 facets, more than can be read.").arg(solidNumber).arg(count));
    const uint64_t whole = (rest.size() - headerSize - 4) / recordSize;
    if (count > whole)
        return refuse(QString("the file is cut short: solid %1 declares %2 facets, but only %3 are in the file.")
                          .arg(solidNumber)
                          .arg(count)
                          .arg(whole));
    if (count == 0)
        return SolidResult::End;

    // The vertices follow the facet normal: a at 12 bytes, b at 24, c at 36.
    solid.corners = {rest.data() + headerSize + 4, 3 * size_t(count), recordSize, 3, {12, 36, 24}};
    position += headerSize + 4 + recordSize * size_t(count);
    return SolidResult::Read;
}

SolidResult StlReader::readAscii(StlSolid& solid)
{
    LineReader lines(file.substr(position));
    // Blank lines carry nothing; the end of the file inside a solid cuts it short.
    auto nextLine = [&lines](std::string_view& line) {
        while (lines.next(line)) {
            line = trimmed(line);
            if (!line.empty())
                return true;
        }
        return false;
    };
    const QString cutShort = QString("the file ends inside solid %1.").arg(solidNumber);

    std::string_view line;
    nextLine(line);
    // The facets begin with the line after the solid's, or after a colour line there.
    std::string_view facetText = lines.remaining();
    if (!nextLine(line))
        return refuse(cutShort);
    if (startsWithAnyCase(line, "color")) {
        facetText = lines.remaining();
        if (!nextLine(line))
            return refuse(cutShort);
    }
    const AsciiFacets facets = readAsciiFacets(facetText, solid.parsed);
    switch (facets.end) {
    case FacetsEnd::Text:
        return refuse(cutShort);
    case FacetsEnd::NoVertex:
        return refuse(QString("facet %1 of solid %2 lacks a vertex line.").arg(facets.facets + 1).arg(solidNumber));
    case FacetsEnd::BadVertex:
        return refuse(QString("a vertex of facet %1 of solid %2 does not give three numbers.")
                          .arg(facets.facets + 1)
                          .arg(solidNumber));
    case FacetsEnd::Solid:
        break;
    }
    position = size_t(facetText.data() - file.data()) + facets.length;
    solid.corners = PointSource::packed(solid.parsed.data(), solid.parsed.size() / 3);
    return solid.parsed.empty() ? SolidResult::End : SolidResult::Read;
}

void deleteRegions(std::vector<Region*>& regions)
{
    for (Region* region : regions)
        delete region;
    regions.clear();
}

} // namespace

bool readStlFile(const QString& path)
{
    std::vector<Region*>* regions = documentRegions();
    return regions && readStlFile(path, *regions);
}

bool readStlFile(const QString& path, std::vector<Region*>& regions, const ReportSink& report)
{
    FileBytes bytes;
    if (!bytes.open(path)) {
        report("Unable to open file: " + path);
        return false;
    }
    std::vector<Region*> read;
    try {
        StlReader reader(bytes.text(), path);
        while (!reader.atEnd()) {
            StlSolid solid;
            const SolidResult result = reader.readStlSolid(solid);
            // What follows the last whole solid and forms none ends the reading.
            if (result == SolidResult::Refused && !read.empty())
                break;
            if (result == SolidResult::Refused) {
                deleteRegions(read);
                report(reader.problem);
                return false;
            }
            if (result == SolidResult::End)
                break;
            const QString name = QString::number(regions.size() + read.size() + 1);
            read.push_back(makeTriangleRegion(name, solid.corners));
        }
    } catch (const std::bad_alloc&) {
        deleteRegions(read);
        report("Out of memory");
        return false;
    }
    if (read.empty()) {
        report("No solid could be read from the STL file " + path);
        return false;
    }
    regions.insert(regions.end(), read.begin(), read.end());
    return true;
}

namespace {

struct Facet
{
    float normal[3];
    float vertex[3][3];
};

// The fan triangles of every polygon: polygon (c0 ... cn-1) gives, for j = 2 ... n-1,
// the facet (c0, cj, cj-1), so a stored (a, c, b) is written as the file's (a, b, c).
template <typename Write>
void forEachFacet(const Region* region, Write write)
{
    forEachPolygon(region, [region, &write](vtkIdType n, const vtkIdType* ids) {
        for (vtkIdType j = 2; j < n; ++j) {
            Facet facet;
            const vtkIdType corner[3] = {ids[0], ids[j], ids[j - 1]};
            for (int v = 0; v < 3; ++v) {
                double p[3];
                region->points->GetPoint(corner[v], p);
                for (int k = 0; k < 3; ++k)
                    facet.vertex[v][k] = static_cast<float>(p[k]);
            }
            float u[3], w[3];
            for (int k = 0; k < 3; ++k) {
                u[k] = facet.vertex[1][k] - facet.vertex[0][k];
                w[k] = facet.vertex[2][k] - facet.vertex[0][k];
            }
            unitCrossProduct(u, w, facet.normal);
            write(facet);
        }
    });
}

uint32_t facetCount(const Region* region)
{
    uint32_t count = 0;
    if (!region->polys)
        return count;
    const vtkIdType cellCount = region->polys->GetNumberOfCells();
    for (vtkIdType c = 0; c < cellCount; ++c) {
        const vtkIdType n = region->polys->GetCellSize(c);
        if (n > 2)
            count += static_cast<uint32_t>(n - 2);
    }
    return count;
}

void writeBinaryHeader(std::ofstream& out, uint32_t count)
{
    const char header[headerSize] = {};
    out.write(header, headerSize);
    out.write(reinterpret_cast<const char*>(&count), sizeof count);
}

void writeBinaryFacets(std::ofstream& out, const Region* region)
{
    forEachFacet(region, [&out](const Facet& facet) {
        char record[recordSize] = {};
        std::memcpy(record, facet.normal, sizeof facet.normal);
        std::memcpy(record + 12, facet.vertex, sizeof facet.vertex);
        out.write(record, recordSize);
    });
}

void writeAsciiFacets(std::ofstream& out, const Region* region)
{
    forEachFacet(region, [&out](const Facet& facet) {
        out << "  facet normal " << facet.normal[0] << " " << facet.normal[1] << " " << facet.normal[2] << "\n";
        out << "    outer loop\n";
        for (const auto& v : facet.vertex)
            out << "      vertex " << v[0] << " " << v[1] << " " << v[2] << "\n";
        out << "    endloop\n";
        out << "  endfacet\n";
    });
}

} // namespace

bool writeStlFile(const QString& path, bool binary, bool singleSolid)
{
    return writeStlFile(path, binary, singleSolid, regionsToWrite());
}

bool writeStlFile(const QString& path, bool binary, bool singleSolid, const std::vector<Region*>& regions,
                  const ReportSink& report)
{
    std::ofstream out;
    if (!openForWriting(out, path)) {
        report("Unable to open file " + path);
        return false;
    }
    const std::string solidLine = "solid " + path.toLatin1().toStdString() + "\n";
    if (singleSolid) {
        if (binary) {
            uint32_t total = 0;
            for (const Region* region : regions)
                total += facetCount(region);
            writeBinaryHeader(out, total);
        } else {
            out << solidLine;
        }
    }
    for (const Region* region : regions) {
        const uint32_t count = facetCount(region);
        // An empty solid would end the reading of the file there.
        if (!singleSolid && count == 0)
            continue;
        if (binary) {
            if (!singleSolid)
                writeBinaryHeader(out, count);
            writeBinaryFacets(out, region);
        } else {
            if (!singleSolid)
                out << solidLine;
            writeAsciiFacets(out, region);
            if (!singleSolid)
                out << "endsolid\n";
        }
    }
    if (singleSolid && !binary)
        out << "endsolid\n";
    return finishWriting(out, path, report);
}
