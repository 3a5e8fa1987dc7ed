/*
 * Checks how a region turns its geometry, colour and selection into a VTK actor, and how a group
 * finds, fills, copies and frees its regions. The tests set the region's fields first and then
 * call buildRegionActor, then read back the fields or the properties of the new actor. The
 * RegionActor tests run on the MainWindowTest fixture because they depend on the window's render
 * mode actions, its preferences or the shared main renderer. Those that judge pixels render one
 * actor alone, count matching pixels and empty the renderer before the region goes.
 */
#include "app/MyQVTKWidget.h"
#include "app/PreferencesDlg.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/MainWindowTest.h"
#include "support/ViewImage.h"
#include "volumes/DeformVolume.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pln.hxx>
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkMapper.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>

#include <functional>

namespace {

// A unit square in the z = 0 plane as two triangles; with separateCopies the shared
// diagonal's two points are stored twice.
Region* makeSquare(bool separateCopies)
{
    // The caller owns the result: tests hold it in a unique_ptr or push it into a group, which
    // releases its regions when destroyed.
    auto* region = new Region;
    region->points = vtkSmartPointer<vtkPoints>::New();
    region->polys = vtkSmartPointer<vtkCellArray>::New();
    const double corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const auto& c : corners)
        region->points->InsertNextPoint(c);
    vtkIdType first[3] = {0, 1, 2};
    region->polys->InsertNextCell(3, first);
    // Points 4 and 5 repeat corners 0 and 2, so the second triangle becomes (4, 5, 3) instead of
    // (0, 2, 3). The triangles then share no index, although they meet along the same diagonal.
    if (separateCopies) {
        const vtkIdType a = region->points->InsertNextPoint(corners[0]);
        const vtkIdType b = region->points->InsertNextPoint(corners[2]);
        vtkIdType second[3] = {a, b, 3};
        region->polys->InsertNextCell(3, second);
    } else {
        vtkIdType second[3] = {0, 2, 3};
        region->polys->InsertNextCell(3, second);
    }
    return region;
}

Region* makeCloud(int count)
{
    // The polys stay null, which is what makes the region a point cloud. The caller owns it.
    auto* region = new Region;
    region->points = vtkSmartPointer<vtkPoints>::New();
    // Points fill 10 x 10 layers along z, so index 237 lands at (7, 3, 2). Each index gets its own
    // position, so merging coincident points cannot lower the count.
    for (int i = 0; i < count; ++i)
        region->points->InsertNextPoint(i % 10, (i / 10) % 10, i / 100);
    return region;
}

// Counts over the middle of the view, away from the axis triad in its corner.
int countWhere(const QImage& image, const std::function<bool(const QColor&)>& test)
{
    int count = 0;
    // Only the middle three fifths of each dimension count: in an image 500 pixels high, rows 100
    // to 399.
    for (int y = image.height() / 5; y < image.height() * 4 / 5; ++y)
        for (int x = image.width() / 5; x < image.width() * 4 / 5; ++x)
            if (test(image.pixelColor(x, y)))
                ++count;
    return count;
}

QImage renderAlone(vtkActor* actor)
{
    // The actor is still in the renderer after the return, so callers empty the renderer once they
    // have finished with the image. Resetting the camera after adding the actor fits the view to
    // it, which puts it in the middle that countWhere looks at.
    vtkRenderer* renderer = g_mainWidget->mainRenderer;
    renderer->RemoveAllViewProps();
    renderer->AddActor(actor);
    renderer->ResetCamera();
    return renderedImage(g_mainWidget);
}

} // namespace

TEST(RegionRecord, StartsUncolouredAndKeepsItsFirstColour)
{
    // A new region has no geometry and counts as a point cloud until it gets polys. A first colour
    // component of -1 goes with hasColor being false.
    Region region;
    EXPECT_FALSE(region.hasColor());
    EXPECT_EQ(region.color[0], -1.0f);
    EXPECT_TRUE(region.visible);
    EXPECT_FALSE(region.selected);
    EXPECT_EQ(region.id, -1);
    EXPECT_TRUE(region.isPointCloud());

    const float first[3] = {0.2f, 0.4f, 0.6f};
    const float second[3] = {0.9f, 0.1f, 0.1f};
    region.points = vtkSmartPointer<vtkPoints>::New();
    region.points->InsertNextPoint(0, 0, 0);
    region.buildRegionActor();
    // Black is set first so that the colour read back below can only come from applyColor writing
    // to the existing actor.
    region.actor->GetProperty()->SetColor(0, 0, 0);
    region.applyColor(first);
    // The second colour must change neither the record nor the actor: once a region has a colour,
    // applyColor keeps it.
    region.applyColor(second);
    EXPECT_FLOAT_EQ(region.color[0], 0.2f);
    EXPECT_FLOAT_EQ(region.color[1], 0.4f);
    EXPECT_FLOAT_EQ(region.color[2], 0.6f);
    double shown[3];
    region.actor->GetProperty()->GetColor(shown);
    // The colour is stored as float and read back as double, and 0.2f differs from 0.2 by about
    // 3e-9, hence the tolerance.
    EXPECT_NEAR(shown[0], 0.2, 1e-6);
    EXPECT_NEAR(shown[2], 0.6, 1e-6);
    EXPECT_DOUBLE_EQ(region.actor->GetProperty()->GetDiffuse(), 0.6);
    EXPECT_DOUBLE_EQ(region.actor->GetProperty()->GetSpecular(), 0.75);
    EXPECT_DOUBLE_EQ(region.actor->GetProperty()->GetSpecularPower(), 40);
    EXPECT_DOUBLE_EQ(region.actor->GetProperty()->GetAmbient(), 0.6);
}

