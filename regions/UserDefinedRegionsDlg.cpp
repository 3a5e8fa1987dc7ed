/*
 * Drives a dialog that cuts the document's polygonal regions into smaller ones by feature angle,
 * curvature, a screen area, a plane or facets picked by hand. Each button handler checks the
 * selection or page state, then walks the group lists and the loose list. Most splits pass through
 * splitUnderGuard, which refreshes the tree and actors afterwards. Feature-angle splits build
 * their pieces on a pool thread and change the document only at the end; the others replace
 * regions one at a time. The walk matches regions to tree items by position, so lists and tree
 * must agree when it begins.
 */
#include "regions/UserDefinedRegionsDlg.h"

#include "ui_PolyDocFrame.h"

#include "app/CommandGuard.h"
#include "app/MainWindowAccess.h"
#include "app/MyApplication.h"
#include "app/MyQVTKWidget.h"
#include "app/PreferencesDlg.h"
#include "app/vtkAxisHandleWidget.h"
#include "platform/ThreadHandOff.h"
#include "platform/ThreadStop.h"
#include "regions/CadProgress.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "volumes/DeformVolumeBinding.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QThreadPool>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellLocator.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkLookupTable.h>
#include <vtkMapper.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

// True from startDividing until on_closeButton_clicked, whichever page is showing in between.
bool g_divideRegionsMode = false;

namespace {

const QString noSelection = QStringLiteral("No regions are selected\n");
const QString directPickName = QStringLiteral("DirectPick");
// Marks are written as 0 or 1, so a threshold between them avoids comparing floats for equality.
constexpr float markedValue = 0.1f;

bool isMarked(const Region* region, vtkIdType cell)
{
    return region->pickMarks->GetValue(cell) > markedValue;
}

// Needs a region that has pickMarks; callers test for the array first.
vtkIdType markedCells(const Region* region)
{
    vtkIdType count = 0;
    for (vtkIdType c = 0; c < region->pickMarks->GetNumberOfTuples(); ++c)
        count += isMarked(region, c) ? 1 : 0;
    return count;
}

// Copies a cell with one new point per corner.
void copyCell(vtkIdList* cell, vtkPoints* from, vtkPoints* points, vtkCellArray* polys)
{
    // The ids in the passed list are overwritten with the new ones, so the caller has to fetch the
    // next cell into it before copying again. Corners shared by neighbouring cells become separate
    // points.
    for (vtkIdType k = 0; k < cell->GetNumberOfIds(); ++k)
        cell->SetId(k, points->InsertNextPoint(from->GetPoint(cell->GetId(k))));
    polys->InsertNextCell(cell);
}

vtkSmartPointer<vtkPoints> newPoints(vtkIdType size)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Allocate only reserves room: the object still holds no points, and inserting beyond the
    // estimate makes it grow.
    points->Allocate(size, 100);
    return points;
}

vtkSmartPointer<vtkCellArray> newPolys(vtkIdType cells)
{
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    // The estimate assumes triangles; cells with more corners still fit, at the price of a
    // reallocation.
    polys->AllocateEstimate(cells, 3);
    return polys;
}

// Marks and locator come and go together: a region keeping one without the other would be
// picked or cleared through a null array.
void releasePicking(Region* region)
{
    region->pickMarks = nullptr;
    region->pickLocator = nullptr;
}

bool isPickable(const Region* region)
{
    return region->pickMarks && region->pickLocator;
}

// Selected by its record or its group's; a point cloud has no edges to split at and stays as it is.
bool selectedSurface(Region* region, RegionGroup* group, bool)
{
    return !region->isPointCloud() && (region->selected || (group && group->selected));
}

// A dihedral angle outside (0, 180] degrees goes back to the default.
void checkDihedralAngle()
{
    // Text that is not a number converts to 0 and so falls back to the default as well.
    QLineEdit* edit = g_mainWindow->preferences->dihedralLineEdit;
    const double angle = edit->text().toDouble();
    if (angle <= 0.0 || angle > 180.0)
        edit->setText(PreferencesDlg::defaultDihedralAngle);
}

// A split shows no progress for a short while, so that a small one passes without a dialog.
constexpr qint64 quietMilliseconds = 250;

