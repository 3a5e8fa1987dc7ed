#include "platform/CadMesher.h"

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <Bnd_Box.hxx>
#include <IMeshTools_Parameters.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS_Shape.hxx>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

constexpr double smallestSize = 1e-7;

} // namespace

CadMeshParameters CadMesher::shapeParameters(const TopoDS_Shape& shape)
{
    Bnd_Box box;
    if (!shape.IsNull())
        BRepBndLib::Add(shape, box);
    const double diagonal = box.IsVoid() ? 1.0 : std::max(std::sqrt(box.SquareExtent()), smallestSize);
    CadMeshParameters parameters;
    parameters.minSize = diagonal * 1e-3;
    parameters.maxSize = diagonal * 0.1;
    parameters.deflection = diagonal * 2e-3;
    parameters.angle = 0.5;
    return parameters;
}

CadMeshParameters CadMesher::programParameters(const TopoDS_Shape& shape)
{
    const CadMeshParameters defaults = shapeParameters(shape);
    CadMeshParameters parameters;
    parameters.minSize = 0.4 * defaults.minSize;
    parameters.maxSize = 0.8 * defaults.maxSize;
    parameters.deflection = 0.5 * defaults.deflection;
    parameters.angle = 0.08;
    return parameters;
}

CadMeshParameters CadMesher::limited(CadMeshParameters parameters)
{
    parameters.maxSize = std::max(parameters.maxSize, smallestSize);
    parameters.deflection = std::max(parameters.deflection, smallestSize);
    return parameters;
}

bool CadMesher::tessellate(const TopoDS_Shape& shape, const CadMeshParameters& parameters)
{
    if (shape.IsNull())
        return false;
    try {
        IMeshTools_Parameters settings;
        settings.Deflection = parameters.deflection;
        settings.Angle = parameters.angle;
        settings.MinSize = parameters.minSize;
        settings.InParallel = Standard_True;
        settings.Relative = Standard_False;
        BRepMesh_IncrementalMesh mesher(shape, settings);
        if (!mesher.IsDone()) {
            std::cerr << "ExpresMesh not done!\n";
            return false;
        }
        return true;
    } catch (const Standard_Failure& failure) {
        std::cerr << "ExpresMesh failed: " << failure.GetMessageString() << "\n";
    } catch (...) {
        std::cerr << "ExpresMesh failed\n";
    }
    // Half-meshed faces would pass for meshed ones.
    BRepTools::Clean(shape);
    return false;
}
