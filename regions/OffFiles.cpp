#include "regions/OffFiles.h"

#include "regions/Region.h"
#include "regions/RegionFiles.h"

#include <vtkCellArray.h>

#include <algorithm>
#include <memory>
#include <new>

namespace {

constexpr long long maxFaceVertices = 10;

} // namespace

bool readOffFile(const QString& path)
{
    std::vector<Region*>* regions = documentRegions();
    return regions && readOffFile(path, *regions);
}

bool readOffFile(const QString& path, std::vector<Region*>& regions, const ReportSink& report)
{
    FileBytes bytes;
    if (!bytes.open(path)) {
        report("Unable to open file: " + path);
        return false;
    }
    auto refuse = [&path, &report](const QString& text) {
        report("Unable to read OFF file " + path + ": " + text);
        return false;
    };
    try {
        // Tokens separated by any white space; line breaks carry no meaning.
        std::string_view text = bytes.text();
        takeWord(text);
        long long vertexCount = 0, faceCount = 0, edgeCount = 0;
        if (!takeNumber(text, vertexCount) || !takeNumber(text, faceCount) || !takeNumber(text, edgeCount))
            return refuse("the counts are missing.");
        // Each vertex takes at least six bytes and each face two, so larger counts cannot be whole.
        if (vertexCount < 0 || faceCount < 0 || vertexCount > static_cast<long long>(text.size() / 6) ||
            faceCount > static_cast<long long>(text.size() / 2))
            return refuse(QString("the counts %1 and %2 do not fit the file.").arg(vertexCount).arg(faceCount));

        std::vector<float> xyz(3 * static_cast<size_t>(vertexCount));
        for (float& coordinate : xyz)
            if (!takeNumber(text, coordinate))
                return refuse("the file ends or breaks off within its vertices.");
        std::vector<vtkIdType> cells;
        cells.reserve(4 * static_cast<size_t>(faceCount));
        for (long long f = 0; f < faceCount; ++f) {
            long long n = 0;
            if (!takeNumber(text, n) || n < 0)
                return refuse(QString("the file ends or breaks off within face %1.").arg(f + 1));
            if (n > maxFaceVertices)
                return refuse(QString("face %1 has more than %2 vertices.").arg(f + 1).arg(maxFaceVertices));
            cells.push_back(n);
            const size_t start = cells.size();
            for (long long k = 0; k < n; ++k) {
                long long index = 0;
                if (!takeNumber(text, index))
                    return refuse(QString("the file ends or breaks off within face %1.").arg(f + 1));
                if (index < 0 || index >= vertexCount)
                    return refuse(QString("face %1 refers to vertex %2, which does not exist.").arg(f + 1).arg(index));
                cells.push_back(static_cast<vtkIdType>(index));
            }
            std::reverse(cells.begin() + static_cast<long>(start), cells.end());
        }
        // Faces that all collapse leave nothing to show either.
        std::unique_ptr<Region> region(makeRegion(fileBaseName(path), xyz, &cells, nullptr));
        if (region->polys->GetNumberOfCells() == 0)
            return refuse("it gives no face.");
        regions.push_back(region.release());
    } catch (const std::bad_alloc&) {
        report("Out of memory");
        return false;
    }
    return true;
}

bool writeOffFile(const QString& path)
{
    return writeOffFile(path, regionsToWrite());
}

bool writeOffFile(const QString& path, const std::vector<Region*>& regions, const ReportSink& report)
{
    std::ofstream out;
    if (!openForWriting(out, path)) {
        report("Unable to open file: " + path);
        return false;
    }
    const MeshTotals totals(regions);
    out << "OFF\n" << totals.points << " " << totals.faces << " 0\n\n";
    writePointLines(out, regions, " ", "\n");
    writeFaceLines(out, regions);
    return finishWriting(out, path, report);
}
