/*
 * Keeps a tree of groups and ungrouped regions in step with the actors that show them in the main
 * 3D view. State flows two ways: rebuildTree and refreshActors carry the records to the tree and
 * the renderer, while selectionChanged copies the items' selection and check marks back into the
 * records and adjusts the actors. Items are matched to ungrouped regions by position, after one
 * top-level item per group, so code that changes the lists must rebuild the tree before the next
 * selection change. The buttons' bulk edits all pass through bulkChange.
 */
#include "regions/CadDocWidget.h"

#include "ui_CadDocFrame.h"

#include "app/MainWindowAccess.h"
#include "app/MyQVTKWidget.h"
#include "app/PreferencesDlg.h"
#include "modeling/ModelingToolsDlg.h"
#include "regions/CustomTesselationDlg.h"
#include "regions/DocumentTree.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "regions/RegionInfoDlg.h"
#include "regions/renameDlg.h"

#include <BRepBuilderAPI_Copy.hxx>
#include <BRep_Tool.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <QMenu>
#include <QRegExp>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImplicitFunction.h>
#include <vtkPoints.h>
#include <vtkPropCollection.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <iostream>
#include <unordered_set>
#include <vector>

namespace {


void showActor(vtkActor* actor, bool visible)
{
    if (actor)
        actor->SetVisibility(visible);
}

// Touches the actors only: region->visible keeps its value, so a region hidden because of its
// group comes back when the group is shown again.
void hideRegion(const Region* region)
{
    for (vtkActor* actor : {region->actor.Get(), region->gridActor.Get(), region->edgeActor.Get()})
        showActor(actor, false);
}

// Yellow while selected, else the region's own colour.
void colorActor(vtkActor* actor, const Region* region, bool highlighted)
{
    if (highlighted)
        actor->GetProperty()->SetColor(1, 1, 0);
    else
        actor->GetProperty()->SetColor(region->color[0], region->color[1], region->color[2]);
}

// Drops null actors, so that reinsertActors, which dereferences each one, can take the list as it
// is.
void appendActors(std::vector<vtkActor*>& list, std::initializer_list<vtkActor*> actors)
{
    for (vtkActor* actor : actors)
        if (actor)
            list.push_back(actor);
}

// Moves the actors to the end of the renderer's props, in order, as removing and adding each
// would, but in one pass: the renderer looks for every prop it is given or asked to drop among
// all of its props, which for the three actors of each of many faces grows with the square of
// the faces. An actor that was in the renderer already keeps its graphics resources.
void reinsertActors(vtkRenderer* renderer, const std::vector<vtkActor*>& actors)
{
    const std::unordered_set<vtkProp*> moved(actors.begin(), actors.end());
    std::unordered_set<vtkProp*> present;
    // These references keep a prop alive that only the renderer's collection holds; RemoveAllItems
    // would otherwise delete it before it is added back.
    std::vector<vtkSmartPointer<vtkProp>> kept;
    vtkPropCollection* props = renderer->GetViewProps();
    vtkCollectionSimpleIterator it;
    props->InitTraversal(it);
    // Walking in collection order keeps the other props in their order: with A, B, C, D in the
    // renderer and D, B to move, the result is A, C, D, B.
    while (vtkProp* prop = props->GetNextProp(it)) {
        if (moved.count(prop))
            present.insert(prop);
        else
            kept.emplace_back(prop);
    }
    props->RemoveAllItems();
    for (vtkProp* prop : kept)
        props->AddItem(prop);
    for (vtkActor* actor : actors) {
        // Filling the collection directly goes round the renderer's own method for adding props,
        // which would register it as a consumer, so actors new to it are registered here. The
        // collection does not look for duplicates either: an actor listed twice would be in it
        // twice.
        if (!present.count(actor))
            actor->AddConsumer(renderer);
        props->AddItem(actor);
    }
}

// While a plane is on, new and rebuilt CAD regions are clipped like the rest of the scene.
void clipSurfaceAndEdges(const Region* region)
{
    g_mainWidget->clipByViewPlanes(region->actor);
    g_mainWidget->clipByViewPlanes(region->edgeActor);
}

// Gives a null handle for anything but a face. The null test must come first, since asking a null
// shape for its type raises an exception. For a face with a location the surface may be a
// transformed copy, so callers compare its type and not the handle.
Handle(Geom_Surface) faceSurface(const TopoDS_Shape& shape)
{
    if (shape.IsNull() || shape.ShapeType() != TopAbs_FACE)
        return nullptr;
    return BRep_Tool::Surface(TopoDS::Face(shape));
}

// A face region's item tells its kind of surface by its text colour; other surfaces keep the default.
void colorBySurfaceType(QTreeWidgetItem* item, const TopoDS_Shape& shape)
{
    Handle(Geom_Surface) surface = faceSurface(shape);
    if (surface.IsNull())
        return;
    // A trimmed patch reports its own type, which is not in the table; its basis surface tells
    // whether it is a plane, a cylinder and so on.
    if (surface->DynamicType() == STANDARD_TYPE(Geom_RectangularTrimmedSurface))
        surface = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface)->BasisSurface();
    const Handle(Standard_Type)& type = surface->DynamicType();
    const struct {
        Handle(Standard_Type) type;
        Qt::GlobalColor color;
    } colors[] = {
        {STANDARD_TYPE(Geom_Plane), Qt::blue},
        {STANDARD_TYPE(Geom_CylindricalSurface), Qt::darkCyan},
        {STANDARD_TYPE(Geom_ConicalSurface), Qt::darkCyan},
        {STANDARD_TYPE(Geom_SphericalSurface), Qt::darkMagenta},
        {STANDARD_TYPE(Geom_ToroidalSurface), Qt::darkGreen},
        {STANDARD_TYPE(Geom_SurfaceOfRevolution), Qt::darkGray},
    };
    // Types must match exactly, as each class has one type descriptor. A kind not listed, such as
    // a B-spline or an extrusion, falls through and leaves the item's colour alone.
    for (const auto& entry : colors) {
        if (type == entry.type) {
            item->setForeground(0, QBrush(entry.color));
            return;
        }
    }
}

