/*
 * Shared groundwork for reading and writing mesh and point files. On the way in, a file is opened
 * and mapped, its text is cut into lines, words and numbers, and the resulting coordinates and
 * cells are checked, merged and made into regions. On the way out, points and faces of a list of
 * regions are streamed to a new file, which replaces the earlier one only after the stream has
 * closed without error. The face numbers written depend on the points being written from the same
 * list in the same order. Failures come back as false or null, with the text for the user going
 * through a report or refusal callback.
 */
#include "regions/RegionFiles.h"

#include "app/MainWindowAccess.h"
#include "regions/EqualPoints.h"
#include "regions/FileReplacement.h"
#include "regions/LargePages.h"
#include "regions/MeshMerge.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdTypeArray.h>
#include <vtkPoints.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <locale>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The pointer leads into the document itself, so it must not be kept beyond the document's life.
std::vector<Region*>* documentRegions()
{
    PolyDocWidget* document = polyDocument();
    return document ? &document->regions : nullptr;
}

std::vector<Region*> regionsToWrite()
{
    std::vector<Region*> result;
    const PolyDocWidget* document = polyDocument();
    if (!document)
        return result;
    for (RegionGroup* group : document->groups)
        result.insert(result.end(), group->regions.begin(), group->regions.end());
    result.insert(result.end(), document->regions.begin(), document->regions.end());
    return result;
}

// "/a/b.c.stl" is cut to "/a/b.c" and then to "b.c"; "cube" and ".stl" both give an empty name.
QString fileBaseName(const QString& path)
{
    const int dot = path.lastIndexOf('.');
    QString name = dot > 0 ? path.left(dot) : QString();
    const int slash = name.lastIndexOf('/');
    if (slash > 0)
        name = name.mid(slash + 1);
    return name;
}

// The open does not wait for a writer, as that of a FIFO would, and only a regular file is
// taken: a FIFO or a device may never end, so either would hold the window.
FileOpening openRegularFile(QFile& file)
{
    const int descriptor = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return FileOpening::Failed;
    struct stat status;
    // The check asks the open descriptor, not the path, so it concerns the very file that will be
    // read even if the path is replaced meanwhile.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return FileOpening::NotRegular;
    }
    // From a successful open on, the QFile owns the descriptor and closes it; before that, each
    // way out has to close it here.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return FileOpening::Failed;
    }
    return FileOpening::Opened;
}

QString notRegularFile(const QString& unopened)
{
    return unopened + " (not a regular file)";
}

bool FileBytes::open(const QString& path)
{
    file.setFileName(path);
    const FileOpening opening = openRegularFile(file);
    notRegular = opening == FileOpening::NotRegular;
    if (opening != FileOpening::Opened)
        return false;
    length = file.size();
    // An empty file cannot be mapped, yet it is no failure: the length of 0 makes text() an empty
    // view.
    if (length == 0)
        return true;
    // The mapping lasts as long as the QFile member stays open, so views of the text must not
    // outlive this object.
    if (const uchar* mapped = file.map(0, length)) {
        data = reinterpret_cast<const char*>(mapped);
        mapAheadForReading(data, size_t(length));
        return true;
    }
    // The non-throwing form turns a lack of memory into a flag, which failure() later tells apart
    // from a file that could not be opened.
    copy.reset(new (std::nothrow) char[size_t(length)]);
    if (!copy) {
        outOfMemory = true;
        return false;
    }
    data = copy.get();
    // A file of the kernel's gives fewer bytes than its size says.
    length = file.read(copy.get(), length);
    // A failed read gives -1, which must not reach text(), where it would be cast to a huge size.
    return length >= 0;
}

QString FileBytes::failure(const QString& unopened) const
{
    if (outOfMemory)
        return "Out of memory";
    return notRegular ? notRegularFile(unopened) : unopened;
}

