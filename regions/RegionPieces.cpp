/*
 * Breaks a surface into its edge-connected parts and adds each to a group as a new region. A flood
 * over the neighbour table gives every cell a piece number, then one pass per number copies that
 * piece's cells out. The source keeps its own points and cells.
 */
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>

#include <vector>

void Region::splitRegionIntoPieces(RegionGroup* group)
{
    if (!points || !polys)
        return;
    buildCellNeighbors();
    const size_t count = cellNeighbors.size();
    std::vector<int> piece(count, -1);
    int pieces = 0;
    for (size_t seed = 0; seed < count; ++seed) {
        if (piece[seed] >= 0)
            continue;
        std::vector<size_t> front{seed};
        // Cells are numbered when pushed, not when popped, so none enters the front twice.
        piece[seed] = pieces;
        while (!front.empty()) {
            const size_t cell = front.back();
            front.pop_back();
            const std::vector<int>& row = cellNeighbors[cell];
            for (size_t j = 1; j < row.size(); ++j) {
                if (row[j] >= 0 && piece[static_cast<size_t>(row[j])] < 0) {
                    piece[static_cast<size_t>(row[j])] = pieces;
                    front.push_back(static_cast<size_t>(row[j]));
                }
            }
        }
        ++pieces;
    }
    auto cell = vtkSmartPointer<vtkIdList>::New();
    for (int p = 0; p < pieces; ++p) {
        auto* part = new Region;
        part->name = pieces > 1 ? name + "(" + QString::number(p + 1) + ")" : name;
        part->visible = visible;
        part->points = vtkSmartPointer<vtkPoints>::New();
        // All points are copied so that the source's cell indices stay valid; removeUnusedPoints
        // then trims them and renumbers the cells.
        part->points->DeepCopy(points);
        part->polys = vtkSmartPointer<vtkCellArray>::New();
        for (size_t c = 0; c < count; ++c) {
            if (piece[c] != p)
                continue;
            polys->GetCellAtId(static_cast<vtkIdType>(c), cell);
            part->polys->InsertNextCell(cell);
        }
        part->removeUnusedPoints();
        part->buildRegionActor();
        group->regions.push_back(part);
    }
}
