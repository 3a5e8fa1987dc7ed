#include "LatticeFixtures.h"

#include "regions/Region.h"
#include "volumes/FrozenNode.h"

#include <gtest/gtest.h>
#include <vtkPoints.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Points at random parameters of random spans, and a tenth of them scattered around the lattice,
// some outside it.
vtkSmartPointer<vtkPoints> generatedModel(DeformVolume& volume, int count, unsigned seed)
{
    if (!volume.spansValid)
        volume.buildBezierSpans();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> span(0, volume.spanCount - 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double* box = volume.controlPointBounds();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (int i = 0; i < count; ++i) {
        double p[3];
        if (i % 10 == 9) {
            for (int k = 0; k < 3; ++k)
                p[k] = box[k] - 1.0 + (box[k + 3] - box[k] + 2.0) * unit(random);
        } else {
            volume.spans[span(random)].evaluate(unit(random), unit(random), unit(random), &p[0], &p[1], &p[2]);
        }
        points->InsertNextPoint(p);
    }
    delete[] box;
    return points;
}

struct LatticeCase
{
    int nu, nv, nw;
    bool mapAllPoints;
};

const LatticeCase lattices[] = {{4, 4, 4, false}, {4, 4, 4, true}, {6, 5, 4, false}, {3, 2, 5, true}};

// Moves the control points that pick chooses by a smooth offset.
template <typename Pick> void moveLattice(DeformVolume& volume, Pick pick)
{
    for (int i = 0; i < volume.pointCount(); ++i) {
        if (!pick(i))
            continue;
        const Point3D p = volume.controlPoints[i];
        volume.setControlPoint(i, p.x + 0.3 * std::sin(i), p.y - 0.2, p.z + 0.1 * i / volume.pointCount());
    }
}

} // namespace

TEST(Binding, ParallelBindingAndDeformingGiveTheOneByOneResults)
{
    for (const LatticeCase& c : lattices) {
        SCOPED_TRACE(testing::Message() << c.nu << "x" << c.nv << "x" << c.nw << " all " << c.mapAllPoints);
        auto volume = makeWarpedLattice(c.nu, c.nv, c.nw, 11);
        auto reference = makeWarpedLattice(c.nu, c.nv, c.nw, 11);
        Region region;
        region.points = generatedModel(*volume, 4000, 5);

        volume->addFrozenNodes(&region, c.mapAllPoints);
        const std::vector<LocatedPoint> located = locateOneByOne(*reference, region.undeformedPoints, !c.mapAllPoints);
        ASSERT_EQ(volume->nodeCounts[0], static_cast<int>(located.size()));
        ASSERT_GT(located.size(), 3000u);
        const FrozenNode* node = volume->heads[0];
        for (const LocatedPoint& expected : located) {
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->pointIndex, expected.index);
            EXPECT_EQ(node->spanIndex, expected.span);
            EXPECT_EQ(node->u, expected.u);
            EXPECT_EQ(node->v, expected.v);
            EXPECT_EQ(node->w, expected.w);
            node = node->next;
        }

        // One control point moved, then every one: the spans it touches, then all of them.
        const int middle = volume->pointCount() / 2;
        for (bool all : {false, true}) {
            auto pick = [&](int i) { return all || i == middle; };
            moveLattice(*volume, pick);
            moveLattice(*reference, pick);
            region.points->DeepCopy(region.undeformedPoints);
            volume->deformFrozenNodes();
            auto expected = vtkSmartPointer<vtkPoints>::New();
            expected->DeepCopy(region.undeformedPoints);
            deformOneByOne(*reference, located, expected, region.undeformedPoints);
            double largest = 0.0;
            double moved = 0.0;
            for (vtkIdType i = 0; i < expected->GetNumberOfPoints(); ++i) {
                double p[3], q[3], p0[3];
                region.points->GetPoint(i, p);
                expected->GetPoint(i, q);
                region.undeformedPoints->GetPoint(i, p0);
                for (int k = 0; k < 3; ++k) {
                    largest = std::max(largest, std::abs(p[k] - q[k]));
                    moved = std::max(moved, std::abs(q[k] - p0[k]));
                }
            }
            EXPECT_GT(moved, 0.05) << "all " << all;
            // The one-by-one path measures from the point, the lattice from where its parameters
            // put the point: they differ by the inversion's tolerance.
            EXPECT_LT(largest, 2e-6) << "all " << all;
        }
    }
}