// The text given to parse is a view into a local object, so anything kept after the return has to
// be copied. Whatever parse has stored elsewhere before it fails is not undone here.
bool readMappedFile(const QString& path, const QString& format, const ReportSink& report,
                    const std::function<bool(std::string_view text, const Refusal& refuse)>& parse,
                    const QString& openFailure)
{
    FileBytes bytes;
    if (!bytes.open(path)) {
        report(bytes.failure(openFailure + path));
        return false;
    }
    const Refusal refuse = [&](const QString& problem) {
        report("Unable to read " + format + " " + path + ": " + problem);
        return false;
    };
    try {
        return parse(bytes.text(), refuse);
    } catch (const std::bad_alloc&) {
        report("Out of memory");
        return false;
    }
}

// "a\r\n\nb\n" gives "a", an empty line and "b"; the line end that closes the text adds no further
// empty line. The lines are views into the text, not copies.
bool LineReader::next(std::string_view& line)
{
    if (rest.empty())
        return false;
    const size_t end = rest.find('\n');
    line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return true;
}

namespace {

// Drops the white space in front and a "+" sign that from_chars does not take.
const char* numberStart(std::string_view& text)
{
    while (!text.empty() && isWhiteSpace(text.front()))
        text.remove_prefix(1);
    // The sign is skipped only in the returned pointer. "+-5" keeps its "+", so that from_chars
    // refuses it instead of reading -5.
    const char* first = text.data();
    if (text.size() > 1 && text[0] == '+' && text[1] != '-')
        ++first;
    return first;
}

// Works on a copy of the view, so a failure leaves the caller's text where it was. What follows
// the number is not looked at: "1.5abc" gives 1.5 and leaves "abc".
template <typename T>
bool takeFloating(std::string_view& text, T& value)
{
    std::string_view rest = text;
    const char* first = numberStart(rest);
    const char* last = rest.data() + rest.size();
    auto [next, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for the type: take it as the nearest value (infinity or zero).
        double wide = 0;
        // from_chars leaves the value untouched when it is out of range, hence the second reading
        // as a double. For a float, "1e39" becomes infinity and "1e-60" zero; a number outside
        // even a double's range is refused.
        auto wideResult = std::from_chars(first, last, wide);
        next = wideResult.ptr;
        error = wideResult.ec;
        value = static_cast<T>(wide);
        if (error == std::errc::result_out_of_range)
            return false;
    }
    if (error != std::errc())
        return false;
    // The text still begins before the white space and the sign, so the difference counts them
    // too: " +1.5 2" loses five characters and leaves " 2".
    text.remove_prefix(static_cast<size_t>(next - text.data()));
    return true;
}

} // namespace

// Piece i runs from starts[i] to starts[i + 1], so there is one piece fewer than there are
// entries. With pieces of 2 bytes, "ab\ncd\nef\n" gives 0, 3, 6, 9. An empty text gives 0, 0,
// which is one empty piece.
std::vector<size_t> linePieces(std::string_view text, size_t pieceBytes)
{
    std::vector<size_t> starts(1, 0);
    while (starts.back() + pieceBytes < text.size()) {
        const size_t end = text.find('\n', starts.back() + pieceBytes);
        // A line end that closes the text starts no new piece, as that piece would be empty.
        if (end == std::string_view::npos || end + 1 == text.size())
            break;
        starts.push_back(end + 1);
    }
    starts.push_back(text.size());
    return starts;
}

size_t lineCount(std::string_view text)
{
    // "a\nb" has one line end and an unfinished line, "a\nb\n" two line ends; both count as 2.
    const auto ends = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    return ends + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isWhiteSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isWhiteSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of the text, so a text shorter than the prefix simply compares
    // unequal.
    return text.substr(0, prefix.size()) == prefix;
}

bool startsWithAnyCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    // The letters of the files' keywords are ASCII, whatever the user's locale makes of other bytes.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (size_t k = 0; k < prefix.size(); ++k)
        if (lower(text[k]) != lower(prefix[k]))
            return false;
    return true;
}

