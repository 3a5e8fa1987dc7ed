#include "app/MyApplication.h"

#include "app/CommandGuard.h"
#include "app/ProjectFile.h"
#include "regions/CadDocWidget.h"
#include "regions/FileReplacement.h"
#include "regions/PolyDocWidget.h"

#include <QApplication>
#include <QFileDialog>
#include <QStatusBar>

// The file is read and checked whole before the scene is cleared, so a file that cannot be
// read leaves the scene, the project path and the title as they were.
void MyApplication::on_actionOpenProject_triggered()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open KVJ Project"), lastFolder, "*.kvj");
    if (path.size() < 2)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    statusBar()->showMessage("Reading Project file: " + path);
    const int slash = path.lastIndexOf('/');
    if (slash > 0)
        lastFolder = path.left(slash);
    ProjectContents contents;
    if (guardedCommand([&] { return readProjectFile(path, contents) && healProjectCad(contents, path); },
                       "Unable to read project file " + path)) {
        on_actionClear_triggered();
        projectPath = path;
        loadProject(contents);
        setWindowTitle(appTitle + " - " + path.mid(slash + 1));
        cadDoc->rebuildTree();
        polyDoc->rebuildTree();
    }
    QApplication::restoreOverrideCursor();
    statusBar()->showMessage("Ready");
}

void MyApplication::on_actionSaveProject_triggered()
{
    if (cadDoc->groups.empty() && cadDoc->regions.empty() && polyDoc->groups.empty() && polyDoc->regions.empty()) {
        statusBar()->showMessage("Nothing to Save", 2000);
        return;
    }
    if (projectPath.size() < 3) {
        on_actionSave_Project_As_triggered();
        return;
    }
    guardedCommand([this] { return writeProjectFile(projectPath); }, unableToWrite(projectPath));
}

// A failed save is reported by the writer and keeps the project path and the title.
void MyApplication::on_actionSave_Project_As_triggered()
{
    QString path = QFileDialog::getSaveFileName(this, tr("Save KVJ Project"), lastFolder, "*.kvj");
    if (path.size() < 2)
        return;
    if (!path.endsWith(".kvj"))
        path += ".kvj";
    if (!guardedCommand([&path] { return writeProjectFile(path); }, unableToWrite(path)))
        return;
    projectPath = path;
    setWindowTitle(appTitle + " - " + path.mid(path.lastIndexOf('/') + 1));
}
