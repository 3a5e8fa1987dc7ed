#include "regions/OffFiles.h"

#include "regions/FileReplacement.h"
#include "regions/Region.h"
#include "regions/RegionFiles.h"

#include <vtkCellArray.h>

#include <algorithm>

namespace {

constexpr long long maxFaceVertices = 10;

// The tokens of an OFF file: numbers and words apart by white space, with "#" comments to
// the end of their line. Line breaks carry no meaning, except that the values a record
// leaves on its line (a face's colour) belong to it.
class OffTokens
{
public:
    explicit OffTokens(std::string_view text) : rest(text) {}

    template <typename T> bool number(T& value)
    {
        skipSpace();
        lineStart = false;
        return takeNumber(rest, value);
    }

    std::string_view word()
    {
        skipSpace();
        lineStart = false;
        return takeWord(rest);
    }

    // The next token, without taking it.
    std::string_view peek()
    {
        skipSpace();
        std::string_view ahead = rest;
        return takeWord(ahead);
    }

    // Takes the first characters of the next token, leaving the rest of it as a token.
    void take(size_t length)
    {
        skipSpace();
        lineStart = false;
        rest.remove_prefix(std::min(length, rest.size()));
    }

    // Whether the next token is the first of its line.
    bool beginsLine()
    {
        skipSpace();
        return lineStart;
    }

    // Drops what is left of the current line.
    void skipLine()
    {
        const size_t end = rest.find('\n');
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        lineStart = true;
    }

    size_t remaining() const { return rest.size(); }

private:
    void skipSpace()
    {
        while (!rest.empty()) {
            if (rest.front() == '#') {
                rest.remove_prefix(std::min(rest.find('\n'), rest.size()));
            } else if (rest.front() == '\n') {
                lineStart = true;
                rest.remove_prefix(1);
            } else if (trimmed(rest.substr(0, 1)).empty()) {
                rest.remove_prefix(1);
            } else {
                return;
            }
        }
    }

    std::string_view rest;
    bool lineStart = true;
};

// What the keyword [ST][C][N][4][n]OFF says of the vertices beyond their coordinates.
struct OffKeyword
{
    bool homogeneous = false;
    bool dimensioned = false;
    // Normals, colours and texture coordinates: values to pass over.
    int extraValues = 0;
};

// Reads the keyword when there is one; it is optional, and a word that is none of the known
// forms is taken as plain "OFF". Some writers run the vertex count into the keyword
// ("OFF490 518 0"): what follows "OFF" is then the count.
OffKeyword readKeyword(OffTokens& tokens)
{
    OffKeyword keyword;
    double number = 0;
    std::string_view ahead = tokens.peek();
    if (ahead.empty() || (takeNumber(ahead, number) && ahead.empty()))
        return keyword;
    const std::string_view word = tokens.peek();
    const size_t off = word.find("OFF");
    if (off == std::string_view::npos) {
        tokens.word();
        return keyword;
    }
    tokens.take(off + 3);
    for (const char letter : word.substr(0, off)) {
        if (letter == 'N')
            keyword.extraValues += 3;
        else if (letter == 'C')
            keyword.extraValues += 4;
        else if (letter == 'T')
            keyword.extraValues += 2; // "ST": the texture coordinates s and t
        else if (letter == '4')
            keyword.homogeneous = true;
        else if (letter == 'n')
            keyword.dimensioned = true;
    }
    return keyword;
}

} // namespace

bool readOffFile(const QString& path)
{
    std::vector<Region*>* regions = documentRegions();
    return regions && readOffFile(path, *regions);
}

