/*
 * Exercises the CAD document dock through its tree, its buttons and the main renderer. A test
 * pushes groups and regions into the document, calls rebuildTree to make their items and
 * refreshActors to put their actors into the view. It then selects or checks items, or calls a
 * button's slot, and compares item states, record flags and actors. In the tree the groups come
 * first and the loose regions follow, so with one group top(1) is the first loose region.
 */
#include "support/MainWindowTest.h"
#include "support/MenuAnswer.h"

#include "ui_CadDocFrame.h"

#include "app/MyQVTKWidget.h"
#include "app/PreferencesDlg.h"
#include "regions/CadDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Builder.hxx>
#include <GC_MakeSegment.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <QMenu>
#include <QTreeWidget>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>
#include <vtkActor.h>
#include <vtkPlanes.h>
#include <vtkPoints.h>
#include <vtkPropCollection.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>

namespace {

// The shape must contain a face, as the explorer is read without asking More(). The colour test
// also relies on the first face of a cylinder or cone being its curved side, not a flat cap.
TopoDS_Face firstFaceOf(const TopoDS_Shape& shape)
{
    return TopoDS::Face(TopExp_Explorer(shape, TopAbs_FACE).Current());
}

// A plane is unbounded and cannot be converted as it is, so it is first trimmed to a 4 by 4
// square. The result is flat but has the B-spline type.
Handle(Geom_BSplineSurface) bsplineSquare()
{
    return GeomConvert::SurfaceToBSplineSurface(new Geom_RectangularTrimmedSurface(new Geom_Plane(gp::XOY()), 0.0, 4.0, 0.0, 4.0));
}

// A face record on a surface, without tessellation: enough for the tree.
Region* faceOn(const Handle(Geom_Surface)& surface)
{
    auto* region = new Region;
    TopoDS_Face face;
    // This overload gives the face a surface but no boundary wires.
    BRep_Builder().MakeFace(face, surface, 1e-7);
    region->shape = face;
    region->name = "face";
    return region;
}

// An open wire of two unit edges that meet at a right angle in (1, 0, 9).
Region* wireRegion()
{
    BRepBuilderAPI_MakeWire wire(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 9), gp_Pnt(1, 0, 9)).Edge(),
                                 BRepBuilderAPI_MakeEdge(gp_Pnt(1, 0, 9), gp_Pnt(1, 1, 9)).Edge());
    auto* region = new Region(wire.Wire());
    region->name = "Wire";
    return region;
}

bool isYellow(vtkActor* actor)
{
    double color[3];
    actor->GetProperty()->GetColor(color);
    return color[0] == 1.0 && color[1] == 1.0 && color[2] == 0.0;
}

// Wires are coloured per segment through this array, not through the actor's property, so isYellow
// cannot be used for them. The components run from 0 to 255.
QColor firstSegmentColor(const Region* region)
{
    double rgb[3];
    region->edgeColors->GetTuple(0, rgb);
    return QColor(int(rgb[0]), int(rgb[1]), int(rgb[2]));
}

class CadDocTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because window is read right after it.
        MainWindowTest::SetUp();
        doc = window->cadDoc;
        tree = doc->ui->regionTreeWidget;
    }

    // Group "Solid" (a box, surface1..surface6), then a loose planar "Face" and a loose "Wire".
    void fillDocument()
    {
        // Everything is appended, so regions a test pushed beforehand stay in front of "Face" and
        // "Wire" and shift their indices. In an empty document the items are top(0) for the group,
        // top(1) for the face and top(2) for the wire.
        auto* group = new RegionGroup(BRepPrimAPI_MakeBox(10, 10, 10).Shape());
        group->name = "Solid";
        doc->groups.push_back(group);
        auto* face = new Region(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 20), gp::DZ()), 0, 2, 0, 2).Face());
        face->name = "Face";
        doc->regions.push_back(face);
        doc->regions.push_back(wireRegion());
        doc->rebuildTree();
        doc->refreshActors();
    }

    RegionGroup* group() { return doc->groups[0]; }
    Region* grouped(int j) { return doc->groups[0]->regions[j]; }
    QTreeWidgetItem* top(int i) { return tree->topLevelItem(i); }
    bool inRenderer(vtkActor* actor) { return g_mainWidget->mainRenderer->GetActors()->IsItemPresent(actor) != 0; }
    std::function<void()> menuAt(QTreeWidgetItem* item)
    {
        // The call is handed over unrun so that runWithMenu can start it and answer the menu it
        // opens. The item's rectangle is looked up only then, so the item must still be in the
        // tree.
        return [this, item] { doc->ShowContextMenu(tree->visualItemRect(item).center()); };
    }

    CadDocWidget* doc = nullptr;
    QTreeWidget* tree = nullptr;
};

} // namespace

