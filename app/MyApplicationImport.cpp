/*
 * Carries out the import and export commands. A menu slot does little more than pass a title, a
 * filter and a reader or writer to one of the shared functions, which ask for the path, run the
 * work under a guard and then update the document and the view. Polygonal, point cloud and mesh
 * formats go to the polygonal document, CAD formats to the CAD document. Imports change the tree,
 * view and title after a successful read, while exports leave them alone. The wait cursor, status
 * text and last folder are handled in one place by a scope object.
 */
#include "app/MyApplication.h"

#include "app/CommandGuard.h"
#include "app/MyQVTKWidget.h"
#include "importers/MeshImportFormats.h"
#include "regions/CadDocWidget.h"
#include "regions/CadExport.h"
#include "regions/CadImport.h"
#include "regions/FileReplacement.h"
#include "regions/ObjFiles.h"
#include "regions/OffFiles.h"
#include "regions/PlyFiles.h"
#include "regions/PointCloudFiles.h"
#include "regions/PolyDocWidget.h"
#include "regions/StlFiles.h"

#include <QApplication>
#include <QFileDialog>
#include <QStatusBar>

namespace {

using FileAction = bool (*)(const QString& path);

// A dialog answer of fewer than two characters is a cancelled dialog.
bool chosen(const QString& path)
{
    // Qt returns an empty string for a cancelled dialog, which this test covers.
    return path.size() >= 2;
}

// The wait cursor and the status text while a command reads or writes a file, and "Ready"
// however the command ends. The file's folder becomes the folder the next dialog starts in.
class FileWork
{
public:
    FileWork(MyApplication* window, const char* status, const QString& path)
        : window(window)
    {
        // Qt keeps override cursors on a stack, so this call must be matched by exactly one
        // restore, made in the destructor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        window->statusBar()->showMessage(status + path);
        // For "/models/wing.stl" the last slash is at 7, so the folder becomes "/models". A file
        // directly under the root has its slash at 0 and leaves the folder as it was, as does a
        // path without a slash. When a directory was chosen, its parent is remembered.
        const int slash = path.lastIndexOf('/');
        if (slash > 0)
            window->lastFolder = path.left(slash);
    }
    ~FileWork()
    {
        // Runs on every way out of the command, including the early returns after a failed read.
        QApplication::restoreOverrideCursor();
        window->statusBar()->showMessage("Ready");
    }
    // A copy would restore the cursor a second time and write "Ready" too early.
    FileWork(const FileWork&) = delete;
    FileWork& operator=(const FileWork&) = delete;

private:
    // Not owned; the window outlives the command that made this object.
    MyApplication* window;
};

QString unableToRead(const QString& path)
{
    return "Unable to read file: " + path;
}

void showFileInTitle(MyApplication* window, const QString& path)
{
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole path is shown. For a
    // chosen directory "/cases/run1" the title ends in "run1".
    window->setWindowTitle(window->appTitle + " - " + path.mid(path.lastIndexOf('/') + 1));
}

// Reads a file into the polygonal document. A read that fails has reported itself and added
// nothing, so the view, the title and the tree stay as they were.
void readPolygonalFile(MyApplication* window, const QString& path, FileAction read)
{
    // Declared before the read so that its destructor runs after the tree is rebuilt; the wait
    // cursor covers the refresh as well as the reading.
    FileWork work(window, "Reading file: ", path);
    if (!guardedCommand([&] { return read(path); }, unableToRead(path)))
        return;
    g_mainWidget->refreshAfterImport();
    showFileInTitle(window, path);
    window->polyDoc->rebuildTree();
}

void importPolygonalFile(MyApplication* window, const char* title, const char* filter, FileAction read)
{
    // The title arrives as an untranslated literal and is translated here, each time the dialog
    // opens.
    const QString path = QFileDialog::getOpenFileName(window, MyApplication::tr(title), window->lastFolder, filter);
    if (chosen(path))
        readPolygonalFile(window, path, read);
}

// The command around a CFD or FE reader, through the format's table entry.
void importMeshFile(MyApplication* window, MeshFormat meshFormat)
{
    // The table entry supplies the dialog title, the filter and the reader, so these are changed
    // there and not in the slots.
    const MeshImportFormat& format = meshImportFormat(meshFormat);
    const QString title = MyApplication::tr(format.title);
    // A null filter marks a format that is read from a whole directory, so the user picks a folder
    // and the reader receives that folder's path.
    const QString path = format.filter
        ? QFileDialog::getOpenFileName(window, title, window->lastFolder, format.filter)
        : QFileDialog::getExistingDirectory(window, title, window->lastFolder, QFileDialog::ShowDirsOnly);
    if (chosen(path))
        readPolygonalFile(window, path, format.read);
}

// The CAD readers turn what they read into records of the CAD document themselves.
void importCadFile(MyApplication* window, const char* title, const char* filter, FileAction read)
{
    // The dialog comes before FileWork, so no wait cursor is shown while the user is choosing and
    // a cancelled dialog changes nothing.
    const QString path = QFileDialog::getOpenFileName(window, MyApplication::tr(title), window->lastFolder, filter);
    if (!chosen(path))
        return;
    FileWork work(window, "Reading file: ", path);
    // Runs before each CAD read, and exportCadFile does the same before each write.
    resetShapeSequences();
    if (!guardedCommand([&] { return read(path); }, unableToRead(path)))
        return;
    // The tree and the actors are brought up to date first, so the front view is set with the new
    // shapes already in the scene. A failed read returns above and skips all of this.
    window->cadDoc->rebuildTree();
    window->cadDoc->refreshActors();
    g_mainWidget->onFrontView();
    showFileInTitle(window, path);
}

// Asks where to save, then writes under the wait cursor. An export changes no document,
// no view and not the title.
template <class Write>
void exportFile(MyApplication* window, const char* title, const char* filter, Write write)
{
    const QString path = QFileDialog::getSaveFileName(window, MyApplication::tr(title), window->lastFolder, filter);
    if (!chosen(path))
        return;
    // The folder is remembered as soon as a path is chosen, so a failed export still moves the
    // starting folder of the next dialog.
    FileWork work(window, "Saving file: ", path);
    // The result is dropped because nothing follows that depends on it: the document, view and
    // title are the same after success and failure.
    guardedCommand([&] { return write(path); }, unableToWrite(path));
}

// The polygonal writers report their own failures.
void exportPolygonalFile(MyApplication* window, const char* title, const char* filter, FileAction write)
{
    // Checked before the dialog, so the user is not asked for a name when there is nothing to
    // write. Groups count by their presence, so a group without regions passes this test.
    if (window->polyDoc->groups.empty() && window->polyDoc->regions.empty()) {
        window->errorBox("There isn't any Polygonal geometry to export.");
        return;
    }
    exportFile(window, title, filter, write);
}

// The CAD writers only say whether they succeeded, so a failure is reported here.
void exportCadFile(MyApplication* window, const char* title, const char* filter, FileAction write)
{
    // Looks at the CAD document alone; polygonal regions do not make a CAD export possible.
    if (window->cadDoc->groups.empty() && window->cadDoc->regions.empty()) {
        window->errorBox("There isn't any CAD geometry to export.");
        return;
    }
    // The lambda captures the window and the writer, so it cannot become a plain FileAction. This
    // is why exportFile takes its writer as a template parameter.
    exportFile(window, title, filter, [window, write](const QString& path) {
        resetShapeSequences();
        if (!write(path))
            window->errorBox(unableToWrite(path));
        // True even after a failed write, because the failure has just been shown and must not be
        // reported again as a refused command.
        return true;
    });
}

// Every region with a triangle count of its own, in binary.
bool writeStlSolids(const QString& path)
{
    // Fixes the two options of writeStlFile, so that the export can be passed as a FileAction
    // taking just a path.
    return writeStlFile(path, true, false);
}

} // namespace

