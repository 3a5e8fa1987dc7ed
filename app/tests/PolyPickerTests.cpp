/*
 * Pins down how PolyPicker chooses a cell, often by sending the same pick to a stock vtkCellPicker
 * and comparing. makePolyData builds small hand-made surfaces, PickScene shows them to a fixed
 * camera and turns world points into display coordinates, and Pickers holds the two pickers. The
 * cases cover exact hits without tolerance, polygons treated as triangle fans, depth and ties,
 * clipping planes, composite data and triangle strips.
 */
#include "app/PolyPicker.h"

#include <gtest/gtest.h>
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCompositePolyDataMapper2.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <initializer_list>
#include <vector>

namespace {

struct Cell
{
    int type; // VTK_POLYGON, VTK_LINE, VTK_VERTEX, ...
    std::vector<vtkIdType> ids;
};

// Sorts the cells into the four arrays of vtkPolyData; a type that is not a line, vertex or strip
// lands in polys. VTK numbers cells as verts, lines, polys, then strips, so cell ids match the
// listing order only while a data set holds one kind, as each one here does.
vtkSmartPointer<vtkPolyData> makePolyData(const std::vector<std::array<double, 3>>& points,
                                          const std::vector<Cell>& cells)
{
    auto data = vtkSmartPointer<vtkPolyData>::New();
    vtkNew<vtkPoints> pts;
    for (const auto& p : points)
        pts->InsertNextPoint(p.data());
    data->SetPoints(pts);
    vtkNew<vtkCellArray> polys, lines, verts, strips;
    for (const Cell& c : cells) {
        vtkCellArray* target = c.type == VTK_LINE || c.type == VTK_POLY_LINE ? lines.Get()
            : c.type == VTK_VERTEX || c.type == VTK_POLY_VERTEX            ? verts.Get()
            : c.type == VTK_TRIANGLE_STRIP                                  ? strips.Get()
                                                                            : polys.Get();
        target->InsertNextCell(static_cast<vtkIdType>(c.ids.size()), c.ids.data());
    }
    data->SetPolys(polys);
    data->SetLines(lines);
    data->SetVerts(verts);
    data->SetStrips(strips);
    return data;
}

// A 200 x 200 window looking down -z at the square [-1, 1]^2 in parallel projection,
// so one pixel is 0.01 world units. It is never rendered: picks need only the camera.
class PickScene
{
public:
    PickScene()
    {
        window->SetSize(200, 200);
        window->AddRenderer(renderer);
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->ParallelProjectionOn();
        // The parallel scale is half the view height in world units, so 1.0 spreads 2 units over
        // 200 pixels.
        camera->SetParallelScale(1.0);
        camera->SetFocalPoint(0, 0, 0);
        camera->SetPosition(0, 0, 10);
        camera->SetViewUp(0, 1, 0);
        camera->SetClippingRange(1, 20);
    }

    // The returned raw pointer stays valid after the local smart pointer goes, because the
    // renderer keeps its own reference, just as the actor does for the mapper.
    vtkActor* add(vtkPolyData* data)
    {
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->SetInputData(data);
        auto actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(mapper);
        renderer->AddActor(actor);
        return actor;
    }

    // Picks the world point (x, y) with the given picker at the view's tolerance.
    int pick(vtkCellPicker* picker, double x, double y)
    {
        // The tolerance is a fraction of the window diagonal: 0.002 of about 2.83 world units is
        // roughly 0.0057, a little over half a pixel.
        picker->SetTolerance(0.002);
        // Depth 0 serves surfaces at other heights too: the view is parallel along z, so z does
        // not change the display x and y.
        renderer->SetWorldPoint(x, y, 0, 1);
        renderer->WorldToDisplay();
        const double* d = renderer->GetDisplayPoint();
        return picker->Pick(d[0], d[1], 0, renderer);
    }

    vtkNew<vtkRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
};

// Each picker keeps the result of its last pick, so its getters must be read before it picks
// again.
struct Pickers
{
    vtkNew<PolyPicker> poly;
    vtkNew<vtkCellPicker> stock;
};

} // namespace

