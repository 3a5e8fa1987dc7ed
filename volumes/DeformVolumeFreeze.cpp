#include "volumes/DeformVolume.h"
#include "volumes/VolumeSnapshot.h"

#include "app/MainWindowAccess.h"
#include "platform/ThreadStop.h"
#include "regions/CadDocWidget.h"
#include "regions/CadImport.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <QCoreApplication>
#include <QProgressDialog>
#include <QThread>
#include <ShapeExtend_Status.hxx>
#include <ShapeUpgrade_ShapeDivideClosed.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <vtkActor.h>
#include <vtkPoints.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <iostream>

namespace {

// The cancellable, application-modal progress of one freeze: the scene cannot change while
// events are processed under it.
class FreezeProgress
{
public:
    FreezeProgress()
        : dialog(new QProgressDialog("Performing Boolean Ops..", "Cancel", 0, 100, mainWindowWidget()))
    {
        dialog->setWindowTitle("Karvello");
        dialog->setWindowModality(Qt::ApplicationModal);
        // Reaching 100 must not reset the cancel flag before it is read.
        dialog->setAutoReset(false);
        dialog->setAutoClose(false);
        dialog->show();
        QCoreApplication::processEvents();
    }
    ~FreezeProgress() { finish(); }
    FreezeProgress(const FreezeProgress&) = delete;
    FreezeProgress& operator=(const FreezeProgress&) = delete;

    // Shows the value, processes pending events; false when the user cancelled.
    bool check(int value)
    {
        dialog->setValue(value);
        return !cancelAsked()();
    }
    // For a ThreadStop of the GUI thread: asked while a stoppable call runs, it processes
    // pending events and says whether the user cancelled. Only the GUI thread touches the
    // dialog: another thread that asks learns what the GUI thread last saw.
    std::function<bool()> cancelAsked()
    {
        return [this] {
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                QCoreApplication::processEvents();
                cancelSeen = dialog->wasCanceled();
            }
            return cancelSeen.load();
        };
    }
    void setLabel(const QString& text) { dialog->setLabelText(text); }
    void finish()
    {
        if (!dialog)
            return;
        dialog->close();
        dialog->deleteLater();
        dialog = nullptr;
    }

private:
    QProgressDialog* dialog;
    std::atomic<bool> cancelSeen{false};
};

// While it lives, the other frozen volumes locate points in their lattice as it was when they
// bound their first points: a point bound again, or a piece cut from a region they moved, then
// takes the displacement they have given since.
class LatticesAtBinding
{
public:
    explicit LatticesAtBinding(const DeformVolume* freezing)
    {
        for (DeformVolume* volume : deformVolumes())
            if (volume != freezing && volume->frozen && volume->bindingLattice.size() == volume->controlPoints.size()) {
                std::swap(volume->controlPoints, volume->bindingLattice);
                volume->spansValid = false;
                swapped.push_back(volume);
            }
    }
    ~LatticesAtBinding()
    {
        for (DeformVolume* volume : swapped) {
            std::swap(volume->controlPoints, volume->bindingLattice);
            volume->spansValid = false;
        }
    }
    LatticesAtBinding(const LatticesAtBinding&) = delete;
    LatticesAtBinding& operator=(const LatticesAtBinding&) = delete;

private:
    std::vector<DeformVolume*> swapped;
};

// Appends first (when given) and then the inherited volumes, each volume once.
void attachVolumes(Region* region, DeformVolume* first, const std::vector<DeformVolume*>& inherited)
{
    auto attach = [region](DeformVolume* volume) {
        if (volume && std::find(region->volumes.begin(), region->volumes.end(), volume) == region->volumes.end())
            region->volumes.push_back(volume);
    };
    attach(first);
    for (DeformVolume* volume : inherited)
        attach(volume);
}

// The pieces are cut from the undeformed shapes: the earlier freezes of the volumes their source
// listed give them back the displacement the source had kept.
void attachVolumes(RegionGroup* group, DeformVolume* first, const std::vector<DeformVolume*>& inherited)
{
    for (Region* region : group->regions) {
        attachVolumes(region, first, inherited);
        DeformVolume::restoreEarlierFreezes(region, inherited);
    }
}

std::vector<DeformVolume*> volumesOf(const RegionGroup* group)
{
    return group->regions.empty() ? std::vector<DeformVolume*>() : group->regions.front()->volumes;
}

