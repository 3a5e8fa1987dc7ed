#pragma once

#include <BRepMesh_MeshAlgoFactory.hxx>
#include <IMeshTools_MeshAlgoFactory.hxx>

// The face algorithms of OpenCASCADE's Delabella meshing, a plane's with its first
// triangulation of the boundary nodes built with exact predicates instead of Delabella's.
// Delabella's floating-point hull runs off its face list and crashes on nodes that lie on one
// circle, which a plane's circles and arcs give (discs, sectors, holes); on other surfaces a
// circle is no circle in the parameters. The nodes, their insertion and the constraints stay
// those of the Delabella meshing, so planes of many holes mesh as fast, and curved faces as
// before: their node insertion follows the first triangulation's choices among cocircular
// nodes of their grids. A curved face's surface nodes are registered in a loop that asks the
// mesher's progress, so that a stop or the mesher's time ends that phase too.
// With Watson's first triangulation instead (OpenCASCADE's default meshing, node by node), the
// faces are meshed as the default does, a curved face's surface nodes registered alike.
class CadMeshAlgoFactory : public IMeshTools_MeshAlgoFactory
{
public:
    enum class Triangulation { Delabella, Watson };
    explicit CadMeshAlgoFactory(Triangulation triangulation = Triangulation::Delabella)
        : triangulation(triangulation)
    {
    }
    Handle(IMeshTools_MeshAlgo) GetAlgo(const GeomAbs_SurfaceType surfaceType,
                                        const IMeshTools_Parameters& parameters) const override;

private:
    const Triangulation triangulation;
    BRepMesh_MeshAlgoFactory watson;
};
