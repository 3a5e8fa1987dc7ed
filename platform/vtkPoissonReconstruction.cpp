#include "platform/vtkPoissonReconstruction.h"

#include <CGAL/Eigen_solver_traits.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/IO/facets_in_complex_2_to_triangle_mesh.h>
#include <CGAL/Implicit_surface_3.h>
#include <CGAL/Poisson_reconstruction_function.h>
#include <CGAL/Random.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_default_triangulation_3.h>
#include <CGAL/compute_average_spacing.h>
#include <CGAL/make_surface_mesh.h>
#include <CGAL/property_map.h>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkMath.h>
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

// Ends a reconstruction from inside CGAL's loops.
struct Stop
{
    vtkPoissonReconstruction::Result result;
};

// Reports the progress every so many steps of the reconstruction, and stops it when an observer
// aborted the update or the surface mesher passed the bound of points.
class Watch
{
public:
    Watch(vtkPoissonReconstruction* filter, std::size_t inputPoints)
        : filter(filter)
        , inputPoints(inputPoints)
    {
    }

    // A point of the cloud goes into the solver's triangulation: the first quarter of the work.
    void inserted()
    {
        ++insertions;
        if (insertions % stride == 0)
            report(0.25 * double(insertions) / double(inputPoints));
    }

    // The mesher evaluates the indicator function: the second half, as far as the bound goes.
    void evaluated(std::size_t surfacePoints)
    {
        if (++evaluations % stride != 0)
            return;
        if (static_cast<long long>(surfacePoints) > filter->GetSurfacePointBound())
            throw Stop{vtkPoissonReconstruction::TooManySurfacePoints};
        report(0.5 + 0.5 * double(surfacePoints) / double(filter->GetSurfacePointBound()));
    }

    void report(double progress)
    {
        filter->UpdateProgress(progress);
        if (filter->GetAbortExecute())
            throw Stop{vtkPoissonReconstruction::Aborted};
    }

private:
    static constexpr std::size_t stride = 1024;
    vtkPoissonReconstruction* filter;
    std::size_t inputPoints;
    std::size_t insertions = 0;
    std::size_t evaluations = 0;
};

// CGAL calls its visitor before it inserts each input point (and copies it around).
struct InsertionVisitor
{
    Watch* watch;
    void before_insertion() const { watch->inserted(); }
};

// The extent of the cloud across its flattest direction: the spread of the points along the
// eigenvector of the smallest eigenvalue of their covariance.
double thickness(vtkPoints* points)
{
    const vtkIdType count = points->GetNumberOfPoints();
    double centre[3] = {0.0, 0.0, 0.0};
    for (vtkIdType i = 0; i < count; ++i) {
        const double* p = points->GetPoint(i);
        for (int k = 0; k < 3; ++k)
            centre[k] += p[k] / double(count);
    }
    double covariance[3][3] = {};
    for (vtkIdType i = 0; i < count; ++i) {
        const double* p = points->GetPoint(i);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                covariance[r][c] += (p[r] - centre[r]) * (p[c] - centre[c]);
    }
    double* rows[3] = {covariance[0], covariance[1], covariance[2]};
    double values[3];
    double vectors[3][3];
    double* vectorRows[3] = {vectors[0], vectors[1], vectors[2]};
    vtkMath::Jacobi(rows, values, vectorRows);
    // Sorted decreasing; the columns are the eigenvectors.
    const double flattest[3] = {vectors[0][2], vectors[1][2], vectors[2][2]};
    double low = 0.0, high = 0.0;
    for (vtkIdType i = 0; i < count; ++i) {
        const double* p = points->GetPoint(i);
        const double along = (p[0] - centre[0]) * flattest[0] + (p[1] - centre[1]) * flattest[1] +
                             (p[2] - centre[2]) * flattest[2];
        low = std::min(low, along);
        high = std::max(high, along);
    }
    return high - low;
}

double boundingDiagonal(vtkPoints* points)
{
    double bounds[6];
    points->GetBounds(bounds);
    return std::sqrt((bounds[1] - bounds[0]) * (bounds[1] - bounds[0]) +
                     (bounds[3] - bounds[2]) * (bounds[3] - bounds[2]) +
                     (bounds[5] - bounds[4]) * (bounds[5] - bounds[4]));
}

