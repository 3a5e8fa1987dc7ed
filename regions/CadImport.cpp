#include "regions/CadImport.h"

#include "app/MyApplication.h"
#include "regions/CadDocWidget.h"
#include "regions/CadReadingProcess.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <BRep_Builder.hxx>
#include <ShapeFix_Shape.hxx>
#include <ShapeFix_Wire.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shape.hxx>

#include <iostream>

Handle(TopTools_HSequenceOfShape) g_pendingShapes;
Handle(TopTools_HSequenceOfShape) g_exportShapes;

namespace {

void report(const QString& text)
{
    if (g_mainWindow)
        g_mainWindow->errorBox(text);
    else
        std::cerr << text.toStdString() << "\n";
}

// Splits what was read, or reports that nothing was.
bool takePendingShapes(const QString& path)
{
    bool any = false;
    for (int i = 1; i <= g_pendingShapes->Length(); ++i)
        any = any || !g_pendingShapes->Value(i).IsNull();
    if (!any) {
        g_pendingShapes->Clear();
        report("No CAD geometry could be read from file: " + path);
        return false;
    }
    facetFacesCreateRegions();
    g_pendingShapes->Clear();
    return true;
}

// STEP keeps a loose face as a surface model whose one shell holds it: such a shell comes back
// as the face it stands for.
TopoDS_Shape unwrapSingleFaceShells(const TopoDS_Shape& shape)
{
    if (shape.IsNull())
        return shape;
    if (shape.ShapeType() == TopAbs_SHELL) {
        TopoDS_Iterator it(shape);
        if (!it.More() || it.Value().ShapeType() != TopAbs_FACE)
            return shape;
        const TopoDS_Shape face = it.Value();
        it.Next();
        return it.More() ? shape : face;
    }
    if (shape.ShapeType() != TopAbs_COMPOUND)
        return shape;
    BRep_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (TopoDS_Iterator it(shape); it.More(); it.Next())
        builder.Add(compound, unwrapSingleFaceShells(it.Value()));
    return compound;
}

// The file is parsed apart from the program; a file it cannot parse adds nothing.
bool readApart(CadReadingProcess::Format format, const QString& path, bool unwrapShells)
{
    g_pendingShapes->Clear();
    std::vector<TopoDS_Shape> shapes;
    if (!readCadShapesApart(format, path, shapes)) {
        report("Unable to read file: " + path);
        return false;
    }
    for (const TopoDS_Shape& shape : shapes)
        g_pendingShapes->Append(unwrapShells ? unwrapSingleFaceShells(shape) : shape);
    return takePendingShapes(path);
}

} // namespace

void resetShapeSequences()
{
    g_pendingShapes = new TopTools_HSequenceOfShape;
    g_exportShapes = new TopTools_HSequenceOfShape;
}

bool readBrepFile(const QString& path)
{
    return readApart(CadReadingProcess::Format::Brep, path, false);
}

bool readIgesFile(const QString& path)
{
    return readApart(CadReadingProcess::Format::Iges, path, false);
}

bool readStepFile(const QString& path)
{
    return readApart(CadReadingProcess::Format::Step, path, true);
}

bool readAcisFile(const QString&)
{
    facetFacesCreateRegions();
    g_pendingShapes->Clear();
    return true;
}

bool readParasolidFile(const QString&)
{
    facetFacesCreateRegions();
    g_pendingShapes->Clear();
    return true;
}

void facetFacesCreateRegions()
{
    std::cerr << "facetFacesCreateRegions() numShapes = " << g_pendingShapes->Length() << "\n";
    for (int i = 1; i <= g_pendingShapes->Length(); ++i) {
        TopoDS_Shape shape = g_pendingShapes->Value(i);
        if (shape.IsNull())
            continue;
        healShape(shape);
        splitShapeIntoRegions(shape);
    }
}

void healShape(TopoDS_Shape& shape)
{
    Handle(ShapeFix_Shape) fixer = new ShapeFix_Shape(shape);
    Handle(ShapeFix_Wire) wire = fixer->FixWireTool();
    wire->ModifyTopologyMode() = Standard_True;
    wire->ModifyGeometryMode() = Standard_True;
    fixer->SetPrecision(0.01);
    fixer->SetMaxTolerance(0.01);
    for (Standard_Integer* mode :
         {&wire->FixReorderMode(), &wire->FixSmallMode(), &wire->FixConnectedMode(), &wire->FixEdgeCurvesMode(),
          &wire->FixDegeneratedMode(), &wire->FixSelfIntersectionMode(), &wire->FixLackingMode(),
          &wire->FixGaps3dMode(), &wire->FixGaps2dMode(), &wire->FixReversed2dMode(), &wire->FixRemoveCurve3dMode(),
          &wire->FixAddPCurveMode(), &wire->FixAddCurve3dMode(), &wire->FixSeamMode(), &wire->FixShiftedMode(),
          &wire->FixSameParameterMode(), &wire->FixVertexToleranceMode(), &wire->FixNotchedEdgesMode(),
          &wire->FixSelfIntersectingEdgeMode(), &wire->FixIntersectingEdgesMode(),
          &wire->FixNonAdjacentIntersectingEdgesMode(), &wire->FixTailMode()})
        *mode = 1;
    try {
        fixer->Perform();
        shape = fixer->Shape();
    } catch (const Standard_Failure&) {
        std::cerr << "healShape failed; the shape is kept as it was\n";
    }
}

void splitShapeIntoRegions(const TopoDS_Shape& shape)
{
    CadDocWidget* cadDoc = g_mainWindow->cadDoc;
    switch (shape.ShapeType()) {
    case TopAbs_COMPOUND:
    case TopAbs_COMPSOLID:
        for (TopoDS_Iterator it(shape); it.More(); it.Next())
            splitShapeIntoRegions(it.Value());
        break;
    case TopAbs_SOLID:
    case TopAbs_SHELL: {
        auto* group = new RegionGroup(shape);
        group->name = shape.ShapeType() == TopAbs_SOLID ? "Solid" : "Shell";
        cadDoc->groups.push_back(group);
        break;
    }
    case TopAbs_FACE: {
        auto* region = new Region(TopoDS::Face(shape));
        region->name = "Face";
        cadDoc->regions.push_back(region);
        break;
    }
    case TopAbs_WIRE: {
        auto* region = new Region(shape);
        region->name = "Wire";
        cadDoc->regions.push_back(region);
        break;
    }
    default:
        std::cerr << "Unhandled shape ShapeType = " << int(shape.ShapeType()) << "\n";
        break;
    }
}
