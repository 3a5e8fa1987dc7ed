#include "regions/CadDocWidget.h"

#include "ui_CadDocFrame.h"

#include "app/CommandGuard.h"
#include "app/MainWindowAccess.h"
#include "app/MyQVTKWidget.h"
#include "modeling/ModelingToolsDlg.h"
#include "modeling/PrimitivesDlg.h"
#include "platform/ShapeValidity.h"
#include "regions/CadImport.h"
#include "regions/DocumentTree.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepGProp.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepLib.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <Precision.hxx>
#include <ShapeAnalysis_Edge.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <QColorDialog>
#include <Standard_Failure.hxx>
#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <iostream>
#include <numeric>

namespace {

bool itemSelected(const QTreeWidgetItem* item)
{
    return item && item->isSelected();
}

void renderScene()
{
    g_mainWidget->renderWindow()->Render();
}

// Raises each edge's tolerance to how far its curves on the faces lie from its own curve. The
// sewing cuts an edge where another face's vertex lies on it and measures the pieces coarsely:
// on a part some thousand units across the pieces' curves lie farther off than their tolerance
// says, and the solid the shell bounds is not valid.
void coverCurveDeviations(const TopoDS_Shape& shape)
{
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    ShapeAnalysis_Edge analysis;
    for (int i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
        double deviation = 0.0;
        analysis.CheckSameParameter(edge, deviation);
        if (deviation > BRep_Tool::Tolerance(edge))
            BRep_Builder().UpdateEdge(edge, deviation);
    }
}

// The shell healed where the sewing left a face of it not valid: merged with a neighbour's edge,
// an edge of a narrow face may come to cross another edge of its wire, or lie, with the larger
// tolerance the merge gives it, too near one. The shell as it was when healing leaves it not valid.
TopoDS_Shape validShell(const TopoDS_Shape& shell)
{
    if (shapeValidity(shell).value_or(true))
        return shell;
    TopoDS_Shape healed = BRepBuilderAPI_Copy(shell).Shape();
    healShape(healed);
    if (healed.IsNull() || !shapeValidity(healed).value_or(false))
        return shell;
    return healed;
}

// The sewn shape with each of its shells valid where healing can make it so.
TopoDS_Shape withValidShells(const TopoDS_Shape& sewn)
{
    if (sewn.IsNull() || sewn.ShapeType() == TopAbs_SHELL)
        return sewn.IsNull() ? sewn : validShell(sewn);
    if (sewn.ShapeType() != TopAbs_COMPOUND)
        return sewn;
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (TopExp_Explorer shells(sewn, TopAbs_SHELL); shells.More(); shells.Next())
        builder.Add(compound, validShell(shells.Current()));
    for (TopExp_Explorer faces(sewn, TopAbs_FACE, TopAbs_SHELL); faces.More(); faces.Next())
        builder.Add(compound, faces.Current());
    return compound;
}

// A closed shell bounds a solid: it becomes one, oriented outward. An open shell, one whose
// solid would not be valid or whose check a stop ends, and any other shape stay as they are.
TopoDS_Shape solidOf(const TopoDS_Shape& shape)
{
    if (shape.ShapeType() != TopAbs_SHELL || !BRep_Tool::IsClosed(shape))
        return shape;
    BRepBuilderAPI_MakeSolid maker(TopoDS::Shell(shape));
    if (!maker.IsDone())
        return shape;
    TopoDS_Solid solid = maker.Solid();
    if (!BRepLib::OrientClosedSolid(solid) || !shapeValidity(solid).value_or(false))
        return shape;
    return solid;
}

double volumeOf(const TopoDS_Shape& solid)
{
    GProp_GProps properties;
    BRepGProp::VolumeProperties(solid, properties);
    return properties.Mass();
}

// A closed solid the stitching made, and the shells inside it that bound its cavities.
struct Body
{
    TopoDS_Solid solid;
    Bnd_Box box;
    double volume = 0.0;
    int depth = 0;
    std::vector<TopoDS_Shape> cavities;
};

// Whether the body holds the other wholly: the other's box lies in its box and a vertex of the
// other inside it. Shells that touch or cross are not nested.
bool encloses(const Body& outer, const Body& inner)
{
    if (outer.box.IsOut(inner.box.CornerMin()) || outer.box.IsOut(inner.box.CornerMax()))
        return false;
    TopExp_Explorer vertex(inner.solid, TopAbs_VERTEX);
    if (!vertex.More())
        return false;
    BRepClass3d_SolidClassifier classifier(outer.solid, BRep_Tool::Pnt(TopoDS::Vertex(vertex.Current())),
                                           Precision::Confusion());
    return classifier.State() == TopAbs_IN;
}

// The body's outer shell with each cavity's shell turned to face into the cavity; null when the
// checker finds that solid not valid.
TopoDS_Shape solidWithCavities(const Body& body)
{
    BRep_Builder builder;
    TopoDS_Solid solid;
    builder.MakeSolid(solid);
    for (TopoDS_Iterator shell(body.solid); shell.More(); shell.Next())
        builder.Add(solid, shell.Value());
    for (const TopoDS_Shape& cavity : body.cavities)
        for (TopoDS_Iterator shell(cavity); shell.More(); shell.Next())
            builder.Add(solid, shell.Value().Reversed());
    return shapeValidity(solid).value_or(false) ? TopoDS_Shape(solid) : TopoDS_Shape();
}

// The solids of the list with each solid that lies inside another, and not inside a cavity of
// it, taken into that one as a cavity: a body's closed inner shells become its inner shells, not
// solids of their own. A body inside a cavity stays a solid of its own. Where the solid with its
// cavities is not valid, its shells stay solids apart.
void takeInCavities(std::vector<TopoDS_Shape>& shapes)
{
    std::vector<Body> bodies;
    std::vector<size_t> places;
    for (size_t i = 0; i < shapes.size(); ++i) {
        if (shapes[i].ShapeType() != TopAbs_SOLID)
            continue;
        Body body;
        body.solid = TopoDS::Solid(shapes[i]);
        BRepBndLib::Add(body.solid, body.box);
        body.volume = volumeOf(body.solid);
        bodies.push_back(body);
        places.push_back(i);
    }
    if (bodies.size() < 2)
        return;
    std::vector<size_t> byVolume(bodies.size());
    std::iota(byVolume.begin(), byVolume.end(), size_t(0));
    std::stable_sort(byVolume.begin(), byVolume.end(),
                     [&](size_t a, size_t b) { return bodies[a].volume > bodies[b].volume; });
    // The container of each body is the smallest of the larger ones that holds it.
    std::vector<int> containers(bodies.size(), -1);
    for (size_t n = 1; n < byVolume.size(); ++n) {
        Body& inner = bodies[byVolume[n]];
        for (size_t m = n; m-- > 0;) {
            const Body& outer = bodies[byVolume[m]];
            if (encloses(outer, inner)) {
                containers[byVolume[n]] = int(byVolume[m]);
                inner.depth = outer.depth + 1;
                break;
            }
        }
    }
    std::vector<bool> taken(shapes.size(), false);
    for (size_t i = 0; i < bodies.size(); ++i) {
        if (bodies[i].depth % 2 == 1)
            bodies[size_t(containers[i])].cavities.push_back(bodies[i].solid);
    }
    for (size_t i = 0; i < bodies.size(); ++i) {
        if (bodies[i].cavities.empty())
            continue;
        const TopoDS_Shape solid = solidWithCavities(bodies[i]);
        if (solid.IsNull())
            continue;
        shapes[places[i]] = solid;
        for (size_t k = 0; k < bodies.size(); ++k) {
            if (containers[k] == int(i) && bodies[k].depth % 2 == 1)
                taken[places[k]] = true;
        }
    }
    for (size_t i = shapes.size(); i-- > 0;) {
        if (taken[i])
            shapes.erase(shapes.begin() + std::ptrdiff_t(i));
    }
}

// The sewn shape (a shell, a face, or a compound of shells and loose faces) with a solid for
// each closed body, its cavities inside it.
TopoDS_Shape withSolids(const TopoDS_Shape& sewn)
{
    if (sewn.IsNull() || sewn.ShapeType() != TopAbs_COMPOUND)
        return sewn.IsNull() ? sewn : solidOf(sewn);
    std::vector<TopoDS_Shape> shapes;
    for (TopExp_Explorer shells(sewn, TopAbs_SHELL); shells.More(); shells.Next())
        shapes.push_back(solidOf(shells.Current()));
    takeInCavities(shapes);
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (const TopoDS_Shape& shape : shapes)
        builder.Add(compound, shape);
    for (TopExp_Explorer faces(sewn, TopAbs_FACE, TopAbs_SHELL); faces.More(); faces.Next())
        builder.Add(compound, faces.Current());
    return compound;
}

void destroyGroup(RegionGroup* group)
{
    for (size_t j = group->regions.size(); j-- > 0;)
        DocumentTree::releaseRegion(group->regions[j]);
    delete group;
}

void destroyRegion(Region* region)
{
    DocumentTree::releaseRegion(region);
    delete region;
}

// Shows each actor the getter gives when the toggle is on and the region and its group are shown.
void showToggled(CadDocWidget* doc, bool on, const std::function<vtkActor*(Region*)>& actorOf)
{
    for (RegionGroup* group : doc->groups) {
        for (Region* region : group->regions) {
            if (vtkActor* actor = actorOf(region))
                actor->SetVisibility(on && region->visible && group->visible);
        }
    }
    for (Region* region : doc->regions) {
        if (vtkActor* actor = actorOf(region))
            actor->SetVisibility(on && region->visible);
    }
}

} // namespace

