#pragma once

#include <vtkCellPicker.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkNew.h>

// The picker of the 3-D view. Behaves as the stock cell picker, except that:
// polygons of polygonal data are hit only where the ray passes through their fan
// from the first point, with no tolerance band around the edges, and lines and
// vertices are never hit; only a mapper whose input is one data set is intersected
// (composite data is not traversed); a 3-D ray pick is the plain picker's; and the
// picked point is the last point of the cell with a positive weight.
class PolyPicker : public vtkCellPicker
{
public:
    static PolyPicker* New();
    vtkTypeMacro(PolyPicker, vtkCellPicker);

    int Pick3DRay(double selectionPt[3], double orient[4], vtkRenderer* renderer) override;

    // Tries the triangles (P0, Pi, Pi+1) of the cell in turn; the first that the line
    // p1-p2 passes through gives t along p1-p2, the point x and (r, s, 0).
    bool IntersectPolygonFan(vtkCell* cell, const double p1[3], const double p2[3], double tol,
                             double& t, double x[3], double pcoords[3], int& subId);

protected:
    PolyPicker();
    ~PolyPicker() override = default;

    double IntersectActorWithLine(const double p1[3], const double p2[3], double t1, double t2,
                                  double tol, vtkProp3D* prop, vtkMapper* mapper) override;

private:
    PolyPicker(const PolyPicker&) = delete;
    void operator=(const PolyPicker&) = delete;

    // Copies the cell's picked sub-cell (or the cell itself) into Cell.
    void fetchCell(vtkDataSet* data, vtkIdType cellId, int subCell);
    void recordTexture(vtkProp3D* prop);
    void recordTexturePick(vtkDataSet* data, const double* weights);

    // Scratch cell and point ids of the cell tests.
    vtkNew<vtkGenericCell> Cell;
    vtkNew<vtkIdList> PointIds;
};
