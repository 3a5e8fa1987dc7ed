#pragma once

#include "regions/ReportSink.h"

#include <QColor>
#include <QString>

#include <vector>

class CadDocWidget;
class DeformVolume;
class PolyDocWidget;
class PreferencesDlg;
class QWidget;
class vtkPlane;
class vtkProp;
class vtkRenderer;

// What the folders below the main window reach of it, through the same globals but without
// its header, so that editing the window or its form rebuilds none of them. Each also works
// without a main window (tests, benchmarks, fuzzing), as said at each.
// They read and change the window's widgets, actions and records, so they are called on the GUI
// thread only; a worker thread may call g_ExePath, companionProgram and regionPaletteColor and no
// other. What a worker needs of the window (the preferences' numbers, regionLook) is read on the
// GUI thread before the work is handed over, and goes to it as a value.

// The executable's folder with its trailing separator.
extern QString g_ExePath;

// The companion program, which lies beside the executable.
QString companionProgram();

// The polygonal and the CAD document; null without a main window.
PolyDocWidget* polyDocument();
CadDocWidget* cadDocument();

// The main window's title; the program's own without a main window.
QString applicationTitle();

// The main window, as the parent of progress dialogs; null without one.
QWidget* mainWindowWidget();

// The main window's question box, true for its yes; false without a main window.
bool showQuestionBox(const QString& text);

// The preferences dialog, for its colours and thicknesses; null without a main window.
const PreferencesDlg* preferences();

// The two numbers of the preferences the conversion and the splitting take, read from the
// dialog's fields at every call; the dialog's defaults without a main window.
// The edge tolerance: a mean squared distance in coordinates scaled to a unit extent.
double edgeTolerance();
// The dihedral angle in degrees above which a boundary point is a corner, and across which
// the splitting does not flood.
double dihedralAngle();

// Which of the main window's render-mode actions are checked.
struct RenderModes
{
    bool wireframe = false;
    bool flat = false;
    bool smooth = false;
    bool transparent = false;
    bool silhouette = false;
};
// How the actors of regions are drawn: the checked render mode and the preferences' edge colours
// and CAD edge width; the preferences' defaults are those given here.
struct RegionLook
{
    RenderModes renderModes;
    QColor polyEdgeColor{0, 0, 0};
    QColor nurbsEdgeColor{0, 0, 0};
    QColor nurbsFaceEdgeColor{255, 255, 255};
    QColor nurbsSharedEdgeColor{50, 255, 50};
    int cadFaceEdgeThick = 2;
};
// The look the window shows regions with now; no render mode and the defaults without a main window.
RegionLook regionLook();

// The main window's volumes and its current one; none without a main window.
const std::vector<DeformVolume*>& deformVolumes();
DeformVolume* currentVolume();
// Has the main window show the frozen nodes of its current volume again; nothing without one.
void updateWindowFrozenNodes();

// What the model reaches of the 3-D view, through the same global but without its header.
// The scene renderer, which holds every region and volume actor; null without a view.
vtkRenderer* sceneRenderer();
// Renders the view at once; nothing without a view.
void renderView();
// Takes the prop out of the scene renderer; nothing for a null prop or without a view.
void removeFromScene(vtkProp* prop);
// The plane that divides regions while the dividing dialog's cut page is open; null without a
// view or without that plane.
vtkPlane* regionCutPlane();
// Whether the volumes' lattice lines answer picks; false without a view.
bool latticeLinesPickable();
// The view's palette for new regions: the entry of an index, and the running one, which advances.
const float* regionPaletteColor(int index);
const float* nextRegionPaletteColor();
// The running index moved past count entries; returns the first of them, for regions made off
// the GUI thread to take in their order.
int takeRegionPaletteEntries(int count);