// Tests the face's surface as it is stored: unlike in colorBySurfaceType, a trimmed patch is not
// looked through to its basis.
bool onBSplineSurface(const Region* region)
{
    const Handle(Geom_Surface) surface = faceSurface(region->shape);
    return !surface.IsNull() && surface->DynamicType() == STANDARD_TYPE(Geom_BSplineSurface);
}

// A wire has no surface actor: its selection shows in the colours of its segments.
void colorWire(Region* region, bool selected)
{
    if (!region->edgeColors)
        return;
    const QColor faceEdge = preferences()->nurbsFaceEdgeColor;
    // The same yellow as in colorActor, in 0 to 255 because the segments' colours are bytes.
    const QColor color = selected ? QColor(255, 255, 0) : faceEdge;
    for (vtkIdType i = 0; i < region->edgeColors->GetNumberOfTuples(); ++i)
        region->edgeColors->SetTuple3(i, color.red(), color.green(), color.blue());
    // Setting tuples does not mark the array as changed; without this call the mapper could go on
    // drawing the old colours.
    region->edgeColors->Modified();
}

} // namespace

// The widgets exist only after setupUi, so everything that uses ui follows it. setupUi also
// connects slots named on_<object>_<signal> to their widgets, which is why most buttons have no
// connect here; renaming such a handler would cut it off without a compile error.
CadDocWidget::CadDocWidget()
    : QFrame(nullptr)
    , ui(std::make_unique<Ui::cadFrame>())
{
    ui->setupUi(this);
    QTreeWidget* tree = ui->regionTreeWidget;
    DocumentTree::prepareTree(tree);
    connect(tree, &QWidget::customContextMenuRequested, this, &CadDocWidget::ShowContextMenu);

    DocumentTree::styleToolButtons({
        {ui->trimSurfButton, ":/Karvello/images/invisible32.png", true},
        {ui->trimEdgesToolButton, ":/Karvello/images/edge32.png", true},
        {ui->polyEdgesToolButton, ":/Karvello/images/Net32.png", true},
        {ui->convert2PolyButton, ":/Karvello/images/rightArrow32.png", true},
        {ui->ModelingToolsButton, ":/Karvello/images/curve32.png", true},
        {ui->CustomTesselationButton, ":/Karvello/images/Diamond32.png", true},
        {ui->primitivesButton, ":/Karvello/images/shapes32.png", true},
        {ui->deleteButton, ":/Karvello/images/Trash16.png", false},
        {ui->colorButton, ":/Karvello/images/palette16.png", false},
        {ui->selectAllButton, ":/Karvello/images/check16.png", false},
        {ui->selectNoneButton, ":/Karvello/images/No16.png", false},
        {ui->reverseSelectionButton, ":/Karvello/images/reverse16.png", false},
        {ui->sewButton, ":/Karvello/images/merge16.png", false},
        {ui->visibleButton, ":/Karvello/images/eye.png", false},
        {ui->invisibleButton, ":/Karvello/images/eye-close.png", false},
    });
    for (QToolButton* toggle : {ui->trimSurfButton, ui->trimEdgesToolButton, ui->polyEdgesToolButton}) {
        toggle->setCheckable(true);
        toggle->setChecked(false);
    }

    connect(ui->convert2PolyButton, &QToolButton::clicked, this, &CadDocWidget::convert2PolyPressed);
    DocumentTree::connectItemSignals(tree, this);
    // Return in the search field runs the same search as the button.
    connect(ui->searchLineEdit, &QLineEdit::returnPressed, this, &CadDocWidget::on_searchButton_clicked);
}

