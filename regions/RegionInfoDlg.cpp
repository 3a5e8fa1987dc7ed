/*
 * Fills a dialog once, in its constructor, with facts read from a region or a group. The form is
 * set up first, then the texts start as those of a polygonal mesh and are overwritten when the
 * object carries a CAD shape of a kind treated here. Two helpers turn a face's surface and a
 * wire's edges into label texts. Nothing is written back to the region or group, and no pointer to
 * it is kept.
 */
#include "regions/RegionInfoDlg.h"

#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <BRepGProp.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_Curve.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Wire.hxx>
#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <iostream>

namespace {

QString surfaceTypeText(const TopoDS_Face& face)
{
    Handle(Geom_Surface) surface = BRep_Tool::Surface(face);
    if (surface.IsNull())
        return QString();
    // The tests below compare exact types, so a trimmed surface is first replaced by the one it is
    // cut from: a trimmed cylinder gives "Cylinder".
    if (surface->DynamicType() == STANDARD_TYPE(Geom_RectangularTrimmedSurface))
        surface = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface)->BasisSurface();
    const Handle(Standard_Type)& type = surface->DynamicType();
    if (type == STANDARD_TYPE(Geom_Plane))
        return "Plane";
    if (type == STANDARD_TYPE(Geom_CylindricalSurface))
        return "Cylinder";
    if (type == STANDARD_TYPE(Geom_ConicalSurface))
        return "Conic";
    if (type == STANDARD_TYPE(Geom_SphericalSurface))
        return "Sphere";
    if (type == STANDARD_TYPE(Geom_ToroidalSurface))
        return "Torus";
    if (type == STANDARD_TYPE(Geom_SurfaceOfRevolution))
        return "Surface of Revolution";
    std::cerr << "facetype = ";
    type->Print(std::cerr);
    std::cerr << std::endl;
    // Every type not matched above gets this text, an extruded surface as well as a B-spline; its
    // real type name goes to the error stream.
    return "Spline";
}

// Edges are counted as the explorer meets them, so a seam run both ways counts twice: the wire
// round a plain cylinder's side, two circles and the seam, gives 4.
QString edgeCountText(const TopoDS_Wire& wire)
{
    int count = 0;
    TopoDS_Edge edge;
    for (TopExp_Explorer explorer(wire, TopAbs_EDGE); explorer.More(); explorer.Next()) {
        edge = TopoDS::Edge(explorer.Current());
        ++count;
    }
    if (count != 1)
        return QString::number(count);
    QString text = "1";
    if (edge.Closed())
        text = "1 (closed)";
    Standard_Real first = 0.0;
    Standard_Real last = 0.0;
    Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    // Tested last, so periodic wins over closed: a full circle reads "1 (periodic)".
    if (!curve.IsNull() && curve->IsPeriodic())
        text = "1 (periodic)";
    return text;
}

} // namespace

RegionInfoDlg::RegionInfoDlg(Region* region, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    ui.setupUi(this);
    if (!region)
        return;
    setWindowTitle(region->name);
    ui.regionTypeLabel->setText("Polygon");
    // For a CAD face these are the nodes and triangles of its mesh; a missing array counts as 0.
    ui.numNodesLabel->setText(QString::number(region->points ? region->points->GetNumberOfPoints() : 0));
    ui.numFacesLabel->setText(QString::number(region->polys ? region->polys->GetNumberOfCells() : 0));

    if (region->shape.IsNull())
        return;
    if (region->shape.ShapeType() == TopAbs_FACE) {
        ui.regionTypeLabel->setText("CAD");
        ui.surfaceTypeLabel->setText(surfaceTypeText(TopoDS::Face(region->shape)));
    } else if (region->shape.ShapeType() == TopAbs_WIRE) {
        const TopoDS_Wire& wire = TopoDS::Wire(region->shape);
        ui.regionTypeLabel->setText("Wire");
        GProp_GProps properties;
        BRepGProp::LinearProperties(wire, properties);
        ui.NumberOfNodesLabel->setText("Wire Length:");
        // The linear mass at unit density is the length, shown to six significant digits:
        // 1234.5678 reads 1234.57.
        ui.numNodesLabel->setText(QString::number(properties.Mass(), 'g', 6));
        ui.NumberOfFacesLabel->setText("Number of Edges:");
        ui.numFacesLabel->setText(edgeCountText(wire));
        ui.SurfaceAreaLabel->clear();
        ui.SurfaceTypeLabel->clear();
    }
}

RegionInfoDlg::RegionInfoDlg(RegionGroup* group, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    ui.setupUi(this);
    if (!group)
        return;
    setWindowTitle(group->name);
    ui.regionTypeLabel->setText("Polygon");
    if (group->shape.IsNull())
        return;
    switch (group->shape.ShapeType()) {
    case TopAbs_SOLID:
        ui.regionTypeLabel->setText("CAD Solid");
        break;
    case TopAbs_SHELL:
        ui.regionTypeLabel->setText("CAD Shell");
        break;
    default:
        // Other kinds show their enum value as a number: a compound, the first, reads "CAD 0".
        ui.regionTypeLabel->setText("CAD " + QString::number(group->shape.ShapeType()));
        break;
    }
}

RegionInfoDlg::~RegionInfoDlg() = default;

// Closing hides the window as for any dialog.
void RegionInfoDlg::closeEvent(QCloseEvent*)
{
}
