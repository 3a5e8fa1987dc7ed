#include "regions/CadExport.h"

#include "app/MainWindowAccess.h"
#include "fitting/Poly2Nurbs.h"
#include "regions/CadDocWidget.h"
#include "regions/CadImport.h"
#include "regions/CadProgress.h"
#include "regions/FileReplacement.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_GCurve.hxx>
#include <BRep_ListIteratorOfListOfCurveRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_Tool.hxx>
#include <Geom2dConvert.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomConvert.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <Interface_Static.hxx>
#include <Message_ProgressScope.hxx>
#include <Precision.hxx>
#include <QFile>
#include <STEPControl_Writer.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include <algorithm>
#include <exception>
#include <iostream>
#include <vector>

namespace {

// Whether a curve cut to the range kept the range's parameters.
bool keepsParameters(double first, double last, double cutFirst, double cutLast)
{
    const double tolerance = 1e-12 * std::max({1.0, std::abs(first), std::abs(last)});
    return std::abs(cutFirst - first) <= tolerance && std::abs(cutLast - last) <= tolerance;
}

// The curve cut to the range with the same parameters; null where cutting changes them.
Handle(Geom_Curve) cutTo(const Handle(Geom_Curve)& curve, double first, double last)
{
    const Handle(Geom_Curve) cut = GeomConvert::CurveToBSplineCurve(new Geom_TrimmedCurve(curve, first, last));
    return keepsParameters(first, last, cut->FirstParameter(), cut->LastParameter()) ? cut : Handle(Geom_Curve)();
}

Handle(Geom2d_Curve) cutTo(const Handle(Geom2d_Curve)& curve, double first, double last)
{
    const Handle(Geom2d_Curve) cut = Geom2dConvert::CurveToBSplineCurve(new Geom2d_TrimmedCurve(curve, first, last));
    return keepsParameters(first, last, cut->FirstParameter(), cut->LastParameter()) ? cut : Handle(Geom2d_Curve)();
}

// The edge's curves cut to its range, when each of them can be.
void cutCurvesToTheEdge(const TopoDS_Edge& edge)
{
    struct Cut
    {
        Handle(BRep_GCurve) representation;
        Handle(Geom_Curve) curve;
        Handle(Geom2d_Curve) pcurve, pcurve2;
    };
    std::vector<Cut> cuts;
    const Handle(BRep_TEdge) tedge = Handle(BRep_TEdge)::DownCast(edge.TShape());
    for (BRep_ListIteratorOfListOfCurveRepresentation it(tedge->Curves()); it.More(); it.Next()) {
        const Handle(BRep_GCurve) representation = Handle(BRep_GCurve)::DownCast(it.Value());
        if (representation.IsNull())
            continue;
        const double first = representation->First(), last = representation->Last();
        Cut cut{representation, nullptr, nullptr, nullptr};
        if (representation->IsCurve3D() && !representation->Curve3D().IsNull()) {
            cut.curve = cutTo(representation->Curve3D(), first, last);
            if (cut.curve.IsNull())
                return;
        } else if (representation->IsCurveOnSurface()) {
            cut.pcurve = cutTo(representation->PCurve(), first, last);
            if (cut.pcurve.IsNull())
                return;
            if (representation->IsCurveOnClosedSurface()) {
                cut.pcurve2 = cutTo(representation->PCurve2(), first, last);
                if (cut.pcurve2.IsNull())
                    return;
            }
        }
        cuts.push_back(cut);
    }
    for (const Cut& cut : cuts) {
        if (!cut.curve.IsNull())
            cut.representation->Curve3D(cut.curve);
        if (!cut.pcurve.IsNull())
            cut.representation->PCurve(cut.pcurve);
        if (!cut.pcurve2.IsNull())
            cut.representation->PCurve2(cut.pcurve2);
    }
}

// An exchange file bounds an edge by its vertices alone: an edge on a piece of an open curve
// whose two ends healing made one vertex comes back as the whole curve, and its face with it.
// Such an edge's curves are cut to the edge, so that the whole curve is the edge.
void cutEdgesEndingWhereTheyBegin()
{
    TopTools_IndexedMapOfShape edges;
    for (int i = 1; i <= g_exportShapes->Length(); ++i)
        TopExp::MapShapes(g_exportShapes->Value(i), TopAbs_EDGE, edges);
    for (int i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge& edge = TopoDS::Edge(edges(i));
        TopoDS_Vertex first, last;
        TopExp::Vertices(edge, first, last);
        if (first.IsNull() || !first.IsSame(last) || BRep_Tool::Degenerated(edge))
            continue;
        double from = 0.0, to = 0.0;
        const Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, from, to);
        if (curve.IsNull() || curve->Value(from).Distance(curve->Value(to)) <= Precision::Confusion())
            continue;
        try {
            cutCurvesToTheEdge(edge);
        } catch (const Standard_Failure&) {
            // Left as it was: the file holds what the writer makes of it.
        }
    }
}

TopoDS_Shape sewRebuiltRegions(const RegionGroup& group)
{
    BRepBuilderAPI_Sewing sewing(1e-6, Standard_True, Standard_True, Standard_True, Standard_False);
    for (Region* region : group.regions) {
        const TopoDS_Shape rebuilt = poly2Nurbs(region);
        if (!rebuilt.IsNull())
            sewing.Add(rebuilt);
    }
    sewing.Perform();
    return sewing.SewedShape();
}

TopoDS_Shape looseRegionShape(Region* region)
{
    return region->volumes.empty() ? region->shape : poly2Nurbs(region);
}