bool takeNumber(std::string_view& text, float& value)
{
    return takeFloating(text, value);
}

bool takeNumber(std::string_view& text, double& value)
{
    return takeFloating(text, value);
}

// Takes whole digits only: "12.5" gives 12 and leaves ".5". A number too large for the type
// returns false, with text and value unchanged.
bool takeNumber(std::string_view& text, long long& value)
{
    std::string_view rest = text;
    const char* first = numberStart(rest);
    const auto [next, error] = std::from_chars(first, rest.data() + rest.size(), value);
    if (error != std::errc())
        return false;
    text.remove_prefix(static_cast<size_t>(next - text.data()));
    return true;
}

std::string_view takeWord(std::string_view& text)
{
    while (!text.empty() && isWhiteSpace(text.front()))
        text.remove_prefix(1);
    size_t length = 0;
    while (length < text.size() && !isWhiteSpace(text[length]))
        ++length;
    const std::string_view word = text.substr(0, length);
    text.remove_prefix(length);
    return word;
}

bool allFinite(const PointSource& points)
{
    for (size_t i = 0; i < points.count; ++i) {
        float p[3];
        points.copy(i, p);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return false;
    }
    return true;
}

bool allFinite(vtkPoints* points)
{
    const auto count = static_cast<size_t>(points->GetNumberOfPoints());
    // Float arrays are tested in place; other types go through GetPoint, which converts each point
    // to double.
    if (auto* floats = vtkFloatArray::FastDownCast(points->GetData()))
        return allFinite(PointSource::packed(floats->GetPointer(0), count));
    for (size_t i = 0; i < count; ++i) {
        double p[3];
        points->GetPoint(vtkIdType(i), p);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return false;
    }
    return true;
}

const char* const notFiniteCoordinate = "a vertex has a coordinate that is not a finite number.";

namespace {

// Keeps the points (and their colours) for which keep(i) holds, in order, numbered as they were.
template <typename Keep> void keepPoints(std::vector<float>& xyz, std::vector<unsigned char>* colors, Keep keep)
{
    // Compacts in place. Since kept never exceeds i, point i is still unmoved when keep(i) looks
    // at it. Of four points without the second, points 2 and 3 move to 1 and 2, and nine floats
    // remain.
    const size_t count = xyz.size() / 3;
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!keep(i))
            continue;
        std::copy_n(&xyz[3 * i], 3, &xyz[3 * kept]);
        if (colors)
            std::copy_n(&(*colors)[3 * i], 3, &(*colors)[3 * kept]);
        ++kept;
    }
    xyz.resize(3 * kept);
    if (colors)
        colors->resize(3 * kept);
}

} // namespace

void cleanCloudPoints(std::vector<float>& xyz, std::vector<unsigned char>* colors)
{
    // A point that is not finite equals no other: it goes first, and equal points then all count.
    keepPoints(xyz, colors, [&xyz](size_t i) { return allFinite(PointSource::packed(&xyz[3 * i], 1)); });
    // Counted anew, because the first pass may have shortened the array.
    const size_t count = xyz.size() / 3;
    const std::unique_ptr<int32_t[]> classOf = largeArray<int32_t>(count);
    const EqualPoints equal = *classifyEqualPoints(PointSource::packed(xyz.data(), count), classOf.get());
    // A point stays when it is the first of its class. For points A, B, A in classes 0, 1, 0 the
    // first points are 0 and 1, so point 2 is dropped. The test uses only indices, so the moving
    // of coordinates during the pass does not disturb it.
    keepPoints(xyz, colors, [&](size_t i) { return equal.firstPoints[classOf[i]] == int32_t(i); });
}