// Runs the work on a thread of Qt's pool under a ThreadStop while the GUI thread waits and the
// window keeps answering: once the work has taken a moment, an application-modal progress
// dialog (no command can change the document under it) shows the share done says, and its
// Cancel stops the work. True when the work ran to its end; what it threw is thrown here once it
// has ended. When no thread of the pool is free, the GUI thread runs the work itself.
bool runUnderProgress(const QString& label, const std::function<double()>& done, const std::function<void()>& work)
{
    // The stop flag is atomic because the work polls it without the mutex. The finished flag and
    // the stored exception are guarded by the mutex.
    std::atomic<bool> stop(false);
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    std::exception_ptr thrown;
    const auto run = [&] {
        std::exception_ptr failure;
        try {
            const ThreadStop stopping([&stop] { return stop.load(); });
            work();
        } catch (...) {
            // An exception must not leave a pool thread, so it is carried over to the waiting
            // thread and thrown there.
            failure = std::current_exception();
        }
        // The exception and the finished flag change under one lock, so a waiter that sees the end
        // also sees the failure. Notifying while the lock is held keeps the waiter from returning
        // and destroying the condition variable, a local of its frame, during the call.
        const std::lock_guard<std::mutex> lock(mutex);
        thrown = failure;
        finished = true;
        ended.notify_all();
    };
    // On the fallback path no dialog appears and nothing sets stop, so the result is true unless
    // the work throws.
    if (!tryStartOnPool(*QThreadPool::globalInstance(), run)) {
        run();
    } else {
        // What the progress throws (memory running out) waits until the work has ended.
        std::exception_ptr shown;
        std::optional<CadProgress> progress;
        QElapsedTimer waiting;
        waiting.start();
        std::unique_lock<std::mutex> lock(mutex);
        // Wakes every 100 ms until the work ends. With a quiet time of 250 ms the dialog thus
        // comes up at about the third wake, near 300 ms, and work that ends sooner never shows it.
        while (!ended.wait_for(lock, std::chrono::milliseconds(100), [&finished] { return finished; })) {
            // The lock is given up while the dialog is updated; otherwise the work could not
            // report its end until the update was over.
            lock.unlock();
            try {
                // Once showing the dialog has failed, it is not tried again.
                if (!progress && !shown && waiting.elapsed() >= quietMilliseconds)
                    progress.emplace(label);
                // A false from advance counts as Cancel. After that the dialog is no longer
                // advanced, but the loop goes on until the work has really ended.
                if (progress && !stop && !progress->advance(done()))
                    stop = true;
            } catch (...) {
                shown = std::current_exception();
                // Asks the work to end early. Leaving the loop at once is not possible, because
                // the work still uses the locals of this frame.
                stop = true;
            }
            lock.lock();
        }
        // A failure of the progress display takes precedence over one from the work.
        if (shown)
            std::rethrow_exception(shown);
    }
    if (thrown)
        std::rethrow_exception(thrown);
    // A Cancel that arrives just as the work completes still gives false, so the caller discards a
    // finished result too.
    return !stop;
}

} // namespace

UserDefinedRegionsDlg::UserDefinedRegionsDlg(QWidget* parent, Qt::WindowFlags f)
    : QDialog(parent, f)
{
    ui.setupUi(this);
}

PolyDocWidget* UserDefinedRegionsDlg::polyDoc() const
{
    return g_mainWindow ? g_mainWindow->polyDoc : nullptr;
}

std::vector<Region*> UserDefinedRegionsDlg::allRegions() const
{
    // The array is allocated by collectRegions and freed here; the regions in it still belong to
    // the document. The returned vector is a snapshot, so callers may change the document's lists
    // while walking it.
    Region** list = nullptr;
    const int count = polyDoc()->collectRegions(&list);
    std::vector<Region*> regions(list, list + count);
    delete[] list;
    return regions;
}

void UserDefinedRegionsDlg::showPage(Page page)
{
    ui.stackedWidget->setCurrentIndex(page);
}

void UserDefinedRegionsDlg::startDividing()
{
    g_divideRegionsMode = true;
    // Drops an area selection left armed by an earlier session.
    areaSelectArmed = false;
    showPage(choosePage);
}

void UserDefinedRegionsDlg::refresh()
{
    // Rebuilding the tree brings its items back in step with the region lists, which forEachRegion
    // depends on.
    polyDoc()->rebuildTree();
    g_mainWidget->colorNewRegions();
    polyDoc()->refreshActors();
    renderView();
}