TEST(RegionRecord, SurfaceActorMergesCoincidentPointsAndDropsCollapsedCells)
{
    std::unique_ptr<Region> region(makeSquare(true));
    // This triangle names point 0 twice, so it has no area. The region enters the build with six
    // points and three cells and must leave it with four points and two cells.
    vtkIdType collapsed[3] = {0, 0, 1};
    region->polys->InsertNextCell(3, collapsed);
    ASSERT_EQ(region->points->GetNumberOfPoints(), 6);
    region->buildRegionActor();
    EXPECT_EQ(region->points->GetNumberOfPoints(), 4);
    EXPECT_EQ(region->polys->GetNumberOfCells(), 2);
    EXPECT_EQ(region->polyData->GetNumberOfPolys(), 2);
    // Comparing pointers shows that the poly data draws the region's own points object and not a
    // copy of it.
    EXPECT_EQ(region->polyData->GetPoints(), region->points.GetPointer());
    ASSERT_NE(region->actor, nullptr);
    EXPECT_NE(region->actor->GetMapper(), nullptr);
}

TEST(RegionRecord, SurfaceWhoseCellsAllCollapseDrawsNothing)
{
    Region region;
    region.points = vtkSmartPointer<vtkPoints>::New();
    region.points->InsertNextPoint(0, 0, 0);
    region.points->InsertNextPoint(1, 0, 0);
    region.polys = vtkSmartPointer<vtkCellArray>::New();
    // The only cell uses point 1 twice, so the build drops it. The polys array must remain, empty,
    // because a null one would turn the surface into a point cloud.
    vtkIdType cell[3] = {0, 1, 1};
    region.polys->InsertNextCell(3, cell);
    region.buildRegionActor();
    EXPECT_EQ(region.polys->GetNumberOfCells(), 0);
    EXPECT_FALSE(region.isPointCloud());
    EXPECT_NE(region.actor, nullptr);
}

TEST(RegionRecord, CloudGetsOneVertexCellPerPointAndNoLighting)
{
    std::unique_ptr<Region> cloud(makeCloud(1000));
    cloud->buildRegionActor();
    EXPECT_EQ(cloud->polyData->GetNumberOfVerts(), 1000);
    EXPECT_EQ(cloud->polyData->GetNumberOfPoints(), 1000);
    vtkProperty* property = cloud->actor->GetProperty();
    EXPECT_EQ(property->GetRepresentation(), VTK_POINTS);
    EXPECT_FLOAT_EQ(property->GetPointSize(), 4.0f);
    EXPECT_DOUBLE_EQ(property->GetAmbient(), 0.0);
    EXPECT_DOUBLE_EQ(property->GetSpecular(), 0.0);
}

TEST(RegionGroupRecord, FindRegionTakesTheLastOfEqualNames)
{
    RegionGroup group;
    auto* first = new Region;
    first->name = "wall";
    auto* second = new Region;
    second->name = "wall";
    auto* other = new Region;
    // The name differs only in case and comes last in the list, so a lookup that ignored case
    // would return it for "wall".
    other->name = "Wall";
    group.regions = {first, second, other};
    EXPECT_EQ(group.findRegion("wall"), second);
    EXPECT_EQ(group.findRegion("Wall"), other);
    EXPECT_EQ(group.findRegion("inlet"), nullptr);
}

TEST(RegionGroupRecord, AddVolumeAppendsWithoutLooking)
{
    // The volume lives on the stack, so the group must hold it by plain pointer and never delete
    // it.
    DeformVolume volume(2, 2, 2);
    RegionGroup group;
    group.regions = {new Region, new Region};
    group.addVolume(&volume);
    // Adding the same volume again puts a second equal pointer into each region: there is no check
    // for duplicates.
    group.addVolume(&volume);
    for (const Region* region : group.regions)
        EXPECT_EQ(region->volumes, std::vector<DeformVolume*>({&volume, &volume}));
}