TEST(PolyPicker, HitsATriangleInsideOnItsPlaneAndTakesTheLastPointWithWeight)
{
    PickScene scene;
    scene.add(makePolyData({{-1, -1, 0.5}, {1, -1, 0.5}, {0, 1, 0.5}, {1, 1, 0.5}},
                           {{VTK_POLYGON, {0, 1, 2}}, {VTK_POLYGON, {1, 3, 2}}}));
    Pickers p;
    // Near point 0 of the first triangle: every weight is positive, point 0's the largest.
    ASSERT_EQ(scene.pick(p.poly, -0.6, -0.8), 1);
    EXPECT_EQ(p.poly->GetCellId(), 0);
    EXPECT_EQ(p.poly->GetSubId(), 0);
    EXPECT_NEAR(p.poly->GetPickPosition()[0], -0.6, 1e-9);
    EXPECT_NEAR(p.poly->GetPickPosition()[1], -0.8, 1e-9);
    EXPECT_NEAR(p.poly->GetPickPosition()[2], 0.5, 1e-9);
    // The weights here are 0.75, 0.15 and 0.1 for points 0, 1 and 2. PolyPicker reports the last
    // point with a positive weight, while the stock picker reports the one with the largest.
    EXPECT_EQ(p.poly->GetPointId(), 2);
    EXPECT_NEAR(p.poly->GetPickNormal()[2], 1.0, 1e-9);
    ASSERT_EQ(scene.pick(p.stock, -0.6, -0.8), 1);
    EXPECT_EQ(p.stock->GetPointId(), 0);
}

TEST(PolyPicker, MissesWhatTheStockPickerCatchesWithinTolerance)
{
    struct Case
    {
        const char* what;
        std::vector<std::array<double, 3>> points;
        std::vector<Cell> cells;
        double x, y;
    };
    // The first point lies 0.003 outside the edge x = 0, within the stock tolerance of about
    // 0.0057. The others lie exactly on their line or vertex, and PolyPicker must still miss them.
    const std::vector<Case> cases = {
        {"just outside an edge", {{-1, -1, 0}, {0, -1, 0}, {0, 1, 0}}, {{VTK_POLYGON, {0, 1, 2}}},
         0.003, 0.0},
        {"a line", {{-1, 0, 0}, {1, 0, 0}}, {{VTK_LINE, {0, 1}}}, 0.2, 0.0},
        {"a poly-line", {{-1, 0, 0}, {0, 0, 0}, {1, 0.5, 0}}, {{VTK_POLY_LINE, {0, 1, 2}}}, -0.5, 0.0},
        {"a vertex", {{0.3, 0.3, 0}}, {{VTK_VERTEX, {0}}}, 0.3, 0.3},
        {"a poly-vertex", {{0.3, 0.3, 0}, {-0.3, 0.2, 0}}, {{VTK_POLY_VERTEX, {0, 1}}}, -0.3, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PickScene scene;
        scene.add(makePolyData(c.points, c.cells));
        Pickers p;
        EXPECT_EQ(scene.pick(p.stock, c.x, c.y), 1);
        EXPECT_EQ(scene.pick(p.poly, c.x, c.y), 0);
        EXPECT_EQ(p.poly->GetActor(), nullptr);
        EXPECT_EQ(p.poly->GetCellId(), -1);
    }
}

TEST(PolyPicker, TestsPolygonsAsTheFanFromTheirFirstPoint)
{
    PickScene scene;
    // A notch from the top down to (0.5, 0.25): (0.6, 0.45) lies in the notch, outside
    // the polygon, but inside its fan triangle (P0, P2, P3).
    scene.add(makePolyData({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5, 0.25, 0}, {0, 1, 0}},
                           {{VTK_POLYGON, {0, 1, 2, 3, 4}}}));
    Pickers p;
    // At x = 0.6 the notch edge P3-P2 is at y = 0.4 and the fan diagonal P0-P2 at y = 0.6, so y =
    // 0.45 falls between them, too far from the edge for the stock tolerance.
    EXPECT_EQ(scene.pick(p.stock, 0.6, 0.45), 0);
    EXPECT_EQ(scene.pick(p.poly, 0.6, 0.45), 1);
    // Inside the last triangle (P0, P3, P4) and inside the polygon.
    ASSERT_EQ(scene.pick(p.poly, 0.1, 0.5), 1);
    EXPECT_EQ(p.poly->GetCellId(), 0);
    // Beyond the polygon's hull nothing is hit.
    EXPECT_EQ(scene.pick(p.poly, 1.2, 0.5), 0);
}

