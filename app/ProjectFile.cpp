/*
 * Saves the main window's models, volumes, button states and camera as a project file, and brings
 * them back. The file mixes text lines with binary blocks for points and polygons; the CAD model
 * goes into a BREP file beside it, tied to the project by the SHA-256 digest on the marker line. A
 * save writes both as replacements and puts them in place together, keeping the earlier BREP file
 * until the new project file is there. Opening goes in order: readProjectFile parses into a
 * ProjectContents without touching the window, healProjectCad may repair the CAD shape, and
 * loadProject moves everything into the window.
 */
#include "app/ProjectFile.h"

#include "app/MyApplication.h"
#include "app/MyQVTKWidget.h"
#include "regions/CadDocWidget.h"
#include "regions/CadExport.h"
#include "regions/CadImport.h"
#include "regions/CadProgress.h"
#include "regions/CadReadingProcess.h"
#include "regions/FileReplacement.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionFiles.h"
#include "regions/RegionGroup.h"
#include "ui_CadDocFrame.h"
#include "ui_PolyDocFrame.h"
#include "volumes/DeformVolume.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <new>

#include <unistd.h>

// Defined here, where the types held by the unique_ptr members are complete, as their deletion
// requires.
ProjectContents::ProjectContents() = default;
ProjectContents::~ProjectContents() = default;

// When set, this is asked between the steps of putting a project with CAD in place; a true answer
// abandons the save at that point.
SaveStop g_projectSaveStop;