bool UserDefinedRegionsDlg::guardSelection()
{
    if (polyDoc()->countSelectedRegions() > 0)
        return true;
    showErrorBox(noSelection);
    return false;
}

bool UserDefinedRegionsDlg::forEachRegion(const RegionTest& test, const RegionAction& action, bool groupsBackwards,
                                          bool looseBackwards)
{
    // Visits the regions of each group, then the loose ones, and returns whether the test accepted
    // any. The test sees the record, the group and the tree selection.
    PolyDocWidget* doc = polyDoc();
    QTreeWidget* tree = doc->ui->regionTreeWidget;
    bool any = false;
    // Over the counts at the start, so what the action appends is not visited again.
    const auto visit = [&](std::vector<Region*>& list, RegionGroup* group, QTreeWidgetItem* groupItem, int firstItem,
                           bool backwards) {
        // An action that removes its region and appends pieces needs the backward order. With A,
        // B, C, replacing C gives A, B, C1, C2, and B is still at index 1. Going forwards,
        // replacing A gives B, C, A1, A2, and index 1 would be C, so B would be skipped.
        const size_t count = list.size();
        for (size_t n = 0; n < count; ++n) {
            const size_t j = backwards ? count - 1 - n : n;
            // Top-level items are the groups first and the loose regions after them: with two
            // groups, loose region 0 is top-level item 2.
            QTreeWidgetItem* item = groupItem ? groupItem->child(int(j)) : tree->topLevelItem(firstItem + int(j));
            // Selecting a group's item counts for every region in it; a region without an item
            // counts as unselected by itself.
            const bool itemSelected = (groupItem && groupItem->isSelected()) || (item && item->isSelected());
            if (test(list[j], group, itemSelected)) {
                any = true;
                action(list[j], group);
            }
        }
    };
    for (size_t i = 0; i < doc->groups.size(); ++i)
        visit(doc->groups[i]->regions, doc->groups[i], tree->topLevelItem(int(i)), 0, groupsBackwards);
    visit(doc->regions, nullptr, nullptr, int(doc->groups.size()), looseBackwards);
    return any;
}

bool UserDefinedRegionsDlg::replaceRegions(const RegionTest& test, const RegionAction& split)
{
    // Takes each accepted region out of its list, lets the split append pieces, then deletes the
    // original. Both walks run backwards because the lists change under them.
    PolyDocWidget* doc = polyDoc();
    return forEachRegion(
        test,
        [&](Region* region, RegionGroup* group) {
            std::vector<Region*>& list = group ? group->regions : doc->regions;
            const auto at = std::find(list.begin(), list.end(), region) - list.begin();
            list.erase(list.begin() + at);
            // Everything from this index on was appended by the split, which is how the failure
            // path finds the pieces to delete.
            const size_t kept = list.size();
            removeFromScene(region->actor);
            try {
                split(region, group);
            } catch (...) {
                // A split that cannot finish (memory ran out) leaves the region as it was and
                // gives back what it took.
                std::for_each(list.begin() + std::ptrdiff_t(kept), list.end(), [](Region* piece) { delete piece; });
                list.resize(kept);
                list.insert(list.begin() + at, region);
                // Swapping with an empty vector gives the memory back at once, which clear would
                // not do.
                std::vector<double>().swap(region->cellNormals);
                std::vector<std::vector<int>>().swap(region->cellNeighbors);
                throw;
            }
            // A point cloud is kept by its split and comes back into the loose list.
            if (std::find(doc->regions.begin(), doc->regions.end(), region) != doc->regions.end())
                return;
            // Has to come before the delete, as it still needs the region.
            unbindFromVolumes(region);
            delete region;
        },
        true, true);
}