// The caller owns the region returned. Only the path with cells can give null; a cloud is copied
// without any test of its coordinates, so readers clean it beforehand if they need to.
Region* makeRegion(const QString& name, const std::vector<float>& xyz, const std::vector<vtkIdType>* cells,
                   const std::vector<unsigned char>* colors)
{
    auto* region = new Region;
    region->name = name;
    if (cells) {
        // Where each cell's corners begin, found in turn.
        size_t cellCount = 0;
        // Each step jumps over a count and the point numbers behind it. Cells {3, 0, 1, 2, 4, 0,
        // 1, 2, 3} are entered at 0 and 4, which makes two.
        for (size_t at = 0; at < cells->size(); at += size_t((*cells)[at]) + 1)
            ++cellCount;
        const std::unique_ptr<vtkIdType[]> offsets = largeArray<vtkIdType>(cellCount + 1);
        offsets[0] = 0;
        size_t at = 0;
        // The offsets count corners alone, without the count entries: a triangle followed by a
        // quadrilateral gives 0, 3, 7. The extra last entry is the total number of corners.
        for (size_t c = 0; c < cellCount; at += size_t((*cells)[at]) + 1, ++c)
            offsets[c + 1] = offsets[c] + (*cells)[at];
        MeshInput mesh;
        mesh.points = PointSource::packed(xyz.data(), xyz.size() / 3);
        // The mesh only points at the caller's vectors and the local offsets, so these have to
        // stay alive and unchanged through the merge.
        mesh.colors = colors ? colors->data() : nullptr;
        mesh.cells = cells->data();
        mesh.offsets = offsets.get();
        mesh.cellCount = cellCount;
        if (!mergeMeshInto(*region, mesh)) {
            delete region;
            return nullptr;
        }
        region->buildRegionActor(true);
        return region;
    }

    auto coordinates = vtkSmartPointer<vtkFloatArray>::New();
    coordinates->SetNumberOfComponents(3);
    coordinates->SetNumberOfTuples(static_cast<vtkIdType>(xyz.size() / 3));
    std::copy(xyz.begin(), xyz.end(), coordinates->GetPointer(0));
    region->points = vtkSmartPointer<vtkPoints>::New();
    region->points->SetData(coordinates);
    if (colors) {
        auto pointColors = vtkSmartPointer<vtkUnsignedCharArray>::New();
        pointColors->SetName("Colors");
        pointColors->SetNumberOfComponents(3);
        pointColors->SetNumberOfTuples(static_cast<vtkIdType>(colors->size() / 3));
        std::copy(colors->begin(), colors->end(), pointColors->GetPointer(0));
        region->pointColors = pointColors;
    }
    region->buildRegionActor();
    return region;
}

bool addSurfaceRegion(std::vector<Region*>& regions, const QString& name, const std::vector<float>& xyz,
                      const std::vector<vtkIdType>& cells, const std::vector<unsigned char>* colors,
                      const Refusal& refuse)
{
    // Tested before the region is made, so a bad coordinate gets its own message instead of the
    // one about missing faces.
    if (!allFinite(PointSource::packed(xyz.data(), xyz.size() / 3)))
        return refuse(notFiniteCoordinate);
    // Held by a smart pointer so that a refused region is deleted; after release() the list's
    // plain pointer is the one that leads to it. A refusal leaves the list as it was.
    std::unique_ptr<Region> region(makeRegion(name, xyz, &cells, colors));
    if (!region || region->polys->GetNumberOfCells() == 0)
        return refuse("it gives no face.");
    regions.push_back(region.release());
    return true;
}

Region* makeTriangleRegion(const QString& name, const PointSource& corners)
{
    auto region = std::make_unique<Region>();
    region->name = name;
    MeshInput mesh;
    mesh.points = corners;
    // No cells or offsets are set, as the corners follow one another in threes. The division drops
    // an incomplete last triangle: 7 corners give 2 cells.
    mesh.cellCount = corners.count / 3;
    if (!mergeMeshInto(*region, mesh) || region->polys->GetNumberOfCells() == 0)
        return nullptr;
    region->buildRegionActor(true);
    return region.release();
}