bool readOffFile(const QString& path, std::vector<Region*>& regions, const ReportSink& report)
{
    return readMappedFile(path, "OFF file", report, [&](std::string_view text, const Refusal& refuse) {
        OffTokens tokens(text);
        const OffKeyword keyword = readKeyword(tokens);
        if (tokens.peek() == "BINARY")
            return refuse("binary OFF files cannot be read.");
        long long dimension = 3;
        if (keyword.dimensioned && (!tokens.number(dimension) || dimension < 1 || dimension > 3))
            return refuse("its vertices do not have 1, 2 or 3 coordinates.");
        const long long values = dimension + (keyword.homogeneous ? 1 : 0);
        long long vertexCount = 0, faceCount = 0, edgeCount = 0;
        if (!tokens.number(vertexCount) || !tokens.number(faceCount) || !tokens.number(edgeCount))
            return refuse("the counts are missing.");
        // Each value takes at least two bytes, so larger counts cannot be whole.
        if (vertexCount < 0 || faceCount < 0 ||
            vertexCount > static_cast<long long>(tokens.remaining() / size_t(2 * values)) ||
            faceCount > static_cast<long long>(tokens.remaining() / 2))
            return refuse(QString("the counts %1 and %2 do not fit the file.").arg(vertexCount).arg(faceCount));

        std::vector<float> xyz(3 * static_cast<size_t>(vertexCount), 0.0f);
        const QString brokenVertices = "the file ends or breaks off within its vertices.";
        for (long long v = 0; v < vertexCount; ++v) {
            const bool ownLine = tokens.beginsLine();
            float* point = &xyz[3 * size_t(v)];
            if (keyword.homogeneous) {
                // The point is (x/w, y/w, z/w), as a CAD program would take it.
                double coordinates[4] = {0, 0, 0, 1};
                for (long long k = 0; k < values; ++k)
                    if (!tokens.number(coordinates[k < dimension ? k : 3]))
                        return refuse(brokenVertices);
                if (coordinates[3] == 0)
                    return refuse(QString("vertex %1 lies at infinity: its w is 0.").arg(v + 1));
                for (int k = 0; k < 3; ++k)
                    point[k] = static_cast<float>(coordinates[k] / coordinates[3]);
            } else {
                for (long long k = 0; k < dimension; ++k)
                    if (!tokens.number(point[k]))
                        return refuse(brokenVertices);
            }
            // Writers put a vertex's normal, colour and texture values on its line, colours as
            // three or four values.
            if (keyword.extraValues > 0 && ownLine) {
                tokens.skipLine();
                continue;
            }
            for (int k = 0; k < keyword.extraValues; ++k) {
                double value = 0;
                if (!tokens.number(value))
                    return refuse(brokenVertices);
            }
        }
        std::vector<vtkIdType> cells;
        cells.reserve(4 * static_cast<size_t>(faceCount));
        for (long long f = 0; f < faceCount; ++f) {
            long long n = 0;
            if (!tokens.number(n) || n < 0)
                return refuse(QString("the file ends or breaks off within face %1.").arg(f + 1));
            if (n > maxFaceVertices)
                return refuse(QString("face %1 has more than %2 vertices.").arg(f + 1).arg(maxFaceVertices));
            cells.push_back(n);
            const size_t start = cells.size();
            for (long long k = 0; k < n; ++k) {
                long long index = 0;
                if (!tokens.number(index))
                    return refuse(QString("the file ends or breaks off within face %1.").arg(f + 1));
                if (index < 0 || index >= vertexCount)
                    return refuse(QString("face %1 refers to vertex %2, which does not exist.").arg(f + 1).arg(index));
                cells.push_back(static_cast<vtkIdType>(index));
            }
            std::reverse(cells.begin() + static_cast<long>(start), cells.end());
            // A face's colour runs from its last index to the end of its line.
            tokens.skipLine();
        }
        return addSurfaceRegion(regions, fileBaseName(path), xyz, cells, nullptr, refuse);
    });
}

bool writeOffFile(const QString& path)
{
    return writeOffFile(path, regionsToWrite());
}

bool writeOffFile(const QString& path, const std::vector<Region*>& regions, const ReportSink& report)
{
    return writeReplacingFile(path, unableToWrite(path), report, [&regions](std::ostream& out) {
        const MeshTotals totals(regions);
        out << "OFF\n" << totals.points << " " << totals.faces << " 0\n\n";
        writePointLines(out, regions, " ", "\n");
        writeFaceLines(out, regions);
    });
}