void CadDocWidget::on_deleteButton_clicked()
{
    QTreeWidget* tree = ui->regionTreeWidget;
    const size_t groupCount = groups.size();
    bool deleted = false;
    for (size_t i = groups.size(); i-- > 0;) {
        if (!itemSelected(tree->topLevelItem(int(i))))
            continue;
        if (contextGroup == groups[i])
            contextGroup = nullptr;
        destroyGroup(groups[i]);
        groups.erase(groups.begin() + i);
        deleted = true;
    }
    for (size_t k = regions.size(); k-- > 0;) {
        if (!itemSelected(tree->topLevelItem(int(groupCount + k))))
            continue;
        Region* region = regions[k];
        regions.erase(regions.begin() + k);
        destroyRegion(region);
        deleted = true;
    }
    if (!deleted)
        return;
    contextRegion = nullptr;
    rebuildTree();
    renderScene();
}

void CadDocWidget::on_colorButton_clicked()
{
    const QColor color = QColorDialog::getColor(Qt::white, nullptr, QString());
    if (!color.isValid())
        return;
    DocumentTree::paintSelected(ui->regionTreeWidget, groups, regions, color);
}

// The shapes are sewn before any record goes, so a failed sewing leaves the document as it was.
void CadDocWidget::on_sewButton_clicked()
{
    QTreeWidget* tree = ui->regionTreeWidget;
    std::vector<size_t> takenGroups;
    std::vector<size_t> takenRegions;
    for (size_t i = groups.size(); i-- > 0;) {
        const RegionGroup* group = groups[i];
        if (group->selected
            || std::any_of(group->regions.begin(), group->regions.end(), [](const Region* r) { return r->selected; }))
            takenGroups.push_back(i);
    }
    for (size_t k = regions.size(); k-- > 0;) {
        if (itemSelected(tree->topLevelItem(int(groups.size() + k))))
            takenRegions.push_back(k);
    }
    if (takenGroups.empty() && takenRegions.empty())
        return;

    const QString unstitched = "The selected shapes could not be stitched together.";
    TopoDS_Shape sewn;
    const auto sew = [&] {
        try {
            BRepBuilderAPI_Sewing sewing(1e-6, Standard_True, Standard_True, Standard_True, Standard_False);
            for (size_t i : takenGroups)
                sewing.Add(groups[i]->shape);
            for (size_t k : takenRegions)
                sewing.Add(regions[k]->shape);
            sewing.Perform();
            coverCurveDeviations(sewing.SewedShape());
            sewn = withSolids(withValidShells(sewing.SewedShape()));
        } catch (const Standard_Failure& failure) {
            std::cerr << "Sewing failed: " << failure.GetMessageString() << "\n";
        }
        if (sewn.IsNull())
            showErrorBox(unstitched);
        return !sewn.IsNull();
    };
    if (!guardedCommand(sew, unstitched))
        return;
    // The new records are made before the sewn ones go: memory that runs out on the way takes
    // the new ones away again and leaves the document as it was.
    const size_t groupCount = groups.size();
    const size_t regionCount = regions.size();
    const bool split = guardedCommand(
        [&] {
            try {
                splitShapeIntoRegions(sewn);
            } catch (...) {
                for (size_t i = groups.size(); i-- > groupCount;) {
                    destroyGroup(groups[i]);
                    groups.erase(groups.begin() + std::ptrdiff_t(i));
                }
                for (size_t k = regions.size(); k-- > regionCount;) {
                    destroyRegion(regions[k]);
                    regions.erase(regions.begin() + std::ptrdiff_t(k));
                }
                throw;
            }
            return true;
        },
        unstitched);
    if (split) {
        for (size_t i : takenGroups) {
            destroyGroup(groups[i]);
            groups.erase(groups.begin() + std::ptrdiff_t(i));
        }
        for (size_t k : takenRegions) {
            destroyRegion(regions[k]);
            regions.erase(regions.begin() + std::ptrdiff_t(k));
        }
        contextGroup = nullptr;
        contextRegion = nullptr;
    }
    refreshActors();
    rebuildTree();
    renderScene();
}