// Defined here because destroying the unique_ptr needs the complete Ui::cadFrame.
CadDocWidget::~CadDocWidget() = default;

void CadDocWidget::bulkChange(const std::function<void(QTreeWidget* tree, int groupItems)>& change)
{
    DocumentTree::bulkChange(ui->regionTreeWidget, this, change);
}

// The item signals are off while the tree is filled: creating and colouring items would otherwise
// report changes, and selectionChanged would copy a half-filled tree back into the records. They
// must be connected again afterwards, or later clicks would have no effect.
void CadDocWidget::rebuildTree()
{
    QTreeWidget* tree = ui->regionTreeWidget;
    DocumentTree::disconnectItemSignals(tree, this);
    DocumentTree::fillTree(tree, groups, regions, [](QTreeWidgetItem* item, const Region* region) {
        colorBySurfaceType(item, region->shape);
    });
    DocumentTree::connectItemSignals(tree, this);
}

// Works from the records and the three toggle buttons alone, without reading the tree's items. It
// does not render, so the caller does that once all changes are made.
void CadDocWidget::refreshActors()
{
    vtkRenderer* renderer = g_mainWidget->mainRenderer;
    const bool surfaces = ui->trimSurfButton->isChecked();
    const bool faceEdges = ui->trimEdgesToolButton->isChecked();
    const bool polyEdges = ui->polyEdgesToolButton->isChecked();
    std::vector<vtkActor*> shown;
    for (RegionGroup* group : groups) {
        for (Region* region : group->regions) {
            // In a group a region without a surface actor is reported and skipped; among the
            // ungrouped regions below it may be a wire, drawn by its edge actor alone.
            if (!region->actor) {
                std::cerr << "no region actor " << region->name.toStdString() << "\n";
                continue;
            }
            if (region->controlPointActor)
                renderer->RemoveActor(region->controlPointActor);
            // These are the edges of the surface's own mesh cells, drawn by the surface actor; the
            // face's edges are a separate actor.
            region->actor->GetProperty()->SetEdgeVisibility(polyEdges);
            showActor(region->gridActor, surfaces);
            showActor(region->edgeActor, faceEdges && region->visible);
            clipSurfaceAndEdges(region);
            // A selected group highlights its regions without setting their own selected flags.
            colorActor(region->actor, region, region->selected || group->selected);
            // Comes after the toggles so that hiding wins: with the surface toggle on, the grid
            // actor of an invisible region is switched on above and off again here.
            if (region->visible && group->visible)
                region->actor->SetVisibility(true);
            else
                hideRegion(region);
            appendActors(shown, {region->actor, region->gridActor, region->edgeActor});
        }
    }
    for (Region* region : regions) {
        if (region->actor) {
            region->actor->GetProperty()->SetEdgeVisibility(polyEdges);
            showActor(region->gridActor, surfaces);
            showActor(region->edgeActor, faceEdges);
            clipSurfaceAndEdges(region);
            colorActor(region->actor, region, region->selected);
            if (region->visible)
                region->actor->SetVisibility(true);
            else
                hideRegion(region);
            appendActors(shown, {region->actor, region->gridActor, region->edgeActor});
        } else if (region->edgeActor) {
            // A wire's visibility follows its own flag and not the face edge toggle, since the
            // edge actor is all there is of it to see.
            g_mainWidget->clipByViewPlanes(region->edgeActor);
            colorActor(region->edgeActor, region, region->selected);
            region->edgeActor->SetVisibility(region->visible);
            shown.push_back(region->edgeActor);
        }
    }
    // The actors are collected over both loops and moved once, so the renderer's props are walked
    // a single time however many regions there are.
    reinsertActors(renderer, shown);
}