bool UserDefinedRegionsDlg::splitSelectedByFeatureAngle(int mode)
{
    // One selected region with the pieces made from it. The pieces belong to this record until
    // they are handed to the document's lists.
    struct Split
    {
        Region* region;
        RegionGroup* group;
        std::vector<Region*> pieces;
    };
    // In the order the regions are replaced in, so the pieces land where a split region by
    // region puts them.
    std::vector<Split> splits;
    forEachRegion(
        selectedSurface, [&](Region* region, RegionGroup* group) { splits.push_back({region, group, {}}); }, true,
        true);
    if (splits.empty())
        return false;
    // The total for the progress share: pieces with 300 and 200 cells made out of 1000 selected
    // cells show 0.5. The work adds to the atomic counter while the GUI thread reads it.
    vtkIdType cells = 0;
    for (const Split& split : splits)
        cells += split.region->polys->GetNumberOfCells();
    std::atomic<vtkIdType> cellsDone(0);
    // Frees pieces not yet handed over and the working arrays the split leaves on the source
    // regions, which stay in the document.
    const auto discard = [&splits] {
        for (Split& split : splits) {
            for (Region* piece : split.pieces)
                delete piece;
            split.pieces.clear();
            std::vector<double>().swap(split.region->cellNormals);
            std::vector<std::vector<int>>().swap(split.region->cellNeighbors);
        }
    };

    // The pieces are made apart from the document, which changes only once all are there: a
    // Cancel, or memory running out, leaves it as it was.
    const double angle = dihedralAngle();
    // Angle and look are fetched before the work starts, so the pool thread does not have to ask
    // for them.
    const RegionLook look = regionLook();
    bool whole = false;
    try {
        whole = runUnderProgress(
            "Splitting regions at sharp edges",
            [&] { return cells > 0 ? double(cellsDone.load()) / double(cells) : 0.0; },
            [&] {
                for (Split& split : splits) {
                    split.region->splitRegionByFeatureAngle(mode, angle, look, [&](Region* piece) {
                        // Holds the piece while push_back may throw; ownership is released only
                        // once the list has it.
                        std::unique_ptr<Region> owned(piece);
                        split.pieces.push_back(piece);
                        owned.release();
                        cellsDone += piece->polys->GetNumberOfCells();
                    });
                    // A stop leaves the later regions without pieces. That is harmless to the
                    // document, since runUnderProgress then returns false and everything is
                    // discarded.
                    if (ThreadStop::stopped())
                        return;
                }
            });
    } catch (...) {
        discard();
        throw;
    }
    if (!whole) {
        discard();
        return false;
    }

    PolyDocWidget* doc = polyDoc();
    const auto listOf = [doc](RegionGroup* group) -> std::vector<Region*>& {
        return group ? group->regions : doc->regions;
    };
    // Room for every piece first, so that handing them over cannot fail half way.
    std::map<std::vector<Region*>*, size_t> room;
    // Sums per list, since several split regions can share one. A list of 5 regions, two of which
    // give 3 and 4 pieces, gets room for 12 and ends with 10, so the inserts below never
    // reallocate.
    for (const Split& split : splits)
        room[&listOf(split.group)] += split.pieces.size();
    for (const auto& [list, pieces] : room)
        list->reserve(list->size() + pieces);
    for (Split& split : splits) {
        std::vector<Region*>& list = listOf(split.group);
        list.erase(std::find(list.begin(), list.end(), split.region));
        list.insert(list.end(), split.pieces.begin(), split.pieces.end());
    }
    // The originals are deleted only after every list has let go of them.
    for (const Split& split : splits) {
        removeFromScene(split.region->actor);
        unbindFromVolumes(split.region);
        delete split.region;
    }
    return true;
}

void UserDefinedRegionsDlg::splitUnderGuard(const std::function<bool()>& split)
{
    // Stays true when the split throws, so that if guardedCommand returns after a failure, the
    // view is still refreshed: some regions may already have been replaced. Only a split that
    // returns false skips the refresh.
    bool changed = true;
    guardedCommand(
        [&] {
            changed = split();
            return changed;
        },
        "Unable to split the selected regions");
    if (changed)
        refresh();
}

void UserDefinedRegionsDlg::on_sharpEdgesButton_clicked()
{
    if (!guardSelection())
        return;
    checkDihedralAngle();
    splitUnderGuard([this] { return splitSelectedByFeatureAngle(0); });
}

void UserDefinedRegionsDlg::on_surfaceAngleButton_clicked()
{
    if (!guardSelection())
        return;
    splitUnderGuard([this] { return splitSelectedByFeatureAngle(1); });
}