// Skips a region without points altogether, polygons included, just as the writers do. The totals
// therefore match the lines writePointLines and writeFaceLines give for the same list.
MeshTotals::MeshTotals(const std::vector<Region*>& regions)
{
    for (const Region* region : regions) {
        if (!region->points)
            continue;
        points += region->points->GetNumberOfPoints();
        if (region->polys)
            faces += region->polys->GetNumberOfCells();
    }
}

void writeRegionPoints(std::ostream& out, const Region* region, const char* prefix, const char* separator,
                       const char* lineEnd)
{
    if (!region->points)
        return;
    const vtkIdType count = region->points->GetNumberOfPoints();
    for (vtkIdType i = 0; i < count; ++i) {
        double p[3];
        region->points->GetPoint(i, p);
        out << prefix << p[0] << separator << p[1] << separator << p[2] << lineEnd;
    }
}

// The ids belong to the cell array and may be valid only until the next cell is fetched, so visit
// has to copy what it wants to keep.
void forEachPolygon(const Region* region, const std::function<void(vtkIdType n, const vtkIdType* ids)>& visit)
{
    if (!region->points || !region->polys)
        return;
    const vtkIdType cellCount = region->polys->GetNumberOfCells();
    for (vtkIdType c = 0; c < cellCount; ++c) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        region->polys->GetCellAtId(c, n, ids);
        visit(n, ids);
    }
}

void writeRegionFaces(std::ostream& out, const Region* region, vtkIdType offset, const char* keyword)
{
    forEachPolygon(region, [&out, offset, keyword](vtkIdType n, const vtkIdType* ids) {
        if (keyword)
            out << keyword;
        else
            out << n;
        // Runs backwards to undo the turn the readers gave the face. Corners (0, 1, 2) with offset
        // 10 and no keyword are written as "3 12 11 10".
        for (vtkIdType k = n - 1; k >= 0; --k)
            out << " " << offset + ids[k];
        out << "\n";
    });
}

void writePointLines(std::ostream& out, const std::vector<Region*>& regions, const char* separator,
                     const char* lineEnd)
{
    for (const Region* region : regions)
        writeRegionPoints(out, region, "", separator, lineEnd);
}

void writeFaceLines(std::ostream& out, const std::vector<Region*>& regions)
{
    vtkIdType offset = 0;
    for (const Region* region : regions) {
        if (!region->points)
            continue;
        writeRegionFaces(out, region, offset, nullptr);
        // Advances by the points of every region that has some, even a cloud without faces,
        // because those points are in the file too. After regions of 8 and 4 points, the third
        // starts at 12.
        offset += region->points->GetNumberOfPoints();
    }
}

// create() has to come before writtenName() is used. The classic locale keeps a decimal comma or
// digit grouping out of the numbers.
bool openForWriting(std::ofstream& stream, FileReplacement& file)
{
    if (!file.create())
        return false;
    stream.imbue(std::locale::classic());
    stream.open(file.writtenName().constData(), std::ios::out | std::ios::binary | std::ios::trunc);
    return stream.good();
}

bool finishWriting(std::ofstream& stream, FileReplacement& file, const QString& path, const ReportSink& report)
{
    // Closing flushes the last buffered bytes, so only afterwards does good() cover the whole
    // output; an earlier write error is still set in the stream then. The replacement is committed
    // only if that test passes.
    stream.close();
    if (stream.good() && file.commit())
        return true;
    report(unableToWrite(path));
    return false;
}

bool writeReplacingFile(const QString& path, const QString& openFailure, const ReportSink& report,
                        const std::function<void(std::ostream& out)>& write)
{
    // Declared before the stream, so the stream is destroyed first. If write throws, finishWriting
    // is never reached and nothing is committed.
    FileReplacement file(path);
    std::ofstream out;
    if (!openForWriting(out, file)) {
        report(openFailure);
        return false;
    }
    write(out);
    return finishWriting(out, file, path, report);
}
