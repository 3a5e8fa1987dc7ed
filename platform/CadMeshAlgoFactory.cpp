// CGAL before OpenCASCADE: OpenCASCADE's Handle macro would rewrite CGAL's own Handle.
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include "platform/CadMeshAlgoFactory.h"

#include <BRepMesh_BoundaryParamsRangeSplitter.hxx>
#include <BRepMesh_ConeRangeSplitter.hxx>
#include <BRepMesh_CustomBaseMeshAlgo.hxx>
#include <BRepMesh_CustomDelaunayBaseMeshAlgo.hxx>
#include <BRepMesh_CylinderRangeSplitter.hxx>
#include <BRepMesh_DefaultRangeSplitter.hxx>
#include <BRepMesh_DelabellaBaseMeshAlgo.hxx>
#include <BRepMesh_DelaunayBaseMeshAlgo.hxx>
#include <BRepMesh_DelaunayDeflectionControlMeshAlgo.hxx>
#include <BRepMesh_DelaunayNodeInsertionMeshAlgo.hxx>
#include <BRepMesh_NURBSRangeSplitter.hxx>
#include <BRepMesh_SphereRangeSplitter.hxx>
#include <BRepMesh_TorusRangeSplitter.hxx>
#include <Bnd_B2d.hxx>
#include <Message_ProgressRange.hxx>

#include <utility>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vertex = CGAL::Triangulation_vertex_base_with_info_2<int, Kernel>;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, CGAL::Triangulation_data_structure_2<Vertex>>;

// The Delaunay triangulation of a face's nodes and of the corners of their box, enlarged by a
// tenth of its diagonal, as the first mesh the constraints are then recovered in; the corners
// are taken out again with the triangles that reach them.
class ExactBaseMeshAlgo : public BRepMesh_CustomBaseMeshAlgo
{
protected:
    void buildBaseTriangulation() override
    {
        const Handle(BRepMesh_DataStructureOfDelaun)& structure = getStructure();
        const int nodes = structure->NbNodes();
        std::vector<std::pair<Kernel::Point_2, int>> points;
        points.reserve(nodes + 4);
        Bnd_B2d box;
        for (int node = 1; node <= nodes; ++node) {
            const gp_XY& uv = structure->GetNode(node).Coord();
            points.emplace_back(Kernel::Point_2(uv.X(), uv.Y()), node);
            box.Add(uv);
        }
        if (box.IsVoid())
            return;
        box.Enlarge(0.1 * (box.CornerMax() - box.CornerMin()).Modulus());
        const gp_XY low = box.CornerMin();
        const gp_XY high = box.CornerMax();
        for (const gp_XY& corner : {low, gp_XY(high.X(), low.Y()), high, gp_XY(low.X(), high.Y())})
            points.emplace_back(Kernel::Point_2(corner.X(), corner.Y()),
                                structure->AddNode(BRepMesh_Vertex(corner.X(), corner.Y(), BRepMesh_Free)));
        const Delaunay triangulation(points.begin(), points.end());
        for (auto face = triangulation.finite_faces_begin(); face != triangulation.finite_faces_end(); ++face) {
            // Counter-clockwise, as the constraints' recovery takes them.
            const int corners[3] = {face->vertex(0)->info(), face->vertex(1)->info(), face->vertex(2)->info()};
            Standard_Integer edges[3];
            Standard_Boolean orientations[3];
            for (int k = 0; k < 3; ++k) {
                const int link = structure->AddLink(BRepMesh_Edge(corners[k], corners[(k + 1) % 3], BRepMesh_Free));
                edges[k] = std::abs(link);
                orientations[k] = link > 0;
            }
            structure->AddElement(BRepMesh_Triangle(edges, orientations, BRepMesh_Free));
        }
    }
};

using DelabellaBase = BRepMesh_CustomDelaunayBaseMeshAlgo<BRepMesh_DelabellaBaseMeshAlgo>;

// The node insertion of a curved face, its surface nodes registered before the first
// triangulation of the base (as the library's Delabella meshing does), but in a loop that asks
// the mesher's progress: the library's loop asks nothing, and classifying millions of nodes
// against a boundary of thousands (a fine deflection) runs for hours past any stop.
template <template <class, class> class Insertion, class Splitter, class Base>
class StoppableSurfaceNodesAlgo : public Insertion<Splitter, Base>
{
public:
    StoppableSurfaceNodesAlgo() { this->SetPreProcessSurfaceNodes(Standard_True); }

