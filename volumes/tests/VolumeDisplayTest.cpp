#include "FreezeFixtures.h"

#include "app/MyQVTKWidget.h"
#include "support/MainWindowTest.h"

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <vtkActor.h>
#include <vtkCell.h>
#include <vtkDataSet.h>
#include <vtkMapper.h>
#include <vtkPolyData.h>
#include <vtkProp3DCollection.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

std::vector<vtkActor*> parts(vtkAssembly* assembly)
{
    std::vector<vtkActor*> actors;
    vtkProp3DCollection* collection = assembly->GetParts();
    collection->InitTraversal();
    while (vtkProp3D* prop = collection->GetNextProp3D())
        actors.push_back(vtkActor::SafeDownCast(prop));
    return actors;
}

std::vector<double> colorOf(vtkActor* actor)
{
    const double* c = actor->GetProperty()->GetColor();
    return {c[0], c[1], c[2]};
}

vtkIdType cellCount(vtkActor* actor)
{
    actor->GetMapper()->Update();
    return actor->GetMapper()->GetInput()->GetNumberOfCells();
}

// Lattice steps of `step` point ids that the line cells of the actor cover, each cell from its
// first to its last point.
vtkIdType stepsCovered(vtkActor* actor, vtkIdType step)
{
    actor->GetMapper()->Update();
    auto* lines = vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput());
    vtkIdType steps = 0;
    for (vtkIdType c = 0; c < lines->GetNumberOfCells(); ++c) {
        vtkCell* cell = lines->GetCell(c);
        steps += std::abs(cell->GetPointId(cell->GetNumberOfPoints() - 1) - cell->GetPointId(0)) / step;
    }
    return steps;
}

const std::vector<double> cyan = {0, 1, 1};

} // namespace

using VolumeDisplay = MainWindowTest;

TEST_F(VolumeDisplay, BuildsPointsLinesAndSurfacesInTheMainRendererInTheVolumesColours)
{
    auto* current = new DeformVolume(3, 2, 2);
    window->volumes.push_back(current);
    window->currentVolume = current;
    auto* other = new DeformVolume(2, 2, 2);
    window->volumes.push_back(other);
    g_mainWidget->setLatticePickable(true);
    g_mainWidget->refreshVolumes();

    vtkRenderer* renderer = g_mainWidget->mainRenderer;
    for (DeformVolume* volume : {current, other})
        for (vtkAssembly* assembly : {volume->pointActors.Get(), volume->latticeActors.Get(), volume->surfaceActors.Get()}) {
            ASSERT_NE(assembly, nullptr);
            EXPECT_TRUE(renderer->GetViewProps()->IsItemPresent(assembly));
        }

    std::vector<vtkActor*> glyphs = parts(current->pointActors);
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(colorOf(glyphs[0]), (std::vector<double>{0, 1, 0}));
    current->selected[4] = 1;
    current->buildControlPointActors();
    glyphs = parts(current->pointActors);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(colorOf(glyphs[1]), (std::vector<double>{1, 1, 0}));
    EXPECT_EQ(colorOf(parts(other->pointActors)[0]), cyan);

    // U, V and W lines of a 3 x 2 x 2 lattice: 8, 6 and 6 steps, red, green and blue; the
    // straight U lines are drawn as one segment each.
    const std::vector<vtkActor*> lines = parts(current->latticeActors);
    ASSERT_EQ(lines.size(), 3u);
    const vtkIdType counts[3] = {8, 6, 6};
    const vtkIdType segments[3] = {4, 6, 6};
    const vtkIdType steps[3] = {1, 3, 6};
    const std::vector<double> colors[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(stepsCovered(lines[axis], steps[axis]), counts[axis]) << axis;
        EXPECT_EQ(cellCount(lines[axis]), segments[axis]) << axis;
        EXPECT_EQ(colorOf(lines[axis]), colors[axis]) << axis;
        EXPECT_TRUE(lines[axis]->GetPickable());
    }
    for (vtkActor* line : parts(other->latticeActors)) {
        EXPECT_EQ(cellCount(line), 4);
        EXPECT_EQ(colorOf(line), cyan);
    }
    g_mainWidget->setLatticePickable(false);
    other->buildLatticeActors();
    for (vtkActor* line : parts(other->latticeActors))
        EXPECT_FALSE(line->GetPickable());

    EXPECT_EQ(parts(current->surfaceActors).size(), 6u);

    // A moved point is written into the shown points in place: markers and lines show it, and only
    // the surfaces through it are made again (here the w = 0 face; the u = 0 face stays).
    vtkSmartPointer<vtkAssembly> old = current->surfaceActors;
    const int props = renderer->GetViewProps()->GetNumberOfItems();
    std::vector<vtkActor*> surfaces = parts(current->surfaceActors);
    vtkMapper* lowW = surfaces[0]->GetMapper();
    vtkMapper* lowU = surfaces[4]->GetMapper();
    current->setControlPoint(1, 1.0, 0.5, 0.0);
    current->updateDisplay();
    EXPECT_EQ(current->surfaceActors, old);
    EXPECT_NE(surfaces[0]->GetMapper(), lowW);
    EXPECT_EQ(surfaces[4]->GetMapper(), lowU);
    for (vtkActor* shown : {parts(current->pointActors)[0], parts(current->latticeActors)[0]}) {
        double p[3];
        shown->GetMapper()->GetInput()->GetPoint(1, p);
        EXPECT_EQ((std::vector<double>{p[0], p[1], p[2]}), (std::vector<double>{1.0, 0.5, 0.0}));
    }
    // The U line through the moved point bends there and is drawn as its two segments.
    EXPECT_EQ(stepsCovered(parts(current->latticeActors)[0], 1), 8);
    EXPECT_EQ(cellCount(parts(current->latticeActors)[0]), 5);

    // The old assemblies leave the renderer with each rebuild, which new dimensions bring.
    current->insertPlane(1, 1, 0.5f);
    current->updateDisplay();
    EXPECT_EQ(renderer->GetViewProps()->GetNumberOfItems(), props);
    EXPECT_FALSE(renderer->GetViewProps()->IsItemPresent(old));
    EXPECT_EQ(stepsCovered(parts(current->latticeActors)[0], 1), 12);

    // A frozen volume shows no surfaces; after the thaw they come back.
    ASSERT_TRUE(current->freeze());
    current->buildSurfaceActors();
    EXPECT_EQ(current->surfaceActors, nullptr);
    EXPECT_EQ(renderer->GetViewProps()->GetNumberOfItems(), props - 1);
    current->thaw();
    current->buildSurfaceActors();
    ASSERT_NE(current->surfaceActors, nullptr);
    EXPECT_TRUE(renderer->GetViewProps()->IsItemPresent(current->surfaceActors));
}

