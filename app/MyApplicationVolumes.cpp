/*
 * Reads deformation volumes and their control points from text files, and keeps the main window's
 * volume list, current volume and freeze action in step. A key press picks a file: V adds the
 * volumes it describes, D moves the control points of the current one. Frozen volumes displace
 * region points, and updateFrozenNodes rebuilds those from their resting places whenever control
 * points were read in. The window owns the volumes in its list, while regions hold plain pointers
 * that must be removed before a volume is deleted.
 */
#include "app/MyApplication.h"

#include "app/MyQVTKWidget.h"
#include "app/VolumeFiles.h"
#include "regions/Region.h"
#include "volumes/DeformVolume.h"
#include "volumes/ModifyVolumeDlg.h"
#include "volumes/volumeBuilderDlg.h"

#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <vtkActor.h>
#include <vtkFloatArray.h>
#include <vtkMapper.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int insertRemoveTab = 3;

// The freeze action offers the step the current volume can take; the editor's "Insert/Remove"
// page is closed while that volume is frozen.
void showFrozenState(MyApplication* window, bool frozen)
{
    window->freezeAction->setIcon(frozen ? *window->thawIcon : *window->freezeIcon);
    window->freezeAction->setToolTip(frozen ? "Thaw Orvex Volume" : "Freeze Orvex Volume");
    // The editor is created on first use, so it may not exist yet.
    if (window->modifyVolume)
        window->modifyVolume->tabWidget->setTabEnabled(insertRemoveTab, !frozen);
}

// The blank-separated words of a line; a carriage return before the newline is white space too.
QList<QByteArray> words(const QByteArray& line)
{
    // Runs of blanks collapse to one, so "NUBCPT  4 3 2" gives four words. A blank line gives one
    // empty word, which fails later as a number.
    return line.simplified().split(' ');
}

// x, y, z from the words starting at first, in the C locale whatever the user's locale.
bool readPoint(const QList<QByteArray>& parts, int first, double* xyz)
{
    // With first at 1 a line needs four words; a shorter one is refused before any index is used.
    if (parts.size() < first + 3)
        return false;
    bool ok = true;
    // Stops at the first word that is not a number. The output may then be partly filled, so
    // callers use it only on true.
    for (int k = 0; k < 3 && ok; ++k)
        xyz[k] = parts[first + k].toDouble(&ok);
    return ok;
}

} // namespace

// Skips lines until a "DESIGNSET mark" line, takes the count from the next line and then one point
// per line. Several such blocks may follow one another; a later one overwrites the points of an
// earlier one.
void readDesignSet(QFile& file, DeformVolume* volume)
{
    while (!file.atEnd()) {
        if (file.readLine().simplified() != "DESIGNSET mark")
            continue;
        bool ok = false;
        const int count = words(file.readLine()).value(0).toInt(&ok);
        // A count that is not a number skips the loop and the search for a mark goes on. An
        // unreadable point line still uses up its index, so the points after it keep their places.
        for (int i = 0; ok && i < count && !file.atEnd(); ++i) {
            double p[3];
            if (readPoint(words(file.readLine()), 0, p))
                volume->setControlPoint(i, p[0], p[1], p[2]);
        }
    }
}