// The volumes that bind a CAD region: those it lists that still exist and are frozen, or the
// volume being frozen; a thawed volume deforms nothing.
std::vector<DeformVolume*> bindingVolumes(const Region* region, const DeformVolume* freezing)
{
    const std::vector<DeformVolume*>& existing = deformVolumes();
    std::vector<DeformVolume*> result;
    for (DeformVolume* volume : region->volumes) {
        if (std::find(existing.begin(), existing.end(), volume) == existing.end())
            continue;
        if ((volume->frozen || volume == freezing) && std::find(result.begin(), result.end(), volume) == result.end())
            result.push_back(volume);
    }
    return result;
}

// Binds every point of a CAD region to each of its binding volumes; false when it has none.
bool bindCadRegion(Region* region, const DeformVolume* freezing)
{
    const std::vector<DeformVolume*> volumes = bindingVolumes(region, freezing);
    for (DeformVolume* volume : volumes)
        volume->addFrozenNodes(region, true);
    return !volumes.empty();
}

TopoDS_Shape checkedResult(BRepAlgoAPI_BooleanOperation& operation)
{
    if (!operation.IsDone() || operation.HasErrors())
        throw Standard_Failure("a Boolean operation with the volume's boundary failed");
    return operation.Shape();
}

TopoDS_Shape cutShape(const TopoDS_Shape& shape, const TopoDS_Shape& solid)
{
    BRepAlgoAPI_Cut operation(shape, solid);
    return checkedResult(operation);
}

TopoDS_Shape commonShape(const TopoDS_Shape& shape, const TopoDS_Shape& solid)
{
    BRepAlgoAPI_Common operation(shape, solid);
    return checkedResult(operation);
}

int faceCount(const TopoDS_Shape& shape)
{
    int count = 0;
    for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next())
        ++count;
    return count;
}

// Splits the closed faces of the shape into result; false (reported) when the split failed.
bool splitClosedFaces(const TopoDS_Shape& shape, TopoDS_Shape& result)
{
    ShapeUpgrade_ShapeDivideClosed divider(shape);
    divider.SetPrecision(0.001);
    divider.SetMaxTolerance(0.001);
    divider.SetNbSplitPoints(1);
    if (!divider.Perform() && divider.Status(ShapeExtend_FAIL)) {
        std::cout << "Splitting of closed faces failed" << std::endl;
        return false;
    }
    result = divider.Result();
    return true;
}

void removeRegionActors(Region* region)
{
    for (vtkActor* actor : {region->actor.Get(), region->gridActor.Get(), region->edgeActor.Get()})
        removeFromScene(actor);
}

// Pieces are numbered from 1; the first keeps the base name.
QString pieceName(const QString& base, int number)
{
    return number >= 2 ? base + QString::number(number) : base;
}

// Cuts the CAD groups at the solid, the last first. The other volumes' CAD bindings are gone
// by now, so replaced regions can be destroyed. False when cancelled.
bool cutGroups(DeformVolume* freezing, const TopoDS_Shape& solid, FreezeProgress& progress, int total)
{
    std::vector<RegionGroup*>& groups = cadDocument()->groups;
    int handled = 0;
    for (int t = static_cast<int>(groups.size()) - 1; t >= 0; --t) {
        RegionGroup* group = groups[t];
        if (group->shape.IsNull())
            continue;
        ++handled;
        const TopoDS_Shape cut = cutShape(group->shape, solid);
        if (!progress.check(static_cast<int>(float(handled) / float(total) * 25)))
            return false;
        const TopoDS_Shape common = commonShape(group->shape, solid);
        if (!progress.check(static_cast<int>(float(handled) / float(total) * 50)))
            return false;
        const int cutFaces = faceCount(cut);
        const int commonFaces = faceCount(common);
        std::cerr << "numCutFaces = " << cutFaces << ", numCommonFaces = " << commonFaces << "\n";
        if (commonFaces == 0)
            continue;
        const std::vector<DeformVolume*> inherited = volumesOf(group);
        TopoDS_Shape inside;
        if (cutFaces > 0) {
            // Without a split inside part the group stays whole rather than in two copies.
            if (!splitClosedFaces(common, inside))
                continue;
            // The pieces share faces and edges with the group, which a Cancel keeps: they are
            // healed as copies, which the healing Cancel leaves running may go on writing into.
            TopoDS_Shape outside = BRepBuilderAPI_Copy(cut).Shape();
            inside = BRepBuilderAPI_Copy(inside).Shape();
            {
                const ThreadStop stop(progress.cancelAsked());
                healShape(outside);
                healShape(inside);
            }
            if (!progress.check(static_cast<int>(float(handled) / float(total) * 50)))
                return false;
            for (Region* region : group->regions)
                removeRegionActors(region);
            auto* outer = new RegionGroup(outside);
            outer->name = group->name;
            if (!group->regions.empty())
                outer->applyColor(group->regions.front()->color);
            auto* inner = new RegionGroup(inside);
            inner->name = group->name + "-frozen";
            attachVolumes(inner, freezing, inherited);
            attachVolumes(outer, nullptr, inherited);
            groups[t] = outer;
            groups.insert(groups.begin() + t + 1, inner);
        } else {
            if (!splitClosedFaces(group->shape, inside))
                continue;
            for (Region* region : group->regions)
                removeRegionActors(region);
            auto* whole = new RegionGroup(inside);
            whole->name = group->name;
            attachVolumes(whole, freezing, inherited);
            groups[t] = whole;
        }
        delete group;
    }
    return true;
}