TEST_F(CadDocTest, FormCarriesItsButtonsAndTree)
{
    EXPECT_EQ(doc->objectName(), "cadFrame");
    EXPECT_EQ(tree->columnCount(), 1);
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::MultiSelection);
    // With this policy Qt emits customContextMenuRequested instead of handling the menu event in
    // the widget. The menu tests below call ShowContextMenu directly and would not notice a change
    // here.
    EXPECT_EQ(tree->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_TRUE(tree->isHeaderHidden());
    EXPECT_EQ(doc->ui->CustomTesselationButton->toolTip(), "Customize Tesselation");
    for (QToolButton* toggle : {doc->ui->trimSurfButton, doc->ui->trimEdgesToolButton, doc->ui->polyEdgesToolButton}) {
        EXPECT_TRUE(toggle->isCheckable());
        EXPECT_FALSE(toggle->isChecked());
        EXPECT_FALSE(toggle->icon().isNull());
    }
    EXPECT_EQ(doc->maximumWidth(), 276);
}

TEST_F(CadDocTest, TreeColoursFaceItemsBySurfaceType)
{
    const struct {
        TopoDS_Shape solid;
        QColor color;
    } cases[] = {
        {BRepPrimAPI_MakeBox(1, 1, 1).Shape(), Qt::blue},
        {BRepPrimAPI_MakeCylinder(1, 2).Shape(), Qt::darkCyan},
        {BRepPrimAPI_MakeCone(1, 0.5, 2).Shape(), Qt::darkCyan},
        {BRepPrimAPI_MakeSphere(1).Shape(), Qt::darkMagenta},
        {BRepPrimAPI_MakeTorus(3, 1).Shape(), Qt::darkGreen},
    };
    // A fresh item supplies the default brush, so "no colour set" can be told from a colour that
    // merely looks the same.
    const QBrush none = QTreeWidgetItem().foreground(0);
    for (const auto& c : cases) {
        auto* region = new Region;
        region->shape = firstFaceOf(c.solid);
        doc->regions.push_back(region);
    }
    // Turning this slanted segment about the z axis sweeps a cone, yet the expected colour is dark
    // grey, not the cone's dark cyan: the type of the surface decides, not its shape. The flat
    // B-spline on the next line keeps the default colour for the same reason.
    doc->regions.push_back(faceOn(new Geom_SurfaceOfRevolution(GC_MakeSegment(gp_Pnt(1, 0, 0), gp_Pnt(2, 0, 1)).Value(),
                                                               gp_Ax1(gp::Origin(), gp::DZ()))));
    doc->regions.push_back(faceOn(bsplineSquare()));
    doc->regions.push_back(faceOn(new Geom_RectangularTrimmedSurface(new Geom_Plane(gp::XOY()), 0.0, 1.0, 0.0, 1.0)));
    doc->regions.push_back(wireRegion());
    auto* group = new RegionGroup;
    group->name = "Shell";
    doc->groups.push_back(group);
    doc->rebuildTree();

    // One group, five solids' faces and four further regions make ten items. The group was pushed
    // last but still takes index 0, so case i is found at 1 + i.
    ASSERT_EQ(tree->topLevelItemCount(), 10);
    EXPECT_EQ(top(0)->foreground(0), none) << "group items keep the default colour";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(top(1 + i)->foreground(0).color(), cases[i].color) << i;
    EXPECT_EQ(top(6)->foreground(0).color(), QColor(Qt::darkGray)) << "surface of revolution";
    EXPECT_EQ(top(7)->foreground(0), none) << "B-spline";
    EXPECT_EQ(top(8)->foreground(0).color(), QColor(Qt::blue)) << "a trimmed plane is unwrapped once";
    EXPECT_EQ(top(9)->foreground(0), none) << "wire";
}

