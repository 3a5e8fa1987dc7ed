#include "regions/StlFiles.h"

#include "regions/Region.h"
#include "regions/AsciiStlFacets.h"
#include "regions/EqualPoints.h"
#include "regions/RegionFiles.h"
#include "regions/VectorHelpers.h"

#include <QStringList>
#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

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
    explicit StlReader(std::string_view file) : file(file), position(textStart(file)) {}

    SolidResult readStlSolid(StlSolid& solid);
    // Refuses the solid read last, a corner of which has a coordinate that is not a finite
    // number: the reading stands at its start again.
    SolidResult refuseNotFinite();
    bool atEnd() const { return position >= file.size(); }
    // Whether what is left from the current position could be a solid: a "solid" line or
    // binary bytes. Padding of blanks or zero bytes and lines of text are none.
    bool restLooksLikeSolid() const;
    int solidsBegun() const { return solidNumber; }
    // Why the solid read last was refused or ended the reading.
    QString problem;

private:
    // Where the first solid begins: after the UTF-8 byte-order mark that some Windows programs
    // write in front of text, unless the file is a binary solid whose header happens to begin so.
    static size_t textStart(std::string_view file);
    // Whether bytes are exactly one binary solid of the facet count its header declares.
    static bool isWholeBinarySolid(std::string_view bytes);
    // The blanks in front of an ASCII solid's "solid" line; none when no ASCII solid begins here.
    std::optional<size_t> asciiStart() const;
    SolidResult readAscii(StlSolid& solid);
    SolidResult readBinary(StlSolid& solid);
    SolidResult refuse(const QString& text);
    // An end of the reading where no solid is read; the text says why.
    SolidResult end(const QString& text);

    std::string_view file;
    size_t position;
    size_t solidStart = 0;
    int solidNumber = 0;
};

SolidResult StlReader::refuse(const QString& text)
{
    problem = text;
    return SolidResult::Refused;
}

SolidResult StlReader::end(const QString& text)
{
    problem = text;
    return SolidResult::End;
}

bool isTextByte(unsigned char c)
{
    return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool StlReader::restLooksLikeSolid() const
{
    std::string_view rest = file.substr(position);
    while (!rest.empty() && (rest.front() == '\0' || trimmed(rest.substr(0, 1)).empty()))
        rest.remove_prefix(1);
    if (rest.empty())
        return false;
    if (startsWithAnyCase(rest, "solid"))
        return true;
    return !std::all_of(rest.begin(), rest.end(), [](char c) { return isTextByte(static_cast<unsigned char>(c)); });
}

bool StlReader::isWholeBinarySolid(std::string_view bytes)
{
    if (bytes.size() < headerSize + 4)
        return false;
    uint32_t count = 0;
    std::memcpy(&count, bytes.data() + headerSize, sizeof count);
    return headerSize + 4 + recordSize * uint64_t(count) == bytes.size();
}

size_t StlReader::textStart(std::string_view file)
{
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (file.substr(0, byteOrderMark.size()) != byteOrderMark || isWholeBinarySolid(file))
        return 0;
    const std::string_view text = trimmed(file.substr(byteOrderMark.size()));
    return startsWithAnyCase(text, "solid") ? byteOrderMark.size() : 0;
}

// A binary header may begin with "solid" too: only a second line that begins with "facet",
// "color" or "endsolid" (an empty solid) makes the solid ASCII, and a file whose size is just
// that of the binary solid it declares is binary whatever its header says. Blank lines may
// stand between ASCII solids.
std::optional<size_t> StlReader::asciiStart() const
{
    const std::string_view rest = file.substr(position);
    if (isWholeBinarySolid(rest))
        return {};
    const size_t start = std::min(rest.find_first_not_of(" \t\r\n\f\v"), rest.size());
    LineReader lines(rest.substr(start));
    std::string_view line;
    if (!startsWithAnyCase(rest.substr(start), "solid") || !lines.next(line))
        return {};
    do
        if (!lines.next(line))
            return {};
    while (trimmed(line).empty());
    const std::string_view second = trimmed(line);
    const bool ascii = startsWithAnyCase(second, "facet") || startsWithAnyCase(second, "color") ||
                       startsWithAnyCase(second, "endsolid");
    return ascii ? std::optional<size_t>(start) : std::nullopt;
}

SolidResult StlReader::readStlSolid(StlSolid& solid)
{
    ++solidNumber;
    if (file.size() - position < headerSize && !startsWithAnyCase(trimmed(file.substr(position)), "solid"))
        return end(QString("the file ends inside solid %1.").arg(solidNumber));
    solidStart = position;
    const std::optional<size_t> blanks = asciiStart();
    if (blanks)
        position += *blanks;
    return blanks ? readAscii(solid) : readBinary(solid);
}

SolidResult StlReader::refuseNotFinite()
{
    position = solidStart;
    return refuse(QString("solid %1 has a vertex coordinate that is not a finite number.").arg(solidNumber));
}

SolidResult StlReader::readBinary(StlSolid& solid)
{
    const std::string_view rest = file.substr(position);
    if (rest.size() < headerSize + 4)
        return end(QString("the file ends inside solid %1.").arg(solidNumber));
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
        return end(QString("solid %1 has no facets.").arg(solidNumber));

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
    return solid.parsed.empty() ? end(QString("solid %1 has no facets.").arg(solidNumber)) : SolidResult::Read;
}

} // namespace