// Appends a new volume for each "NUBCPT" header and fills it from the "CPT" block that follows. On
// true the caller owns the volumes in the list, which may be empty if the file has no header.
bool readVolumeFile(QFile& file, std::vector<DeformVolume*>* made)
{
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (line.startsWith("NUBCPT ")) {
            const QList<QByteArray> parts = words(line);
            // A missing or unreadable word becomes 0 and fails the check. The counts stay 64-bit
            // until they are checked, because narrowing to int first could turn a huge count into
            // a plausible one.
            const long long nu = parts.value(1).toLongLong();
            const long long nv = parts.value(2).toLongLong();
            const long long nw = parts.value(3).toLongLong();
            if (!DeformVolume::validCounts(nu, nv, nw)) {
                // One bad header rejects the whole file, so the volumes already made from it are
                // freed here.
                for (DeformVolume* volume : *made)
                    delete volume;
                made->clear();
                return false;
            }
            made->push_back(new DeformVolume(int(nu), int(nv), int(nw)));
        } else if (line.simplified() == "CPT" && !made->empty()) {
            // A block belongs to the latest header; one that comes before any header is ignored.
            DeformVolume* volume = made->back();
            // The coordinates start at the second word of each line. The line's position, not its
            // first word, decides which point is set.
            for (int i = 0; i < volume->pointCount() && !file.atEnd(); ++i) {
                double p[3];
                if (readPoint(words(file.readLine()), 1, p))
                    volume->setControlPoint(i, p[0], p[1], p[2]);
            }
        }
    }
    return true;
}

void MyApplication::onCreateVolume()
{
    if (!volumeBuilder)
        volumeBuilder = new volumeBuilderDlg(this);
    volumeBuilder->setup();
    volumeBuilder->show();
}

void MyApplication::onModifyVolume()
{
    if (!modifyVolume)
        modifyVolume = new ModifyVolumeDlg(this);
    if (modifyVolume->loadVolumes())
        modifyVolume->show();
}

void MyApplication::onFreeze()
{
    if (!currentVolume)
        return;
    if (currentVolume->frozen) {
        currentVolume->thaw();
    } else {
        // Runs on every volume, not just the current one, and before the freeze.
        for (DeformVolume* volume : volumes)
            volume->clearCadFrozenNodes();
        currentVolume->freeze();
    }
    showFrozenState(this, currentVolume->frozen);
    currentVolume->buildSurfaceActors();
    g_mainWidget->renderWindow()->Render();
}

// Starts again from the resting points on each call, so repeated calls do not pile up
// displacement. The second half refreshes the deformation colours if the editor shows them.
void MyApplication::updateFrozenNodes()
{
    // Every point back where it rests, unmoved by any frozen volume, so that each volume adds its own displacement.
    auto reset = [](vtkPoints* points, vtkPoints* resting) {
        // A deep copy keeps the resting points separate from the ones the volumes are about to
        // move.
        if (points && resting)
            points->DeepCopy(resting);
    };
    for (Region* region : getRegionList()) {
        reset(region->points, Region::resting(region->restPoints, region->undeformedPoints));
        reset(region->gridPoints, Region::resting(region->restGridPoints, region->undeformedGridPoints));
        reset(region->edgePoints, Region::resting(region->restEdgePoints, region->undeformedEdgePoints));
    }
    for (DeformVolume* volume : volumes)
        volume->deformFrozenNodes();

    // The editor's colour-by-deformation command attaches the "colorbydef" arrays while it is on
    // and removes them when it goes off.
    if (!modifyVolume || !modifyVolume->colorByDefButton->isChecked())
        return;
    const std::vector<Region*> regions = getRegionList();
    bool coloured = false;
    // Collected over all regions, so that one colour means the same distance everywhere.
    float largest = 0.0f;
    for (Region* region : regions) {
        if (!region->actor || !region->polyData || !region->points || !region->undeformedPoints)
            continue;
        auto* distances = vtkFloatArray::SafeDownCast(region->polyData->GetPointData()->GetArray("colorbydef"));
        if (!distances)
            continue;
        coloured = true;
        // The three arrays can differ in length; with 100, 100 and 80 entries only the first 80
        // are measured.
        const vtkIdType count = std::min({region->points->GetNumberOfPoints(),
                                          region->undeformedPoints->GetNumberOfPoints(), distances->GetNumberOfTuples()});
        for (vtkIdType j = 0; j < count; ++j) {
            double p[3];
            double p0[3];
            region->points->GetPoint(j, p);
            region->undeformedPoints->GetPoint(j, p0);
            // A point moved by (3, 4, 0) sums to 9 + 16 = 25 and gets the distance 5.
            float sum = 0.0f;
            for (int c = 0; c < 3; ++c) {
                const float d = static_cast<float>(p[c] - p0[c]);
                sum += d * d;
            }
            const float d = std::sqrt(sum);
            distances->SetValue(j, d);
            largest = std::max(largest, d);
        }
        // SetValue does not mark the array as changed, so without this the old colours could stay
        // on screen.
        distances->Modified();
    }
    if (!coloured)
        return;
    for (Region* region : regions)
        if (region->actor && region->actor->GetMapper())
            region->actor->GetMapper()->SetScalarRange(0.0, largest);
}

