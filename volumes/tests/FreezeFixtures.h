#pragma once

#include "app/MyApplication.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "volumes/DeformVolume.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <array>

// A flat polygonal region of n x n points over [x0, x1] x [y0, y1] at height z, appended to
// the polygonal document.
inline Region* addFlatRegion(MyApplication* window, double x0, double x1, double y0, double y1, double z, int n)
{
    auto* region = new Region;
    region->name = "patch";
    region->points = vtkSmartPointer<vtkPoints>::New();
    region->points->SetDataTypeToDouble();
    region->polys = vtkSmartPointer<vtkCellArray>::New();
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            region->points->InsertNextPoint(x0 + (x1 - x0) * i / (n - 1), y0 + (y1 - y0) * j / (n - 1), z);
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            const vtkIdType a = j * n + i;
            const vtkIdType quad[4] = {a, a + 1, a + n + 1, a + n};
            region->polys->InsertNextCell(4, quad);
        }
    region->buildRegionActor();
    window->polyDoc->regions.push_back(region);
    return region;
}

// A 2 x 2 x 2 lattice spanning the box from low to high, owned by the window.
inline DeformVolume* addBoxVolume(MyApplication* window, const std::array<double, 3>& low,
                                  const std::array<double, 3>& high)
{
    auto* volume = new DeformVolume(2, 2, 2);
    for (int i = 0; i < 8; ++i)
        volume->setControlPoint(i, i & 1 ? high[0] : low[0], i & 2 ? high[1] : low[1], i & 4 ? high[2] : low[2]);
    window->volumes.push_back(volume);
    if (!window->currentVolume)
        window->currentVolume = volume;
    return volume;
}

inline void translateVolume(DeformVolume* volume, double dx, double dy, double dz)
{
    for (int i = 0; i < volume->pointCount(); ++i) {
        double x, y, z;
        volume->getControlPoint(i, &x, &y, &z);
        volume->setControlPoint(i, x + dx, y + dy, z + dz);
    }
}
