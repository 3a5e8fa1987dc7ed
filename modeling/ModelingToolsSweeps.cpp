/*
 * Builds prisms and revolutions from the selected CAD regions and draws the arrow that previews
 * the revolution axis. Each button handler reads and checks its fields, then passes a builder
 * function to sweepSelection, which applies it to one shape after another and makes a separate
 * group of each result. The returned flag tells the handler whether there is anything new to
 * render. The arrow reads the same fields as the revolution, so it shows the axis that would be
 * used.
 */
#include "modeling/ModelingToolsDlg.h"

#include "app/MainWindowAccess.h"
#include "app/MyQVTKWidget.h"
#include "modeling/ModelingHelpers.h"
#include "regions/ActorHelpers.h"
#include "regions/CadDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp.hxx>
#include <gp_Ax1.hxx>
#include <vtkActor.h>
#include <vtkArrowSource.h>
#include <vtkCamera.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// The shapes of the selected CAD regions: those of the groups, group by group, then the loose ones.
std::vector<TopoDS_Shape> selectedRegionShapes()
{
    // The selection flag of each region decides, also inside a group; that of the group itself is
    // not consulted.
    std::vector<TopoDS_Shape> shapes;
    const CadDocWidget* cad = cadDocument();
    for (const RegionGroup* group : cad->groups)
        for (const Region* region : group->regions)
            if (region->selected && !region->shape.IsNull())
                shapes.push_back(region->shape);
    for (const Region* region : cad->regions)
        if (region->selected && !region->shape.IsNull())
            shapes.push_back(region->shape);
    return shapes;
}

// Sweeps every selected CAD region into a group "newShape"; false when something was swept.
// The sweeps that fail are reported together.
bool sweepSelection(const std::function<TopoDS_Shape(const TopoDS_Shape&)>& sweep)
{
    // Collected in full beforehand, because appendCadGroup extends the list of groups that the
    // collection walks through.
    const std::vector<TopoDS_Shape> operands = selectedRegionShapes();
    if (operands.empty()) {
        showErrorBox("No wires or faces selected");
        return false;
    }
    int failed = 0;
    for (const TopoDS_Shape& operand : operands) {
        TopoDS_Shape swept;
        // Caught for each operand, so that one failure does not stop the rest.
        try {
            swept = sweep(operand);
        } catch (const Standard_Failure&) {
            swept.Nullify();
        }
        // A null shape and one without faces are both refused by appendCadGroup, so they count as
        // failures here.
        if (!appendCadGroup(swept, "newShape"))
            ++failed;
    }
    if (failed < static_cast<int>(operands.size()))
        refreshCadDocument();
    if (failed > 0)
        showErrorBox(QString("%1 of the %2 selected wires and faces could not be swept.")
                                   .arg(failed)
                                   .arg(operands.size()));
    // True once at least one operand was swept. With 1 failure among 3, the document is refreshed,
    // the message says "1 of the 3" and the result is true; with 3 failures there is no refresh
    // and the result is false.
    return failed < static_cast<int>(operands.size());
}

// True when the vector lies in the plane of one of the planar faces among the shapes.
bool inPlaneOfAPlanarFace(const std::vector<TopoDS_Shape>& shapes, const gp_Vec& vector)
{
    for (const TopoDS_Shape& shape : shapes) {
        // A wire has no faces, so it passes through this loop without effect.
        for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next()) {
            const BRepAdaptor_Surface surface(TopoDS::Face(it.Current()));
            if (surface.GetType() != GeomAbs_Plane)
                continue;
            const gp_Dir normal = surface.Plane().Axis().Direction();
            // The normal has length 1, so the product is the vector's length times the sine of its
            // angle to the plane; scaling the tolerance by the length makes the test independent
            // of it. For normal (0, 0, 1), the vector (3, 4, 0) gives 0 and lies in the plane,
            // while (0, 0, 5) gives 5 and does not.
            if (std::abs(gp_Vec(normal).Dot(vector)) <= Precision::Angular() * vector.Magnitude())
                return true;
        }
    }
    return false;
}

} // namespace