void UserDefinedRegionsDlg::on_curvatureButton_clicked()
{
    if (!guardSelection())
        return;
    checkDihedralAngle();
    splitUnderGuard([this] {
        // A Cancel of the first step leaves the regions as they were.
        if (!splitSelectedByFeatureAngle(0))
            return false;
        const double angle = dihedralAngle();
        // Selection is tested afresh, so this step takes the pieces of the first one whose record
        // or group is selected.
        replaceRegions(selectedSurface, [angle](Region* region, RegionGroup* group) {
            region->splitRegionByCurvature(group, angle);
        });
        // True whatever the second step found, because the first has already changed the document.
        return true;
    });
}

void UserDefinedRegionsDlg::on_areaSelectButton_clicked()
{
    if (!guardSelection())
        return;
    // Stays armed until splitSelectedByArea takes the next area or startDividing resets it.
    areaSelectArmed = true;
    showPage(areaPage);
}

bool UserDefinedRegionsDlg::splitSelectedByArea(vtkImplicitFunction* frustum)
{
    // False tells the caller that the area was not meant for this dialog; true means it was used
    // up, even if no region was split.
    if (!areaSelectArmed)
        return false;
    showPage(choosePage);
    // Disarmed before the split, so one click of the button serves one area only.
    areaSelectArmed = false;
    splitUnderGuard([&] {
        // Goes by the tree's selection, not the selected flag of the records, and refreshes only
        // when some region was accepted.
        return forEachRegion(
            [](Region*, RegionGroup*, bool itemSelected) { return itemSelected; },
            [frustum](Region* region, RegionGroup* group) { region->splitOffSelectedFacets(frustum, group); }, true,
            false);
    });
    return true;
}

void UserDefinedRegionsDlg::on_cuttingPlaneButton_clicked()
{
    if (!guardSelection())
        return;
    QAction* cuttingPlaneAction = g_mainWindow->cuttingPlaneAction;
    // The view's own tool is switched off first, as both use the same widget pointer. setChecked
    // does not emit triggered, hence the direct call.
    if (cuttingPlaneAction->isChecked()) {
        cuttingPlaneAction->setChecked(false);
        g_mainWidget->onCreateCuttingPlane();
    }
    // Stays disabled until removeCuttingPlaneWidget enables it again.
    cuttingPlaneAction->setEnabled(false);
    showPage(cuttingPlanePage);

    vtkRenderer* renderer = g_mainWidget->mainRenderer;
    g_mainWidget->placeCuttingPlaneWidget(1);
    // Remembered so that the clean-up can tell this widget from one the view makes for itself.
    ownPlaneWidget = g_mainWidget->cuttingPlaneWidget;
    g_mainWidget->cutPlane = vtkSmartPointer<vtkPlane>::New();
    g_mainWidget->updateCuttingPlane();
    for (Region* region : allRegions())
        g_mainWidget->clipByViewPlanes(region->actor);
    renderer->ResetCameraClippingRange();
    renderView();
}

// The cut plane goes from every mapper that holds it; the tool's clip plane stays where it is.
void UserDefinedRegionsDlg::removeCutPlane()
{
    // Makes a second call do nothing, as when the dialog is closed after a cut has already removed
    // the plane.
    if (!g_mainWidget->cutPlane)
        return;
    g_mainWidget->removeClippingPlane(g_mainWidget->cutPlane);
    for (Region* region : allRegions()) {
        removeFromScene(region->clipActor);
        region->clipActor = nullptr;
    }
    g_mainWidget->cutPlane = nullptr;
}

// Only the widget this dialog made: the view's own cutting-plane tool keeps its handles. The
// "Cutting Plane" action, which the dialog disabled for its cut, is enabled again.
void UserDefinedRegionsDlg::removeCuttingPlaneWidget()
{
    if (!ownPlaneWidget)
        return;
    // A reference to the view's own pointer, so that setting it to null below clears it there too.
    vtkAxisHandleWidget*& widget = g_mainWidget->cuttingPlaneWidget;
    // Only the addresses are compared; if the view now holds another widget, the remembered one is
    // not touched.
    if (widget == ownPlaneWidget) {
        widget->SetEnabled(0);
        widget->Delete();
        widget = nullptr;
    }
    ownPlaneWidget = nullptr;
    g_mainWindow->cuttingPlaneAction->setEnabled(true);
}

