#include "CadShapeReading.h"
#include "CadFileNumbers.h"
#include "ExitStatus.h"

#include <BRepTools.hxx>
#include <BinTools.hxx>
#include <BRep_Builder.hxx>
#include <IGESControl_Reader.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Iterator.hxx>
#include <XSAlgo.hxx>
#include <XSAlgo_AlgoContainer.hxx>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>

namespace {

constexpr int outputError = 4;
// The newest layout of OpenCASCADE's BREP files that this reader knows.
constexpr int newestBrepVersion = 3;
const char* const brepDamaged = "The file is damaged or cut short.";

// Both exchange formats come in millimetres, so the same model is the same size from either.
void readInMillimetres()
{
    Interface_Static::SetCVal("xstep.cascade.unit", "MM");
}

// Why a BREP file cannot be read, from its first lines ("DBRep_DrawableShape", then
// "CASCADE Topology V<n>, ..."): empty when it is a BREP file of a layout this reader knows.
// (The parser would read a newer layout as the oldest one, into wrong shapes.)
std::string brepHeaderFailure(const std::string& input)
{
    std::ifstream in(input, std::ios::binary);
    std::string line;
    for (int i = 0; i < 3 && std::getline(in, line); ++i) {
        const std::string mark = "CASCADE Topology V";
        const size_t at = line.find(mark);
        if (at == std::string::npos)
            continue;
        const int version = std::atoi(line.c_str() + at + mark.size());
        if (version > newestBrepVersion)
            return "The file was written by a newer version of OpenCASCADE (CASCADE Topology V" +
                   std::to_string(version) + ") than this program reads.";
        return {};
    }
    return "The file is not a BREP file.";
}

// Whether the file still ends as its format ends every file: STEP with "END-ISO-10303-21;",
// IGES with its terminate section (a line marked T in column 73).
bool endsWhole(const std::string& format, const std::string& input)
{
    std::ifstream in(input, std::ios::binary | std::ios::ate);
    const std::streamoff size = in.tellg();
    const std::streamoff tail = std::min<std::streamoff>(size, 4096);
    std::string end(size_t(std::max<std::streamoff>(tail, 0)), '\0');
    in.seekg(size - tail);
    in.read(&end[0], tail);
    if (format == "-step")
        return end.find("END-ISO-10303-21") != std::string::npos;
    while (!end.empty() && (end.back() == '\n' || end.back() == '\r' || end.back() == ' '))
        end.pop_back();
    const size_t lineStart = end.find_last_of('\n') + 1;
    return end.size() - lineStart >= 73 && end[lineStart + 72] == 'T';
}

// Reads the file's shapes into the compound; an empty string, else why the file could not be read.
// An exchange reader is left in `reader`, which holds the file's whole model.
std::string readShapes(const std::string& format, const std::string& input, BRep_Builder& builder,
                       TopoDS_Compound& shapes, std::unique_ptr<XSControl_Reader>& reader)
{
    if (format == "-brep") {
        const std::string header = brepHeaderFailure(input);
        if (!header.empty())
            return header;
        // The BREP parser searches on for its next keyword past the end of a file that is cut
        // short: a failed read ends the reading instead.
        std::ifstream in(input, std::ios::binary);
        in.exceptions(std::ios::failbit | std::ios::badbit);
        TopoDS_Shape shape;
        try {
            BRepTools::Read(shape, in, builder);
        } catch (const std::ios_base::failure&) {
            return brepDamaged;
        } catch (const Standard_Failure&) {
            return brepDamaged;
        }
        if (shape.IsNull())
            return brepDamaged;
        builder.Add(shapes, shape);
        return {};
    }
    if (format == "-iges") {
        auto* iges = new IGESControl_Reader;
        reader.reset(iges);
        if (iges->ReadFile(input.c_str()) != IFSelect_RetDone)
            return "The file is damaged, cut short or not an IGES file.";
        readInMillimetres();
        iges->TransferRoots();
        const TopoDS_Shape shape = iges->OneShape();
        if (!shape.IsNull())
            builder.Add(shapes, shape);
        return {};
    }
    reader.reset(new STEPControl_Reader);
    if (reader->ReadFile(input.c_str()) != IFSelect_RetDone)
        return "The file is damaged, cut short or not a STEP file.";
    readInMillimetres();
    const int roots = reader->NbRootsForTransfer();
    for (int i = 1; i <= roots; ++i) {
        reader->TransferOneRoot(i);
        for (int j = 1; j <= reader->NbShapes(); ++j)
            if (!reader->Shape(j).IsNull())
                builder.Add(shapes, reader->Shape(j));
        reader->ClearShapes();
    }
    return {};
}

// The exchange readers heal every shape they transfer with their built-in sequence, which on a
// face of many holes rebuilds the face once per hole. Karvello heals what it imports itself
// (healShape) with the same fixes, so the transfer hands over the shapes as the file builds them.
class TransferWithoutHealing : public XSAlgo_AlgoContainer
{
public:
    TopoDS_Shape ProcessShape(const TopoDS_Shape& shape, const Standard_Real precision,
                              const Standard_Real maxTolerance, const Standard_CString resource,
                              const Standard_CString sequence, Handle(Standard_Transient)& info,
                              const Message_ProgressRange& progress, const Standard_Boolean nonManifold) const override
    {
        if (std::string(sequence).compare(0, 5, "read.") == 0)
            return shape;
        return XSAlgo_AlgoContainer::ProcessShape(shape, precision, maxTolerance, resource, sequence, info, progress,
                                                  nonManifold);
    }
};

void transferWithoutHealing()
{
    // Init makes the default container once; ours replaces it after.
    XSAlgo::Init();
    XSAlgo::SetAlgoContainer(new TransferWithoutHealing);
}

int fail(int status, const std::string& reason)
{
    std::cerr << "KarvelloCMD: " << reason << std::endl;
    return status;
}

} // namespace

int readCadShapes(const std::string& format, const std::string& input, const std::string& output, bool exitWhenWritten)
{
    if (format != "-brep" && format != "-iges" && format != "-step")
        return fail(companionUsageError, "unknown switch " + format);
    if (!std::ifstream(input, std::ios::binary))
        return fail(companionInputError, "The file cannot be opened.");
    const std::string numbers = nonFiniteNumberFailure(format, input);
    if (!numbers.empty())
        return fail(companionInputError, numbers);
    transferWithoutHealing();
    BRep_Builder builder;
    TopoDS_Compound shapes;
    builder.MakeCompound(shapes);
    std::unique_ptr<XSControl_Reader> reader;
    try {
        const std::string failure = readShapes(format, input, builder, shapes, reader);
        if (!failure.empty())
            return fail(companionInputError, failure);
        // The exchange readers take what they can of a file cut short, often nothing at all.
        if (format != "-brep" && TopoDS_Iterator(shapes).More() == Standard_False && !endsWhole(format, input))
            return fail(companionInputError, "The file is cut short: it ends before its last section.");
    } catch (const Standard_Failure& failure) {
        return fail(companionInputError,
                    std::string("The file is damaged: the reader stopped on it (") + failure.GetMessageString() + ").");
    }
    if (!BinTools::Write(shapes, output.c_str()))
        return fail(outputError, "cannot write " + output);
    // Taking down the reader's model of a large file, entity by entity, costs a good part of its
    // reading: the system takes back the process's memory at once.
    if (exitWhenWritten)
        std::_Exit(companionSuccess);
    return companionSuccess;
}