void MyApplication::on_actionImportSTL_triggered()
{
    // QT_TR_NOOP marks the literal for the translation tools without translating it. Its context
    // is this class, which matches the MyApplication::tr call that looks the text up later.
    importPolygonalFile(this, QT_TR_NOOP("Open STL Model"), "*.stl", readStlFile);
}
void MyApplication::on_actionExportSTL_triggered()
{
    exportPolygonalFile(this, QT_TR_NOOP("Save STL Model"), "*.stl", writeStlSolids);
}
void MyApplication::on_actionImportOBJ_triggered()
{
    importPolygonalFile(this, QT_TR_NOOP("Open OBJ Model"), "*.obj", readObjFile);
}
void MyApplication::on_actionExportOBJ_triggered()
{
    exportPolygonalFile(this, QT_TR_NOOP("Save OBJ Model"), "*.obj", writeObjFile);
}
void MyApplication::on_actionImportPLY_triggered()
{
    importPolygonalFile(this, QT_TR_NOOP("Open PLY Model"), "*.ply", readPlyFile);
}
void MyApplication::on_actionExportPLY_triggered()
{
    exportPolygonalFile(this, QT_TR_NOOP("Save PLY Model"), "*.ply", writePlyFile);
}
void MyApplication::on_actionImportASC_triggered()
{
    // Point clouds take the same path as surfaces and end up in the polygonal document.
    importPolygonalFile(this, QT_TR_NOOP("Open ASC Point Cloud Model"), "*.asc", readAscFile);
}
void MyApplication::on_actionExportASC_triggered()
{
    exportPolygonalFile(this, QT_TR_NOOP("Save ASC Point Cloud Model"), "*.asc", writeAscFile);
}
void MyApplication::on_actionImportOFF_triggered()
{
    importPolygonalFile(this, QT_TR_NOOP("Read OFF File"), "*.off", readOffFile);
}
void MyApplication::on_actionExportOFF_triggered()
{
    exportPolygonalFile(this, QT_TR_NOOP("Save OFF File"), "*.off", writeOffFile);
}
void MyApplication::on_actionImportTovaline_pc_triggered()
{
    importPolygonalFile(this, QT_TR_NOOP("Open Tovaline .pc Model"), "*.pc", readTovalinePcFile);
}
void MyApplication::on_actionExportTovaline_pc_triggered()
{
    exportPolygonalFile(this, QT_TR_NOOP("Save Tovaline .pc Model"), "*.pc", writeTovalinePcFile);
}
void MyApplication::on_actionImportXYZ_triggered()
{
    importPolygonalFile(this, QT_TR_NOOP("Read XYZ File"), "*.xyz", readXyzFile);
}
void MyApplication::on_actionExportXYZ_triggered()
{
    exportPolygonalFile(this, QT_TR_NOOP("Save XYZ File"), "*.xyz", writeXyzFile);
}
void MyApplication::on_actionImportBrep_triggered()
{
    // The two patterns, separated by a space, form a single filter, so files of both kinds are
    // listed together.
    importCadFile(this, QT_TR_NOOP("Open Brep Model"), "*.brep *.rle", readBrepFile);
}
void MyApplication::on_actionExportBrep_triggered()
{
    exportCadFile(this, QT_TR_NOOP("Save Brep Model"), "*.brep *.rle", writeBrepFile);
}
void MyApplication::on_actionImportIges_triggered()
{
    importCadFile(this, QT_TR_NOOP("Open Iges Model"), "*.igs *.iges", readIgesFile);
}
void MyApplication::on_actionExportIges_triggered()
{
    exportCadFile(this, QT_TR_NOOP("Save Iges Model"), "*.igs *.iges", writeIgesFile);
}
void MyApplication::on_actionImportStep_triggered()
{
    importCadFile(this, QT_TR_NOOP("Open Step Model"), "*.step *.stp", readStepFile);
}
void MyApplication::on_actionExportStep_triggered()
{
    exportCadFile(this, QT_TR_NOOP("Save Step Model"), "*.step *.stp", writeStepFile);
}
void MyApplication::on_actionImportAcis_triggered()
{
    // The constructor hides this menu action and the Parasolid one, so neither command appears in
    // the menu.
    importCadFile(this, QT_TR_NOOP("Open Acis Model"), "*.sat *.sab", readAcisFile);
}
void MyApplication::on_actionImportParasolids_triggered()
{
    importCadFile(this, QT_TR_NOOP("Open Parasolid Model"), "*.x_t", readParasolidFile);
}
void MyApplication::on_actionImportAirbus_Gri_triggered()
{
    // From here on a slot names just its format; importMeshFile finds everything else in the
    // table.
    importMeshFile(this, MeshFormat::AirbusGri);
}
void MyApplication::on_actionImportAutodesk_GBI_triggered()
{
    importMeshFile(this, MeshFormat::AutodeskGbi);
}
void MyApplication::on_actionImportCFD_ACE_triggered()
{
    importDTF();
}
void MyApplication::on_actionImportCFD_FASTRAN_triggered()
{
    importDTF();
}
void MyApplication::importDTF()
{
    // Both DTF commands end here, so they show the same dialog and use the same reader.
    importMeshFile(this, MeshFormat::Dtf);
}
void MyApplication::on_actionImportCart3D_triggered()
{
    importMeshFile(this, MeshFormat::Cart3d);
}
void MyApplication::on_actionImportCGNS_triggered()
{
    importMeshFile(this, MeshFormat::Cgns);
}
void MyApplication::on_actionImportConvergeCFD_triggered()
{
    importMeshFile(this, MeshFormat::ConvergeCfd);
}
void MyApplication::on_actionImportCFX_triggered()
{
    importMeshFile(this, MeshFormat::Cfx);
}
void MyApplication::on_actionImportFieldview_triggered()
{
    importMeshFile(this, MeshFormat::Fieldview);
}
void MyApplication::on_actionImportFluent_triggered()
{
    importMeshFile(this, MeshFormat::Fluent);
}
void MyApplication::on_actionImportNetCDF_triggered()
{
    importMeshFile(this, MeshFormat::NetCdf);
}
void MyApplication::on_actionImportOpenFOAM_triggered()
{
    importMeshFile(this, MeshFormat::OpenFoam);
}
void MyApplication::on_actionImportPlot3D_triggered()
{
    importMeshFile(this, MeshFormat::Plot3d);
}
void MyApplication::on_actionImportPolyflow_triggered()
{
    importMeshFile(this, MeshFormat::Polyflow);
}
void MyApplication::on_actionImportRaven_triggered()
{
    importMeshFile(this, MeshFormat::Raven);
}
void MyApplication::on_actionImportSC_Tetra_triggered()
{
    importMeshFile(this, MeshFormat::ScTetra);
}
void MyApplication::on_actionImportStarCCM_triggered()
{
    importMeshFile(this, MeshFormat::StarCcm);
}
void MyApplication::on_actionImportStarCD_triggered()
{
    importMeshFile(this, MeshFormat::StarCd);
}
void MyApplication::on_actionImportUSM3D_triggered()
{
    importMeshFile(this, MeshFormat::Usm3d);
}
void MyApplication::on_actionImportAbaqus_triggered()
{
    // The finite element formats are read like the CFD ones, so their surfaces become polygonal
    // regions and not CAD shapes.
    importMeshFile(this, MeshFormat::Abaqus);
}
void MyApplication::on_actionImportAnsys_triggered()
{
    importMeshFile(this, MeshFormat::Ansys);
}
void MyApplication::on_actionImportNastran_triggered()
{
    importMeshFile(this, MeshFormat::Nastran);
}
