#include "volumes/BezierVolume.h"
#include "volumes/DeformVolume.h"
#include "volumes/DisplacementField.h"
#include "volumes/FrozenNode.h"

#include "regions/Region.h"

#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <memory>

namespace {

// Points handed to one worker at a time: location costs microseconds per point.
constexpr vtkIdType locationGrain = 256;

// The point set a list moves, and where it rests while no frozen volume moves it.
vtkPoints* currentSet(Region* region, int list)
{
    return list == 0 ? region->points : list == 1 ? region->gridPoints : region->edgePoints;
}

vtkPoints* restingSet(Region* region, int list)
{
    return list == 0   ? Region::resting(region->restPoints, region->undeformedPoints)
           : list == 1 ? Region::resting(region->restGridPoints, region->undeformedGridPoints)
                       : Region::resting(region->restEdgePoints, region->undeformedEdgePoints);
}

// The rest copy of a list's set, made from the undeformed copy when no thaw has moved it yet:
// the as-imported copy itself never takes a displacement.
vtkPoints* restCopy(Region* region, int list)
{
    vtkSmartPointer<vtkPoints>& rest = list == 0 ? region->restPoints : list == 1 ? region->restGridPoints
                                                                                   : region->restEdgePoints;
    vtkPoints* undeformed = list == 0   ? region->undeformedPoints
                            : list == 1 ? region->undeformedGridPoints
                                        : region->undeformedEdgePoints;
    if (!rest && undeformed) {
        rest = vtkSmartPointer<vtkPoints>::New();
        rest->DeepCopy(undeformed);
    }
    return rest;
}

// The undeformed copy of a point set, taken once; later bindings reuse it.
void keepUndeformedCopy(vtkSmartPointer<vtkPoints>& copy, vtkPoints* points)
{
    if (copy)
        return;
    copy = vtkSmartPointer<vtkPoints>::New();
    if (points)
        copy->DeepCopy(points);
}

void displace(vtkPoints* points, const FrozenNode* nodes, size_t count, vtkIdType limit, const DisplacementField& field)
{
    vtkDataArray* data = points->GetData();
    if (auto* doubles = vtkDoubleArray::FastDownCast(data)) {
        field.addTo(doubles->GetPointer(0), nodes, count, limit);
    } else if (auto* floats = vtkFloatArray::FastDownCast(data)) {
        field.addTo(floats->GetPointer(0), nodes, count, limit);
    } else {
        for (size_t n = 0; n < count; ++n) {
            const FrozenNode& node = nodes[n];
            double d[3];
            if (node.pointIndex < 0 || node.pointIndex >= limit || !field.at(node.spanIndex, node.u, node.v, node.w, d))
                continue;
            double p[3];
            points->GetPoint(node.pointIndex, p);
            points->SetPoint(node.pointIndex, p[0] + d[0], p[1] + d[1], p[2] + d[2]);
        }
    }
    points->Modified();
}

} // namespace

void DeformVolume::appendNode(int list, FrozenNode* node)
{
    if (tails[list])
        tails[list]->next = node;
    else
        heads[list] = node;
    tails[list] = node;
    ++nodeCounts[list];
    boundRuns.clear();
}

template <typename Predicate> void DeformVolume::dropNodes(int list, Predicate drop)
{
    FrozenNode* kept = nullptr;
    FrozenNode** link = &heads[list];
    while (FrozenNode* node = *link) {
        if (drop(node)) {
            *link = node->next;
            delete node;
            --nodeCounts[list];
        } else {
            kept = node;
            link = &node->next;
        }
    }
    tails[list] = kept;
    boundRuns.clear();
}

void DeformVolume::releaseNodes()
{
    for (int list = 0; list < 3; ++list)
        dropNodes(list, [](const FrozenNode*) { return true; });
    boundNodes.clear();
    bindingLattice.clear();
}

void DeformVolume::thaw()
{
    // The points keep the positions this lattice gave them: its displacement goes into where
    // they rest, so that later updates, and a later freeze, start from where they are.
    applyDisplacement(restCopy);
    bool boundCad = nodeCounts[1] + nodeCounts[2] > 0;
    for (const FrozenNode* node = heads[0]; node && !boundCad; node = node->next)
        boundCad = node->region->isCadFace;
    const bool moved = !std::equal(controlPoints.begin(), controlPoints.end(), bindingLattice.begin(),
                                   bindingLattice.end(), [](const Point3D& a, const Point3D& b) {
                                       return a.x == b.x && a.y == b.y && a.z == b.z;
                                   });
    static long long thaws = 0;
    if (boundCad && moved)
        earlierFreezes.push_back({++thaws, nu, nv, nw, bindingLattice, controlPoints});
    releaseNodes();
    frozen = false;
    showSurfaces = true;
}

