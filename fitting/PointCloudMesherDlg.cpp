/*
 * Turns the selected regions' points into surfaces, or thins the clouds themselves. A button's
 * slot hands an operation to forEachSelectedRegion, which runs it on region after region and then
 * refreshes the scene once. Outlier removal, simplification and Delaunay meshing send the points
 * through a temporary file to a companion program and parse the lines it leaves there; the other
 * reconstructions run VTK filters in this process. Thinning replaces the region's points in place,
 * while the meshing operations leave their source alone and end in addSurface, which settles the
 * facing and appends a new region.
 */
#include "fitting/PointCloudMesherDlg.h"

#include "app/MainWindowAccess.h"
#include "app/MyQVTKWidget.h"
#include "platform/KarvelloCMD/ExitStatus.h"
#include "platform/vtkPoissonReconstruction.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "volumes/DeformVolumeBinding.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkContourFilter.h>
#include <vtkDataArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkPCANormalEstimation.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkReverseSense.h>
#include <vtkSurfaceReconstructionFilter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <iostream>
#include <optional>
#include <unordered_map>

namespace {

// Six times the signed volume of the cones from the apex to the facets, with the facets' area
// and the sum of their area vectors.
struct ConeSum
{
    double volume = 0.0;
    double area = 0.0;
    double normal[3] = {0.0, 0.0, 0.0};
};

ConeSum coneSum(vtkPoints* points, vtkCellArray* polys, const double apex[3])
{
    ConeSum sum;
    vtkIdType size = 0;
    const vtkIdType* ids = nullptr;
    // Coordinates are taken relative to the apex, so the apex acts as the origin in the volume
    // formula below.
    auto relative = [&](vtkIdType id, double p[3]) {
        points->GetPoint(id, p);
        for (int k = 0; k < 3; ++k)
            p[k] -= apex[k];
    };
    for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c) {
        polys->GetCellAtId(c, size, ids);
        double a[3], b[3], d[3];
        relative(ids[0], a);
        // Splits a polygon into a fan from its first point: a quad 0 1 2 3 becomes 0 1 2 and 0 2
        // 3. A cell of two points adds nothing.
        for (vtkIdType k = 1; k + 1 < size; ++k) {
            relative(ids[k], b);
            relative(ids[k + 1], d);
            const double e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const double f[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
            const double n[3] = {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
            // n has twice the triangle's area as its length, hence the 0.5 for the area, and a·n
            // is six times the signed volume of the cone. With a = (0,0,1), b = (1,0,1), d =
            // (0,1,1), n is (0,0,1): volume gains 1 for a true 1/6, and area gains 0.5.
            sum.volume += a[0] * n[0] + a[1] * n[1] + a[2] * n[2];
            sum.area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (int m = 0; m < 3; ++m)
                sum.normal[m] += n[m];
        }
    }
    return sum;
}

// A reconstruction's facets face whichever way its normals happened to point. Regions keep the
// turn the STL reader gives a closed surface written with outward facets: clockwise seen from
// outside, so the enclosed volume sums negative. The volume is summed over cones from the middle
// of the surface's points, which a closed surface does not notice; an open one so faces away
// from the side it curves around, wherever it lies. A flat one curves around nothing: it faces
// up the axis its facets face most along.
void turnAsTheStlReader(vtkPoints* points, vtkCellArray* polys)
{
    const vtkIdType count = points->GetNumberOfPoints();
    if (count == 0)
        return;
    double centre[3] = {0.0, 0.0, 0.0};
    for (vtkIdType i = 0; i < count; ++i) {
        const double* p = points->GetPoint(i);
        for (int k = 0; k < 3; ++k)
            centre[k] += p[k] / double(count);
    }
    ConeSum sum = coneSum(points, polys, centre);
    double box[6];
    points->GetBounds(box);
    const double diagonal = std::hypot(box[1] - box[0], box[3] - box[2], box[5] - box[4]);
    // The threshold scales with the surface, so the test does not depend on units. A unit cube
    // sums to 6 in size against 0.001 · 6 · 1.73, about 0.01, and counts as curved; a flat sheet
    // sums to about 0. Writing it as a negated comparison sends a NaN down the flat branch too.
    if (!(std::abs(sum.volume) > 1e-3 * sum.area * diagonal)) {
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (std::abs(sum.normal[k]) > std::abs(sum.normal[axis]))
                axis = k;
        // With the apex a full diagonal below a flat sheet, the sign of the volume follows the
        // side the facets face. A sheet at z = 0 that runs counterclockwise seen from above sums
        // positive and is reversed, so it ends clockwise seen from above.
        double below[3] = {centre[0], centre[1], centre[2]};
        below[axis] -= diagonal;
        sum = coneSum(points, polys, below);
    }
    if (sum.volume > 0.0) {
        // Reverses the caller's cells in place; the point numbers stay the same. A sum of exactly
        // 0 leaves the order as it came.
        for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c)
            polys->ReverseCellAtId(c);
    }
}

// Full precision, so the points that come back are the points that went out.
QByteArray pointLines(vtkPoints* points)
{
    QByteArray text;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        const double* p = points->GetPoint(i);
        // 17 significant digits let a double be read back unchanged. QByteArray::number writes a
        // decimal point whatever the user's locale, which matches the C locale used for parsing
        // the replies.
        text += QByteArray::number(p[0], 'g', 17) + ' ' + QByteArray::number(p[1], 'g', 17) + ' ' +
                QByteArray::number(p[2], 'g', 17) + "\r\n";
    }
    return text;
}

