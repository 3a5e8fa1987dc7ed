/*
 * Keeps the undo history of a volume's lattice as full copies of its control points. historyIndex
 * counts the snapshots up to and including the current one, so history[historyIndex - 1] is the
 * current state and later entries are what redo can return to. The history owns its snapshots and
 * deletes those it drops.
 */
#include "volumes/DeformVolume.h"
#include "volumes/VolumeSnapshot.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t maxSnapshots = 10;
constexpr double changeThreshold = 1e-6;

} // namespace

VolumeSnapshot* DeformVolume::makeSnapshot() const
{
    auto* snapshot = new VolumeSnapshot(nu, nv, nw);
    for (size_t i = 0; i < controlPoints.size(); ++i) {
        snapshot->points[3 * i] = controlPoints[i].x;
        snapshot->points[3 * i + 1] = controlPoints[i].y;
        snapshot->points[3 * i + 2] = controlPoints[i].z;
    }
    return snapshot;
}

void DeformVolume::pushSnapshot()
{
    // Snapshots with different point counts can't be compared index by index, so a changed count
    // is recorded outright.
    if (historyIndex > 0 && history[historyIndex - 1]->pointCount() == pointCount()) {
        const double* previous = history[historyIndex - 1]->points;
        double largest = 0.0;
        for (size_t i = 0; i < controlPoints.size(); ++i) {
            largest = std::max(largest, std::fabs(controlPoints[i].x - previous[3 * i]));
            largest = std::max(largest, std::fabs(controlPoints[i].y - previous[3 * i + 1]));
            largest = std::max(largest, std::fabs(controlPoints[i].z - previous[3 * i + 2]));
        }
        const double* bounds = controlPointBounds();
        const double diagonal = std::sqrt((bounds[3] - bounds[0]) * (bounds[3] - bounds[0])
                                          + (bounds[4] - bounds[1]) * (bounds[4] - bounds[1])
                                          + (bounds[5] - bounds[2]) * (bounds[5] - bounds[2]));
        delete[] bounds;
        // With a diagonal of 100, moves below 0.0001 are not recorded and the redo entries
        // survive. The strict comparison still records a lattice whose points all coincide.
        if (changeThreshold * diagonal > largest)
            return;
    }

    // A new state ends the redo branch: with 5 snapshots and historyIndex 3, the last two go.
    while (static_cast<int>(history.size()) > historyIndex) {
        delete history.back();
        history.pop_back();
    }
    history.push_back(makeSnapshot());
    if (history.size() > maxSnapshots) {
        delete history.front();
        history.erase(history.begin());
    }
    historyIndex = static_cast<int>(history.size());
}

void DeformVolume::restoreSnapshot(const VolumeSnapshot* snapshot)
{
    // Read before setDimensions replaces the lattice.
    const int previousCount = pointCount();
    std::vector<Point3D> points(snapshot->pointCount());
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = {snapshot->points[3 * i], snapshot->points[3 * i + 1],
                     snapshot->points[3 * i + 2]};
    setDimensions(snapshot->nu, snapshot->nv, snapshot->nw, std::move(points));
    if (pointCount() != previousCount)
        resetSelection();
}

void DeformVolume::undo()
{
    // The oldest snapshot is the floor: there is nothing before it to restore.
    if (historyIndex <= 1)
        return;
    --historyIndex;
    restoreSnapshot(history[historyIndex - 1]);
}

void DeformVolume::redo()
{
    if (historyIndex >= static_cast<int>(history.size()))
        return;
    restoreSnapshot(history[historyIndex]);
    ++historyIndex;
}
