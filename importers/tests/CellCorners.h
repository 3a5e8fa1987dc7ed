#pragma once

#include "regions/Region.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>

#include <array>
#include <vector>

using Corner = std::array<double, 3>;

// Each cell of the region as the coordinates of its corners, in the cell's order, so that
// tests need not depend on how points are numbered.
inline std::vector<std::vector<Corner>> cellCorners(const Region& region)
{
    std::vector<std::vector<Corner>> cells;
    auto cell = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < region.polys->GetNumberOfCells(); ++c) {
        region.polys->GetCellAtId(c, cell);
        std::vector<Corner> corners;
        for (vtkIdType i = 0; i < cell->GetNumberOfIds(); ++i) {
            Corner p;
            region.points->GetPoint(cell->GetId(i), p.data());
            corners.push_back(p);
        }
        cells.push_back(corners);
    }
    return cells;
}