void ModelingToolsDlg::on_prismButton_clicked()
{
    const gp_Vec vector(fieldValue(ui.xVecEdit), fieldValue(ui.yVecEdit), fieldValue(ui.zVecEdit));
    // Fields that hold no number read as 0, so an empty form ends here.
    if (vector.Magnitude() <= gp::Resolution()) {
        showErrorBox("The prism vector has no length.");
        return;
    }
    // A planar face swept within its own plane encloses no volume.
    if (inPlaneOfAPlanarFace(selectedRegionShapes(), vector)) {
        showErrorBox("The prism vector lies in the plane of a selected face: the prism would have no volume.");
        return;
    }
    // The first true copies the base, so that the prism shares no topology with the selected
    // shape; the second lets simple surfaces such as planes and cylinders stand in for general
    // extrusions.
    if (sweepSelection([&](const TopoDS_Shape& s) { return builtShape(BRepPrimAPI_MakePrism(s, vector, true, true)); }))
        renderView();
}

void ModelingToolsDlg::on_revolveButton_clicked()
{
    const gp_Pnt point(fieldValue(ui.xRotPntEdit), fieldValue(ui.yRotPntEdit), fieldValue(ui.zRotPntEdit));
    const gp_Vec direction(fieldValue(ui.xRotVecEdit), fieldValue(ui.yRotVecEdit), fieldValue(ui.zRotVecEdit));
    // gp_Dir throws for a vector without length, and below it is built outside the try block of
    // sweepSelection.
    if (direction.Magnitude() <= gp::Resolution()) {
        showErrorBox("The axis direction has no length.");
        return;
    }
    const gp_Ax1 axis(point, gp_Dir(direction));
    // A full turn uses the builder without an angle, which closes the shape on itself. In single
    // precision 360 degrees would become about 6.2831855, slightly more than a whole turn.
    const bool full = ui.rotAngleSpinBox->value() == 360;
    const double angle = spinBoxAngle(ui.rotAngleSpinBox);
    const bool swept = sweepSelection([&](const TopoDS_Shape& s) {
        return full ? builtShape(BRepPrimAPI_MakeRevol(s, axis)) : builtShape(BRepPrimAPI_MakeRevol(s, axis, angle));
    });
    if (swept) {
        // The revolved shape can reach well in front of or behind what was visible, and would be
        // cut off by the old depth range.
        g_mainWidget->ResetCameraClippingRange();
        renderView();
    }
}

void ModelingToolsDlg::drawRotateVector()
{
    // The pointer is overwritten below; without this the previous arrow would stay in the overlay
    // with nothing left to remove it by.
    removeRotateVector();
    vtkNew<vtkArrowSource> arrow;
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(arrow->GetOutputPort());
    rotateVectorActor = vtkSmartPointer<vtkActor>::New();
    rotateVectorActor->SetMapper(mapper);
    // The arrow's size follows the zoom at the time of drawing: a camera distance of 200 gives
    // 0.05 * 200 = 10. Later zooming does not change it until the next redraw.
    const double distance = g_mainWidget->mainRenderer->GetActiveCamera()->GetDistance();
    const float point[3] = {static_cast<float>(fieldValue(ui.xRotPntEdit)), static_cast<float>(fieldValue(ui.yRotPntEdit)),
                            static_cast<float>(fieldValue(ui.zRotPntEdit))};
    const float direction[3] = {static_cast<float>(fieldValue(ui.xRotVecEdit)),
                                static_cast<float>(fieldValue(ui.yRotVecEdit)),
                                static_cast<float>(fieldValue(ui.zRotVecEdit))};
    rotateVectorActor->SetUserMatrix(arrowMatrixForVector(point, direction, static_cast<float>(0.05 * distance)));
    rotateVectorActor->GetProperty()->SetColor(0.0, 1.0, 0.5);
    applySurfaceLighting(rotateVectorActor);
    rotateVectorActor->GetProperty()->SetInterpolationToGouraud();
    g_mainWidget->overlayRenderer->AddActor(rotateVectorActor);
    g_mainWidget->ResetCameraClippingRange();
    renderView();
}