TEST_F(VolumeDisplay, DrawsEachStraightRunOfALatticeLineAsOneSegment)
{
    // A 5 x 4 x 3 lattice turned about a slanted axis, whose rounding leaves its lines straight
    // to within far less than a pixel, then one inner point pushed off its lines by a thousandth:
    // each line through it falls into the straight pieces before, at and after it.
    auto* volume = new DeformVolume(5, 4, 3);
    window->volumes.push_back(volume);
    const double c = std::cos(0.7), s = std::sin(0.7);
    for (int i = 0; i < volume->pointCount(); ++i) {
        double x, y, z;
        volume->getControlPoint(i, &x, &y, &z);
        volume->setControlPoint(i, c * x - s * y, s * c * x + c * c * y - s * z, s * s * x + s * c * y + c * z);
    }
    struct Case
    {
        const char* what;
        vtkIdType segments[3];
    };
    const vtkIdType steps[3] = {1, 5, 20};
    const vtkIdType covered[3] = {48, 45, 40};
    for (const Case& expected : {Case{"turned", {12, 15, 20}}, Case{"bent at point 26", {14, 17, 21}}}) {
        if (expected.segments[0] != 12) {
            double x, y, z;
            volume->getControlPoint(26, &x, &y, &z);
            volume->setControlPoint(26, x + 1e-3, y, z - 1e-3);
        }
        volume->updateDisplay();
        const std::vector<vtkActor*> lines = parts(volume->latticeActors);
        ASSERT_EQ(lines.size(), 3u);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(stepsCovered(lines[axis], steps[axis]), covered[axis]) << expected.what << " axis " << axis;
            EXPECT_EQ(cellCount(lines[axis]), expected.segments[axis]) << expected.what << " axis " << axis;
        }
    }
}

TEST(BoundarySolid, EnclosesTheLatticeWithPositiveVolume)
{
    struct Case
    {
        std::array<double, 3> low;
        std::array<double, 3> high;
    };
    // The second lattice is mirrored: its boundary faces come out turned the other way.
    for (const Case& lattice : {Case{{0, 0, 0}, {2, 3, 4}}, Case{{5, 0, 0}, {1, 1, 2}}}) {
        DeformVolume volume(2, 2, 2);
        for (int i = 0; i < 8; ++i)
            volume.setControlPoint(i, i & 1 ? lattice.high[0] : lattice.low[0], i & 2 ? lattice.high[1] : lattice.low[1],
                                   i & 4 ? lattice.high[2] : lattice.low[2]);
        const TopoDS_Shape solid = volume.buildBoundarySolid();
        ASSERT_EQ(solid.ShapeType(), TopAbs_SOLID);
        GProp_GProps properties;
        BRepGProp::VolumeProperties(solid, properties);
        double expected = 1.0;
        for (int c = 0; c < 3; ++c)
            expected *= std::abs(lattice.high[c] - lattice.low[c]);
        EXPECT_NEAR(properties.Mass(), expected, 1e-6 * expected);
    }
}

TEST(BoundaryNets, HoldTheSixFacesOfTheLattice)
{
    DeformVolume volume(4, 3, 2);
    const std::vector<ControlNet> nets = volume.boundaryNets();
    ASSERT_EQ(nets.size(), 6u);
    // Size and the lattice point (u, v, w) of element (1, 1) of each net.
    const int sizes[6][2] = {{4, 3}, {4, 2}, {4, 3}, {4, 2}, {3, 2}, {3, 2}};
    const double second[6][3] = {{1, 1, 0}, {1, 2, 1}, {1, 1, 1}, {1, 0, 1}, {0, 1, 1}, {3, 1, 1}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(nets[k].nu, sizes[k][0]) << k;
        EXPECT_EQ(nets[k].nv, sizes[k][1]) << k;
        ASSERT_EQ(nets[k].points.size(), size_t(sizes[k][0] * sizes[k][1]));
        const auto& p = nets[k].points[1 + nets[k].nu];
        EXPECT_EQ((std::vector<double>{p[0], p[1], p[2], p[3]}),
                  (std::vector<double>{second[k][0], second[k][1], second[k][2], 1.0}))
            << k;
    }
}
