/*
 * Stores the last folder, the window geometry and the preferences through QSettings and loads them
 * back. The values live in the main window and in its preferences dialog, so the dialog must exist
 * before either function runs. Both functions open QSettings under the same two names and use the
 * same key strings, which is how one finds what the other wrote.
 */
#include "app/MyApplication.h"

#include "app/MyQVTKWidget.h"
#include "app/PreferencesDlg.h"

#include <QColor>
#include <QDir>
#include <QSettings>
#include <vtkRenderer.h>

#include <utility>

namespace {

// The colour keys and the preferences they hold, in the order both functions visit them.
const std::pair<const char*, QColor PreferencesDlg::*> colorKeys[] = {
    {"Top Color", &PreferencesDlg::topColor},
    {"Bottom Color", &PreferencesDlg::bottomColor},
    {"PolyEdge Color", &PreferencesDlg::polyEdgeColor},
    {"NurbsEdge Color", &PreferencesDlg::nurbsEdgeColor},
    {"NurbsFaceEdge Color", &PreferencesDlg::nurbsFaceEdgeColor},
    {"NurbsSharedEdge Color", &PreferencesDlg::nurbsSharedEdgeColor},
};

} // namespace

// Keys that were never stored leave the preferences' defaults in place.
void MyApplication::readSettings()
{
    QSettings settings("Tressbury", "Karvello");
    // The home folder serves until a folder has been stored; keyPressEvent opens its file dialog
    // in this folder.
    lastFolder = settings.value("Last Folder", QDir::homePath()).toString();
    const QByteArray geometry = settings.value("geometry", QByteArray()).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    preferences->backgroundImageLineEdit->setText(settings.value("Background Image").toString());
    // Without the check a missing key would convert to an invalid QColor and overwrite the
    // default.
    for (const auto& [key, color] : colorKeys)
        if (settings.contains(key))
            preferences->*color = settings.value(key).value<QColor>();
    if (settings.contains("NurbsFaceEdge Thick"))
        preferences->cadFaceEdgeThickSpinBox->setValue(settings.value("NurbsFaceEdge Thick").toInt());
    if (settings.contains("Dihedral Angle"))
        preferences->dihedralLineEdit->setText(settings.value("Dihedral Angle").toString());
    if (settings.contains("EdgeTolerance Value"))
        preferences->edgeToleranceEdit->setText(settings.value("EdgeTolerance Value").toString());
}

// A path whose image is not shown is not kept.
void MyApplication::writeSettings()
{
    QSettings settings("Tressbury", "Karvello");
    settings.setValue("Last Folder", lastFolder);
    settings.setValue("geometry", saveGeometry());
    // Clearing comes before the text is read below, so an empty path is stored; the dialog's own
    // field is emptied too.
    if (!g_mainWidget->mainRenderer->GetTexturedBackground())
        preferences->backgroundImageLineEdit->clear();
    settings.setValue("Background Image", preferences->backgroundImageLineEdit->text());
    // Sharing the table with readSettings keeps each key tied to the same member.
    for (const auto& [key, color] : colorKeys)
        settings.setValue(key, preferences->*color);
    settings.setValue("NurbsFaceEdge Thick", preferences->cadFaceEdgeThickSpinBox->value());
    settings.setValue("Dihedral Angle", preferences->dihedralLineEdit->text());
    settings.setValue("EdgeTolerance Value", preferences->edgeToleranceEdit->text());
}