TEST(RegionGroupRecord, DestroyingAGroupReleasesItsRegionsButNotTheirVolumes)
{
    DeformVolume volume(3, 2, 2);
    volume.name = "Volume 1";
    auto* group = new RegionGroup;
    group->regions.push_back(makeSquare(false));
    group->regions.back()->buildRegionActor();
    group->addVolume(&volume);
    // These references keep the points and the actor alive after the group is deleted, so that
    // their counts can still be read.
    vtkSmartPointer<vtkPoints> points = group->regions.back()->points;
    vtkSmartPointer<vtkActor> actor = group->regions.back()->actor;
    const int pointRefs = points->GetReferenceCount();
    const int actorRefs = actor->GetReferenceCount();
    delete group;
    // Only a drop is required, not an exact count, since other objects such as the poly data may
    // hold references to the points too.
    EXPECT_LT(points->GetReferenceCount(), pointRefs);
    EXPECT_LT(actor->GetReferenceCount(), actorRefs);
    // Reading the volume's fields after the delete checks that the group left it intact.
    EXPECT_EQ(volume.nu, 3);
    EXPECT_EQ(volume.name, "Volume 1");
}

TEST(RegionGroupRecord, PolygonalCopyOfCadGeometryKeepsNameColourAndTriangles)
{
    RegionGroup cad;
    cad.name = "Solid";
    // A bounded piece of the plane z = 0, running from 0 to 1 in both parameters, gives the group
    // a shape that is not null.
    cad.shape = BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face();
    Region* face = makeSquare(false);
    face->name = "surface1";
    // The CAD flag, the selection and the shape are set here because the copy must come out
    // without them, while name and colour carry over.
    face->isCadFace = true;
    face->selected = true;
    face->shape = cad.shape;
    const float color[3] = {0.5f, 0.25f, 0.125f};
    face->applyColor(color);
    face->buildRegionActor();
    cad.regions.push_back(face);

    std::unique_ptr<RegionGroup> copy(cad.createPolygonalCopy());
    EXPECT_EQ(copy->name, "Solid");
    EXPECT_TRUE(copy->shape.IsNull());
    EXPECT_FALSE(copy->deformed);
    ASSERT_EQ(copy->regions.size(), 1u);
    const Region* polygonal = copy->regions[0];
    EXPECT_EQ(polygonal->name, "surface1");
    EXPECT_FALSE(polygonal->isCadFace);
    EXPECT_TRUE(polygonal->shape.IsNull());
    EXPECT_FALSE(polygonal->selected);
    EXPECT_FLOAT_EQ(polygonal->color[1], 0.25f);
    // The copy has a points object of its own, so moving its points leaves the CAD face alone.
    EXPECT_NE(polygonal->points, face->points);
    ASSERT_EQ(polygonal->polys->GetNumberOfCells(), face->polys->GetNumberOfCells());
    // Both the point indices and the x and y coordinates must match cell by cell, so the copy may
    // not renumber or reorder anything.
    for (vtkIdType c = 0; c < face->polys->GetNumberOfCells(); ++c) {
        vtkIdType n1, n2;
        const vtkIdType *a, *b;
        face->polys->GetCellAtId(c, n1, a);
        polygonal->polys->GetCellAtId(c, n2, b);
        ASSERT_EQ(n1, n2);
        for (vtkIdType k = 0; k < n1; ++k) {
            EXPECT_EQ(a[k], b[k]);
            double p[3], q[3];
            face->points->GetPoint(a[k], p);
            polygonal->points->GetPoint(b[k], q);
            EXPECT_EQ(p[0], q[0]);
            EXPECT_EQ(p[1], q[1]);
        }
    }
    EXPECT_EQ(polygonal->gridPoints, nullptr);
    EXPECT_EQ(polygonal->edgeActor, nullptr);
}

using RegionActor = MainWindowTest;

TEST_F(RegionActor, RenderModeActionsShapeTheSurface)
{
    std::unique_ptr<Region> region(makeSquare(false));
    // Pointers to members let the table name actions of a window that exists only while the test
    // runs.
    const struct {
        QAction* MyApplication::*action;
        int representation;
        int interpolation;
        double opacity;
    } cases[] = {
        {&MyApplication::actionSmooth, VTK_SURFACE, VTK_GOURAUD, 1.0},
        {&MyApplication::actionFlat, VTK_SURFACE, VTK_FLAT, 1.0},
        {&MyApplication::actionTransparent, VTK_SURFACE, VTK_PHONG, 0.5},
        {&MyApplication::actionWireframe, VTK_WIREFRAME, VTK_GOURAUD, 1.0},
        {&MyApplication::actionSilhouette, VTK_WIREFRAME, VTK_GOURAUD, 1.0},
    };
    for (const auto& c : cases) {
        (window.get()->*c.action)->setChecked(true);
        // The same region is rebuilt in each pass. Since the wireframe row follows the transparent
        // one and expects opacity 1.0, it also shows that nothing carries over from the earlier
        // actor.
        region->buildRegionActor();
        vtkProperty* property = region->actor->GetProperty();
        EXPECT_EQ(property->GetRepresentation(), c.representation);
        EXPECT_EQ(property->GetInterpolation(), c.interpolation);
        EXPECT_DOUBLE_EQ(property->GetOpacity(), c.opacity);
    }
}

