/*
 * Turns plain coordinate arrays into ready actors, and a position and direction into a placement
 * matrix. Each actor builder copies the coordinates into new VTK points, joins them with cells in
 * a data set and hands that to a mapper and an actor, so the caller's arrays are free again on
 * return. The two line builders share one template over float and double.
 */
#include "regions/ActorHelpers.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkDataSetMapper.h>
#include <vtkMath.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkUnstructuredGrid.h>

#include <numeric>
#include <vector>

namespace {

// A fixed, arbitrary direction that no arrow is expected to be parallel to.
constexpr double auxiliaryDirection[3] = {0.012734908, -1.234231, 2.23408429083};

template <typename Real>
vtkSmartPointer<vtkPoints> makePoints(int count, const Real* xyz)
{
    // New points hold single precision by default, so doubles are rounded to float here.
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetNumberOfPoints(count);
    for (int i = 0; i < count; ++i)
        points->SetPoint(i, xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
    return points;
}

template <typename Real>
vtkSmartPointer<vtkActor> polylineActor(int count, const Real* xyz)
{
    vtkSmartPointer<vtkPoints> points = makePoints(count, xyz);
    auto grid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    grid->SetPoints(points);
    // A count of 0 or 1 gives no cells, as the loop tests i + 1 < count; 4 points give 3 lines.
    grid->Allocate(count > 1 ? count - 1 : 1);
    for (vtkIdType i = 0; i + 1 < count; ++i) {
        const vtkIdType line[2] = {i, i + 1};
        grid->InsertNextCell(VTK_LINE, 2, line);
    }
    auto mapper = vtkSmartPointer<vtkDataSetMapper>::New();
    mapper->SetInputData(grid);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    return actor;
}

} // namespace

vtkSmartPointer<vtkMatrix4x4> arrowMatrixForVector(const float p[3], const float v[3], float length)
{
    double x[3] = {v[0], v[1], v[2]};
    const double norm = vtkMath::Norm(x);
    // For v = (0, 3, 4) and length 0 the arrow gets length 5, and x becomes (0, 0.6, 0.8).
    if (length == 0.0f)
        length = static_cast<float>(norm);
    if (norm != 0.0)
        vtkMath::MultiplyScalar(x, 1.0 / norm);
    double z[3];
    // The cross product is only as long as the sine of the angle between its arguments, so z needs
    // normalizing; y, made from two perpendicular unit vectors, does not.
    vtkMath::Cross(x, auxiliaryDirection, z);
    vtkMath::Normalize(z);
    double y[3];
    vtkMath::Cross(z, x, y);

    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    for (int row = 0; row < 3; ++row) {
        matrix->SetElement(row, 0, x[row] * length);
        matrix->SetElement(row, 1, y[row] * length);
        matrix->SetElement(row, 2, z[row] * length);
        matrix->SetElement(row, 3, p[row]);
    }
    return matrix;
}

vtkSmartPointer<vtkActor> createPolylineActor(int count, const double* points)
{
    return polylineActor(count, points);
}

vtkSmartPointer<vtkActor> createLineActor(const float a[3], const float b[3])
{
    const float ends[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
    return polylineActor(2, ends);
}

vtkSmartPointer<vtkActor> createPolygonActor(int count, const float* points)
{
    std::vector<vtkIdType> ids(count);
    std::iota(ids.begin(), ids.end(), vtkIdType(0));
    auto polygons = vtkSmartPointer<vtkCellArray>::New();
    // The cell array copies the ids, and the polygon closes itself from the last point to the
    // first.
    polygons->InsertNextCell(count, ids.data());
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(makePoints(count, points));
    polyData->SetPolys(polygons);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(polyData);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    return actor;
}