// The zero level set of the cloud's indicator function as a triangle mesh; false when the
// function cannot be solved or the mesher finds no facets of it. Throws Stop.
bool reconstruct(const std::vector<OrientedPoint>& cloud, double spacing, Watch& watch, Mesh& mesh)
{
    const InsertionVisitor visitor{&watch};
    Indicator indicator(cloud.begin(), cloud.end(), CGAL::First_of_pair_property_map<OrientedPoint>(),
                        CGAL::Second_of_pair_property_map<OrientedPoint>(), visitor);
    using Solver = CGAL::Eigen_solver_traits<Eigen::ConjugateGradient<CGAL::Eigen_sparse_symmetric_matrix<double>::EigenType>>;
    if (!indicator.compute_implicit_function(Solver(), visitor))
        return false;
    watch.report(0.5);
    const Point inside = indicator.get_inner_point();
    if (!(indicator(inside) < 0.0))
        return false;
    // The mesher searches a ball around the inner point well beyond the cloud, and bisects the
    // level set to a small fraction of the distance bound.
    const double searchRadius = 5.0 * std::sqrt(indicator.bounding_sphere().squared_radius());
    const double bisectionError = facetDistance * spacing / 1000.0;
    Triangulation triangulation;
    // The mesher places points on the level set as long as facets fail the criteria; on a cloud
    // whose level set runs wild that is without end.
    auto level = [&indicator, &triangulation, &watch](const Point& p) {
        watch.evaluated(triangulation.number_of_vertices());
        return indicator(p);
    };
    const LevelSet levelSet(level, Kernel::Sphere_3(inside, searchRadius * searchRadius),
                            bisectionError / searchRadius);
    const CGAL::Surface_mesh_default_criteria_3<Triangulation> criteria(facetAngle, facetRadius * spacing,
                                                                        facetDistance * spacing);
    Complex complex(triangulation);
    // The mesher's first points are drawn from the thread's default random source, which CGAL seeds
    // from the clock: a fixed seed makes one cloud give one surface whenever it is run.
    const CGAL::Random clockSeeded = CGAL::get_default_random();
    CGAL::get_default_random() = CGAL::Random(0);
    CGAL::make_surface_mesh(complex, levelSet, criteria, CGAL::Manifold_with_boundary_tag());
    CGAL::get_default_random() = clockSeeded;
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
    os << indent << "LastResult: " << LastResult << "\n";
}

long long vtkPoissonReconstruction::GetSurfacePointBound() const
{
    return std::max(4096LL, 1LL << (2 * (Depth + 1)));
}

int vtkPoissonReconstruction::RequestData(vtkInformation*, vtkInformationVector** inputVector,
                                          vtkInformationVector* outputVector)
{
    vtkPolyData* input = vtkPolyData::GetData(inputVector[0]);
    vtkPolyData* output = vtkPolyData::GetData(outputVector);
    vtkPoints* points = input ? input->GetPoints() : nullptr;
    vtkDataArray* normals = input ? input->GetPointData()->GetNormals() : nullptr;
    LastResult = UnusableInput;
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
    // A cloud on a plane or a line gives the solver a triangulation without cells, on which CGAL
    // fails outright; a nearly flat one gives a level set the mesher never finishes with.
    if (!(thickness(points) > 2.0 * averageSpacing)) {
        LastResult = EnclosesNoVolume;
        vtkErrorMacro("Poisson reconstruction needs a cloud around a volume: this one lies on a plane or a line.");
        return 1;
    }
    const double spacing = std::max(averageSpacing, boundingDiagonal(points) / std::ldexp(1.0, Depth));

    Mesh mesh;
    bool found = false;
    Watch watch(this, cloud.size());
    // CGAL reports broken preconditions (degenerate clouds) by exceptions.
    try {
        found = spacing > 0.0 && reconstruct(cloud, spacing, watch, mesh);
    } catch (const Stop& stop) {
        LastResult = stop.result;
        if (stop.result == TooManySurfacePoints)
            vtkErrorMacro("Poisson reconstruction stopped: its surface would pass " << GetSurfacePointBound()
                                                                                   << " points.");
        return 1;
    } catch (const std::exception& failure) {
        LastResult = NoSurface;
        vtkErrorMacro("Poisson reconstruction failed: " << failure.what());
        return 1;
    }
    if (!found) {
        LastResult = NoSurface;
        vtkErrorMacro("Poisson reconstruction found no surface.");
        return 1;
    }
    copyMesh(mesh, output);
    UpdateProgress(1.0);
    LastResult = Reconstructed;
    return 1;
}