// Deformed groups come region by region; null stored shapes are left out.
void gatherIgesShapes()
{
    const CadDocWidget* cadDoc = cadDocument();
    for (const RegionGroup* group : cadDoc->groups) {
        if (!group->deformed) {
            if (!group->shape.IsNull())
                g_exportShapes->Append(group->shape);
        } else {
            for (Region* region : group->regions)
                g_exportShapes->Append(poly2Nurbs(region));
        }
    }
    for (Region* region : cadDoc->regions) {
        if (region->volumes.empty() && region->shape.IsNull())
            continue;
        g_exportShapes->Append(looseRegionShape(region));
    }
}

// The STEP writer rebuilds its model with every transfer, so the loose shapes go in one
// compound after the groups; false when one of them is null (it cannot be transferred).
bool gatherStepShapes()
{
    const CadDocWidget* cadDoc = cadDocument();
    for (const RegionGroup* group : cadDoc->groups)
        g_exportShapes->Append(group->deformed ? sewRebuiltRegions(*group) : group->shape);
    if (cadDoc->regions.empty())
        return true;
    BRep_Builder builder;
    TopoDS_Compound loose;
    builder.MakeCompound(loose);
    for (Region* region : cadDoc->regions) {
        const TopoDS_Shape shape = looseRegionShape(region);
        if (shape.IsNull())
            return false;
        builder.Add(loose, shape);
    }
    g_exportShapes->Append(loose);
    return true;
}

// Runs an OpenCASCADE write; what it throws, the library's failures and those of the streams
// under it (a full disk), is a failed write.
template <class Write>
bool guardedWrite(const char* writer, Write write)
{
    try {
        return write();
    } catch (const Standard_Failure& failure) {
        std::cerr << writer << ": " << failure.GetMessageString() << "\n";
    } catch (const std::exception& failure) {
        std::cerr << writer << ": " << failure.what() << "\n";
    }
    return false;
}

} // namespace

bool writeBrepFileInto(FileReplacement& file, const QString& path)
{
    return file.create() && guardedWrite("writeBrepFile", [&file, &path] {
        BRep_Builder builder;
        TopoDS_Compound compound;
        builder.MakeCompound(compound);
        const CadDocWidget* cadDoc = cadDocument();
        for (const RegionGroup* group : cadDoc->groups) {
            const TopoDS_Shape shape = group->deformed ? sewRebuiltRegions(*group) : group->shape;
            if (!shape.IsNull())
                builder.Add(compound, shape);
        }
        for (Region* region : cadDoc->regions) {
            if (!region->volumes.empty())
                std::cerr << "interpNewFaceFromRegion: " << region->name.toStdString() << "\n";
            const TopoDS_Shape shape = looseRegionShape(region);
            if (!shape.IsNull())
                builder.Add(compound, shape);
        }
        CadProgress progress("Saving file: " + path);
        const bool written = BRepTools::Write(compound, file.writtenName().constData(), progress.range());
        // A file cut short is no model.
        return written && !progress.cancelled();
    });
}

bool writeBrepFile(const QString& path)
{
    FileReplacement file(path);
    return writeBrepFileInto(file, path) && file.commit();
}

bool writeIgesFile(const QString& path)
{
    FileReplacement file(path);
    const bool written = file.create() && guardedWrite("writeIgesFile", [&file, &path] {
        IGESControl_Controller::Init();
        // Written in millimetres, the unit the readers take, and as B-rep solids (mode 1): written
        // face by face, a solid would come back as loose faces.
        IGESControl_Writer writer("MM", 1);
        gatherIgesShapes();
        cutEdgesEndingWhereTheyBegin();
        CadProgress progress("Saving file: " + path);
        Message_ProgressScope scope(progress.range(), "Transferring", std::max(g_exportShapes->Length(), 1));
        for (int i = 1; i <= g_exportShapes->Length() && scope.More(); ++i)
            writer.AddShape(g_exportShapes->Value(i), scope.Next());
        if (progress.cancelled())
            return false;
        writer.ComputeModel();
        return writer.Write(file.writtenName().constData());
    });
    g_exportShapes->Clear();
    return written && file.commit();
}

bool writeStepFile(const QString& path)
{
    FileReplacement file(path);
    const bool written = file.create() && guardedWrite("writeStepFile", [&file, &path] {
        if (!gatherStepShapes())
            return false;
        cutEdgesEndingWhereTheyBegin();
        STEPControl_Writer writer;
        // Written in millimetres, the unit the readers take.
        Interface_Static::SetCVal("write.step.unit", "MM");
        CadProgress progress("Saving file: " + path);
        Message_ProgressScope scope(progress.range(), "Transferring", std::max(g_exportShapes->Length(), 1));
        for (int i = 1; i <= g_exportShapes->Length(); ++i) {
            const IFSelect_ReturnStatus transferred =
                writer.Transfer(g_exportShapes->Value(i), STEPControl_AsIs, Standard_True, scope.Next());
            if (transferred != IFSelect_RetDone || progress.cancelled())
                return false;
        }
        const IFSelect_ReturnStatus status = writer.Write(file.writtenName().constData());
        switch (status) {
        case IFSelect_RetVoid:
            std::cerr << "INF_NOTHING_ERROR\n";
            break;
        case IFSelect_RetError:
            std::cerr << "INF_DATA_ERROR\n";
            break;
        case IFSelect_RetFail:
            std::cerr << "INF_WRITING_ERROR\n";
            break;
        default:
            break;
        }
        g_exportShapes->Clear();
        return status == IFSelect_RetDone;
    });
    return written && file.commit();
}