// Three numbers of the type the reader gives, or nothing when the line holds anything else.
template <typename T, typename Read>
std::optional<std::array<T, 3>> threeNumbers(const QString& line, Read read)
{
    // Skipping empty parts tolerates spaces at either end of the line, while two or four fields
    // are still refused.
    const QStringList fields = line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    if (fields.size() != 3)
        return std::nullopt;
    std::array<T, 3> values{};
    for (int k = 0; k < 3; ++k) {
        bool ok = false;
        values[size_t(k)] = read(fields[k], &ok);
        if (!ok)
            return std::nullopt;
    }
    return values;
}

using Key = std::array<double, 3>;

struct KeyHash
{
    size_t operator()(const Key& key) const
    {
        // Hashes the raw bytes of the coordinates: a lookup is an exact match, with no tolerance
        // for nearby points.
        return qHashBits(key.data(), sizeof(Key));
    }
};

// The source's per-point colours for the points kept, when every kept point is one of the
// source's points; otherwise none.
vtkSmartPointer<vtkDataArray> keptColors(const Region* region, vtkPoints* kept)
{
    // Colours belong to points by index, so an array of another length cannot be matched to them.
    if (!region->pointColors || region->pointColors->GetNumberOfTuples() != region->points->GetNumberOfPoints())
        return nullptr;
    std::unordered_map<Key, vtkIdType, KeyHash> index;
    for (vtkIdType i = 0; i < region->points->GetNumberOfPoints(); ++i) {
        Key key;
        region->points->GetPoint(i, key.data());
        // emplace keeps the first entry, so where several source points coincide, the colour of
        // the lowest index is used.
        index.emplace(key, i);
    }
    vtkSmartPointer<vtkDataArray> colors;
    // NewInstance returns an array of the same type with a reference already held for the caller.
    // TakeReference adopts it; a plain assignment would add a second one and leak the array.
    colors.TakeReference(region->pointColors->NewInstance());
    colors->SetNumberOfComponents(region->pointColors->GetNumberOfComponents());
    colors->SetName(region->pointColors->GetName());
    for (vtkIdType i = 0; i < kept->GetNumberOfPoints(); ++i) {
        Key key;
        kept->GetPoint(i, key.data());
        const auto found = index.find(key);
        // A single unknown point drops the colours altogether, since skipping it would shift the
        // later colours onto the wrong points.
        if (found == index.end())
            return nullptr;
        colors->InsertNextTuple(found->second, region->pointColors);
    }
    return colors;
}

// An application-modal progress dialog with a Cancel button for a command that pumps events:
// nothing in the scene can change under it.
class ModalProgress
{
public:
    ModalProgress(const QString& label, int steps)
        : dialog(label, QObject::tr("Cancel"), 0, steps, mainWindowWidget())
    {
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setMinimumDuration(0);
        dialog.setValue(0);
        dialog.show();
    }
    void show(int value)
    {
        // A value that is not higher leaves the bar alone, but events are still pumped, or a click
        // on Cancel would go unnoticed.
        if (value > dialog.value())
            dialog.setValue(value);
        QCoreApplication::processEvents();
    }
    bool cancelled() const { return dialog.wasCanceled(); }

private:
    QProgressDialog dialog;
};

