/*
 * Combines two selected CAD shapes and adds the result to the document as a new group, leaving the
 * operands there. The button handlers settle the operands and hand them to addBooleanResult, which
 * computes, appends, refreshes and renders, or shows an error. Fuse and intersect take the first
 * and the last selected item, while the cut depends on the order and takes the Part and the Tool
 * chosen on its page.
 */
#include "modeling/ModelingToolsDlg.h"

#include "app/MainWindowAccess.h"
#include "modeling/ModelingHelpers.h"
#include "regions/CadDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <Standard_Failure.hxx>

#include <memory>

TopoDS_Shape ModelingToolsDlg::combine(Boolean kind, const TopoDS_Shape& a, const TopoDS_Shape& b)
{
    try {
        std::unique_ptr<BRepAlgoAPI_BooleanOperation> operation;
        if (kind == Boolean::Fuse)
            operation = std::make_unique<BRepAlgoAPI_Fuse>(a, b);
        else if (kind == Boolean::Cut)
            operation = std::make_unique<BRepAlgoAPI_Cut>(a, b);
        else
            operation = std::make_unique<BRepAlgoAPI_Common>(a, b);
        // Errors can be reported by status as well as by exception; both end as a null shape, the
        // one sign of failure that callers test.
        if (!operation->IsDone() || operation->HasErrors())
            return TopoDS_Shape();
        return operation->Shape();
    } catch (const Standard_Failure&) {
        return TopoDS_Shape();
    }
}

bool ModelingToolsDlg::firstAndLastSelected(TopoDS_Shape& first, TopoDS_Shape& last)
{
    int selected = 0;
    // The first hit fills first and every later one overwrites last: with A, B and C selected the
    // result is A and C. With one item selected, last stays as it was and the function returns
    // false.
    auto consider = [&](bool isSelected, const TopoDS_Shape& shape) {
        if (!isSelected)
            return;
        (selected == 0 ? first : last) = shape;
        ++selected;
    };
    const CadDocWidget* cad = cadDocument();
    for (const RegionGroup* group : cad->groups)
        consider(group->selected, group->shape);
    for (const Region* region : cad->regions)
        consider(region->selected, region->shape);
    return selected >= 2;
}

void ModelingToolsDlg::addBooleanResult(Boolean kind, const TopoDS_Shape& a, const TopoDS_Shape& b,
                                        const QString& name)
{
    // Indexed by the enumerator's value, so the order must match that of Boolean: Cut is 1 and
    // gives "cut".
    const char* const operations[] = {"fuse", "cut", "intersection"};
    const QString operation = operations[static_cast<int>(kind)];
    const TopoDS_Shape result = combine(kind, a, b);
    if (result.IsNull()) {
        showErrorBox(QString("The %1 of the shapes failed.").arg(operation));
        return;
    }
    // An operation can succeed and still yield nothing, as the intersection of two solids that lie
    // apart does; such a shape is not null but has no face, and is reported as empty.
    if (!appendCadGroup(result, name)) {
        showErrorBox(QString("The %1 of the shapes is empty.").arg(operation));
        return;
    }
    refreshCadDocument();
    renderView();
}

void ModelingToolsDlg::combineFirstAndLast(Boolean kind, const QString& name, const QString& verb)
{
    TopoDS_Shape first, last;
    if (!firstAndLastSelected(first, last)) {
        showErrorBox(QString("Select two shapes to %1.").arg(verb));
        return;
    }
    addBooleanResult(kind, first, last, name);
}

void ModelingToolsDlg::on_fuseButton_clicked()
{
    combineFirstAndLast(Boolean::Fuse, "Fuse", "fuse");
}

void ModelingToolsDlg::on_subtractButton_clicked()
{
    // The shapes are taken afresh: items may have left the document since the labels were set.
    choosePartAndTool();
    if (g_partShape.IsNull()) {
        showErrorBox("Part not selected");
        return;
    }
    // A single selected item becomes the Part, so it is this test that catches a missing second
    // one.
    if (g_toolShape.IsNull()) {
        showErrorBox("Tool not selected");
        return;
    }
    addBooleanResult(Boolean::Cut, g_partShape, g_toolShape, "Cut");
}

void ModelingToolsDlg::on_intersectButton_clicked()
{
    combineFirstAndLast(Boolean::Common, "Intersection", "intersect");
}
