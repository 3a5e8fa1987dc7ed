#pragma once

#include "fitting/ObjectiveFunction.h"

#include <vtkSmartPointer.h>

class vtkCellArray;
class vtkCellLocator;
class vtkPoints;
class vtkPolyData;

namespace Purple {

// The cost of displacing one vertex of a small mesh patch: the squared distances of the
// patch's cloud points to the patch plus springWeight times the squared lengths of the edges
// at the vertex. Every evaluation moves the vertex in the patch points; the caller sets its
// final place itself.
class VertexOptimizer : public ObjectiveFunction
{
public:
    // The points, cells and cloud points (count triples) stay with the caller and must outlive
    // the optimiser; cloudPoints may be null when count is 0.
    VertexOptimizer(vtkPoints* points, int vertexId, vtkCellArray* cells, const double* cloudPoints, int count);
    ~VertexOptimizer() override;

    double getEvaluation(Vector<double> argument) override;

    double springWeight = 0.1;

private:
    int cloudPointCount;
    const double* cloudPoints;
    vtkPoints* patchPoints;
    vtkCellArray* patchCells;
    vtkSmartPointer<vtkPolyData> patch;
    vtkSmartPointer<vtkCellLocator> locator;
    int vertexId;
    double basePosition[3];
};

// The displacement of the vertex that a descent of at most three iterations from zero finds.
Vector<double> optimizeVertexDisplacement(vtkPoints* points, int vertexId, vtkCellArray* cells,
                                          const double* cloudPoints, int count, double springWeight);
// A cell locator over the data with the settings the mesh optimiser uses everywhere; null when
// the data have no cells.
vtkSmartPointer<vtkCellLocator> buildCellLocator(vtkPolyData* data, int cellsPerNode);
// The sum of the squared distances of the points (count triples) to the located surface: 0 for
// no points, infinite when there is no surface (a null locator) to be close to.
double sumOfSquaredDistances(vtkCellLocator* locator, const double* points, int count);
// The squared lengths of the edges of every cell (consecutive points, the last joined to the
// first), each edge once per cell; with vertex ≥ 0 only the edges that end at it.
double sumOfSquaredEdges(vtkPoints* points, vtkCellArray* cells, vtkIdType vertex = -1);

}
