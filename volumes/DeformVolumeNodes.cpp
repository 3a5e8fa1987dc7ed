#include "volumes/BezierVolume.h"
#include "volumes/DeformVolume.h"
#include "volumes/FrozenNode.h"

#include "regions/Region.h"

#include <vtkPoints.h>

#include <algorithm>

namespace {

// The point set a list moves and the undeformed copy it measures from.
vtkPoints* currentSet(const Region* region, int list)
{
    return list == 0 ? region->points : list == 1 ? region->gridPoints : region->edgePoints;
}

vtkPoints* undeformedSet(const Region* region, int list)
{
    return list == 0 ? region->undeformedPoints : list == 1 ? region->undeformedGridPoints
                                                            : region->undeformedEdgePoints;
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

} // namespace

void DeformVolume::appendNode(int list, FrozenNode* node)
{
    if (tails[list])
        tails[list]->next = node;
    else
        heads[list] = node;
    tails[list] = node;
    ++nodeCounts[list];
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
}

void DeformVolume::thaw()
{
    for (int list = 0; list < 3; ++list)
        dropNodes(list, [](const FrozenNode*) { return true; });
    bindingLattice.clear();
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

void DeformVolume::bindPoints(int list, Region* region, vtkPoints* undeformed)
{
    if (!undeformed)
        return;
    const vtkIdType count = undeformed->GetNumberOfPoints();
    for (vtkIdType i = 0; i < count; ++i) {
        double p[3];
        undeformed->GetPoint(i, p);
        int span;
        double u, v, w;
        if (locatePoint(p[0], p[1], p[2], &span, &u, &v, &w))
            appendNode(list, new FrozenNode{region, static_cast<int>(i), span, u, v, w, nullptr});
    }
}

void DeformVolume::addFrozenNodes(Region* region, bool mapAllPoints)
{
    if (bindingLattice.empty())
        bindingLattice = controlPoints;
    if (!spansValid)
        buildBezierSpans();
    // Points are located where they were before any volume moved them: a point already moved
    // by another volume would otherwise carry that displacement twice.
    keepUndeformedCopy(region->undeformedPoints, region->points);
    insideOnly = !mapAllPoints;
    bindPoints(0, region, region->undeformedPoints);
    insideOnly = false;
    if (region->gridPoints) {
        keepUndeformedCopy(region->undeformedGridPoints, region->gridPoints);
        bindPoints(1, region, region->undeformedGridPoints);
    }
    if (region->edgePoints) {
        keepUndeformedCopy(region->undeformedEdgePoints, region->edgePoints);
        bindPoints(2, region, region->undeformedEdgePoints);
    }
    insideOnly = true;
}

void DeformVolume::deformFrozenNodes()
{
    for (int list = 0; list < 3; ++list) {
        for (FrozenNode* node = heads[list]; node; node = node->next) {
            if (!spansValid)
                buildBezierSpans();
            vtkPoints* points = currentSet(node->region, list);
            vtkPoints* undeformed = undeformedSet(node->region, list);
            if (!points || !undeformed || node->spanIndex < 0 || node->spanIndex >= spanCount
                || node->pointIndex < 0
                || node->pointIndex >= std::min(points->GetNumberOfPoints(), undeformed->GetNumberOfPoints()))
                continue;
            double s[3];
            spans[node->spanIndex].evaluate(node->u, node->v, node->w, &s[0], &s[1], &s[2]);
            double p0[3];
            double p[3];
            undeformed->GetPoint(node->pointIndex, p0);
            points->GetPoint(node->pointIndex, p);
            points->SetPoint(node->pointIndex, p[0] + s[0] - p0[0], p[1] + s[1] - p0[1], p[2] + s[2] - p0[2]);
            points->Modified();
        }
    }
}