// Cuts the loose CAD faces and wires at the solid, the last first. False when cancelled.
bool cutLooseRegions(DeformVolume* freezing, const TopoDS_Shape& solid, FreezeProgress& progress, int groupCount,
                     int total)
{
    std::vector<Region*>& regions = cadDocument()->regions;
    int handled = 0;
    for (int x = static_cast<int>(regions.size()) - 1; x >= 0; --x) {
        Region* region = regions[x];
        if (region->shape.IsNull())
            continue;
        ++handled;
        const TopoDS_Shape cut = cutShape(region->shape, solid);
        if (!progress.check(static_cast<int>((groupCount + handled + 0.5f) / float(total) * 50)))
            return false;
        const TopoDS_Shape common = commonShape(region->shape, solid);
        if (!progress.check(static_cast<int>((groupCount + handled + 1.0f) / float(total) * 50)))
            return false;
        if (!TopoDS_Iterator(common).More())
            continue;

        const std::vector<DeformVolume*> inherited = region->volumes;
        std::vector<Region*> outside;
        std::vector<Region*> inside;
        auto keep = [&](Region* piece, std::vector<Region*>& pieces, DeformVolume* first) {
            piece->applyColor(region->color);
            attachVolumes(piece, first, inherited);
            DeformVolume::restoreEarlierFreezes(piece, inherited);
            pieces.push_back(piece);
        };
        int number = 0;
        if (!region->isCadFace) {
            for (TopoDS_Iterator it(cut); it.More(); it.Next()) {
                auto* piece = new Region(it.Value());
                piece->name = pieceName(region->name, ++number);
                keep(piece, outside, nullptr);
            }
            number = 0;
            for (TopoDS_Iterator it(common); it.More(); it.Next()) {
                std::cerr << "common subshape = " << it.Value().ShapeType() << "\n";
                auto* piece = new Region(it.Value());
                piece->name = pieceName(region->name, ++number);
                keep(piece, inside, freezing);
            }
        } else {
            for (TopoDS_Iterator it(cut); it.More(); it.Next()) {
                std::cerr << "cut subshape = " << it.Value().ShapeType() << "\n";
                ++number;
                for (TopExp_Explorer face(it.Value(), TopAbs_FACE); face.More(); face.Next()) {
                    auto* piece = new Region(TopoDS::Face(face.Current()));
                    piece->name = pieceName(region->name, number);
                    keep(piece, outside, nullptr);
                }
            }
            number = 0;
            for (TopoDS_Iterator it(common); it.More(); it.Next()) {
                std::cerr << "common subshape = " << it.Value().ShapeType() << "\n";
                TopoDS_Shape split;
                if (!splitClosedFaces(it.Value(), split))
                    continue;
                for (TopExp_Explorer face(split, TopAbs_FACE); face.More(); face.Next()) {
                    auto* piece = new Region(TopoDS::Face(face.Current()));
                    piece->name = pieceName(region->name + "-frozen", ++number);
                    keep(piece, inside, freezing);
                }
            }
        }
        // Without an inside piece the region stays whole rather than beside its outside part.
        if (inside.empty()) {
            for (Region* piece : outside)
                delete piece;
            continue;
        }
        for (Region* piece : outside)
            regions.insert(regions.begin() + x + 1, piece);
        regions[x] = inside.front();
        for (size_t k = 1; k < inside.size(); ++k)
            regions.insert(regions.begin() + x + 1, inside[k]);
        removeRegionActors(region);
        delete region;
    }
    return true;
}

