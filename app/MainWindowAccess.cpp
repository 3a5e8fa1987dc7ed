#include "app/MainWindowAccess.h"

#include "app/MyApplication.h"
#include "app/MyQVTKWidget.h"
#include "app/PreferencesDlg.h"

#include <QLineEdit>
#include <vtkPlane.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <iostream>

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
    return g_ExePath + QStringLiteral("KarvelloCMD");
}

const PreferencesDlg* preferences()
{
    return g_mainWindow ? g_mainWindow->preferences : nullptr;
}

namespace {

double preferenceValue(QLineEdit* PreferencesDlg::*field, const char* defaultText)
{
    if (const PreferencesDlg* dialog = preferences())
        return (dialog->*field)->text().toDouble();
    return QString(defaultText).toDouble();
}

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

RenderModes checkedRenderModes()
{
    RenderModes modes;
    if (MyApplication* window = g_mainWindow) {
        modes.wireframe = checked(window->actionWireframe);
        modes.flat = checked(window->actionFlat);
        modes.smooth = checked(window->actionSmooth);
        modes.transparent = checked(window->actionTransparent);
        modes.silhouette = checked(window->actionSilhouette);
    }
    return modes;
}

const std::vector<DeformVolume*>& deformVolumes()
{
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
    if (vtkRenderer* renderer = sceneRenderer(); renderer && prop)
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

int regionPaletteIndex()
{
    return g_paletteIndex;
}

const float* nextRegionPaletteColor()
{
    return MyQVTKWidget::nextPaletteColor();
}