namespace {

// Keeps a name on a single line, as the format is read line by line. The backslash itself is
// doubled, so that a name holding a backslash followed by the letter n does not come back with a
// line break.
std::string escapedName(const QString& name)
{
    std::string text;
    for (const char c : name.toUtf8()) {
        if (c == '\\')
            text += "\\\\";
        else if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else
            text += c;
    }
    return text;
}

QString unescapedName(std::string_view text)
{
    std::string name;
    for (size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        // Only the three pairs that escapedName writes are turned back. Any other backslash, also
        // one at the very end, stays as it is, so a name like C:\temp survives unescaped.
        if (text[i] == '\\' && (next == '\\' || next == 'n' || next == 'r')) {
            name += next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
            ++i;
        } else {
            name += text[i];
        }
    }
    return QString::fromUtf8(name.data(), static_cast<int>(name.size()));
}

// The rest of a line after the blank that ends its last field.
std::string_view nameAfterFields(std::string_view rest)
{
    // Only one blank is the separator; further ones belong to the name and are kept.
    if (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    return rest;
}

// The byte order is fixed, so that a file reads the same on any machine; integerAt is the
// counterpart.
void writeInteger(std::ostream& out, qint64 value)
{
    const qint64 little = qToLittleEndian(value);
    out.write(reinterpret_cast<const char*>(&little), sizeof little);
}

void writeDouble(std::ostream& out, double value)
{
    // The bit pattern is stored, so a region's coordinate comes back exactly, with no rounding
    // through decimal text.
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    writeInteger(out, static_cast<qint64>(bits));
}

int flag(bool on)
{
    return on ? 1 : 0;
}

// Writes a header line, then one text line per control point in index order. parseVolume derives
// the number of lines to read from the three counts, so the two must stay in step.
void writeVolume(std::ostream& out, const DeformVolume* volume, bool current)
{
    out << "OrvexVolume " << flag(volume->frozen) << ' ' << flag(current) << ' ' << volume->nu << ' ' << volume->nv
        << ' ' << volume->nw << ' ' << escapedName(volume->name) << '\n';
    out << std::scientific << std::setprecision(10);
    for (int i = 0; i < volume->pointCount(); ++i) {
        double x = 0, y = 0, z = 0;
        volume->getControlPoint(i, &x, &y, &z);
        out << ' ' << x << ' ' << y << ' ' << z << " \n";
    }
}

void writeCamera(std::ostream& out, vtkCamera* camera)
{
    // The order is position, focal point, view up, then parallel scale, which is the order of the
    // targets in parseCamera. The projection word comes last, so a line cut short can be
    // recognised.
    double values[10];
    camera->GetPosition(values);
    camera->GetFocalPoint(values + 3);
    camera->GetViewUp(values + 6);
    values[9] = camera->GetParallelScale();
    out << "Camera" << std::scientific << std::setprecision(6);
    for (const double value : values)
        out << ' ' << value;
    out << ' ' << (camera->GetParallelProjection() ? "orthographic" : "perspective") << '\n';
}

// The digest that a CAD marker line carries: empty on a line of an earlier version; nothing
// when the line is no CAD marker.
std::optional<std::string_view> markedDigest(std::string_view line)
{
    // The whole first word is compared, so a longer word that merely begins with the key is no
    // marker. A line holding the key alone gives an empty digest, which differs from giving
    // nothing.
    const std::string_view key = line.substr(0, line.find(' '));
    if (key != "CadFile")
        return {};
    return trimmed(line.substr(key.size()));
}

// Accepts just what toHex produces for the 32 bytes of SHA-256: 64 lower-case digits. Capitals are
// refused, because digests are later compared byte by byte.
bool isDigest(std::string_view text)
{
    return text.size() == 64
        && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The SHA-256 digest of the file's bytes in hexadecimal; empty when it cannot be read.
QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    if (openRegularFile(file) != FileOpening::Opened)
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return hash.addData(&file) ? hash.result().toHex() : QByteArray();
}

// The BREP file that holds the CAD model saved with a project file whose marker carries the
// digest: the companion, or the earlier one that a save which did not end kept beside it;
// empty when neither is. A file of an earlier version names its companion, unless a save that
// did not end kept the earlier one, which is then its own.
QString savedBrepFile(const QByteArray& digest, const QString& brepPath)
{
    const QString earlier = earlierBrepPath(brepPath);
    // This case must be settled before the comparison below: an unreadable candidate has an empty
    // digest as well and would match.
    if (digest.isEmpty())
        return QFileInfo::exists(earlier) ? earlier : brepPath;
    for (const QString& candidate : {brepPath, earlier})
        if (fileDigest(candidate) == digest)
            return candidate;
    return {};
}

// The BREP file that the project file in place names; empty when there is none or it holds no CAD.
QString brepFileNamedBy(const QString& projectPath, const QString& brepPath)
{
    QFile file(projectPath);
    if (openRegularFile(file) != FileOpening::Opened)
        return {};
    // The writers put the marker right after the header line.
    file.readLine();
    // The local array must live until the return, since the digest is a view into it.
    const QByteArray line = file.readLine();
    const std::optional<std::string_view> digest = markedDigest(trimmed(std::string_view(line.constData(), size_t(line.size()))));
    return digest ? savedBrepFile(QByteArray(digest->data(), int(digest->size())), brepPath) : QString();
}

// Makes the earlier BREP file the one the project file in place names, unless it is that already;
// gives whether this save made it.
bool keepEarlierBrepFile(const QString& projectPath, const QString& brepPath)
{
    const QString earlier = earlierBrepPath(brepPath);
    // Without an earlier one kept, the project file in place can name no other than the companion.
    const QString named = QFileInfo::exists(earlier) ? brepFileNamedBy(projectPath, brepPath) : brepPath;
    // An earlier save broke off and its kept file is still the one the project needs. Returning
    // false tells commitWithCad not to delete that file if this save fails.
    if (named == earlier)
        return false;
    // Whatever is kept here now belongs to no project file in place, and it would make the link
    // below fail.
    QFile::remove(earlier);
    if (named.isEmpty() || !QFileInfo::exists(named))
        return false;
    // A second name of the same file; where the disk has none, a copy.
    return ::link(QFile::encodeName(named).constData(), QFile::encodeName(earlier).constData()) == 0
        || QFile::copy(named, earlier);
}

// Puts the new BREP file, then the new project file in place, the earlier BREP file kept
// meanwhile for a reader who finds the earlier project file beside the new BREP file.
bool commitWithCad(FileReplacement& brep, FileReplacement& project, const QString& path, const QString& brepPath,
                   const ReportSink& report)
{
    bool killed = false;
    // Remembers that the hook asked to stop, since commitTogether returns false both for a stop
    // and for a failure.
    const SaveStop stopped = [&killed] { return killed = g_projectSaveStop && g_projectSaveStop(); };
    if (stopped())
        return false;
    const bool keptNow = keepEarlierBrepFile(replacedPath(path), brepPath);
    if (stopped())
        return false;
    const QString earlier = earlierBrepPath(brepPath);
    if (!FileReplacement::commitTogether({&brep, &project}, stopped)) {
        // After a stop nothing is tidied up or reported. The kept file stays, so that
        // savedBrepFile can still find the model that matches whichever project file is in place.
        if (killed)
            return false;
        // Only a file that this save created is removed. One left by a previous broken save may be
        // the sole match for the project file in place.
        if (keptNow)
            QFile::remove(earlier);
        report(unableToWrite(path));
        return false;
    }
    // The project file now in place names the new companion, so the kept file has no reader any
    // more.
    QFile::remove(earlier);
    return true;
}

// Reads a project's lines and binary blocks into contents, checking every count and index
// against what the file holds before anything is allocated or indexed.
class ProjectParser
{
public:
    // The parser only views the bytes, which must stay alive until parsing is over; what goes into
    // contents is copied.
    ProjectParser(std::string_view bytes, ProjectContents& contents)
        : lines(bytes)
        , contents(contents)
    {
    }

    bool parse();
    QString problem;

private:
    bool fail(const QString& text)
    {
        problem = text;
        return false;
    }
    bool parseLine(std::string_view line);
    bool parseRegion(std::string_view line);
    bool parseCells(Region* region, vtkIdType pointCount);
    bool parseVolume(std::string_view line);
    bool parseToggle(std::string_view line, std::optional<bool>& toggle);
    bool parseCamera(std::string_view line);
    bool parseGroupStart(std::string_view line);
    // A group stays open until "End of Group", the next group's start or the end of the file.
    void closeGroup();
    // Takes count binary values of 8 bytes off the front of the rest of the file.
    bool takeBlock(vtkIdType count, std::string_view& block);

    LineReader lines;
    ProjectContents& contents;
    std::unique_ptr<RegionGroup> openGroup;
    bool cameraRead = false;
};

// A number of the file that is not finite would spoil whatever it reaches: a colour, a control
// point, the camera.
template <typename T> bool takeFinite(std::string_view& text, T& value)
{
    return takeNumber(text, value) && std::isfinite(value);
}

// Binary blocks follow text lines of any length, so the address need not be aligned;
// qFromLittleEndian can read from it anyway. The caller must have checked that 8 bytes are there.
qint64 integerAt(const char* at)
{
    return qFromLittleEndian<qint64>(at);
}

double doubleAt(const char* at)
{
    const quint64 bits = qFromLittleEndian<quint64>(at);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool ProjectParser::parse()
{
    std::string_view line;
    while (lines.next(line)) {
        if (!parseLine(line))
            return false;
    }
    closeGroup();
    // The writer puts the camera line last, so its absence shows a file that was cut short even if
    // each record before it is whole.
    if (!cameraRead)
        return fail("the file ends before its camera line");
    return true;
}

// Sends a line to its parser by its first word. The parsers for regions and volumes go on reading
// from the same LineReader, so the next line seen here is the one after their record.
bool ProjectParser::parseLine(std::string_view line)
{
    if (const std::optional<std::string_view> digest = markedDigest(line)) {
        if (!digest->empty() && !isDigest(*digest))
            return fail("the CAD marker line is malformed");
        contents.hasCad = true;
        contents.cadDigest = QByteArray(digest->data(), int(digest->size()));
        return true;
    }
    const std::string_view key = line.substr(0, line.find(' '));
    if (key == "OrvexVolume")
        return parseVolume(line);
    if (key == "PolyFacetEdgeVisibility:")
        return parseToggle(line, contents.polyFacetEdges);
    if (key == "CadFacetEdgeVisibility:")
        return parseToggle(line, contents.cadFacetEdges);
    if (key == "CadFaceEdgeVisibility:")
        return parseToggle(line, contents.cadFaceEdges);
    if (key == "CadSurfaceVisibility:")
        return parseToggle(line, contents.cadSurfaces);
    if (key == "Camera")
        return parseCamera(line);
    if (key == "Region:")
        return parseRegion(line);
    // This key contains blanks, so the first word alone would not identify it.
    if (startsWith(line, "Start of Group:"))
        return parseGroupStart(line);
    if (line == "End of Group")
        closeGroup();
    // Lines that match no key, such as the header and blank lines, are skipped without an error.
    return true;
}

bool ProjectParser::takeBlock(vtkIdType count, std::string_view& block)
{
    const std::string_view rest = lines.remaining();
    // Dividing the remaining size avoids the overflow that count * 8 could have. With 20 bytes
    // left, 20 / 8 = 2, so a count of 3 is refused; a negative count is caught first.
    if (count < 0 || static_cast<quint64>(count) > rest.size() / 8)
        return false;
    block = rest.substr(0, static_cast<size_t>(count) * 8);
    // Line reading restarts behind the block, so bytes in it that happen to equal a line break are
    // never taken for text.
    lines = LineReader(rest.substr(block.size()));
    return true;
}

// Reads the header line, the point count with its binary block, then the polygons. The region
// stays in a unique_ptr until it is complete, so each early return frees it.
bool ProjectParser::parseRegion(std::string_view line)
{
    std::cerr << "Region:\n";
    std::string_view rest = line.substr(std::string_view("Region:").size());
    long long visible = 0;
    float color[3];
    if (!takeNumber(rest, visible) || !takeFinite(rest, color[0]) || !takeFinite(rest, color[1])
        || !takeFinite(rest, color[2]))
        return fail("a region line is malformed");
    auto region = std::make_unique<Region>();
    region->visible = visible != 0;
    std::copy(color, color + 3, region->color);
    region->name = unescapedName(nameAfterFields(rest));

    std::string_view nodes;
    long long pointCount = 0;
    if (!lines.next(nodes) || takeWord(nodes) != "Nodes" || !takeNumber(nodes, pointCount))
        return fail("region \"" + region->name + "\" has no point count");
    std::string_view block;
    // A point takes three doubles, 24 bytes: 240 remaining bytes allow at most 10 points. Bounding
    // the count first also keeps 3 * pointCount from overflowing.
    if (pointCount < 0 || pointCount > vtkIdType(lines.remaining().size() / 24) || !takeBlock(3 * pointCount, block))
        return fail(QString("region \"%1\" declares %2 points that the file does not hold").arg(region->name).arg(pointCount));
    region->points = vtkSmartPointer<vtkPoints>::New();
    region->points->SetNumberOfPoints(pointCount);
    for (vtkIdType i = 0; i < pointCount; ++i) {
        const char* p = block.data() + 24 * i;
        region->points->SetPoint(i, doubleAt(p), doubleAt(p + 8), doubleAt(p + 16));
    }
    // A double beyond the floats' range becomes infinite here too.
    if (!allFinite(region->points))
        return fail("region \"" + region->name + "\": " + notFiniteCoordinate);
    if (!parseCells(region.get(), pointCount))
        return false;
    // Built last, when the points and polygons are in place; polys stays null for a region without
    // polygons.
    region->buildRegionActor();
    // The group holds plain pointers, so ownership is given up here, while a loose region stays in
    // a unique_ptr until loadProject.
    if (openGroup)
        openGroup->regions.push_back(region.release());
    else
        contents.regions.push_back(std::move(region));
    return true;
}

bool ProjectParser::parseCells(Region* region, vtkIdType pointCount)
{
    std::string_view faces;
    // The writer starts the polygon line with a line break to end the point block, so the first
    // line read here is empty and has to be passed over.
    do {
        if (!lines.next(faces))
            return fail("region \"" + region->name + "\" has no polygon count");
    } while (faces.empty());
    long long cellCount = 0;
    if (takeWord(faces) != "Faces" || !takeNumber(faces, cellCount))
        return fail("region \"" + region->name + "\" has no polygon count");
    if (cellCount == 0)
        return true;
    const QString missing = QString("region \"%1\" declares %2 polygons that the file does not hold")
                                .arg(region->name)
                                .arg(cellCount);
    // Each polygon needs at least 8 bytes for its size, which bounds the count before the loop
    // starts.
    if (cellCount < 0 || static_cast<quint64>(cellCount) > lines.remaining().size() / 8)
        return fail(missing);
    // Collects the polygons in VTK's legacy layout, each size followed by its point ids: a
    // triangle and a quad give 3 0 1 2 4 0 2 3 4.
    std::vector<vtkIdType> legacy;
    for (long long c = 0; c < cellCount; ++c) {
        std::string_view block;
        if (!takeBlock(1, block))
            return fail(missing);
        const qint64 size = integerAt(block.data());
        // takeBlock also refuses a negative size. The size has to be read out first, because block
        // is reused for the ids.
        if (!takeBlock(size, block))
            return fail(QString("polygon %1 of region \"%2\" has %3 points that the file does not hold")
                            .arg(c)
                            .arg(region->name)
                            .arg(size));
        legacy.push_back(size);
        for (qint64 k = 0; k < size; ++k) {
            const qint64 id = integerAt(block.data() + 8 * k);
            // The ids index the region's points, so one outside 0 to pointCount - 1 would make VTK
            // read beyond them.
            if (id < 0 || id >= pointCount)
                return fail(QString("polygon %1 of region \"%2\" uses point %3 of its %4")
                                .arg(c)
                                .arg(region->name)
                                .arg(id)
                                .arg(pointCount));
            legacy.push_back(id);
        }
    }
    region->polys = vtkSmartPointer<vtkCellArray>::New();
    region->polys->ImportLegacyFormat(legacy.data(), static_cast<vtkIdType>(legacy.size()));
    return true;
}

bool ProjectParser::parseVolume(std::string_view line)
{
    std::string_view rest = line.substr(std::string_view("OrvexVolume").size());
    long long frozen = 0, current = 0, nu = 0, nv = 0, nw = 0;
    if (!takeNumber(rest, frozen) || !takeNumber(rest, current) || !takeNumber(rest, nu) || !takeNumber(rest, nv)
        || !takeNumber(rest, nw))
        return fail("a volume line is malformed");
    const QString name = unescapedName(nameAfterFields(rest));
    // The counts are checked before they are narrowed to int and before the lattice is allocated.
    if (!DeformVolume::validCounts(nu, nv, nw))
        return fail(QString("volume \"%1\" has %2 x %3 x %4 control points; each count must be at least 2 and "
                            "the lattice at most %5 points")
                        .arg(name)
                        .arg(nu)
                        .arg(nv)
                        .arg(nw)
                        .arg(DeformVolume::maxControlPoints));
    auto volume = std::make_unique<DeformVolume>(int(nu), int(nv), int(nw));
    volume->name = name;
    for (int i = 0; i < volume->pointCount(); ++i) {
        std::string_view point;
        double x = 0, y = 0, z = 0;
        if (!lines.next(point) || !takeFinite(point, x) || !takeFinite(point, y) || !takeFinite(point, z))
            return fail(QString("control point %1 of volume \"%2\" is missing or malformed").arg(i).arg(name));
        volume->setControlPoint(i, x, y, z);
    }
    // The two flags travel beside the volume, because freezing needs the regions and the current
    // volume needs its place in the window's list; loadProject applies both.
    contents.volumes.push_back({std::move(volume), frozen != 0, current != 0});
    return true;
}

// Without its line in the file a toggle stays empty, which applyToggle takes as leaving the button
// alone.
bool ProjectParser::parseToggle(std::string_view line, std::optional<bool>& toggle)
{
    long long value = 0;
    takeWord(line);
    if (!takeNumber(line, value))
        return fail("a visibility line is malformed");
    toggle = value != 0;
    return true;
}

bool ProjectParser::parseCamera(std::string_view line)
{
    ProjectContents::Camera& camera = contents.camera;
    double* targets[10] = {&camera.position[0], &camera.position[1], &camera.position[2], &camera.focalPoint[0],
                           &camera.focalPoint[1], &camera.focalPoint[2], &camera.viewUp[0], &camera.viewUp[1],
                           &camera.viewUp[2], &camera.parallelScale};
    takeWord(line);
    for (double* target : targets) {
        if (!takeFinite(line, *target))
            return fail("the camera line is malformed");
    }
    // A line cut short loses its projection, or part of it: that is no camera to fly to.
    const std::string_view projection = takeWord(line);
    if (projection != "perspective" && projection != "orthographic")
        return fail("the camera line is malformed");
    camera.parallel = projection == "orthographic";
    cameraRead = true;
    return true;
}

bool ProjectParser::parseGroupStart(std::string_view line)
{
    closeGroup();
    // The key and the blank after it take 16 characters. From "Start of Group: 1 Left wing"
    // remains "1 Left wing", which splits into the flag "1" and the name "Left wing".
    std::string_view rest = line.size() > 16 ? line.substr(16) : std::string_view();
    const size_t blank = rest.find(' ');
    std::string_view visibleText = rest.substr(0, blank);
    long long visible = 0;
    // The flag must use up its whole word, so "1x" is refused. An empty word fails too.
    if (!takeNumber(visibleText, visible) || !visibleText.empty())
        return fail("a group line is malformed");
    openGroup = std::make_unique<RegionGroup>();
    openGroup->visible = visible != 0;
    openGroup->name = blank == std::string_view::npos ? QString() : unescapedName(rest.substr(blank + 1));
    return true;
}

void ProjectParser::closeGroup()
{
    // Moving the pointer out leaves it null, so a second call adds nothing; the end line, the next
    // group and the end of the file can all call this freely.
    if (openGroup)
        contents.groups.push_back(std::move(openGroup));
}

// Sets the button to the stored state through its own click handler.
void applyToggle(QAbstractButton* button, const std::optional<bool>& state)
{
    // A click flips the button, so it is sent only when the states differ.
    if (state && *state != button->isChecked())
        button->click();
}

} // namespace

// Replaces the project extension in any case, so "wing.KVJ" gives "wing.brep"; any other name is
// kept whole, and "wing.old" gives "wing.old.brep".
QString companionBrepPath(const QString& projectPath)
{
    const bool hasExtension = projectPath.endsWith(".kvj", Qt::CaseInsensitive);
    return (hasExtension ? projectPath.left(projectPath.size() - 4) : projectPath) + ".brep";
}

QString earlierBrepPath(const QString& brepPath)
{
    return brepPath + ".earlier";
}

void writeRegionRecord(std::ostream& out, const Region* region)
{
    // Sets the number format anew, so that the colours do not depend on what the stream was last
    // used for.
    out << std::defaultfloat << std::setprecision(6);
    out << "\nRegion:  " << flag(region->visible) << ' ' << region->color[0] << ' ' << region->color[1] << ' '
        << region->color[2] << ' ' << escapedName(region->name) << '\n';
    const vtkIdType pointCount = region->points ? region->points->GetNumberOfPoints() : 0;
    out << "Nodes " << pointCount << '\n';
    for (vtkIdType i = 0; i < pointCount; ++i) {
        double p[3];
        region->points->GetPoint(i, p);
        for (const double value : p)
            writeDouble(out, value);
    }
    const vtkIdType cellCount = region->polys ? region->polys->GetNumberOfCells() : 0;
    // The leading line break separates the binary block from the text; parseCells counts on it.
    out << "\nFaces " << cellCount << '\n';
    for (vtkIdType c = 0; c < cellCount; ++c) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        region->polys->GetCellAtId(c, size, ids);
        // The size goes before the ids, all as 8-byte integers, so a triangle takes 32 bytes.
        writeInteger(out, size);
        for (vtkIdType k = 0; k < size; ++k)
            writeInteger(out, ids[k]);
    }
}

// The project file and its companion BREP file are written as new files beside the earlier
// ones and put in place together, the BREP file first: a reader who finds the new project file
// finds its BREP file beside it, and a save that fails leaves both earlier files as they were.
bool writeProjectFile(const QString& path, const ReportSink& report)
{
    FileReplacement project(path);
    std::ofstream out;
    if (!openForWriting(out, project)) {
        report(unableToWrite(path));
        return false;
    }
    const MyApplication* window = g_mainWindow;
    const CadDocWidget* cadDoc = window->cadDoc;
    const PolyDocWidget* polyDoc = window->polyDoc;
    out << "Written by:  " << escapedName(window->appTitle) << '\n';

    // Through a link the pair goes where the project file really is.
    const QString brepPath = companionBrepPath(replacedPath(path));
    const bool hasCad = !cadDoc->groups.empty() || !cadDoc->regions.empty();
    FileReplacement brep(brepPath);
    if (hasCad) {
        resetShapeSequences();
        // The digest is taken from the new file where it was written, before it is put in place. A
        // failed write and an unreadable result both end as an empty digest, and the save stops
        // with nothing replaced.
        const QByteArray digest = writeBrepFileInto(brep, brepPath) ? fileDigest(brep.writtenPath()) : QByteArray();
        if (digest.isEmpty()) {
            report(unableToWrite(brepPath));
            return false;
        }
        // This has to be the second line of the file, since brepFileNamedBy looks only there.
        out << "CadFile " << digest.constData() << '\n';
    }
    for (const RegionGroup* group : polyDoc->groups) {
        out << "Start of Group: " << flag(group->visible) << ' ' << escapedName(group->name) << '\n';
        for (const Region* region : group->regions)
            writeRegionRecord(out, region);
        out << "\nEnd of Group\n";
    }
    for (const Region* region : polyDoc->regions)
        writeRegionRecord(out, region);
    for (const DeformVolume* volume : window->volumes)
        writeVolume(out, volume, volume == window->currentVolume);
    if (!polyDoc->groups.empty() || !polyDoc->regions.empty())
        out << "\nPolyFacetEdgeVisibility: " << flag(polyDoc->ui->edgesToolButton->isChecked()) << '\n';
    if (!cadDoc->groups.empty()) {
        out << "CadFacetEdgeVisibility: " << flag(cadDoc->ui->polyEdgesToolButton->isChecked()) << '\n';
        out << "CadFaceEdgeVisibility: " << flag(cadDoc->ui->trimEdgesToolButton->isChecked()) << '\n';
        out << "CadSurfaceVisibility: " << flag(cadDoc->ui->trimSurfButton->isChecked()) << '\n';
    }
    writeCamera(out, g_mainWidget->mainRenderer->GetActiveCamera());

    if (!hasCad) {
        if (!finishWriting(out, project, path, report))
            return false;
        // The earlier BREP file that a save which did not end kept is no one's now.
        QFile::remove(earlierBrepPath(brepPath));
        return true;
    }
    // Closing flushes the last buffered bytes, so the test for errors has to come after it and
    // before the files are put in place.
    out.close();
    if (!out.good()) {
        report(unableToWrite(path));
        return false;
    }
    return commitWithCad(brep, project, path, brepPath, report);
}

// Fills contents only, so a failed read leaves the window as it was. The CAD model is looked for
// only after the whole project file has been parsed.
bool readProjectFile(const QString& path, ProjectContents& contents, const ReportSink& report)
{
    try {
        FileBytes bytes;
        if (!bytes.open(path)) {
            report(bytes.failure("Unable to open file: " + path));
            return false;
        }
        ProjectParser parser(bytes.text(), contents);
        if (!parser.parse()) {
            report("Unable to read project file " + path + ": " + parser.problem);
            return false;
        }
    } catch (const std::bad_alloc&) {
        report("Out of memory");
        return false;
    }
    if (!contents.hasCad)
        return true;
    const QString companion = companionBrepPath(replacedPath(path));
    const QString brepPath = savedBrepFile(contents.cadDigest, companion);
    if (brepPath.isEmpty()) {
        report("Unable to read the CAD model of project " + path + ": the file " + companion
               + " is not the one saved with it.");
        return false;
    }
    std::vector<TopoDS_Shape> shapes;
    QString failure;
    // The companion must hold exactly one shape; more or fewer count as a failed read.
    const bool read = readCadShapesApart(CadReadingProcess::Format::Brep, brepPath, shapes, failure) && shapes.size() == 1;
    if (read)
        contents.cadShape = shapes.front();
    if (!read || contents.cadShape.IsNull()) {
        report("Unable to read the CAD model of project " + path + " from file: " + brepPath
               + (failure.isEmpty() ? QString() : "\n" + failure));
        return false;
    }
    // The match was the kept file, so the last save broke off with the new BREP file in place but
    // not its project file.
    if (brepPath != companion)
        report("The last save of project " + path + " did not end; the project opens as it was saved before.");
    return true;
}

// Gives false only when the user cancels. The shape is then emptied while hasCad stays set, so
// these contents must not go on to loadProject.
bool healProjectCad(ProjectContents& contents, const QString& path)
{
    if (!contents.hasCad)
        return true;
    CadProgress progress("Healing the CAD model of: " + path);
    healShapeUnderProgress(contents.cadShape, progress);
    if (!progress.cancelled())
        return true;
    contents.cadShape.Nullify();
    return false;
}

// Adds to the window's lists without emptying them first. Ownership passes to plain pointers and
// contents is left with null ones, so the same contents cannot be loaded twice.
void loadProject(ProjectContents& contents)
{
    MyApplication* window = g_mainWindow;
    CadDocWidget* cadDoc = window->cadDoc;
    PolyDocWidget* polyDoc = window->polyDoc;
    if (contents.hasCad) {
        resetShapeSequences();
        g_pendingShapes->Append(contents.cadShape);
        splitPendingShapes();
        // The list is global, and shapes left in it would still be pending when it is next used.
        g_pendingShapes->Clear();
        cadDoc->rebuildTree();
        cadDoc->refreshActors();
    }
    for (std::unique_ptr<RegionGroup>& group : contents.groups)
        polyDoc->groups.push_back(group.release());
    for (std::unique_ptr<Region>& region : contents.regions)
        polyDoc->regions.push_back(region.release());
    int current = -1;
    for (ProjectContents::Volume& entry : contents.volumes) {
        DeformVolume* volume = entry.volume.release();
        window->volumes.push_back(volume);
        // The index counts in the window's list, not in the file: with 2 volumes already there,
        // the second one loaded gets 4 - 1 = 3. If several are marked, the last one wins.
        if (entry.current)
            current = int(window->volumes.size()) - 1;
        // Binding walks the polygonal regions, so they have to be in the document before this loop
        // runs.
        if (entry.frozen) {
            volume->showSurfaces = false;
            volume->frozen = true;
            // The polygonal model comes back bound; CAD regions are bound again by a new freeze.
            for (RegionGroup* group : polyDoc->groups)
                for (Region* region : group->regions)
                    volume->addFrozenNodes(region, false);
            for (Region* region : polyDoc->regions)
                volume->addFrozenNodes(region, false);
        }
        volume->pushSnapshot();
    }
    // Once its frozen flag is read, so that the freeze action and the editor show it.
    if (current >= 0)
        window->setCurrentVolume(current);
    applyToggle(polyDoc->ui->edgesToolButton, contents.polyFacetEdges);
    applyToggle(cadDoc->ui->polyEdgesToolButton, contents.cadFacetEdges);
    applyToggle(cadDoc->ui->trimEdgesToolButton, contents.cadFaceEdges);
    applyToggle(cadDoc->ui->trimSurfButton, contents.cadSurfaces);

    g_mainWidget->refreshVolumes();
    g_mainWidget->colorNewRegions();
    polyDoc->refreshActors();
    // The menu's projection entries show the projection the project brings.
    g_mainWidget->mainRenderer->GetActiveCamera()->SetParallelProjection(contents.camera.parallel);
    (contents.camera.parallel ? window->actionOrthographic : window->actionPerspective)->setChecked(true);
    g_mainWidget->flyCameraTo(contents.camera.position, contents.camera.focalPoint, contents.camera.viewUp);
    g_mainWidget->renderWindow()->Render();
}