// Whichever item and column changed, the whole tree is read again.
void CadDocWidget::itemChanged(QTreeWidgetItem*, int)
{
    selectionChanged();
}

// A tree that lags behind the lists (appended to without a rebuild) ends the copy at the first
// record without an item: nothing after it changes and nothing is rendered.
void CadDocWidget::selectionChanged()
{
    QTreeWidget* tree = ui->regionTreeWidget;
    const bool surfaces = ui->trimSurfButton->isChecked();
    const bool faceEdges = ui->trimEdgesToolButton->isChecked();
    // For regions in groups the toggles only switch actors on here. One that is off leaves the
    // grid and edge actors as they stand, and hideRegion or refreshActors switches them off.
    auto show = [surfaces, faceEdges](Region* region, const RegionGroup* group) {
        if (!region->actor)
            return;
        colorActor(region->actor, region, region->selected || group->selected);
        if (region->visible && group->visible) {
            region->actor->SetVisibility(true);
            if (surfaces)
                showActor(region->gridActor, true);
            if (faceEdges)
                showActor(region->edgeActor, true);
        } else {
            hideRegion(region);
        }
    };
    if (!DocumentTree::copyGroupItems(tree, groups, show))
        return;
    // Counts down without going below zero: the test comes before the decrement, so an empty list
    // is skipped. With 2 groups and 3 regions the items asked for are 4, 3 and 2. As the last
    // comes first, a tree too short at its end stops the loop before an ungrouped region is
    // changed.
    for (size_t k = regions.size(); k-- > 0;) {
        Region* region = regions[k];
        QTreeWidgetItem* item = tree->topLevelItem(int(groups.size() + k));
        if (!item)
            return;
        if (region->actor) {
            region->selected = item->isSelected();
            colorActor(region->actor, region, region->selected);
            region->visible = DocumentTree::isChecked(item);
            if (region->visible) {
                region->actor->SetVisibility(true);
                showActor(region->gridActor, surfaces);
                showActor(region->edgeActor, faceEdges);
            } else {
                hideRegion(region);
            }
        } else if (region->edgeActor) {
            region->selected = item->isSelected();
            // The selection is written into the segment colours, as there is no surface actor to
            // turn yellow.
            colorWire(region, region->selected);
            region->visible = DocumentTree::isChecked(item);
            region->edgeActor->SetVisibility(region->visible);
        }
    }
    if (g_modelingToolsDlgActive && modelingToolsDlg)
        modelingToolsDlg->updatePartToolLabels();
    // Showing or hiding actors changes the extent of the scene; with the old range newly shown
    // ones could be cut off by the near or far plane.
    g_mainWidget->mainRenderer->ResetCameraClippingRange();
    renderView();
}

bool CadDocWidget::selectActorItem(vtkProp3D* prop)
{
    return DocumentTree::selectItemOfActor(ui->regionTreeWidget, groups, regions, prop);
}

void CadDocWidget::selectRegionsInArea(vtkImplicitFunction* frustum)
{
    bulkChange([this, frustum](QTreeWidget* tree, int) { DocumentTree::selectInArea(tree, groups, regions, frustum); });
}