// Shows a filter's progress in the dialog and aborts the filter's update on Cancel.
void followProgress(vtkObject* caller, unsigned long, void* clientData, void* callData)
{
    auto* progress = static_cast<ModalProgress*>(clientData);
    // VTK passes progress as a fraction from 0 to 1, so 0.425 shows as 42 of the dialog's 100
    // steps.
    progress->show(static_cast<int>(100.0 * *static_cast<double*>(callData)));
    // This only raises the filter's abort flag; the filter stops when it next looks at it.
    if (progress->cancelled())
        static_cast<vtkAlgorithm*>(caller)->AbortExecuteOn();
}

} // namespace

PointCloudMesherDlg::PointCloudMesherDlg(QWidget* parent, Qt::WindowFlags f)
    : QDialog(parent, f)
{
    ui.setupUi(this);
}

int PointCloudMesherDlg::poissonSampleSize(long long pointCount)
{
    // One neighbour per 20,000 points, but at least 10: 100,000 points would give 5 and get 10,
    // while 1,010,000 give 50.5, cut to 50.
    return std::max(10, int(double(pointCount) * 5e-5));
}

// Runs the operation on each region that is selected itself or lies in a selected group. An
// operation reports its own failure and returns, so one bad region does not stop the rest. The
// count covers regions tried, not regions that succeeded, and the scene is refreshed even if they
// all failed.
void PointCloudMesherDlg::forEachSelectedRegion(const std::function<void(Region*)>& operation)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    PolyDocWidget* doc = polyDocument();
    int taken = 0;
    // The test comes before the decrement, so the unsigned index ends at 0 instead of wrapping
    // round, and an empty list is skipped.
    for (size_t i = doc->groups.size(); i-- > 0;) {
        const RegionGroup* group = doc->groups[i];
        for (size_t j = 0; j < group->regions.size(); ++j) {
            if (group->selected || group->regions[j]->selected) {
                operation(group->regions[j]);
                ++taken;
            }
        }
    }
    // Regions the operations append are not visited.
    const size_t loose = doc->regions.size();
    // Access by index stays valid when addSurface appends to this same list during the loop; an
    // iterator might not.
    for (size_t j = 0; j < loose; ++j) {
        if (doc->regions[j]->selected) {
            operation(doc->regions[j]);
            ++taken;
        }
    }
    if (taken > 0) {
        g_mainWidget->colorNewRegions();
        doc->refreshActors();
        doc->rebuildTree();
        g_mainWidget->renderWindow()->Render();
    } else {
        showErrorBox(tr("No regions selected"));
    }
    QApplication::restoreOverrideCursor();
}

void PointCloudMesherDlg::on_removeOutliersButton_clicked()
{
    forEachSelectedRegion([this](Region* region) { removeOutliers(region); });
}

void PointCloudMesherDlg::removeOutliers(Region* region)
{
    replaceCloudPoints(region, "-r", tr("Outlier removal"));
}

void PointCloudMesherDlg::on_simplifyButton_clicked()
{
    forEachSelectedRegion([this](Region* region) { simplify(region); });
}

void PointCloudMesherDlg::simplify(Region* region)
{
    replaceCloudPoints(region, "-s", tr("Simplification"));
}

void PointCloudMesherDlg::on_poissonButton_clicked()
{
    forEachSelectedRegion([](Region*) {});
}

void PointCloudMesherDlg::on_delaunayButton_clicked()
{
    forEachSelectedRegion([this](Region* region) { MeshPointCloudViaCGALDelaunay(region); });
}

void PointCloudMesherDlg::on_vtkButton_clicked()
{
    forEachSelectedRegion([this](Region* region) { PointCloudSurfaceViaMarchingCubes(region); });
}

void PointCloudMesherDlg::on_vtkPoissonButton_clicked()
{
    forEachSelectedRegion([this](Region* region) { PCSurfaceVTKPoisson(region); });
}

void PointCloudMesherDlg::closeEvent(QCloseEvent* event)
{
    // Closing by the window frame ends the dialog with the same accepted result as the Close
    // button.
    accept();
    event->accept();
}

void PointCloudMesherDlg::on_closeButton_clicked()
{
    accept();
}