void CadDocWidget::convert2PolyPressed()
{
    PolyDocWidget* polyDoc = polyDocument();
    QTreeWidget* tree = ui->regionTreeWidget;
    bool copied = false;
    for (size_t i = 0; i < groups.size(); ++i) {
        QTreeWidgetItem* groupItem = tree->topLevelItem(int(i));
        if (!groupItem)
            continue;
        if (groupItem->isSelected()) {
            polyDoc->groups.push_back(groups[i]->createPolygonalCopy());
            copied = true;
            continue;
        }
        for (size_t j = 0; j < groups[i]->regions.size(); ++j) {
            if (itemSelected(groupItem->child(int(j)))) {
                polyDoc->regions.push_back(groups[i]->regions[j]->createPolygonalCopy());
                copied = true;
            }
        }
    }
    for (size_t k = 0; k < regions.size(); ++k) {
        if (regions[k]->actor && itemSelected(tree->topLevelItem(int(groups.size() + k)))) {
            polyDoc->regions.push_back(regions[k]->createPolygonalCopy());
            copied = true;
        }
    }
    if (!copied)
        return;
    polyDoc->rebuildTree();
    polyDoc->refreshActors();
    renderScene();
}

void CadDocWidget::on_trimSurfButton_clicked()
{
    showToggled(this, ui->trimSurfButton->isChecked(), [](Region* region) { return region->gridActor.Get(); });
    DocumentTree::styleToggle(ui->trimSurfButton);
    renderScene();
}

// Wires have edges but no surface actor: their display is left alone.
void CadDocWidget::on_trimEdgesToolButton_clicked()
{
    showToggled(this, ui->trimEdgesToolButton->isChecked(),
                [](Region* region) { return region->actor ? region->edgeActor.Get() : nullptr; });
    DocumentTree::styleToggle(ui->trimEdgesToolButton);
    renderScene();
}

void CadDocWidget::on_polyEdgesToolButton_clicked()
{
    DocumentTree::showCellEdges(groups, regions, ui->polyEdgesToolButton->isChecked());
    DocumentTree::styleToggle(ui->polyEdgesToolButton);
    renderScene();
}

void CadDocWidget::on_ModelingToolsButton_clicked()
{
    if (!modelingToolsDlg)
        modelingToolsDlg = new ModelingToolsDlg(this);
    modelingToolsDlg->activate();
    modelingToolsDlg->show();
}

void CadDocWidget::on_primitivesButton_clicked()
{
    if (!primitivesDlg)
        primitivesDlg = new PrimitivesDlg(this);
    primitivesDlg->activate();
    primitivesDlg->show();
}
