#include "volumes/ModifyVolumeDlg.h"

#include "app/MyApplication.h"
#include "app/MyQVTKWidget.h"
#include "volumes/DeformVolume.h"

#include <vtkRenderWindow.h>

#include <algorithm>

namespace {

DeformVolume* editedVolume()
{
    DeformVolume* volume = g_mainWindow ? g_mainWindow->currentVolume : nullptr;
    return volume && volume->basePositions && volume->selected ? volume : nullptr;
}

// The frozen nodes follow the moved points, then the view shows them.
void showMovedPoints()
{
    g_mainWindow->updateFrozenNodes();
    if (g_mainWidget)
        g_mainWidget->renderWindow()->Render();
}

} // namespace

void ModifyVolumeDlg::calcCenterOfCPs()
{
    DeformVolume* volume = editedVolume();
    if (!volume)
        return;
    double low[3], high[3];
    bool any = false;
    for (int i = 0; i < volume->pointCount(); ++i) {
        if (!volume->selected[i])
            continue;
        const double* p = volume->basePositions + 3 * i;
        for (int k = 0; k < 3; ++k) {
            low[k] = any ? std::min(low[k], p[k]) : p[k];
            high[k] = any ? std::max(high[k], p[k]) : p[k];
        }
        any = true;
    }
    if (!any)
        return;
    for (int k = 0; k < 3; ++k)
        centerOfCPs[k] = 0.5 * (low[k] + high[k]);
}

void ModifyVolumeDlg::mouseTranslate(float dx, float dy, float dz)
{
    DeformVolume* volume = editedVolume();
    if (!volume)
        return;
    for (int i = 0; i < volume->pointCount(); ++i) {
        if (!volume->selected[i])
            continue;
        const double* p = volume->basePositions + 3 * i;
        volume->setControlPoint(i, p[0] + dx, p[1] + dy, p[2] + dz);
    }
    showMovedPoints();
}

void ModifyVolumeDlg::mouseScale(float factor)
{
    DeformVolume* volume = editedVolume();
    if (!volume)
        return;
    const double* c = centerOfCPs;
    for (int i = 0; i < volume->pointCount(); ++i) {
        if (!volume->selected[i])
            continue;
        const double* p = volume->basePositions + 3 * i;
        volume->setControlPoint(i, c[0] + (p[0] - c[0]) * factor, c[1] + (p[1] - c[1]) * factor,
                                c[2] + (p[2] - c[2]) * factor);
    }
    showMovedPoints();
}
