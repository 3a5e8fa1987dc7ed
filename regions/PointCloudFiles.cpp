#include "regions/PointCloudFiles.h"

#include "regions/EqualPoints.h"
#include "regions/Region.h"
#include "regions/RegionFiles.h"

#include <algorithm>
#include <iomanip>

namespace {

// Appends the point the line gives, when it begins with three numbers; further columns
// (normals, colours, intensities) are ignored, and so are points of a coordinate that is not a
// finite number (scanners write "nan" for a missed return). Columns are apart by white space, commas or
// semicolons, the same throughout: "1,5 2,5 3,5" (decimal commas) gives no point.
bool addPoint(std::string_view line, std::vector<float>& xyz)
{
    double p[3];
    char separator = 0;
    for (int k = 0; k < 3; ++k) {
        if (!takeNumber(line, p[k]))
            return false;
        if (k == 2)
            break;
        const std::string_view rest = trimmed(line);
        const char found = !rest.empty() && (rest.front() == ',' || rest.front() == ';') ? rest.front() : ' ';
        if (k == 1 && found != separator)
            return false;
        separator = found;
        if (found != ' ')
            line = rest.substr(1);
    }
    const float point[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    if (!allFinite(PointSource::packed(point, 1)))
        return false;
    xyz.insert(xyz.end(), point, point + 3);
    return true;
}

enum class CloudFormat { Asc, Xyz, TovalinePc };

// Reads the points of the file; gives an empty text on success, else what is wrong.
QString readPoints(std::string_view text, CloudFormat format, std::vector<float>& xyz)
{
    LineReader lines(text);
    std::string_view line;
    bool hasBlock = false;
    while (lines.next(line)) {
        switch (format) {
        case CloudFormat::Asc:
            if (!startsWith(line, "#") && line.size() >= 5)
                addPoint(line, xyz);
            break;
        case CloudFormat::Xyz:
            addPoint(line, xyz);
            break;
        case CloudFormat::TovalinePc: {
            if (!startsWith(line, "NODES "))
                break;
            line.remove_prefix(6);
            long long count = 0;
            if (!takeNumber(line, count) || count < 0)
                return "its NODES line gives no count.";
            hasBlock = true;
            xyz.clear();
            xyz.reserve(3 * static_cast<size_t>(std::min<long long>(count, lines.remaining().size() / 6 + 1)));
            for (long long k = 0; k < count; ++k) {
                if (!lines.next(line))
                    return QString("the file ends after %1 of the %2 lines of its NODES block.").arg(k).arg(count);
                addPoint(line, xyz);
            }
            break;
        }
        }
    }
    if (format == CloudFormat::TovalinePc && !hasBlock)
        return "it has no NODES block.";
    if (xyz.empty())
        return "it gives no point.";
    return {};
}

bool readCloudFile(const QString& path, CloudFormat format, std::vector<Region*>& regions, const ReportSink& report)
{
    const auto parse = [&](std::string_view text, const Refusal& refuse) {
        std::vector<float> xyz;
        const QString problem = readPoints(text, format, xyz);
        if (!problem.isEmpty())
            return refuse(problem);
        regions.push_back(makeRegion(fileBaseName(path), xyz, nullptr, nullptr));
        return true;
    };
    return readMappedFile(path, "point cloud", report, parse,
                          format == CloudFormat::Xyz ? "Unable to open " : "Unable to open file: ");
}

bool readIntoDocument(const QString& path, CloudFormat format)
{
    std::vector<Region*>* regions = documentRegions();
    return regions && readCloudFile(path, format, *regions, showErrorBox);
}

QString withExtension(const QString& path, const QString& extension)
{
    return path.endsWith(extension, Qt::CaseSensitive) ? path : path + extension;
}

} // namespace

bool readAscFile(const QString& path)
{
    return readIntoDocument(path, CloudFormat::Asc);
}

bool readAscFile(const QString& path, std::vector<Region*>& regions, const ReportSink& report)
{
    return readCloudFile(path, CloudFormat::Asc, regions, report);
}

bool readXyzFile(const QString& path)
{
    return readIntoDocument(path, CloudFormat::Xyz);
}

bool readXyzFile(const QString& path, std::vector<Region*>& regions, const ReportSink& report)
{
    return readCloudFile(path, CloudFormat::Xyz, regions, report);
}

bool readTovalinePcFile(const QString& path)
{
    return readIntoDocument(path, CloudFormat::TovalinePc);
}

bool readTovalinePcFile(const QString& path, std::vector<Region*>& regions, const ReportSink& report)
{
    return readCloudFile(path, CloudFormat::TovalinePc, regions, report);
}

bool writeAscFile(const QString& path)
{
    return writeAscFile(path, regionsToWrite());
}

bool writeAscFile(const QString& givenPath, const std::vector<Region*>& regions, const ReportSink& report)
{
    const QString path = withExtension(givenPath, ".asc");
    return writeReplacingFile(path, "Unable to open file: " + path, report, [&](std::ostream& out) {
        out << "# Karvello\n"
            << "# " << fileBaseName(path).toLatin1().toStdString() << "\n";
        out << std::fixed << std::setprecision(13);
        writePointLines(out, regions, " ", "\n");
    });
}

bool writeXyzFile(const QString& path)
{
    return writeXyzFile(path, regionsToWrite());
}

bool writeXyzFile(const QString& givenPath, const std::vector<Region*>& regions, const ReportSink& report)
{
    const QString path = withExtension(givenPath, ".xyz");
    return writeReplacingFile(path, "Unable to open file: " + path, report,
                              [&regions](std::ostream& out) { writePointLines(out, regions, " ", "\r\n"); });
}

bool writeTovalinePcFile(const QString& path)
{
    return writeTovalinePcFile(path, regionsToWrite());
}

bool writeTovalinePcFile(const QString& givenPath, const std::vector<Region*>& regions, const ReportSink& report)
{
    const QString path = withExtension(givenPath, ".pc");
    return writeReplacingFile(path, "Unable to open file: " + path, report, [&regions](std::ostream& out) {
        out << "NODES " << MeshTotals(regions).points << "\n";
        writePointLines(out, regions, "\t", "\n");
    });
}
