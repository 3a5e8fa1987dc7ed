#include "app/MyApplication.h"

#include "regions/Region.h"
#include "volumes/DeformVolume.h"

#include <QKeyEvent>
#include <vtkActor.h>
#include <vtkFloatArray.h>
#include <vtkMapper.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

void MyApplication::onCreateVolume() {}
void MyApplication::onModifyVolume() {}
void MyApplication::onFreeze() {}
void MyApplication::updateFrozenNodes()
{
    // Every point back where no volume has moved it, so that each volume adds its own displacement.
    auto reset = [](vtkPoints* points, vtkPoints* undeformed) {
        if (points && undeformed)
            points->DeepCopy(undeformed);
    };
    for (Region* region : getRegionList()) {
        reset(region->points, region->undeformedPoints);
        reset(region->gridPoints, region->undeformedGridPoints);
        reset(region->edgePoints, region->undeformedEdgePoints);
    }
    for (DeformVolume* volume : volumes)
        volume->deformFrozenNodes();

    // The editor's colour-by-deformation command attaches the "colorbydef" arrays while it is on
    // and removes them when it goes off.
    if (!modifyVolume)
        return;
    const std::vector<Region*> regions = getRegionList();
    bool coloured = false;
    float largest = 0.0f;
    for (Region* region : regions) {
        if (!region->actor || !region->polyData || !region->points || !region->undeformedPoints)
            continue;
        auto* distances = vtkFloatArray::SafeDownCast(region->polyData->GetPointData()->GetArray("colorbydef"));
        if (!distances)
            continue;
        coloured = true;
        const vtkIdType count = std::min({region->points->GetNumberOfPoints(),
                                          region->undeformedPoints->GetNumberOfPoints(), distances->GetNumberOfTuples()});
        for (vtkIdType j = 0; j < count; ++j) {
            double p[3];
            double p0[3];
            region->points->GetPoint(j, p);
            region->undeformedPoints->GetPoint(j, p0);
            float sum = 0.0f;
            for (int c = 0; c < 3; ++c) {
                const float d = static_cast<float>(p[c] - p0[c]);
                sum += d * d;
            }
            const float d = std::sqrt(sum);
            distances->SetValue(j, d);
            largest = std::max(largest, d);
        }
        distances->Modified();
    }
    if (!coloured)
        return;
    for (Region* region : regions)
        if (region->actor && region->actor->GetMapper())
            region->actor->GetMapper()->SetScalarRange(0.0, largest);
}
void MyApplication::setCurrentVolume(DeformVolume* volume)
{
    currentVolume = volume;
}
void MyApplication::deleteVolume(DeformVolume*) {}

void MyApplication::keyPressEvent(QKeyEvent* event)
{
    QMainWindow::keyPressEvent(event);
}