TEST(PolyPicker, TakesTheNearerSurfaceAndTheLowerCellOnASharedEdge)
{
    PickScene scene;
    // Cells 0 and 1 share the edge x = 0 at z = 0; cell 2 lies nearer the camera at z = 1
    // over x > 0.5 only.
    scene.add(makePolyData({{-1, -1, 0}, {0, -1, 0}, {0, 1, 0}, {1, -1, 0}, {1, 1, 0},
                            {0.5, -1, 1}, {1, -1, 1}, {1, 1, 1}},
                           {{VTK_POLYGON, {0, 1, 2}}, {VTK_POLYGON, {1, 3, 4, 2}},
                            {VTK_POLYGON, {5, 6, 7}}}));
    Pickers p;
    ASSERT_EQ(scene.pick(p.poly, 0.0, 0.0), 1);
    EXPECT_EQ(p.poly->GetCellId(), 0);
    // Cells 1 and 2 both cover this point. Depth decides before cell order, so the nearer cell 2
    // wins despite its higher id.
    ASSERT_EQ(scene.pick(p.poly, 0.9, -0.5), 1);
    EXPECT_EQ(p.poly->GetCellId(), 2);
    EXPECT_NEAR(p.poly->GetPickPosition()[2], 1.0, 1e-9);
    // A quad is its two fan triangles: the second one reports the cell, sub-id 0.
    ASSERT_EQ(scene.pick(p.poly, 0.2, 0.8), 1);
    // The quad's diagonal from (0, -1) to (1, 1) is at y = -0.6 for x = 0.2, so this point is in
    // the second fan triangle.
    EXPECT_EQ(p.poly->GetCellId(), 1);
    EXPECT_EQ(p.poly->GetSubId(), 0);
}

TEST(PolyPicker, HitsAClippedSurfaceOnlyOnItsRemainingPart)
{
    PickScene scene;
    vtkActor* near = scene.add(makePolyData({{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
                                            {{VTK_POLYGON, {0, 1, 2, 3}}}));
    vtkActor* far = scene.add(makePolyData({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}},
                                           {{VTK_POLYGON, {0, 1, 2, 3}}}));
    vtkNew<vtkPlane> plane;
    plane->SetOrigin(0, 0, 0);
    plane->SetNormal(1, 0, 0); // keeps x > 0
    // Only the near surface is clipped. Both squares fill the view, so without the plane the near
    // one would win both picks.
    near->GetMapper()->AddClippingPlane(plane);
    Pickers p;
    ASSERT_EQ(scene.pick(p.poly, 0.5, 0.0), 1);
    EXPECT_EQ(p.poly->GetActor(), near);
    ASSERT_EQ(scene.pick(p.poly, -0.5, 0.0), 1);
    EXPECT_EQ(p.poly->GetActor(), far);
}

TEST(PolyPicker, LeavesCompositeDataAndStripsToTheirRules)
{
    PickScene scene;
    vtkNew<vtkMultiBlockDataSet> blocks;
    blocks->SetNumberOfBlocks(1);
    blocks->SetBlock(0, makePolyData({{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}}, {{VTK_POLYGON, {0, 1, 2}}}));
    vtkNew<vtkCompositePolyDataMapper2> mapper;
    mapper->SetInputDataObject(blocks);
    vtkNew<vtkActor> composite;
    composite->SetMapper(mapper);
    scene.renderer->AddActor(composite);
    Pickers p;
    EXPECT_EQ(scene.pick(p.stock, 0.0, -0.5), 1);
    // The same point on the same block is a hit for the stock picker, so this miss comes from
    // PolyPicker passing over composite data.
    EXPECT_EQ(scene.pick(p.poly, 0.0, -0.5), 0);

    PickScene stripScene;
    // Strip triangles (0,1,2), (2,1,3), (2,3,4): the third one holds (0.3, -0.5).
    stripScene.add(makePolyData({{-1, -1, 0}, {-1, 1, 0}, {0, -1, 0}, {0, 1, 0}, {1, -1, 0}},
                                {{VTK_TRIANGLE_STRIP, {0, 1, 2, 3, 4}}}));
    ASSERT_EQ(stripScene.pick(p.poly, 0.3, -0.5), 1);
    EXPECT_EQ(p.poly->GetCellId(), 0);
    // For a strip the sub-id is the zero-based triangle within it, unlike a polygon, whose fan
    // triangles report 0.
    EXPECT_EQ(p.poly->GetSubId(), 2);
}