// The rebuilt tree shows the records' selection, which the refresh colours yellow: what the
// tree shows selected is what the commands take.
TEST_F(CadDocTest, RebuiltTreeShowsTheSelectionThatRefreshColoursYellow)
{
    fillDocument();
    // The flags are set on the records and not on the items, so the rebuild has to carry them into
    // the tree.
    doc->regions[0]->selected = true;
    group()->visible = false;
    doc->rebuildTree();
    EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>({top(1)}));
    EXPECT_EQ(top(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(top(0)->childCount(), 6);
    EXPECT_EQ(top(0)->child(5)->text(0), "surface6");
    doc->refreshActors();
    EXPECT_TRUE(isYellow(doc->regions[0]->actor));
    EXPECT_FALSE(grouped(0)->actor->GetVisibility()) << "hidden with its group";
    // Hiding only turns the actor's visibility off; the actor itself stays in the renderer.
    EXPECT_TRUE(inRenderer(grouped(0)->actor));
    EXPECT_TRUE(inRenderer(grouped(0)->gridActor));
    EXPECT_TRUE(inRenderer(doc->regions[1]->edgeActor));
}

TEST_F(CadDocTest, GroupSelectionAndVisibilityReachEveryRegion)
{
    fillDocument();
    top(0)->setSelected(true);
    EXPECT_TRUE(group()->selected);
    for (Region* region : group()->regions)
        EXPECT_TRUE(isYellow(region->actor));
    // Selecting a group marks the group's own record and recolours its regions, but the child
    // items are not selected with it.
    EXPECT_FALSE(top(0)->child(0)->isSelected());

    top(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(group()->visible);
    EXPECT_FALSE(grouped(2)->actor->GetVisibility());
    // The group's check and its children's checks are kept apart. The child stays checked while
    // its group is hidden, so checking the group again brings the region back without any further
    // step.
    EXPECT_EQ(top(0)->child(2)->checkState(0), Qt::Checked);
    top(0)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(grouped(2)->actor->GetVisibility());

    doc->on_selectNoneButton_clicked();
    doc->on_selectAllButton_clicked();
    EXPECT_EQ(tree->selectedItems().size(), 3) << "the group item and the two loose items";
    // All three top-level items are selected at this point, so the reversal clears them. The six
    // children were unselected, and a plain flip of every item would have selected them.
    doc->on_reverseSelectionButton_clicked();
    EXPECT_TRUE(tree->selectedItems().isEmpty()) << "a selected group's children stay unselected";
}

TEST_F(CadDocTest, VisibleAndInvisibleFollowTheSelection)
{
    fillDocument();
    auto* other = new RegionGroup(BRepPrimAPI_MakeBox(gp_Pnt(20, 0, 0), 1, 1, 1).Shape());
    other->name = "Solid";
    other->visible = false;
    doc->groups.push_back(other);
    doc->rebuildTree();
    // The first group is hidden while one of its children, surface2, is selected. This is the case
    // in which showing the group must not bring back the other five regions.
    top(0)->setCheckState(0, Qt::Unchecked);
    top(0)->child(1)->setSelected(true);

    doc->on_visibleButton_clicked();
    EXPECT_EQ(top(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(top(1)->checkState(0), Qt::Checked) << "every group item is checked";
    EXPECT_EQ(top(0)->child(1)->checkState(0), Qt::Checked);
    // The unselected children of the hidden group are unchecked before it shows again. Without
    // that, checking the group would reveal them all, as their own checks were still on.
    EXPECT_EQ(top(0)->child(0)->checkState(0), Qt::Unchecked) << "only the selected region of a hidden group shows";
    EXPECT_FALSE(grouped(0)->actor->GetVisibility());
    EXPECT_TRUE(grouped(1)->actor->GetVisibility());

    // Only the selected child is unchecked; its group stays checked, because the group's own item
    // is not selected.
    doc->on_invisibleButton_clicked();
    EXPECT_EQ(top(0)->child(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(top(0)->checkState(0), Qt::Checked);
    EXPECT_FALSE(grouped(1)->visible);
}

TEST_F(CadDocTest, SearchMatchesWholeGroupedAndLooseNamesWithWildcards)
{
    fillDocument();
    // "surface" finds nothing because the whole name must match, "Surface*" because case counts,
    // and "Solid" because group names are not searched. "F?ce" finds only the loose face, as ?
    // stands for one character.
    const struct {
        const char* text;
        int selected;
    } cases[] = {{"surface*", 6}, {"surface", 0}, {"Surface*", 0}, {"Solid", 0}, {"F?ce", 1}, {"", 0}};
    for (const auto& c : cases) {
        // Each count must come from its own search, so the matches of the row before are cleared
        // first.
        doc->on_selectNoneButton_clicked();
        doc->ui->searchLineEdit->setText(c.text);
        doc->on_searchButton_clicked();
        EXPECT_EQ(tree->selectedItems().size(), c.selected) << c.text;
    }
}

TEST_F(CadDocTest, SelectedWireShowsInYellowSegments)
{
    fillDocument();
    Region* wire = doc->regions[1];
    top(2)->setSelected(true);
    EXPECT_TRUE(wire->selected);
    EXPECT_EQ(firstSegmentColor(wire), QColor(255, 255, 0));
    top(2)->setSelected(false);
    // An unselected wire goes back to the edge colour from the preferences, so the test compares
    // with that setting rather than a fixed colour.
    EXPECT_EQ(firstSegmentColor(wire), window->preferences->nurbsFaceEdgeColor);
    top(2)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(wire->edgeActor->GetVisibility());
}

TEST_F(CadDocTest, PicksAndAreasOnlyAddToTheSelection)
{
    fillDocument();
    EXPECT_TRUE(doc->selectActorItem(grouped(3)->actor));
    EXPECT_TRUE(top(0)->child(3)->isSelected());
    EXPECT_TRUE(grouped(3)->selected);
    // The return value tells whether an item was found for the actor; for a wire's edge actor it
    // is false.
    EXPECT_FALSE(doc->selectActorItem(doc->regions[1]->edgeActor)) << "a wire is never picked here";

    // A box around everything: every visible face is inside, the wire never is.
    vtkNew<vtkPlanes> box;
    box->SetBounds(-100, 100, -100, 100, -100, 100);
    // The box also encloses this region, so only its being hidden can keep it out of the
    // selection.
    top(0)->child(4)->setCheckState(0, Qt::Unchecked);
    doc->selectRegionsInArea(box);
    // Child 3 comes from the pick above and must survive the area selection. Child 5 and the loose
    // face are added by the area itself.
    EXPECT_TRUE(top(0)->child(3)->isSelected());
    EXPECT_FALSE(top(0)->child(4)->isSelected());
    EXPECT_TRUE(top(0)->child(5)->isSelected());
    EXPECT_TRUE(top(1)->isSelected());
    EXPECT_FALSE(top(2)->isSelected());
}

TEST_F(CadDocTest, ContextMenuShowsAndHidesControlPointsOfBSplineFaces)
{
    auto* bspline = new Region(BRepBuilderAPI_MakeFace(bsplineSquare(), 1e-7).Face());
    bspline->name = "Face";
    // Pushed before fillDocument, the B-spline face becomes the first loose region: its item is
    // top(1), while the planar face moves to top(2) and the wire to top(3).
    doc->regions.push_back(bspline);
    fillDocument();
    QTreeWidgetItem* item = top(1);

    // runWithMenu returns the texts of the entries, and entries are chosen by an index from 0.
    // Index 2 is the control-point entry, which turns into "Hide control points" while they are
    // shown.
    EXPECT_EQ(runWithMenu(menuAt(item), [](QMenu* menu) { chooseMenuEntry(menu, 2); }),
              (QStringList{"Rename", "Information", "Show control points", "Copy Wire(s)"}));
    ASSERT_NE(bspline->controlPointActor, nullptr);
    EXPECT_TRUE(inRenderer(bspline->controlPointActor));
    EXPECT_EQ(runWithMenu(menuAt(item), [](QMenu* menu) { chooseMenuEntry(menu, 2); })[2], "Hide control points");
    // Hiding drops the actor altogether, so a null controlPointActor is what marks the points as
    // not shown.
    EXPECT_EQ(bspline->controlPointActor, nullptr);

    EXPECT_EQ(runWithMenu(menuAt(top(2)), [](QMenu* menu) { menu->close(); }),
              (QStringList{"Rename", "Information", "Copy Wire(s)"}))
        << "a planar face";
    EXPECT_EQ(runWithMenu(menuAt(top(3)), [](QMenu* menu) { menu->close(); }), (QStringList{"Rename", "Information"}))
        << "a wire";
    // The record the menu was opened on stays set after the menu closes. Opening it on a group
    // then clears contextRegion, so a region from an earlier menu is not left behind.
    EXPECT_EQ(doc->contextRegion, doc->regions[2]);
    runWithMenu(menuAt(top(0)), [](QMenu* menu) { menu->close(); });
    EXPECT_EQ(doc->contextGroup, group());
    EXPECT_EQ(doc->contextRegion, nullptr);

    // Grouped regions lose their control-point display at a refresh; loose ones keep it.
    grouped(0)->controlPointActor = vtkSmartPointer<vtkActor>::New();
    g_mainWidget->mainRenderer->AddActor(grouped(0)->controlPointActor);
    g_mainWidget->showControlPoints(bspline, true);
    // Only the loose region is checked after this refresh;
    // RefreshPutsEveryActorInOnceAfterTheOtherProps covers the grouped one.
    doc->refreshActors();
    EXPECT_TRUE(inRenderer(bspline->controlPointActor));
}

TEST_F(CadDocTest, CopyWiresAddsOneWireRegionPerWireOfTheFace)
{
    BRepBuilderAPI_MakeFace maker(gp_Pln(), -3, 3, -3, 3);
    // The circle is reversed so that it bounds a hole in the 6 by 6 square. The face then has two
    // wires, an outer one of four edges and an inner one of a single edge.
    maker.Add(TopoDS::Wire(BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(gp::XOY(), 1)).Edge()).Wire().Reversed()));
    auto* face = new Region(maker.Face());
    face->name = "Face";
    doc->regions.push_back(face);
    doc->rebuildTree();
    // A planar face has no control-point entry, so index 2 is "Copy Wire(s)" here.
    runWithMenu(menuAt(top(0)), [](QMenu* menu) { chooseMenuEntry(menu, 2); });
    ASSERT_EQ(doc->regions.size(), 3u);
    EXPECT_EQ(doc->regions[1]->name, "Wire");
    EXPECT_EQ(doc->regions[2]->name, "Wire");
    // Each edge is sampled with 50 points: the square's four edges give 200 and the circle's one
    // edge gives 50. The outer wire is added first.
    EXPECT_EQ(doc->regions[1]->edgePoints->GetNumberOfPoints(), 4 * 50);
    EXPECT_EQ(doc->regions[2]->edgePoints->GetNumberOfPoints(), 50);
    // The command updates the tree and the renderer itself; the test calls neither rebuildTree nor
    // refreshActors after it.
    EXPECT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_TRUE(inRenderer(doc->regions[2]->edgeActor));
    EXPECT_EQ(doc->regions[0], face);
}

TEST_F(CadDocTest, RefreshReportsGroupedRegionsWithoutActorAndGoesOn)
{
    fillDocument();
    auto* empty = new Region;
    empty->name = "blank";
    // The region without an actor goes in front of the others, so a refresh that stopped at it
    // would leave out the whole group. surface1 is now grouped(1).
    group()->regions.insert(group()->regions.begin(), empty);
    doc->rebuildTree();
    testing::internal::CaptureStderr();
    doc->refreshActors();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no region actor blank\n"), std::string::npos);
    EXPECT_TRUE(inRenderer(grouped(1)->actor));
    // Recolouring the selected group also has to pass over the record without an actor and reach
    // the regions behind it.
    top(0)->setSelected(true);
    EXPECT_TRUE(isYellow(grouped(1)->actor));
}

// The props of the renderer, in drawing order.
std::vector<vtkProp*> viewProps()
{
    std::vector<vtkProp*> props;
    vtkPropCollection* collection = g_mainWidget->mainRenderer->GetViewProps();
    // The position is kept in this local iterator and not in the collection, so the loop does not
    // disturb another traversal of the same props.
    vtkCollectionSimpleIterator it;
    collection->InitTraversal(it);
    while (vtkProp* prop = collection->GetNextProp(it))
        props.push_back(prop);
    return props;
}

TEST_F(CadDocTest, RefreshPutsEveryActorInOnceAfterTheOtherProps)
{
    auto other = vtkSmartPointer<vtkActor>::New();
    g_mainWidget->mainRenderer->AddActor(other);
    fillDocument();
    grouped(0)->controlPointActor = vtkSmartPointer<vtkActor>::New();
    g_mainWidget->mainRenderer->AddActor(grouped(0)->controlPointActor);
    // fillDocument has already refreshed once, so this list holds the CAD actors as well as the
    // extra prop and the control-point actor.
    const std::vector<vtkProp*> before = viewProps();
    std::vector<vtkProp*> cad;
    // The expected order is face, grid and edges for each region, groups before loose regions. A
    // wire has only its edge actor, so the list holds 6 * 3 + 3 + 1 = 22 actors.
    for (const Region* region : group()->regions)
        cad.insert(cad.end(), {region->actor, region->gridActor, region->edgeActor});
    cad.insert(cad.end(), {doc->regions[0]->actor, doc->regions[0]->gridActor, doc->regions[0]->edgeActor,
                           doc->regions[1]->edgeActor});
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "refreshed again" : "refreshed once");
        doc->refreshActors();
        const std::vector<vtkProp*> props = viewProps();
        ASSERT_GE(props.size(), cad.size());
        // The last 22 props must be exactly these in this order, so the CAD actors are drawn after
        // whatever else is in the view.
        EXPECT_EQ(std::vector<vtkProp*>(props.end() - long(cad.size()), props.end()), cad);
        // If the other prop had been lost, find would return the end, which lies behind the tail's
        // start, and the check would fail too.
        EXPECT_LT(std::find(props.begin(), props.end(), other.Get()), props.end() - long(cad.size()));
        // Only the control-point actor may go. The same size after both passes shows that
        // refreshing does not add an actor twice.
        EXPECT_EQ(props.size(), before.size() - 1) << "a grouped region's control points leave the renderer";
        EXPECT_FALSE(inRenderer(grouped(0)->controlPointActor));
    }
    // Being in the renderer's list is not enough: each prop must also have the renderer registered
    // as its consumer.
    for (vtkProp* prop : cad)
        EXPECT_TRUE(prop->IsConsumer(g_mainWidget->mainRenderer));
}

TEST_F(CadDocTest, SelectionStopsAtTheFirstRecordWithoutAnItem)
{
    fillDocument();
    auto* late = new Region(BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face());
    // The region is added without rebuildTree, so it has a record but no tree item.
    doc->regions.push_back(late);
    late->selected = true;
    // Selecting an item copies the tree's selection into the records, beginning with the last
    // loose region. That is the one without an item, so the copy ends there and the face's record
    // stays unselected although its item is selected. Call rebuildTree after adding records,
    // before the selection is used.
    top(1)->setSelected(true);
    EXPECT_TRUE(late->selected) << "not yet in the tree, so untouched";
    EXPECT_FALSE(doc->regions[0]->selected) << "loose regions are copied from the last, so the copy ended first";
}