bool readStlFile(const QString& path)
{
    std::vector<Region*>* regions = documentRegions();
    return regions && readStlFile(path, *regions);
}

bool readStlFile(const QString& path, std::vector<Region*>& regions, const ReportSink& report)
{
    return readMappedFile(path, "STL file", report, [&](std::string_view text, const Refusal& refuse) {
        // Owned until the whole file is read, so that running out of memory frees them.
        std::vector<std::unique_ptr<Region>> read;
        QString lastProblem;
        // The solids whose facets all collapse to lines or points, which would show nothing.
        QStringList collapsed;
        StlReader reader(text);
        while (!reader.atEnd()) {
            StlSolid solid;
            SolidResult result = reader.readStlSolid(solid);
            // The solid's corners are checked as its equal points are made one.
            std::unique_ptr<Region> region;
            if (result == SolidResult::Read) {
                region.reset(makeTriangleRegion(QString::number(regions.size() + read.size() + 1), solid.corners));
                if (!region && !allFinite(solid.corners))
                    result = reader.refuseNotFinite();
            }
            if (result == SolidResult::Refused && read.empty())
                return refuse(reader.problem);
            // The solids before a damaged or empty one are kept. The user is told what was
            // given up, unless all that follows them is padding or a line of text.
            if (result != SolidResult::Read) {
                if (!read.empty() && reader.restLooksLikeSolid())
                    report(QString("The STL file %1 was read up to solid %2; that solid and what follows it "
                                   "were left out: %3")
                               .arg(path, QString::number(reader.solidsBegun()), reader.problem));
                lastProblem = reader.problem;
                break;
            }
            if (region)
                read.push_back(std::move(region));
            else
                collapsed << QString::number(reader.solidsBegun());
        }
        const QString which = (collapsed.size() == 1 ? "solid " : "solids ") + collapsed.join(", ");
        if (read.empty()) {
            if (!collapsed.isEmpty())
                lastProblem = "the facets of " + which + " all collapse.";
            report("No solid could be read from the STL file " + path
                   + (lastProblem.isEmpty() ? "" : ": " + lastProblem));
            return false;
        }
        if (!collapsed.isEmpty())
            report("The STL file " + path + " was read without " + which + ", whose facets all collapse.");
        regions.reserve(regions.size() + read.size());
        for (std::unique_ptr<Region>& region : read)
            regions.push_back(region.release());
        return true;
    });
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

void writeBinaryHeader(std::ostream& out, uint32_t count)
{
    const char header[headerSize] = {};
    out.write(header, headerSize);
    out.write(reinterpret_cast<const char*>(&count), sizeof count);
}

void writeBinaryFacets(std::ostream& out, const Region* region)
{
    forEachFacet(region, [&out](const Facet& facet) {
        char record[recordSize] = {};
        std::memcpy(record, facet.normal, sizeof facet.normal);
        std::memcpy(record + 12, facet.vertex, sizeof facet.vertex);
        out.write(record, recordSize);
    });
}

void writeAsciiFacets(std::ostream& out, const Region* region)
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
    return writeReplacingFile(path, "Unable to open file " + path, report, [&](std::ostream& out) {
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
    });
}