void DeformVolume::clearCadFrozenNodes()
{
    dropNodes(0, [](const FrozenNode* node) { return node->region->isCadFace; });
    dropNodes(1, [](const FrozenNode*) { return true; });
    dropNodes(2, [](const FrozenNode*) { return true; });
}

void DeformVolume::forgetRegion(Region* region)
{
    for (int list = 0; list < 3; ++list)
        dropNodes(list, [region](const FrozenNode* node) { return node->region == region; });
}

void DeformVolume::prepareLocation()
{
    if (!spansValid)
        buildBezierSpans();
    // The sample locators are built here, on one thread, so that the parallel queries only read them.
    for (int i = 0; i < spanCount; ++i)
        if (!spans[i].sampleLocator)
            spans[i].buildSampleLocator();
}

void DeformVolume::bindPoints(int list, Region* region, vtkPoints* resting)
{
    if (!resting)
        return;
    const vtkIdType count = resting->GetNumberOfPoints();
    // Each worker makes the nodes of its points, so that allocating them and the first writes to
    // their memory are shared out too; the list keeps the order of the points.
    std::unique_ptr<FrozenNode*[]> nodes(new FrozenNode*[static_cast<size_t>(count)]);
    vtkSMPTools::For(vtkIdType(0), count, locationGrain, [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType i = begin; i < end; ++i) {
            double p[3];
            resting->GetPoint(i, p);
            FrozenNode node{region, static_cast<int>(i), -1, 0.0, 0.0, 0.0, nullptr};
            nodes[i] = locatePoint(p[0], p[1], p[2], &node.spanIndex, &node.u, &node.v, &node.w) ? new FrozenNode(node)
                                                                                              : nullptr;
        }
    });
    for (vtkIdType i = 0; i < count; ++i)
        if (nodes[i])
            appendNode(list, nodes[i]);
}

void DeformVolume::addFrozenNodes(Region* region, bool mapAllPoints)
{
    if (bindingLattice.empty())
        bindingLattice = controlPoints;
    prepareLocation();
    // Points are located where they rest before any frozen volume moves them: a point already
    // moved by another volume would otherwise carry that displacement twice.
    keepUndeformedCopy(region->undeformedPoints, region->points);
    insideOnly = !mapAllPoints;
    bindPoints(0, region, restingSet(region, 0));
    insideOnly = false;
    if (region->gridPoints) {
        keepUndeformedCopy(region->undeformedGridPoints, region->gridPoints);
        bindPoints(1, region, restingSet(region, 1));
    }
    if (region->edgePoints) {
        keepUndeformedCopy(region->undeformedEdgePoints, region->edgePoints);
        bindPoints(2, region, restingSet(region, 2));
    }
    insideOnly = true;
}

void DeformVolume::collectRuns()
{
    if (!boundRuns.empty() || nodeCounts[0] + nodeCounts[1] + nodeCounts[2] == 0)
        return;
    boundNodes.clear();
    boundNodes.reserve(static_cast<size_t>(nodeCounts[0]) + nodeCounts[1] + nodeCounts[2]);
    for (int list = 0; list < 3; ++list)
        for (const FrozenNode* node = heads[list]; node; node = node->next) {
            if (boundRuns.empty() || boundRuns.back().region != node->region || boundRuns.back().list != list)
                boundRuns.push_back({node->region, list, boundNodes.size(), boundNodes.size()});
            boundNodes.push_back(*node);
            ++boundRuns.back().end;
        }
}

void DeformVolume::applyDisplacement(vtkPoints* (*pointSet)(Region*, int))
{
    if (nodeCounts[0] + nodeCounts[1] + nodeCounts[2] == 0)
        return;
    const DisplacementField field(*this);
    if (field.empty())
        return;
    collectRuns();
    for (const BoundRun& run : boundRuns) {
        vtkPoints* points = pointSet(run.region, run.list);
        vtkPoints* resting = restingSet(run.region, run.list);
        if (!points || !resting)
            continue;
        const vtkIdType limit = std::min(points->GetNumberOfPoints(), resting->GetNumberOfPoints());
        displace(points, boundNodes.data() + run.begin, run.end - run.begin, limit, field);
    }
}

void DeformVolume::deformFrozenNodes()
{
    applyDisplacement(currentSet);
}
