/*
 * Scores trial positions of one mesh vertex and lets a gradient descent search for the cheapest.
 * The constructor wraps the caller's points and cells in a patch without copying the coordinates,
 * so each evaluation writes the trial position into the caller's points and then measures the cost
 * on them. That cost adds a distance term, answered by a cell locator built once at the starting
 * position, to an edge length term that pulls the vertex towards its neighbours. The locator must
 * therefore be built before the first evaluation moves the vertex.
 */
#include "fitting/VertexOptimizer.h"

#include "fitting/GradientDescent.h"
#include "fitting/PurpleFailure.h"

#include <vtkCellArray.h>
#include <vtkCellLocator.h>
#include <vtkGenericCell.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <limits>

namespace Purple {

Vector<double> optimizeVertexDisplacement(vtkPoints* points, int vertexId, vtkCellArray* cells,
                                          const double* cloudPoints, int count, double springWeight)
{
    VertexOptimizer optimizer(points, vertexId, cells, cloudPoints, count);
    optimizer.springWeight = springWeight;
    GradientDescent descent(&optimizer);
    descent.setMaximumNumberOfIterations(3);
    descent.setInitialArgument(Vector<double>(3, 0.0));
    return descent.minimize();
}

vtkSmartPointer<vtkCellLocator> buildCellLocator(vtkPolyData* data, int cellsPerNode)
{
    if (data->GetNumberOfCells() == 0)
        return nullptr;
    auto locator = vtkSmartPointer<vtkCellLocator>::New();
    locator->SetDataSet(data);
    locator->SetTolerance(0.0);
    locator->SetNumberOfCellsPerNode(cellsPerNode);
    locator->CacheCellBoundsOn();
    // Keeps the search structure when the data's points change later, as they do at each
    // evaluation.
    locator->UseExistingSearchStructureOn();
    locator->AutomaticOn();
    locator->BuildLocator();
    return locator;
}

double sumOfSquaredDistances(vtkCellLocator* locator, const double* points, int count)
{
    // Tested before the locator: a patch without cloud points has no locator, and its distance
    // term must be 0, not infinite.
    if (count == 0)
        return 0.0;
    if (!locator)
        return std::numeric_limits<double>::infinity();
    vtkNew<vtkGenericCell> cell;
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        double closest[3];
        vtkIdType cellId = -1;
        int subId = 0;
        double distance2 = 0.0;
        locator->FindClosestPoint(points + 3 * i, closest, cell, cellId, subId, distance2);
        if (cellId < 0)
            return std::numeric_limits<double>::infinity();
        sum += distance2;
    }
    return sum;
}

double sumOfSquaredEdges(vtkPoints* points, vtkCellArray* cells, vtkIdType vertex)
{
    double sum = 0.0;
    for (vtkIdType c = 0; c < cells->GetNumberOfCells(); ++c) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCellAtId(c, size, ids);
        for (vtkIdType k = 0; k < size; ++k) {
            // The modulo closes the cell: three points give the pairs 0-1, 1-2 and 2-0.
            const vtkIdType u = ids[k], v = ids[(k + 1) % size];
            // For vertex 7, the triangle 5, 7, 9 adds 5-7 and 7-9 but not 9-5. An edge shared by
            // two triangles is added twice.
            if (vertex >= 0 && u != vertex && v != vertex)
                continue;
            double p[3], q[3];
            points->GetPoint(u, p);
            points->GetPoint(v, q);
            sum += vtkMath::Distance2BetweenPoints(p, q);
        }
    }
    return sum;
}

VertexOptimizer::VertexOptimizer(vtkPoints* points, int vertexId, vtkCellArray* cells, const double* cloudPoints,
                                 int count)
    : cloudPointCount(count),
      cloudPoints(count > 0 ? cloudPoints : nullptr),
      patchPoints(points),
      patchCells(cells),
      patch(vtkSmartPointer<vtkPolyData>::New()),
      vertexId(vertexId)
{
    numberOfVariables = 3;
    patch->SetPoints(points);
    patch->SetPolys(cells);
    // A copy taken before any move, from which all displacements are measured.
    points->GetPoint(vertexId, basePosition);
    if (cloudPointCount > 0)
        locator = buildCellLocator(patch, 5);
}

VertexOptimizer::~VertexOptimizer() = default;

double VertexOptimizer::getEvaluation(Vector<double> argument)
{
    if (argument.getSize() != 3) {
        reportBadArgument("\nError: DovrikFunction class. double getEvaluation(Vector<double>) method.\n"
                          "Size of argument must be equal to number of variables.\n\n");
    }
    // Offsets do not accumulate: from x = 1, arguments of 0.1 and then 0.2 give 1.1 and then 1.2.
    patchPoints->SetPoint(vertexId, basePosition[0] + argument[0], basePosition[1] + argument[1],
                          basePosition[2] + argument[2]);
    // SetPoint leaves the modification time alone, so the change is announced here.
    patchPoints->Modified();
    // The locator keeps the buckets of the base position: only the distances follow the move.
    return sumOfSquaredDistances(locator, cloudPoints, cloudPointCount) + springWeight * sumOfSquaredEdges(patchPoints, patchCells, vertexId);
}

}