// Binds the points of every region: CAD regions to their volumes, polygonal regions to the
// volume being frozen. Groups whose deformed flag this sets are listed in flagged. False when
// cancelled.
bool bindModel(DeformVolume* freezing, FreezeProgress& progress, std::vector<RegionGroup*>& flagged)
{
    const CadDocWidget* cadDoc = cadDocument();
    const PolyDocWidget* polyDoc = polyDocument();
    size_t total = cadDoc->regions.size() + polyDoc->regions.size();
    for (const RegionGroup* group : cadDoc->groups)
        total += group->regions.size();
    for (const RegionGroup* group : polyDoc->groups)
        total += group->regions.size();
    progress.setLabel("Freezing Model(s)");
    int done = 0;
    auto step = [&] { return progress.check(static_cast<int>(float(++done) / float(total) * 50) + 50); };
    auto bindCad = [freezing](Region* region) { return bindCadRegion(region, freezing); };

    for (RegionGroup* group : cadDoc->groups) {
        bool bound = false;
        bool going = true;
        for (Region* region : group->regions) {
            bound = bindCad(region) || bound;
            going = step();
            if (!going)
                break;
        }
        if (bound && !group->deformed) {
            group->deformed = true;
            flagged.push_back(group);
        }
        if (!going)
            return false;
    }
    for (Region* region : cadDoc->regions) {
        bindCad(region);
        if (!step())
            return false;
    }
    for (const RegionGroup* group : polyDoc->groups)
        for (Region* region : group->regions) {
            freezing->addFrozenNodes(region, false);
            if (!step())
                return false;
        }
    for (Region* region : polyDoc->regions) {
        freezing->addFrozenNodes(region, false);
        if (!step())
            return false;
    }
    return true;
}

// After a failed freeze the other frozen volumes bind the CAD model as it now stands again;
// the groups they bind are deformed.
void rebindOtherVolumes()
{
    for (DeformVolume* volume : deformVolumes())
        if (volume->frozen)
            volume->clearCadFrozenNodes();
    auto bind = [](Region* region) { return bindCadRegion(region, nullptr); };
    for (RegionGroup* group : cadDocument()->groups)
        for (Region* region : group->regions)
            if (bind(region))
                group->deformed = true;
    for (Region* region : cadDocument()->regions)
        bind(region);
}

} // namespace

bool DeformVolume::freeze()
{
    for (VolumeSnapshot* snapshot : history)
        delete snapshot;
    history.clear();
    historyIndex = 0;
    pushSnapshot();
    // The points are bound in the lattice as it stands; its later moves displace them.
    bindingLattice = controlPoints;

    // The CAD regions are cut below; every volume binds the pieces again.
    for (DeformVolume* volume : deformVolumes())
        volume->clearCadFrozenNodes();

    CadDocWidget* cadDoc = cadDocument();
    const int groupCount = static_cast<int>(cadDoc->groups.size());
    const int looseCount = static_cast<int>(cadDoc->regions.size());
    FreezeProgress progress;
    bool going = true;
    QString failure;
    if (groupCount > 0 || looseCount > 0) {
        try {
            const TopoDS_Shape solid = buildBoundarySolid();
            const int total = groupCount + looseCount;
            going = cutGroups(this, solid, progress, total)
                    && cutLooseRegions(this, solid, progress, groupCount, total);
        } catch (const Standard_Failure& error) {
            failure = error.GetMessageString();
            going = false;
        }
        cadDoc->rebuildTree();
        cadDoc->refreshActors();
    }

    bool bound = false;
    {
        std::vector<RegionGroup*> flagged;
        LatticesAtBinding lattices(this);
        bound = going && bindModel(this, progress, flagged);
        progress.finish();
        if (bound) {
            frozen = true;
            showSurfaces = false;
        } else {
            thaw();
            for (RegionGroup* group : flagged)
                group->deformed = false;
            rebindOtherVolumes();
        }
    }
    // Pieces cut from CAD that other volumes had moved start at their undeformed positions.
    updateWindowFrozenNodes();
    if (!failure.isEmpty())
        showErrorBox("The model could not be cut at the volume's boundary: " + failure);
    return bound;
}

void DeformVolume::restoreEarlierFreezes(Region* region, const std::vector<DeformVolume*>& sourceVolumes)
{
    if (region->undeformedPoints)
        return;
    const std::vector<DeformVolume*>& existing = deformVolumes();
    std::vector<const EarlierFreeze*> earlier;
    for (const DeformVolume* volume : sourceVolumes)
        if (std::find(existing.begin(), existing.end(), volume) != existing.end())
            for (const EarlierFreeze& freeze : volume->earlierFreezes)
                earlier.push_back(&freeze);
    std::sort(earlier.begin(), earlier.end(),
              [](const EarlierFreeze* a, const EarlierFreeze* b) { return a->order < b->order; });
    // Each earlier freeze binds the piece as its lattice bound the source, then thaws from where
    // its lattice was moved to: the thaw leaves the displacement where the piece rests.
    for (const EarlierFreeze* freeze : earlier) {
        DeformVolume lattice(freeze->nu, freeze->nv, freeze->nw);
        lattice.controlPoints = freeze->bound;
        lattice.addFrozenNodes(region, true);
        lattice.controlPoints = freeze->thawed;
        lattice.thaw();
    }
}
