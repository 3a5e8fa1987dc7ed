/*
 * Turns OBJ text into one region and writes regions back as OBJ text. The reader walks the lines
 * once, gathering coordinates in one flat list and faces in another as a corner count followed by
 * vertex indices from 0. Only after the last line does it hand both lists to addSurfaceRegion, so
 * a vertex line refused midway leaves the caller's regions untouched. The writer puts the regions
 * one after another, shifting each one's face numbers past the points already written.
 */
#include "regions/ObjFiles.h"

#include "app/MainWindowAccess.h"
#include "regions/FileReplacement.h"
#include "regions/Region.h"
#include "regions/RegionFiles.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <algorithm>
#include <iomanip>
#include <string>

namespace {

// Takes x, y and z off the rest of a vertex line; false unless each is a whole word that is a
// number (a line cut within its numbers lacks one or ends in part of one).
bool takeVertex(std::string_view line, std::vector<float>& xyz)
{
    for (int k = 0; k < 3; ++k) {
        std::string_view word = takeWord(line);
        float value = 0.0f;
        // Characters left in the word mean it only began as a number, as in "1.5abc".
        if (!takeNumber(word, value) || !word.empty())
            return false;
        // Values pushed before a later one fails stay in the list, so the caller must give up the
        // read.
        xyz.push_back(value);
    }
    return true;
}

// A reference's vertex number is the text before its first "/"; negative numbers count back
// from the last vertex read. Gives -1 for a reference to no vertex read so far.
vtkIdType vertexOf(std::string_view reference, vtkIdType vertexCount)
{
    reference = reference.substr(0, reference.find('/'));
    long long number = 0;
    if (!takeNumber(reference, number) || !reference.empty())
        return -1;
    // With 8 vertices read, 3 gives index 2, -1 gives 7, and -9 gives -1, which is out of range.
    const long long index = number > 0 ? number - 1 : vertexCount + number;
    return index >= 0 && index < vertexCount && number != 0 ? static_cast<vtkIdType>(index) : -1;
}

// Cuts a backslash that ends the line, which continues it on the next one.
bool cutContinuation(std::string_view& line)
{
    const std::string_view content = trimmed(line);
    if (content.empty() || content.back() != '\\')
        return false;
    line = content.substr(0, content.size() - 1);
    return true;
}

} // namespace

bool readObjFile(const QString& path)
{
    // Without a region list this gives false and reports nothing.
    std::vector<Region*>* regions = documentRegions();
    return regions && readObjFile(path, *regions);
}

bool readObjFile(const QString& path, std::vector<Region*>& regions, const ReportSink& report)
{
    return readMappedFile(path, "OBJ file", report, [&](std::string_view text, const Refusal& refuse) {
        std::vector<float> xyz;
        std::vector<vtkIdType> cells;
        xyz.reserve(3 * 10000);
        cells.reserve(4 * 10000);
        long long droppedFaces = 0;
        LineReader lines(text);
        std::string_view line;
        std::string joined;
        while (lines.next(line)) {
            if (cutContinuation(line)) {
                joined.assign(line);
                std::string_view more;
                for (bool continues = true; continues && lines.next(more);) {
                    continues = cutContinuation(more);
                    joined.append(" ").append(more);
                }
                // The line now views the joined text, which must stay unchanged until the line has
                // been parsed.
                line = joined;
            }
            if (startsWith(line, "v ")) {
                // Counted from 1 and taken before takeVertex, which lengthens the list.
                const size_t vertex = xyz.size() / 3 + 1;
                if (!takeVertex(line.substr(2), xyz))
                    return refuse(QString("vertex %1 does not have three numbers x, y and z.").arg(vertex));
            } else if (startsWith(line, "f ")) {
                line.remove_prefix(2);
                const vtkIdType vertexCount = static_cast<vtkIdType>(xyz.size() / 3);
                const size_t start = cells.size();
                // Holds the place of the corner count, known only once the references are read.
                cells.push_back(0);
                bool valid = true;
                for (std::string_view reference = takeWord(line); !reference.empty(); reference = takeWord(line)) {
                    const vtkIdType vertex = vertexOf(reference, vertexCount);
                    valid = valid && vertex >= 0;
                    cells.push_back(vertex);
                }
                // A bad reference drops the whole face; a face line without references is dropped
                // too, but not counted for the message.
                if (!valid || cells.size() == start + 1) {
                    droppedFaces += valid ? 0 : 1;
                    cells.resize(start);
                    continue;
                }
                cells[start] = static_cast<vtkIdType>(cells.size() - start - 1);
                // Turns the corners round behind their count: "f 1 2 3" is stored as 3, 2, 1, 0.
                std::reverse(cells.begin() + static_cast<long>(start) + 1, cells.end());
            }
        }
        if (!addSurfaceRegion(regions, QString::number(regions.size() + 1), xyz, cells, nullptr, refuse))
            return false;
        // Dropped faces are only a notice: the region has been added and the read still succeeds.
        if (droppedFaces > 0)
            report(QString("%1 faces of the OBJ file %2 refer to vertices that do not exist; they were left out.")
                       .arg(droppedFaces)
                       .arg(path));
        return true;
    });
}

bool writeObjFile(const QString& path)
{
    return writeObjFile(path, regionsToWrite());
}

bool writeObjFile(const QString& path, const std::vector<Region*>& regions, const ReportSink& report)
{
    return writeReplacingFile(path, unableToWrite(path), report, [&regions](std::ostream& out) {
        out << "# OBJ Exported from " << applicationTitle().toLatin1().toStdString() << "\n";
        out << "#\n";
        out << std::fixed << std::setprecision(7);
        vtkIdType written = 0;
        for (const Region* region : regions) {
            if (!region->points)
                continue;
            writeRegionPoints(out, region, "v ", " ", "\n");
            // OBJ numbers vertices from 1 through the whole file, so after a region of 100 points
            // the next one's faces start at 101.
            writeRegionFaces(out, region, written + 1, "f");
            written += region->points->GetNumberOfPoints();
        }
    });
}
