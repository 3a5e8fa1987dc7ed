#include "regions/AsciiStlFacets.h"

// The threading headers before Qt's: Qt's "emit" keyword would break them.
#include <vtkSMPTools.h>

#include "regions/LargePages.h"
#include "regions/RegionFiles.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t linesPerFacet = 7;
// Bytes per piece of text parsed on one core, and of the first window of a solid: a small
// solid is not parsed further than a little beyond its end.
constexpr size_t pieceBytes = size_t(1) << 20;
constexpr size_t firstWindow = size_t(1) << 18;

// Where the line after the one at or before at begins (the text's end when there is none).
size_t lineStartAfter(std::string_view text, size_t at)
{
    if (at >= text.size())
        return text.size();
    const size_t end = text.find('\n', at);
    return end == std::string_view::npos ? text.size() : end + 1;
}

// The lines of a piece of text, each with its LF end cut off.
template <typename Visit> void forLines(std::string_view text, Visit visit)
{
    LineReader lines(text);
    std::string_view line;
    while (lines.next(line))
        if (!visit(line, size_t(lines.remaining().data() - text.data())))
            return;
}

// The lines of a text with more than white space on them.
size_t nonBlankLines(std::string_view text)
{
    size_t count = 0;
    forLines(text, [&count](std::string_view line, size_t) {
        count += trimmed(line).empty() ? 0 : 1;
        return true;
    });
    return count;
}

struct PieceEnd
{
    FacetsEnd end = FacetsEnd::Text;
    // Whether the piece met a blank line before its end.
    bool blank = false;
    // The non-blank line, counted over the whole solid, where the piece found the end.
    size_t line = 0;
    size_t length = 0;
};

// The vertices a, b, c go to the places of a, c, b.
constexpr size_t cornerPlace[3] = {0, 6, 3};

// Parses one piece whose first non-blank line is the given one of the solid; stops at the
// first end it finds.
PieceEnd parsePiece(std::string_view text, size_t offset, size_t line, float* corners)
{
    PieceEnd found;
    forLines(text.substr(offset), [&](std::string_view raw, size_t after) {
        const std::string_view content = trimmed(raw);
        if (content.empty()) {
            found.blank = true;
            return true;
        }
        const size_t slot = line % linesPerFacet;
        found.line = line++;
        if (slot == 0 && startsWithAnyCase(content, "endsolid")) {
            found.end = FacetsEnd::Solid;
            found.length = offset + after;
            return false;
        }
        if (slot < 2 || slot > 4)
            return true;
        if (!startsWithAnyCase(content, "vertex")) {
            found.end = FacetsEnd::NoVertex;
            return false;
        }
        std::string_view numbers = content.substr(6);
        float* p = corners + 9 * (found.line / linesPerFacet) + cornerPlace[slot - 2];
        if (!takeNumber(numbers, p[0]) || !takeNumber(numbers, p[1]) || !takeNumber(numbers, p[2])) {
            found.end = FacetsEnd::BadVertex;
            return false;
        }
        return true;
    });
    return found;
}

} // namespace

AsciiFacets readAsciiFacets(std::string_view text, std::vector<float>& corners)
{
    AsciiFacets result;
    size_t window = firstWindow;
    size_t begin = 0;
    size_t lines = 0;
    while (begin < text.size()) {
        const size_t end = lineStartAfter(text, std::min(text.size(), begin + window) - 1);
        std::vector<size_t> starts = linePieces(text.substr(begin, end - begin), pieceBytes);
        for (size_t& start : starts)
            start += begin;
        const auto pieces = vtkIdType(starts.size() - 1);

        // The line each piece begins with, from the lines of the pieces before it: all of them
        // first, which is right unless a blank line stands before the piece (blank lines carry
        // nothing and are not counted), then where one does the lines with more on them.
        std::vector<size_t> firstLine(starts.size(), 0);
        auto numberLines = [&](size_t (*count)(std::string_view)) {
            vtkSMPTools::For(0, pieces, 1, [&](vtkIdType first, vtkIdType last) {
                for (vtkIdType k = first; k < last; ++k)
                    firstLine[size_t(k) + 1] = count(text.substr(starts[k], starts[k + 1] - starts[k]));
            });
            firstLine[0] = lines;
            for (size_t k = 1; k < firstLine.size(); ++k)
                firstLine[k] += firstLine[k - 1];
        };
        numberLines(lineCount);
        const size_t facetRoom = 9 * (firstLine.back() / linesPerFacet + 1);
        if (corners.capacity() < facetRoom) {
            // Room for as many facets in the rest of the text as in the part counted, so that a
            // large solid's corners are not moved again and again as the windows grow.
            const auto expected = size_t(double(facetRoom) * (double(text.size()) / double(end)));
            corners.reserve(std::max({facetRoom, expected + expected / 8, 2 * corners.capacity()}));
            preferLargePages(corners.data() + corners.size(), (corners.capacity() - corners.size()) * sizeof(float));
        }
        if (corners.size() < facetRoom)
            corners.resize(facetRoom);

        std::vector<PieceEnd> ends(static_cast<size_t>(pieces));
        float* room = corners.data();
        auto parsePieces = [&] {
            vtkSMPTools::For(0, pieces, 1, [&](vtkIdType first, vtkIdType last) {
                for (vtkIdType k = first; k < last; ++k) {
                    const std::string_view piece = text.substr(0, starts[k + 1]);
                    ends[size_t(k)] = parsePiece(piece, starts[k], firstLine[k], room);
                }
            });
        };
        parsePieces();
        const auto blankBefore = std::find_if(ends.begin(), ends.end(),
                                              [](const PieceEnd& found) { return found.blank || found.end != FacetsEnd::Text; });
        if (blankBefore != ends.end() && blankBefore->end == FacetsEnd::Text) {
            numberLines(nonBlankLines);
            parsePieces();
        }
        // The first piece that ends the solid ends it where reading line after line would.
        for (const PieceEnd& found : ends)
            if (found.end != FacetsEnd::Text) {
                result.end = found.end;
                result.facets = found.line / linesPerFacet;
                result.length = found.length;
                corners.resize(9 * result.facets);
                return result;
            }
        lines = firstLine.back();
        begin = end;
        window *= 2;
    }
    result.facets = lines / linesPerFacet;
    corners.resize(9 * result.facets);
    return result;
}