// Looks up the records of the item under the pointer, then runs the menu and acts on the choice
// before returning. Where a region was found it takes precedence over the group. A click that
// finds neither record opens no menu.
void CadDocWidget::ShowContextMenu(const QPoint& pos)
{
    QTreeWidget* tree = ui->regionTreeWidget;
    QTreeWidgetItem* item = tree->itemAt(pos);
    DocumentTree::findRecords(tree, groups, regions, item, contextGroup, contextRegion);
    if (!contextGroup && !contextRegion)
        return;
    QMenu menu(this);
    QAction* renameAction = menu.addAction(tr("Rename"));
    QAction* infoAction = menu.addAction(tr("Information"));
    QAction* controlPointsAction = nullptr;
    QAction* copyWiresAction = nullptr;
    // The order of the tests matters: the region may be null for a group's item, and a null shape
    // has no type to ask for.
    const bool face = contextRegion && !contextRegion->shape.IsNull() && contextRegion->shape.ShapeType() == TopAbs_FACE;
    if (face) {
        if (onBSplineSurface(contextRegion))
            controlPointsAction = menu.addAction(contextRegion->controlPointActor ? tr("Hide control points")
                                                                                  : tr("Show control points"));
        copyWiresAction = menu.addAction(tr("Copy Wire(s)"));
    }
    // The position is in the coordinates of the tree's viewport, as itemAt expects; mapping it
    // from the tree itself would shift the menu by the header and frame.
    QAction* chosen = menu.exec(tree->viewport()->mapToGlobal(pos));
    // A dismissed menu gives null, and so do the actions that were not added. Without this return
    // the comparison with controlPointsAction would then match, and the region used there may be
    // null.
    if (!chosen)
        return;
    if (chosen == renameAction) {
        auto* dialog = new renameDlg(contextGroup, contextRegion ? &contextRegion->name : nullptr, item, this);
        dialog->exec();
    } else if (chosen == infoAction) {
        auto* info = contextRegion ? new RegionInfoDlg(contextRegion, this) : new RegionInfoDlg(contextGroup, this);
        info->show();
    } else if (chosen == controlPointsAction) {
        // Whether the region has a control point actor is the state that is toggled, the same test
        // that chose the menu text.
        g_mainWidget->showControlPoints(contextRegion, !contextRegion->controlPointActor);
        g_mainWidget->renderWindow()->Render();
    } else if (chosen == copyWiresAction) {
        copyWires(contextRegion);
    }
}

// Adds each wire of the face as an ungrouped region of its own. A face with one hole gives two,
// both named "Wire".
void CadDocWidget::copyWires(const Region* region)
{
    // The explorer combines the orientation of the shape it walks with that of its parts, so a
    // reversed face would hand out its wires reversed.
    const TopoDS_Shape face = region->shape.Oriented(TopAbs_FORWARD);
    for (TopExp_Explorer it(face, TopAbs_WIRE); it.More(); it.Next()) {
        // Copies the geometry but not the mesh, so the new wire shares no curves with the face.
        BRepBuilderAPI_Copy copy(it.Current(), Standard_True, Standard_False);
        auto* wire = new Region(copy.Shape());
        wire->name = "Wire";
        regions.push_back(wire);
    }
    // The list is now longer than the tree. Rebuilding first gives the new regions their items, so
    // that the positions selectionChanged relies on match again.
    rebuildTree();
    refreshActors();
    g_mainWidget->renderWindow()->Render();
}

void CadDocWidget::on_selectAllButton_clicked()
{
    bulkChange([](QTreeWidget* tree, int) { DocumentTree::selectAll(tree); });
}

void CadDocWidget::on_selectNoneButton_clicked()
{
    bulkChange([](QTreeWidget* tree, int) { DocumentTree::selectNone(tree); });
}

void CadDocWidget::on_reverseSelectionButton_clicked()
{
    bulkChange(DocumentTree::reverseSelection);
}

// Selects by a case-sensitive wildcard pattern, where * stands for any run of characters and ? for
// one. An empty text leaves the selection as it is.
void CadDocWidget::on_searchButton_clicked()
{
    const QString text = ui->searchLineEdit->text();
    if (text.isEmpty())
        return;
    const QRegExp pattern(text, Qt::CaseSensitive, QRegExp::Wildcard);
    bulkChange([&pattern](QTreeWidget* tree, int groupItems) { DocumentTree::selectMatching(tree, groupItems, pattern); });
}

void CadDocWidget::on_visibleButton_clicked()
{
    bulkChange(DocumentTree::checkSelected);
}

void CadDocWidget::on_invisibleButton_clicked()
{
    bulkChange(DocumentTree::uncheckSelected);
}

void CadDocWidget::on_CustomTesselationButton_clicked()
{
    // The dialog is made on first use and kept as a child of this widget. Its contents are set
    // anew on each click, so reopening it does not show those of an earlier shape.
    if (!customTesselationDlg)
        customTesselationDlg = new CustomTesselationDlg(this);
    customTesselationDlg->initFromFirstShape();
    customTesselationDlg->show();
}
