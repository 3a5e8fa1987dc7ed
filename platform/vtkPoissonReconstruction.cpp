#include "platform/vtkPoissonReconstruction.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/IO/facets_in_complex_2_to_triangle_mesh.h>
#include <CGAL/Implicit_surface_3.h>
#include <CGAL/Poisson_reconstruction_function.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_default_triangulation_3.h>
#include <CGAL/compute_average_spacing.h>
#include <CGAL/make_surface_mesh.h>
#include <CGAL/property_map.h>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

vtkStandardNewMacro(vtkPoissonReconstruction);

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using Vector = Kernel::Vector_3;
using OrientedPoint = std::pair<Point, Vector>;
using Mesh = CGAL::Surface_mesh<Point>;
using Indicator = CGAL::Poisson_reconstruction_function<Kernel>;
using Triangulation = CGAL::Surface_mesh_default_triangulation_3;
using Complex = CGAL::Surface_mesh_complex_2_in_triangulation_3<Triangulation>;
using LevelSet = CGAL::Implicit_surface_3<Kernel, Indicator>;

// Surface mesher criteria, in units of the spacing: smallest facet angle in degrees, largest
// facet circumradius, largest distance from the facets to the level set.
constexpr double facetAngle = 20.0;
constexpr double facetRadius = 30.0;
constexpr double facetDistance = 0.375;

// The neighbours the average spacing is measured over.
constexpr unsigned int spacingNeighbours = 6;
// The solver needs a few points around every point to fit the indicator function.
constexpr vtkIdType minimumPoints = spacingNeighbours + 4;

double boundingDiagonal(vtkPoints* points)
{
    double bounds[6];
    points->GetBounds(bounds);
    return std::sqrt((bounds[1] - bounds[0]) * (bounds[1] - bounds[0]) +
                     (bounds[3] - bounds[2]) * (bounds[3] - bounds[2]) +
                     (bounds[5] - bounds[4]) * (bounds[5] - bounds[4]));
}

// The zero level set of the cloud's indicator function as a triangle mesh; false when the
// function cannot be solved or the mesher finds no facets of it.
bool reconstruct(const std::vector<OrientedPoint>& cloud, double spacing, Mesh& mesh)
{
    Indicator indicator(cloud.begin(), cloud.end(), CGAL::First_of_pair_property_map<OrientedPoint>(),
                        CGAL::Second_of_pair_property_map<OrientedPoint>());
    if (!indicator.compute_implicit_function())
        return false;
    const Point inside = indicator.get_inner_point();
    if (!(indicator(inside) < 0.0))
        return false;
    // The mesher searches a ball around the inner point well beyond the cloud, and bisects the
    // level set to a small fraction of the distance bound.
    const double searchRadius = 5.0 * std::sqrt(indicator.bounding_sphere().squared_radius());
    const double bisectionError = facetDistance * spacing / 1000.0;
    const LevelSet levelSet(indicator, Kernel::Sphere_3(inside, searchRadius * searchRadius),
                            bisectionError / searchRadius);
    const CGAL::Surface_mesh_default_criteria_3<Triangulation> criteria(facetAngle, facetRadius * spacing,
                                                                        facetDistance * spacing);
    Triangulation triangulation;
    Complex complex(triangulation);
    CGAL::make_surface_mesh(complex, levelSet, criteria, CGAL::Manifold_with_boundary_tag());
    if (complex.number_of_facets() == 0)
        return false;
    CGAL::facets_in_complex_2_to_triangle_mesh(complex, mesh);
    return mesh.number_of_faces() > 0;
}

void copyMesh(const Mesh& mesh, vtkPolyData* output)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    std::vector<vtkIdType> ids(mesh.number_of_vertices());
    for (Mesh::Vertex_index v : mesh.vertices()) {
        const Point& p = mesh.point(v);
        ids[std::size_t(v)] = points->InsertNextPoint(p.x(), p.y(), p.z());
    }
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    for (Mesh::Face_index f : mesh.faces()) {
        vtkIdType corners[3];
        int k = 0;
        for (Mesh::Vertex_index v : CGAL::vertices_around_face(mesh.halfedge(f), mesh))
            if (k < 3)
                corners[k++] = ids[std::size_t(v)];
        if (k == 3)
            triangles->InsertNextCell(3, corners);
    }
    output->SetPoints(points);
    output->SetPolys(triangles);
}

} // namespace

void vtkPoissonReconstruction::PrintSelf(ostream& os, vtkIndent indent)
{
    Superclass::PrintSelf(os, indent);
    os << indent << "Depth: " << Depth << "\n";
}

int vtkPoissonReconstruction::RequestData(vtkInformation*, vtkInformationVector** inputVector,
                                          vtkInformationVector* outputVector)
{
    vtkPolyData* input = vtkPolyData::GetData(inputVector[0]);
    vtkPolyData* output = vtkPolyData::GetData(outputVector);
    vtkPoints* points = input ? input->GetPoints() : nullptr;
    vtkDataArray* normals = input ? input->GetPointData()->GetNormals() : nullptr;
    if (!points || points->GetNumberOfPoints() < minimumPoints) {
        vtkErrorMacro("Poisson reconstruction needs at least " << minimumPoints << " points.");
        return 1;
    }
    if (!normals || normals->GetNumberOfTuples() != points->GetNumberOfPoints()) {
        vtkErrorMacro("Poisson reconstruction needs a normal at every point.");
        return 1;
    }

    std::vector<OrientedPoint> cloud;
    cloud.reserve(std::size_t(points->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        const double* p = points->GetPoint(i);
        const double* n = normals->GetTuple3(i);
        cloud.emplace_back(Point(p[0], p[1], p[2]), Vector(n[0], n[1], n[2]));
    }
    const double averageSpacing = CGAL::compute_average_spacing<CGAL::Sequential_tag>(
        cloud, spacingNeighbours, CGAL::parameters::point_map(CGAL::First_of_pair_property_map<OrientedPoint>()));
    const double spacing = std::max(averageSpacing, boundingDiagonal(points) / std::ldexp(1.0, Depth));

    Mesh mesh;
    bool found = false;
    // CGAL reports broken preconditions (degenerate clouds) by exceptions.
    try {
        found = spacing > 0.0 && reconstruct(cloud, spacing, mesh);
    } catch (const std::exception& failure) {
        vtkErrorMacro("Poisson reconstruction failed: " << failure.what());
        return 1;
    }
    if (!found) {
        vtkErrorMacro("Poisson reconstruction found no surface.");
        return 1;
    }
    copyMesh(mesh, output);
    return 1;
}