// Sends the region's points to the companion and collects its answer. The same temporary file
// carries both: the program gets its name after the mode and is expected to leave the result in
// it. On success lines holds the non-blank lines; on failure a message has been shown and lines is
// as the caller passed it.
bool PointCloudMesherDlg::runCompanion(const Region* region, const QString& mode, QStringList& lines)
{
    const QString program = companionProgram();
    if (!QFileInfo(program).isExecutable()) {
        showErrorBox(tr("The companion program KarvelloCMD was not found in %1.")
                                   .arg(QDir::toNativeSeparators(g_ExePath)));
        return false;
    }
    QTemporaryFile exchange(QDir::tempPath() + QStringLiteral("/CGALXXXXXX.tmp"));
    // The write is buffered, so a full disk may show only at flush; without that check the
    // companion could be given a truncated cloud.
    if (!exchange.open() || exchange.write(pointLines(region->points)) < 0 || !exchange.flush()) {
        showErrorBox(tr("Could not write the points to a temporary file in %1.")
                                   .arg(QDir::toNativeSeparators(QDir::tempPath())));
        return false;
    }
    // Closing releases the handle so that another process can open and rewrite the file. The
    // object keeps the name and deletes the file when it goes out of scope, so the result must be
    // read before this method returns.
    exchange.close();

    // An argument list, never a command line: no shell sees the folder or file names.
    QProcess companion;
    companion.start(program, {mode, exchange.fileName()});
    // -1 means no time limit: a large cloud may take long, and this thread blocks until the
    // process ends.
    const bool finished = companion.waitForStarted(-1) && companion.waitForFinished(-1);
    if (!finished || companion.exitStatus() != QProcess::NormalExit ||
        companion.exitCode() != companionSuccess) {
        // An exit code means something only after a normal exit. If the program did not start or
        // crashed, QProcess's own error text is given instead.
        const QString reason = finished && companion.exitStatus() == QProcess::NormalExit
                                   ? tr("exit status %1").arg(companion.exitCode())
                                   : companion.errorString();
        const QString message = QString::fromLocal8Bit(companion.readAllStandardError()).trimmed();
        // One arg call with three strings fills the places in a single pass, so a "%2" inside a
        // region's name is left as text.
        showErrorBox(tr("KarvelloCMD failed on \"%1\" (%2).%3")
                                   .arg(region->name, reason, message.isEmpty() ? QString() : "\n" + message));
        return false;
    }
    QFile result(exchange.fileName());
    if (!result.open(QIODevice::ReadOnly)) {
        showErrorBox(tr("Could not read the result of KarvelloCMD for \"%1\".").arg(region->name));
        return false;
    }
    // A final line break leaves an empty last piece. Blank pieces are removed here because the
    // callers treat a line without three numbers as an error.
    lines = QString::fromLatin1(result.readAll()).split(QRegularExpression("\r?\n"));
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const QString& line) { return line.trimmed().isEmpty(); }),
                lines.end());
    return true;
}

// Only clouds: a mesh's polygons would still refer to the old point numbers.
void PointCloudMesherDlg::replaceCloudPoints(Region* region, const QString& mode, const QString& what)
{
    if (!region->isPointCloud()) {
        showErrorBox(tr("%1 works on point clouds only: \"%2\" has polygons.").arg(what, region->name));
        return;
    }
    QStringList lines;
    if (!runCompanion(region, mode, lines))
        return;
    auto points = vtkSmartPointer<vtkPoints>::New();
    // A new vtkPoints stores floats. Keeping the source's type avoids rounding a double cloud, and
    // rounds the replies for a float cloud back to floats, as the exact lookup in keptColors
    // needs.
    points->SetDataType(region->points->GetDataType());
    const QLocale c = QLocale::c();
    for (const QString& line : lines) {
        const auto p = threeNumbers<double>(line, [&c](const QString& field, bool* ok) { return c.toDouble(field, ok); });
        if (!p) {
            showErrorBox(tr("KarvelloCMD returned a line that is not a point for \"%1\":\n%2")
                                       .arg(region->name, line.left(200)));
            // The region has not been touched yet, so a bad line anywhere in the reply leaves the
            // cloud as it was.
            return;
        }
        points->InsertNextPoint(p->data());
    }
    unbindFromVolumes(region);
    // Must come before the points are replaced: keptColors looks the kept points up among the old
    // ones, and the old colours are indexed by them.
    region->pointColors = keptColors(region, points);
    region->points = points;
    region->buildRegionActor();
}