void UserDefinedRegionsDlg::on_cutButton_clicked()
{
    // Clips the selected regions while the plane still exists; their separation into pieces
    // follows once the plane and widget are gone.
    const bool clipped = forEachRegion(
        [](Region*, RegionGroup*, bool itemSelected) { return itemSelected; },
        [](Region* region, RegionGroup* group) { region->clipRegionByPlane(group); }, false, false);
    if (!clipped) {
        // Page, plane and widget stay, so the user can select something and cut again.
        showErrorBox("No regions selected");
        return;
    }
    removeCutPlane();
    removeCuttingPlaneWidget();
    showPage(choosePage);
    splitUnderGuard([this] {
        // The test accepts every region, not just the ones clipped above.
        replaceRegions([](Region*, RegionGroup*, bool) { return true; },
                       [](Region* region, RegionGroup* group) { region->splitRegionIntoPieces(group); });
        return true;
    });
}

void UserDefinedRegionsDlg::on_directPickButton_clicked()
{
    PolyDocWidget* doc = polyDoc();
    if (doc->groups.empty() && doc->regions.empty()) {
        showErrorBox("There's no Polygonal geometry");
        return;
    }
    showPage(directPickPage);
    forEachRegion([](Region*, RegionGroup*, bool) { return true; },
                  [this](Region* region, RegionGroup*) { turnOnFacetColoring(region); }, true, false);
    renderView();
}

void UserDefinedRegionsDlg::turnOnFacetColoring(Region* region)
{
    // A point cloud has no facets to mark; whatever an earlier session left goes.
    if (!region->visible || region->isPointCloud() || !region->actor) {
        releasePicking(region);
        return;
    }
    region->pickMarks = vtkSmartPointer<vtkFloatArray>::New();
    // One mark per cell, indexed by cell id. The new values are undefined until the Fill.
    region->pickMarks->SetNumberOfValues(region->polys->GetNumberOfCells());
    region->pickMarks->Fill(0.0);
    // The marks pass through the normals filter to the mapper.
    region->polyData->GetCellData()->SetScalars(region->pickMarks);
    vtkMapper* mapper = region->actor->GetMapper();
    // Unmarked cells take the colour at the low end of the table and picked ones that at the high
    // end.
    mapper->SetScalarRange(0, 1);
    mapper->SetLookupTable(g_mainWidget->lookupTable);
    mapper->SetScalarModeToUseCellData();
    mapper->ScalarVisibilityOn();
    region->actor->GetProperty()->SetAmbient(0);

    region->pickLocator = vtkSmartPointer<vtkCellLocator>::New();
    region->pickLocator->SetDataSet(region->polyData);
    region->pickLocator->SetTolerance(0);
    region->pickLocator->SetNumberOfCellsPerNode(10);
    region->pickLocator->CacheCellBoundsOn();
    // Marking facets modifies the data set but not its geometry, so the search structure stays
    // valid and need not be rebuilt after each pick.
    region->pickLocator->UseExistingSearchStructureOn();
    region->pickLocator->AutomaticOn();
    region->pickLocator->BuildLocator();
}

bool UserDefinedRegionsDlg::pickFacet(vtkProp* actor, double x, double y, double z)
{
    // Marks the facet nearest to the given point on the region that owns the actor. False when
    // another page is showing, the actor belongs to no region, or the region cannot be picked.
    if (ui.stackedWidget->currentIndex() != directPickPage || !actor)
        return false;
    for (Region* region : allRegions()) {
        if (region->actor.Get() != actor)
            continue;
        if (!isPickable(region))
            return false;
        const double point[3] = {x, y, z};
        double closest[3];
        vtkIdType cell = -1;
        int subId = 0;
        double distance2 = 0;
        region->pickLocator->FindClosestPoint(point, closest, cell, subId, distance2);
        if (cell < 0)
            return false;
        region->pickMarks->SetValue(cell, 1);
        // SetValue does not flag the array as changed; without this call the new colour would not
        // be drawn.
        region->pickMarks->Modified();
        renderView();
        return true;
    }
    return false;
}

void UserDefinedRegionsDlg::on_startOverButton_clicked()
{
    for (Region* region : allRegions()) {
        if (!isPickable(region))
            continue;
        // Clears the marks but keeps the arrays and locators, so picking can go on at once.
        region->pickMarks->Fill(0.0);
        region->pickMarks->Modified();
    }
    renderView();
}

