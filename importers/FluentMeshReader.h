#pragma once

#include "importers/MeshImporter.h"
#include "regions/RegionGroup.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <string_view>
#include <vector>

class Region;

// Reads Fluent case and mesh files ("*.cas", "*.msh"), ASCII or binary sections of either
// byte order, into one group named after the file. In 3-D every boundary face zone becomes a
// region of its faces, named from the zone names of the file; in 2-D the cells are rebuilt
// from their edges, one region per interior face zone.
class FluentMeshReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);

    enum class SectionClass { Other, OtherBinary, Nodes, Faces, Cells, Zone };
    // Sorts a section header line, noting what it says of the form of the values that follow.
    SectionClass classifySection(std::string_view line);

private:
    // The hexadecimal numbers after the section index: zone, first index, last index, type and
    // further type (the bc and face type of a face zone, the element type of a cell zone).
    struct SectionHeader
    {
        qint64 zone = 0;
        qint64 first = 0;
        qint64 last = 0;
        qint64 type = 0;
        qint64 furtherType = 0;
        // How many of the five numbers the header gives.
        int numbers = 0;
        // A header that closes its section ("(12 (9 1 396 1))") has no body.
        bool hasBody = true;
        // Whether the body's opening "(" ends the header line.
        bool bodyOnSameLine = false;
        qint64 count() const { return last - first + 1; }
    };
    // The faces of one 2-D section: two nodes and the cells on either side.
    struct Edge
    {
        qint64 node0, node1, cell0, cell1;
    };

    bool isTwoDimensional();
    void read2d();
    void read3d();
    // The section loop that both share.
    void readSections(int dimension);
    // Per cell 1 to the largest cell number, in the legacy layout: the triangle or
    // quadrilateral of its edges' nodes (file numbers), or a count of 0.
    std::vector<int> assembleCells2d() const;
    void readZoneNames(std::string_view line);
    void skipBinarySection();
    void skipFaceSection(qint64 count, qint64 faceType);

    SectionHeader readHeader(std::string_view line) const;
    void declareNodes(const SectionHeader& header, int dimension);
    void readNodes(const SectionHeader& header, int dimension);
    void readFaces3d(const SectionHeader& header, Region& region);
    void declareFaces2d(const SectionHeader& header);
    void readFaces2d(const SectionHeader& header);
    void storeEdge(const SectionHeader& header, const qint64* values);
    void skipCellTypes(const SectionHeader& header);
    // Keeps the name a zone section gives its zone, for the regions made by the end of the file.
    void takeZoneName(std::string_view line);
    void renameZones();
    // Comment and header sections, "(0 ...)" and "(1 ...)", may run over several lines and
    // hold section texts of their own: all of them is passed over.
    static bool isTextSection(std::string_view line);
    void skipTextSection(qint64 start);
    // Just past the ")" that closes the section opening at start (parentheses in quoted text
    // do not count); -1 when the file ends first.
    qint64 sectionEnd(qint64 start);
    void skipBodyOpening(const SectionHeader& header);
    Region* zoneRegion(qint64 zone);
    void checkCount(qint64 count, qint64 leastBytes, const char* what) const;

    // The stream over the mapped file.
    bool atEnd() const { return position >= size; }
    std::string_view readLine();
    // A line, or of a section header line only the header up to its body's opening "(".
    std::string_view readHeaderLine();
    // The next line that is not blank; fails at the end of the file.
    std::string_view readRecordLine(const char* section);
    // One value of the file's byte order.
    template <class T>
    T readValue();
    qint64 readInt32();
    double readReal();
    void need(qint64 bytes) const;
    [[noreturn]] void fail(const QString& what) const;

    bool byteSwap = false;
    bool doublePrecision = false;
    bool binary = false;
    // Whether the section being read holds binary values.
    bool binaryBody = false;
    // The zone table of the "(cx-surface-list" block, at most maxZones entries.
    std::vector<QString> zoneNames;
    std::vector<int> zoneIds;
    // The zone number and name of each zone section, in file order.
    std::vector<std::pair<QString, QString>> zoneSectionNames;
    NodeTable nodes;
    bool nodesDeclared = false;
    std::unique_ptr<RegionGroup> group;
    // 2-D: the faces of all sections in file order, their declared count and, per cell
    // number, the interior face zone that holds the cell.
    std::vector<Edge> edges;
    qint64 declaredFaces = -1;
    std::vector<int> cellZone;

    // The start of the first section found to run unclosed to the end of the file; -1 while none has.
    qint64 unclosedSection = -1;

    QString filePath;
    const char* data = nullptr;
    qint64 size = 0;
    qint64 position = 0;
};