// The reply holds one triangle per line as three zero-based indices into the points in the order
// pointLines wrote them. The region itself is only read, so one with polygons is accepted too.
void PointCloudMesherDlg::MeshPointCloudViaCGALDelaunay(Region* region)
{
    QStringList lines;
    if (!runCompanion(region, "-d", lines))
        return;
    const vtkIdType count = region->points->GetNumberOfPoints();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const QLocale c = QLocale::c();
    for (const QString& line : lines) {
        const auto ids = threeNumbers<qlonglong>(line, [&c](const QString& field, bool* ok) { return c.toLongLong(field, ok); });
        // Each index is checked before it reaches VTK, which would otherwise read past the points:
        // with 100 points, 99 passes and 100 is refused. The test of ids comes first because an
        // unparsed line has no values to look at.
        const bool inside = ids && std::all_of(ids->begin(), ids->end(), [count](qlonglong id) { return id >= 0 && id < count; });
        if (!inside) {
            showErrorBox(tr("KarvelloCMD returned a line that is not a triangle of the %1 points of \"%2\":\n%3")
                                       .arg(count)
                                       .arg(region->name, line.left(200)));
            return;
        }
        const vtkIdType triangle[3] = {vtkIdType((*ids)[0]), vtkIdType((*ids)[1]), vtkIdType((*ids)[2])};
        polys->InsertNextCell(3, triangle);
    }
    // The copy keeps the points' precision, so the triangles join exactly the cloud's points.
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(region->points->GetDataType());
    points->DeepCopy(region->points);
    addSurface(region, " - Delaunay", points, polys);
}

void PointCloudMesherDlg::PointCloudSurfaceViaMarchingCubes(Region* region)
{
    vtkNew<vtkPolyData> cloud;
    cloud->SetPoints(region->points);
    vtkNew<vtkSurfaceReconstructionFilter> reconstruction;
    reconstruction->SetInputData(cloud);
    // The filter guesses its sample spacing from the volume of the cloud's box, which is 0 for a
    // flat cloud; the spacing from the extents it has gives the flat axis a few samples either side.
    double box[6];
    region->points->GetBounds(box);
    double extents = 1.0;
    int axes = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const double extent = box[2 * axis + 1] - box[2 * axis];
        if (extent > 0.0) {
            extents *= extent;
            ++axes;
        }
    }
    // The spacing is the side of the square, or the length of the segment, that each point has to
    // itself: 100 points over 10 by 10 by 0 give (100 / 100)^(1/2) = 1, and 100 points on a line
    // of length 10 give 0.1. A cloud with three extents keeps the filter's own guess, and a single
    // spot is left out because 1 / axes would divide by zero.
    if (axes > 0 && axes < 3)
        reconstruction->SetSampleSpacing(std::pow(extents / double(region->points->GetNumberOfPoints()), 1.0 / axes));
    vtkNew<vtkContourFilter> contour;
    contour->SetInputConnection(reconstruction->GetOutputPort());
    contour->UseScalarTreeOn();
    // The filter's output is a signed distance to the surface, so the surface is where it is 0.
    contour->SetValue(0, 0.0);
    vtkNew<vtkReverseSense> reverse;
    reverse->SetInputConnection(contour->GetOutputPort());
    reverse->ReverseCellsOn();
    reverse->ReverseNormalsOn();
    // The contouring throws on a degenerate grid (a cloud on a line or a point).
    bool contoured = true;
    try {
        reverse->Update();
    } catch (const std::exception&) {
        contoured = false;
    }
    vtkPolyData* surface = reverse->GetOutput();
    // The empty cases are caught here because the stretching below needs a valid box and
    // addSurface expects facets.
    if (!contoured || !surface->GetPoints() || surface->GetNumberOfPolys() == 0) {
        showErrorBox(tr("The surface reconstruction of \"%1\" found no surface.").arg(region->name));
        return;
    }

    // The contour lies on the reconstruction's sample grid: stretch its box onto the cloud's, axis by axis.
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(surface->GetNumberOfPoints());
    double cloudBox[6], surfaceBox[6];
    region->points->GetBounds(cloudBox);
    surface->GetPoints()->GetBounds(surfaceBox);
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        surface->GetPoint(i, p);
        for (int axis = 0; axis < 3; ++axis) {
            const double cloudCentre = 0.5 * (cloudBox[2 * axis] + cloudBox[2 * axis + 1]);
            const double cloudExtent = cloudBox[2 * axis + 1] - cloudBox[2 * axis];
            const double surfaceCentre = 0.5 * (surfaceBox[2 * axis] + surfaceBox[2 * axis + 1]);
            const double surfaceExtent = surfaceBox[2 * axis + 1] - surfaceBox[2 * axis];
            // A surface from 0 to 20 over a cloud from 100 to 110 takes 15 to (15 - 10) / 20 · 10
            // + 105 = 107.5. A flat cloud has extent 0, which presses the surface onto its plane.
            // A surface without extent goes to the cloud's centre, avoiding a division by zero.
            p[axis] = surfaceExtent > 0.0 ? (p[axis] - surfaceCentre) / surfaceExtent * cloudExtent + cloudCentre
                                          : cloudCentre;
        }
        points->SetPoint(i, p);
    }
    // SetPoint does not mark the points as changed, and VTK recomputes cached bounds only for
    // changed points; addSurface reads those bounds.
    points->Modified();
    // The points were moved without reordering, so the contour's polygons still refer to the right
    // ones.
    addSurface(region, " - VTKrecon", points, surface->GetPolys());
}

