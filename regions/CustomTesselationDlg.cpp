/*
 * Meshes the CAD faces of the document again with sizes typed by the user. The edits start from
 * the mesher's own values for the first shape; Apply reads them back, checks and limits them,
 * drops the old triangulations, tessellates the chosen shapes and lets each region take the new
 * triangulation of its face. A chosen group is tessellated as one shape, while loose regions and
 * single regions of a group are done one by one.
 */
#include "regions/CustomTesselationDlg.h"

#include "app/MainWindowAccess.h"
#include "app/MyQVTKWidget.h"
#include "platform/CadMesher.h"
#include "regions/CadDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "volumes/DeformVolumeBinding.h"

#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <QApplication>
#include <QCloseEvent>
#include <TopoDS.hxx>
#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

namespace {

// The edits take plain text: anything that is not a number reads as 0.
double numberIn(const QLineEdit* edit)
{
    // The value passes through single precision, so 0.08 arrives as about 0.07999999821.
    return double(edit->text().toFloat());
}

QString shown(double value)
{
    // Six significant digits: 0.123456789 is shown as 0.123457, and applying the untouched edits
    // meshes with the rounded value.
    return QString::number(value, 'g', 6);
}

void removeSurfaceActor(const Region* region)
{
    if (region->actor)
        g_mainWidget->mainRenderer->RemoveActor(region->actor);
}

} // namespace

CustomTesselationDlg::CustomTesselationDlg(QWidget* parent, Qt::WindowFlags f)
    : QDialog(parent, f)
{
    ui.setupUi(this);
    ui.allRegionsRadioButton->setChecked(true);
}

void CustomTesselationDlg::initFromFirstShape()
{
    // The first group goes before the first loose region; with neither, the edits stay as they
    // are.
    const CadDocWidget* cadDoc = cadDocument();
    TopoDS_Shape shape;
    if (!cadDoc->groups.empty())
        shape = cadDoc->groups.front()->shape;
    else if (!cadDoc->regions.empty())
        shape = cadDoc->regions.front()->shape;
    else
        return;
    const CadMeshParameters parameters = CadMesher::programParameters(shape);
    ui.minEdit->setText(shown(parameters.minSize));
    ui.maxEdit->setText(shown(parameters.maxSize));
    ui.deflectionEdit->setText(shown(parameters.deflection));
    // The angle starts at 0.08 whatever the shape, unlike the three sizes above.
    ui.deviationEdit->setText("0.08");
}

void CustomTesselationDlg::on_applyButton_clicked()
{
    CadMeshParameters parameters;
    parameters.minSize = numberIn(ui.minEdit);
    parameters.maxSize = numberIn(ui.maxEdit);
    parameters.deflection = numberIn(ui.deflectionEdit);
    parameters.angle = numberIn(ui.deviationEdit);
    // The mesher cannot finish with no lower bound on the element size or the angle.
    if (parameters.minSize <= 0.0 || parameters.angle <= 0.0) {
        showErrorBox(tr("The minimum element size and the deviation angle must be greater than 0."));
        return;
    }
    // The test above is on the typed values; the mesher gets the limited ones, and the edits are
    // not rewritten.
    parameters = CadMesher::limited(parameters);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    CadDocWidget* cadDoc = cadDocument();
    const bool all = ui.allRegionsRadioButton->isChecked();
    for (RegionGroup* group : cadDoc->groups) {
        // The old triangulation goes first, so that what reCreateActor finds afterwards comes from
        // this run.
        BRepTools::Clean(group->shape);
        if (all || group->selected) {
            for (const Region* region : group->regions)
                removeSurfaceActor(region);
            if (CadMesher::tessellate(group->shape, parameters))
                for (Region* region : group->regions)
                    reCreateActor(region);
            // The whole group is done, so the selection of its single regions no longer matters.
            continue;
        }
        for (Region* region : group->regions) {
            if (!region->selected)
                continue;
            removeSurfaceActor(region);
            if (CadMesher::tessellate(region->shape, parameters))
                reCreateActor(region);
        }
    }
    for (Region* region : cadDoc->regions) {
        BRepTools::Clean(region->shape);
        if (!all && !region->selected)
            continue;
        removeSurfaceActor(region);
        if (CadMesher::tessellate(region->shape, parameters))
            reCreateActor(region);
    }
    cadDoc->refreshActors();
    g_mainWidget->renderWindow()->Render();
    QApplication::restoreOverrideCursor();
}

// The grid and the edges stay; the face keeps its new triangulation.
void CustomTesselationDlg::reCreateActor(Region* region)
{
    // The null test must come first, since asking a null shape for its type raises an exception.
    if (region->shape.IsNull() || region->shape.ShapeType() != TopAbs_FACE)
        return;
    // The call needs a location to fill in; only whether a triangulation exists matters here.
    TopLoc_Location location;
    if (BRep_Tool::Triangulation(TopoDS::Face(region->shape), location).IsNull())
        return;
    // Frozen volumes hold numbers of the points about to be replaced.
    unbindFromVolumes(region);
    region->takeFaceTriangulation();
}

// Closing the window ends the dialog as accepted, just as the Close button does.
void CustomTesselationDlg::closeEvent(QCloseEvent* event)
{
    event->accept();
    accept();
}

void CustomTesselationDlg::on_closeButton_clicked()
{
    accept();
}