void UserDefinedRegionsDlg::on_backButton_clicked()
{
    for (Region* region : allRegions()) {
        // Drops the region's references only. The poly data still holds the mark array as its
        // scalars, so the mapper has to stop showing them as well.
        releasePicking(region);
        if (!region->actor)
            continue;
        region->actor->GetMapper()->ScalarVisibilityOff();
        region->actor->GetProperty()->SetAmbient(0.6);
    }
    showPage(choosePage);
    renderView();
}

void UserDefinedRegionsDlg::on_createButton_clicked()
{
    PolyDocWidget* doc = polyDoc();
    vtkIdType marked = 0;
    // The one group holding every mark, or null when the marks lie in a loose region or in two groups.
    RegionGroup* markedGroup = nullptr;
    bool oneGroup = true;
    // The first pass only counts the marks and finds their group, changing nothing, so that
    // without marks the method can return with the page as it was.
    forEachRegion(
        [](Region* region, RegionGroup*, bool) { return region->pickMarks != nullptr; },
        [&](Region* region, RegionGroup* group) {
            const vtkIdType count = markedCells(region);
            if (count == 0)
                return;
            // Once false, oneGroup stays false: marks in one group and a loose region, or in two
            // groups, send the new region to the loose list.
            if (!group || (markedGroup && markedGroup != group))
                oneGroup = false;
            markedGroup = group;
            marked += count;
        },
        false, false);
    if (marked == 0)
        return;

    const std::vector<Region*> regions = allRegions();
    // The prefix is 10 characters long, so numbered names count too: with two earlier ones the new
    // region is called DirectPick(3).
    const auto earlier = std::count_if(regions.begin(), regions.end(),
                                       [](const Region* r) { return r->name.left(10) == directPickName; });
    auto* created = new Region;
    created->name = earlier == 0 ? directPickName : directPickName + "(" + QString::number(earlier + 1) + ")";
    // Room for triangles, three points per marked facet; larger polygons make it grow.
    created->points = newPoints(3 * marked);
    created->polys = newPolys(marked);

    auto cell = vtkSmartPointer<vtkIdList>::New();
    for (Region* region : regions) {
        if (!region->pickMarks)
            continue;
        if (markedCells(region) > 0) {
            // Only regions that lose facets are unbound; unmarked ones keep their bindings and
            // geometry.
            unbindFromVolumes(region);
            vtkSmartPointer<vtkPoints> keptPoints = newPoints(region->points->GetNumberOfPoints());
            vtkSmartPointer<vtkCellArray> keptPolys = newPolys(region->polys->GetNumberOfCells());
            for (vtkIdType c = 0; c < region->polys->GetNumberOfCells(); ++c) {
                // Refills the list each time, because copyCell leaves the new point ids in it.
                region->polys->GetCellAtId(c, cell);
                if (isMarked(region, c))
                    copyCell(cell, region->points, created->points, created->polys);
                else
                    copyCell(cell, region->points, keptPoints, keptPolys);
            }
            region->points = keptPoints;
            region->polys = keptPolys;
            // Joins the corners that copyCell made separate, so neighbouring facets share points
            // again.
            region->mergeDuplicatePoints();
        }
        // The marks are numbered by the old cells and no longer fit the rebuilt region.
        releasePicking(region);
        region->buildRegionActor();
        region->actor->GetMapper()->ScalarVisibilityOff();
    }
    created->buildRegionActor();
    (oneGroup ? markedGroup->regions : doc->regions).push_back(created);
    showPage(choosePage);
    refresh();
}

void UserDefinedRegionsDlg::on_closeButton_clicked()
{
    // Every way of closing the dialog comes through here. The removals do nothing when no cut is
    // under way, and an open pick session is ended so that the actors get their normal look back.
    g_divideRegionsMode = false;
    removeCutPlane();
    removeCuttingPlaneWidget();
    if (ui.stackedWidget->currentIndex() == directPickPage)
        on_backButton_clicked();
    accept();
}

void UserDefinedRegionsDlg::closeEvent(QCloseEvent* event)
{
    on_closeButton_clicked();
    event->accept();
}

void UserDefinedRegionsDlg::reject()
{
    // QDialog calls reject on Escape; sending it here gives it the same clean-up, so the dialog
    // ends with accept in this case too.
    on_closeButton_clicked();
}