void PointCloudMesherDlg::PCSurfaceVTKPoisson(Region* region)
{
    vtkNew<vtkPoissonReconstruction> poisson;
    poisson->SetDepth(8);
    vtkNew<vtkPolyData> cloud;
    cloud->SetPoints(region->points);
    const vtkIdType count = cloud->GetNumberOfPoints();

    vtkNew<vtkPCANormalEstimation> normals;
    {
        // The inner block closes the dialog before any message box opens. The observer keeps a
        // bare pointer to progress, so poisson must not be updated again after the block.
        ModalProgress progress(tr("Poisson reconstruction of \"%1\"").arg(region->name), 100);
        std::cout << "Estimating normals using PCANormalEstimation" << std::endl;
        normals->SetInputData(cloud);
        normals->SetSampleSize(poissonSampleSize(count));
        // Makes neighbouring normals agree with each other. Which side they agree on may still be
        // the wrong one; addSurface corrects the facing afterwards.
        normals->SetNormalOrientation(vtkPCANormalEstimation::GRAPH_TRAVERSAL);
        normals->FlipNormalsOff();
        progress.show(0);
        poisson->SetInputConnection(normals->GetOutputPort());
        progress.show(0);
        vtkNew<vtkCallbackCommand> follow;
        follow->SetCallback(followProgress);
        follow->SetClientData(&progress);
        poisson->AddObserver(vtkCommand::ProgressEvent, follow);
        // This also runs the normal estimation upstream. The observer is attached to poisson
        // alone, so the bar moves and Cancel takes effect only on its progress reports.
        poisson->Update();
    }

    vtkPolyData* surface = poisson->GetOutput();
    const int result = poisson->GetLastResult();
    // No message here, since the user asked for the stop; the unfinished output is dropped.
    if (result == vtkPoissonReconstruction::Aborted)
        return;
    if (result == vtkPoissonReconstruction::EnclosesNoVolume) {
        showErrorBox(tr("The Poisson reconstruction needs a cloud around a volume: \"%1\" lies on a plane or a line.")
                         .arg(region->name));
        return;
    }
    if (result == vtkPoissonReconstruction::TooManySurfacePoints) {
        showErrorBox(tr("The Poisson reconstruction of \"%1\" was stopped: its surface would pass %2 points.")
                         .arg(region->name)
                         .arg(poisson->GetSurfacePointBound()));
        return;
    }
    if (result != vtkPoissonReconstruction::Reconstructed || !surface->GetPoints() || surface->GetNumberOfPolys() == 0) {
        showErrorBox(tr("The Poisson reconstruction of \"%1\" found no surface.").arg(region->name));
        return;
    }
    addSurface(region, " - Poisson", surface->GetPoints(), surface->GetPolys());
}

void PointCloudMesherDlg::addSurface(const Region* source, const QString& suffix, vtkSmartPointer<vtkPoints> points,
                                     vtkSmartPointer<vtkCellArray> polys)
{
    auto* surface = new Region;
    surface->name = source->name + suffix;
    polyDocument()->regions.push_back(surface);
    surface->points = points;
    surface->polys = polys;
    // Turns the cells in place, before the actor is built from them. The new region goes into the
    // document's list as a bare pointer and is not deleted here.
    turnAsTheStlReader(points, polys);
    surface->buildRegionActor();
}