TEST_F(RegionActor, EdgeColourFollowsThePreferencesByKind)
{
    // Red and blue differ in components 0 and 2, so those two are enough to tell which preference
    // was used. Both are set before the actors are built.
    window->preferences->polyEdgeColor = QColor(255, 0, 0);
    window->preferences->nurbsEdgeColor = QColor(0, 0, 255);
    std::unique_ptr<Region> region(makeSquare(false));
    double edge[3];
    region->buildRegionActor();
    region->actor->GetProperty()->GetEdgeColor(edge);
    EXPECT_DOUBLE_EQ(edge[0], 1.0);
    EXPECT_DOUBLE_EQ(edge[2], 0.0);
    // Only the flag changes between the two builds, so the switch from red to blue edges comes
    // from it alone.
    region->isCadFace = true;
    region->buildRegionActor();
    region->actor->GetProperty()->GetEdgeColor(edge);
    EXPECT_DOUBLE_EQ(edge[0], 0.0);
    EXPECT_DOUBLE_EQ(edge[2], 1.0);
}

TEST_F(RegionActor, SelectedSurfaceIsDrawnYellowWithoutChangingItsColour)
{
    std::unique_ptr<Region> region(makeSquare(false));
    const float blue[3] = {0.0f, 0.0f, 1.0f};
    region->applyColor(blue);
    // The limits are wide because lighting alters the shade: yellow needs strong red and green
    // with little blue, and blue the reverse.
    auto isYellow = [](const QColor& c) { return c.red() > 150 && c.green() > 150 && c.blue() < 80; };
    auto isBlue = [](const QColor& c) { return c.blue() > 150 && c.red() < 80 && c.green() < 80; };

    region->buildRegionActor();
    QImage image = renderAlone(region->actor);
    // Finding no yellow before the selection proves that the yellow counted later comes from it.
    EXPECT_EQ(countWhere(image, isYellow), 0);
    EXPECT_GT(countWhere(image, isBlue), 1000);

    region->selected = true;
    // The selection reaches the screen through a new actor, so the region is built again after the
    // flag is set.
    region->buildRegionActor();
    image = renderAlone(region->actor);
    EXPECT_GT(countWhere(image, isYellow), 1000);
    // The stored colour must still be blue, so that the region can return to it when it is
    // deselected.
    EXPECT_EQ(region->color[2], 1.0f);
    EXPECT_EQ(region->color[0], 0.0f);
    // The renderer holds a reference to the actor, which is dropped here before the region is
    // destroyed.
    g_mainWidget->mainRenderer->RemoveAllViewProps();
}

TEST_F(RegionActor, CloudShowsItsPointColours)
{
    std::unique_ptr<Region> cloud(makeCloud(100));
    // One colour of three components for each point, inserted in the order of the points.
    auto colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colors->SetName("Colors");
    colors->SetNumberOfComponents(3);
    for (int i = 0; i < 100; ++i)
        colors->InsertNextTuple3(255, 0, 0);
    cloud->pointColors = colors;
    // The region's own colour is green, so red pixels with no green ones show that the point
    // colours take precedence over it.
    const float green[3] = {0.0f, 1.0f, 0.0f};
    cloud->applyColor(green);
    cloud->buildRegionActor();
    const QImage image = renderAlone(cloud->actor);
    auto isRed = [](const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    auto isGreen = [](const QColor& c) { return c.green() > 200 && c.red() < 60 && c.blue() < 60; };
    // The limit is lower than for the surfaces because 100 small points, one layer of makeCloud,
    // cover far fewer pixels than a filled square.
    EXPECT_GT(countWhere(image, isRed), 100);
    EXPECT_EQ(countWhere(image, isGreen), 0);
    g_mainWidget->mainRenderer->RemoveAllViewProps();
}

TEST_F(RegionActor, RebuildTakesTheOldActorOutOfTheRenderer)
{
    std::unique_ptr<Region> region(makeSquare(false));
    region->buildRegionActor();
    // Holding the old actor keeps its address from being reused, so the comparison with the new
    // actor and the renderer lookup below stay meaningful.
    vtkSmartPointer<vtkActor> old = region->actor;
    g_mainWidget->mainRenderer->AddActor(old);
    region->buildRegionActor();
    EXPECT_NE(region->actor, old);
    EXPECT_FALSE(g_mainWidget->mainRenderer->HasViewProp(old));
}