// An index outside the list keeps the current volume; the freeze action is refreshed either way.
void MyApplication::setCurrentVolume(int index)
{
    if (index >= 0 && index < static_cast<int>(volumes.size()))
        currentVolume = volumes[index];
    showFrozenState(this, currentVolume && currentVolume->frozen);
}

// Takes the pointer out of the window's list and out of every region before freeing the object. If
// it was current, the first remaining volume takes over, or none.
void MyApplication::deleteVolume(DeformVolume* volume)
{
    if (!volume)
        return;
    volumes.erase(std::remove(volumes.begin(), volumes.end(), volume), volumes.end());
    // Regions name the volumes attached to them without owning them.
    for (Region* region : getRegionList())
        region->volumes.erase(std::remove(region->volumes.begin(), region->volumes.end(), volume),
                              region->volumes.end());
    if (volume == currentVolume) {
        currentVolume = volumes.empty() ? nullptr : volumes.front();
        if (currentVolume)
            showFrozenState(this, currentVolume->frozen);
    }
    delete volume;
}

void MyApplication::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_D || key == Qt::Key_V) {
        // A design set is written into the current volume: without one there is nothing to read into.
        if (key == Qt::Key_D && !currentVolume) {
            errorBox("There are no Orvex Volumes");
            return;
        }
        const QString name = QFileDialog::getOpenFileName(this, tr("Open Volume file"), lastFolder, "*.vol");
        // A cancelled dialog returns an empty name and ends here.
        if (name.length() < 2)
            return;
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) {
            errorBox("Unable to open file: " + name);
            return;
        }
        if (key == Qt::Key_D) {
            readDesignSet(file, currentVolume);
            g_mainWidget->refreshVolumes();
            // The control points have moved, so the region points that frozen volumes displace
            // must be worked out again.
            updateFrozenNodes();
            return;
        }
        std::vector<DeformVolume*> made;
        const bool read = readVolumeFile(file, &made);
        file.close();
        if (!read) {
            errorBox("Unable to read volume file: " + name
                     + "\nA volume needs at least 2 control points in each direction and at most "
                     + QString::number(DeformVolume::maxControlPoints) + " in all.");
            return;
        }
        // Each volume becomes current in turn, so the last one in the file stays current.
        for (DeformVolume* volume : made) {
            volumes.push_back(volume);
            setCurrentVolume(static_cast<int>(volumes.size()) - 1);
        }
        if (modifyVolume)
            modifyVolume->tabWidget->setTabEnabled(insertRemoveTab, true);
        g_mainWidget->refreshVolumes();
        g_mainWidget->renderWindow()->Render();
        return;
    }
    switch (key) {
    case Qt::Key_Control:
        if (g_volumeBuilderActive && volumeBuilder)
            volumeBuilder->ctrlKeyPressed();
        break;
    case Qt::Key_F1:
        g_mainWidget->setOrbitMode();
        break;
    case Qt::Key_F2:
        // The slot called next reads the action's checked state, so the action must be checked
        // first; otherwise the mode would fall back to orbit.
        pickFocalPointAction->setChecked(true);
        g_mainWidget->onPickFocalPnt();
        break;
    case Qt::Key_F3:
        selectAction->setChecked(true);
        g_mainWidget->onSelectPressed();
        break;
    default:
        QMainWindow::keyPressEvent(event);
    }
}