    void Perform(const IMeshData::IFaceHandle& face, const IMeshTools_Parameters& parameters,
                 const Message_ProgressRange& range) override
    {
        progress = &range;
        Insertion<Splitter, Base>::Perform(face, parameters, range);
        progress = nullptr;
    }

protected:
    Standard_Boolean initDataStructure() override
    {
        // The boundary's nodes and links, then the surface nodes inside it.
        if (!BRepMesh_NodeInsertionMeshAlgo<Splitter, Base>::initDataStructure() || stopped())
            return Standard_False;
        const Handle(IMeshData::ListOfPnt2d) nodes =
            this->getRangeSplitter().GenerateSurfaceNodes(this->getParameters());
        if (nodes.IsNull())
            return Standard_True;
        int count = 0;
        for (IMeshData::ListOfPnt2d::Iterator it(*nodes); it.More(); it.Next()) {
            if (++count % nodesBetweenAsks == 0 && stopped())
                return Standard_False;
            const gp_Pnt2d& uv = it.Value();
            if (this->getClassifier()->Perform(uv) == TopAbs_IN)
                this->registerNode(this->getRangeSplitter().Point(uv), uv, BRepMesh_Free, Standard_False);
        }
        return Standard_True;
    }

private:
    // A few milliseconds of classifying against the longest boundaries.
    static constexpr int nodesBetweenAsks = 256;

    bool stopped() const { return progress && progress->UserBreak(); }

    const Message_ProgressRange* progress = nullptr;
};

// The algorithms for a curved surface of the type, over the first triangulation of the base.
template <class Base>
Handle(IMeshTools_MeshAlgo) curvedFaceAlgo(GeomAbs_SurfaceType surfaceType)
{
    switch (surfaceType) {
    case GeomAbs_Sphere:
        return new StoppableSurfaceNodesAlgo<BRepMesh_DelaunayNodeInsertionMeshAlgo, BRepMesh_SphereRangeSplitter,
                                             Base>;
    case GeomAbs_Cylinder:
        return new StoppableSurfaceNodesAlgo<BRepMesh_DelaunayNodeInsertionMeshAlgo, BRepMesh_CylinderRangeSplitter,
                                             Base>;
    case GeomAbs_Cone:
        return new StoppableSurfaceNodesAlgo<BRepMesh_DelaunayNodeInsertionMeshAlgo, BRepMesh_ConeRangeSplitter, Base>;
    case GeomAbs_Torus:
        return new StoppableSurfaceNodesAlgo<BRepMesh_DelaunayNodeInsertionMeshAlgo, BRepMesh_TorusRangeSplitter, Base>;
    case GeomAbs_SurfaceOfRevolution:
        return new StoppableSurfaceNodesAlgo<BRepMesh_DelaunayDeflectionControlMeshAlgo,
                                             BRepMesh_BoundaryParamsRangeSplitter, Base>;
    default:
        return new StoppableSurfaceNodesAlgo<BRepMesh_DelaunayDeflectionControlMeshAlgo, BRepMesh_NURBSRangeSplitter,
                                             Base>;
    }
}

} // namespace

Handle(IMeshTools_MeshAlgo) CadMeshAlgoFactory::GetAlgo(const GeomAbs_SurfaceType surfaceType,
                                                        const IMeshTools_Parameters& parameters) const
{
    if (surfaceType != GeomAbs_Plane)
        return triangulation == Triangulation::Delabella ? curvedFaceAlgo<DelabellaBase>(surfaceType)
                                                         : curvedFaceAlgo<BRepMesh_DelaunayBaseMeshAlgo>(surfaceType);
    if (triangulation == Triangulation::Watson)
        return watson.GetAlgo(surfaceType, parameters);
    if (parameters.InternalVerticesMode)
        return new BRepMesh_DelaunayNodeInsertionMeshAlgo<BRepMesh_DefaultRangeSplitter,
                                                          BRepMesh_CustomDelaunayBaseMeshAlgo<ExactBaseMeshAlgo>>;
    return new ExactBaseMeshAlgo;
}
