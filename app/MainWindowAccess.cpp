/*
 * Forwards calls to the main window and the 3-D view through their global pointers, giving a
 * fallback where a pointer is null. The window and the view are tested separately, as either may
 * be missing. Values are read at each call and not cached, so a later call sees changed
 * preferences and actions. Pointers returned are borrowed, and callers must not delete them.
 */
#include "app/MainWindowAccess.h"

#include "app/MyApplication.h"
#include "app/MyQVTKWidget.h"
#include "app/PreferencesDlg.h"

#include <QLineEdit>
#include <vtkPlane.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <iostream>

// Without a main window the text goes to the error stream, so a failure is still told.
void showErrorBox(const QString& text)
{
    if (g_mainWindow)
        g_mainWindow->errorBox(text);
    else
        std::cerr << text.toStdString() << std::endl;
}

PolyDocWidget* polyDocument()
{
    return g_mainWindow ? g_mainWindow->polyDoc : nullptr;
}

CadDocWidget* cadDocument()
{
    return g_mainWindow ? g_mainWindow->cadDoc : nullptr;
}

QString applicationTitle()
{
    return g_mainWindow ? g_mainWindow->appTitle : MyApplication::defaultTitle();
}

QWidget* mainWindowWidget()
{
    return g_mainWindow;
}

bool showQuestionBox(const QString& text)
{
    return g_mainWindow && g_mainWindow->questionBox(text);
}

QString companionProgram()
{
    // Joined without a separator, because g_ExePath already ends in one.
    return g_ExePath + QStringLiteral("KarvelloCMD");
}

const PreferencesDlg* preferences()
{
    return g_mainWindow ? g_mainWindow->preferences : nullptr;
}

namespace {

// Takes the field as a member pointer, so one function serves every numeric preference. Text that
// is not a number reads as 0, not as the default, which is used only when there is no dialog.
double preferenceValue(QLineEdit* PreferencesDlg::*field, const char* defaultText)
{
    if (const PreferencesDlg* dialog = preferences())
        return (dialog->*field)->text().toDouble();
    return QString(defaultText).toDouble();
}

// An action that does not exist counts as unchecked.
bool checked(QAction* action)
{
    return action && action->isChecked();
}

} // namespace

double edgeTolerance()
{
    return preferenceValue(&PreferencesDlg::edgeToleranceEdit, PreferencesDlg::defaultEdgeTolerance);
}

double dihedralAngle()
{
    return preferenceValue(&PreferencesDlg::dihedralLineEdit, PreferencesDlg::defaultDihedralAngle);
}

RegionLook regionLook()
{
    RegionLook look;
    MyApplication* window = g_mainWindow;
    if (!window)
        return look;
    look.renderModes.wireframe = checked(window->actionWireframe);
    look.renderModes.flat = checked(window->actionFlat);
    look.renderModes.smooth = checked(window->actionSmooth);
    look.renderModes.transparent = checked(window->actionTransparent);
    look.renderModes.silhouette = checked(window->actionSilhouette);
    // The dialog may be missing though the window exists; the colours and width then keep
    // RegionLook's defaults while the modes are still the window's.
    if (const PreferencesDlg* dialog = window->preferences) {
        look.polyEdgeColor = dialog->polyEdgeColor;
        look.nurbsEdgeColor = dialog->nurbsEdgeColor;
        look.nurbsFaceEdgeColor = dialog->nurbsFaceEdgeColor;
        look.nurbsSharedEdgeColor = dialog->nurbsSharedEdgeColor;
        look.cadFaceEdgeThick = dialog->cadFaceEdgeThickSpinBox->value();
    }
    return look;
}

const std::vector<DeformVolume*>& deformVolumes()
{
    // Static because a reference to it is returned and must outlive the call.
    static const std::vector<DeformVolume*> none;
    return g_mainWindow ? g_mainWindow->volumes : none;
}

DeformVolume* currentVolume()
{
    return g_mainWindow ? g_mainWindow->currentVolume : nullptr;
}

void updateWindowFrozenNodes()
{
    if (g_mainWindow)
        g_mainWindow->updateFrozenNodes();
}

vtkRenderer* sceneRenderer()
{
    return g_mainWidget ? g_mainWidget->mainRenderer.Get() : nullptr;
}

void renderView()
{
    if (g_mainWidget)
        g_mainWidget->renderWindow()->Render();
}

void removeFromScene(vtkProp* prop)
{
    if (!prop)
        return;
    if (vtkRenderer* renderer = sceneRenderer())
        renderer->RemoveActor(prop);
}

vtkPlane* regionCutPlane()
{
    return g_mainWidget ? g_mainWidget->cutPlane.Get() : nullptr;
}

bool latticeLinesPickable()
{
    return g_mainWidget && g_mainWidget->latticePickable;
}

const float* regionPaletteColor(int index)
{
    return MyQVTKWidget::paletteColor(index);
}

// Reserves a run of entries: with the index at 5, a count of 3 returns 5 and leaves the index at
// 8, so the caller owns 5, 6 and 7. The index is a plain global read and then written, so calls
// must not overlap.
int takeRegionPaletteEntries(int count)
{
    const int first = g_paletteIndex;
    g_paletteIndex += count;
    return first;
}

const float* nextRegionPaletteColor()
{
    return MyQVTKWidget::nextPaletteColor();
}
