#include "CadShapeReading.h"
#include "ExitStatus.h"

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <IGESControl_Reader.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Compound.hxx>

#include <iostream>

namespace {

constexpr int outputError = 4;

// Both exchange formats come in millimetres, so the same model is the same size from either.
void readInMillimetres()
{
    Interface_Static::SetCVal("xstep.cascade.unit", "MM");
}

bool readShapes(const std::string& format, const std::string& input, BRep_Builder& builder, TopoDS_Compound& shapes)
{
    if (format == "-brep") {
        TopoDS_Shape shape;
        if (!BRepTools::Read(shape, input.c_str(), builder))
            return false;
        builder.Add(shapes, shape);
        return true;
    }
    if (format == "-iges") {
        IGESControl_Reader reader;
        if (reader.ReadFile(input.c_str()) != IFSelect_RetDone)
            return false;
        readInMillimetres();
        reader.TransferRoots();
        const TopoDS_Shape shape = reader.OneShape();
        if (!shape.IsNull())
            builder.Add(shapes, shape);
        return true;
    }
    STEPControl_Reader reader;
    if (reader.ReadFile(input.c_str()) != IFSelect_RetDone)
        return false;
    readInMillimetres();
    const int roots = reader.NbRootsForTransfer();
    for (int i = 1; i <= roots; ++i) {
        reader.TransferRoot(i);
        for (int j = 1; j <= reader.NbShapes(); ++j)
            if (!reader.Shape(j).IsNull())
                builder.Add(shapes, reader.Shape(j));
        reader.ClearShapes();
    }
    return true;
}

} // namespace

int readCadShapes(const std::string& format, const std::string& input, const std::string& output)
{
    if (format != "-brep" && format != "-iges" && format != "-step") {
        std::cerr << "KarvelloCMD: unknown switch " << format << std::endl;
        return companionUsageError;
    }
    BRep_Builder builder;
    TopoDS_Compound shapes;
    builder.MakeCompound(shapes);
    try {
        if (!readShapes(format, input, builder, shapes)) {
            std::cerr << "KarvelloCMD: cannot read " << input << std::endl;
            return companionInputError;
        }
    } catch (const Standard_Failure& failure) {
        std::cerr << "KarvelloCMD: cannot read " << input << ": " << failure.GetMessageString() << std::endl;
        return companionInputError;
    }
    if (!BRepTools::Write(shapes, output.c_str())) {
        std::cerr << "KarvelloCMD: cannot write " << output << std::endl;
        return outputError;
    }
    return companionSuccess;
}
