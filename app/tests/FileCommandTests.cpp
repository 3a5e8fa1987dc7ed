/*
 * Drives the main window's import, export and project-opening actions the way a user does and
 * checks what each leaves in the scene, the title, the last folder and on the disk. An action
 * blocks while its dialogs are open, so a helper sets up a ModalAnswerer before it triggers the
 * action and hands back the text of the message box, an empty string meaning that no box came. The
 * fixture's run also records the file dialog's title and filters, which hold until the next run.
 * Exports are checked by reading the written files again and comparing counts of points or faces.
 */
#include "app/MyQVTKWidget.h"
#include "regions/CadDocWidget.h"
#include "regions/CadImport.h"
#include "regions/ObjFiles.h"
#include "regions/OffFiles.h"
#include "regions/PlyFiles.h"
#include "regions/PointCloudFiles.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "regions/StlFiles.h"
#include "support/FileSizeLimit.h"
#include "support/FixtureWriter.h"
#include "support/MainWindowTest.h"
#include "support/ModalAnswerer.h"
#include "ui_CadDocFrame.h"
#include "ui_PolyDocFrame.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStatusBar>
#include <QTemporaryDir>
#include <vtkCamera.h>
#include <vtkPoints.h>
#include <vtkRenderer.h>

#include <memory>

#include <sys/stat.h>

namespace {

// A unit square as two facets, in the solid of the given name.
QByteArray stlSolid(const QByteArray& name, double z)
{
    // The two facets share the diagonal from (0, 0) to (1, 1), and both list their corners
    // anticlockwise as seen from +z, which agrees with the stated normal 0 0 1.
    const QByteArray height = QByteArray::number(z);
    return "solid " + name + "\n"
           "  facet normal 0 0 1\n    outer loop\n"
           "      vertex 0 0 " + height + "\n      vertex 1 0 " + height + "\n      vertex 1 1 " + height + "\n"
           "    endloop\n  endfacet\n"
           "  facet normal 0 0 1\n    outer loop\n"
           "      vertex 0 0 " + height + "\n      vertex 1 1 " + height + "\n      vertex 0 1 " + height + "\n"
           "    endloop\n  endfacet\n"
           "endsolid " + name + "\n";
}

// Two named solids in one file, one unit apart in z. An STL import makes a region of each, which
// is the count of 2 that the tests below start from.
const QByteArray twoSolids = stlSolid("lower", 0) + stlSolid("upper", 1);

// The helpers differ in the dialogs they expect. Use run for an import or for an export to a new
// name, runOver for an export onto an existing file, where the dialog asks before replacing it,
// and runExpectingBox for an action that must refuse before it asks for a file.
class FileCommand : public MainWindowTest
{
protected:
    // Returns the full path, so a call can stand as the argument of run. The check is an EXPECT
    // because GoogleTest's ASSERT macros cannot be used in a function that returns a value.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(FixtureWriter().text(bytes).save(path));
        return path;
    }

    QString writeBox(const QString& name)
    {
        const QString path = dir.filePath(name);
        // A box has six faces, which the CAD import test relies on.
        EXPECT_TRUE(BRepTools::Write(BRepPrimAPI_MakeBox(1, 2, 3).Shape(), QFile::encodeName(path).constData()));
        FixtureWriter::keep(path);
        return path;
    }

    // Runs the action, choosing path in its file dialog and noting the dialog's title and
    // filters; answers the error box that may follow and returns its text.
    QString run(QAction* action, const QString& path)
    {
        // Stays null until the file dialog has been answered, so it cannot take the file dialog
        // for the error box, and the return line can tell that the action never got that far.
        std::unique_ptr<ModalAnswerer> boxAnswer;
        // Cleared first, so that an action that shows no file dialog cannot pass a later check
        // with the title and filters of the run before.
        dialogTitle.clear();
        dialogFilters.clear();
        ModalAnswerer fileAnswer([&](QWidget* widget) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            // A failed ASSERT leaves this lambda alone, not run: no path is chosen, boxAnswer
            // stays null, and the checks after the trigger still take place.
            ASSERT_NE(dialog, nullptr) << qPrintable(action->objectName());
            dialogTitle = dialog->windowTitle();
            dialogFilters = dialog->nameFilters();
            ModalAnswerer::chooseFile(path)(widget);
            // Made while the file dialog is being answered, because the error box may open before
            // trigger returns, and by then something must be ready to press Ok.
            boxAnswer = std::make_unique<ModalAnswerer>(ModalAnswerer::pressButton(QMessageBox::Ok), 3000);
        });
        // Returns once the action and its modal dialogs are done, so the answers noted above can
        // be read from here on.
        action->trigger();
        EXPECT_TRUE(fileAnswer.answered()) << qPrintable(action->objectName());
        // Holds for success and failure alike: an action that reports an error must also take back
        // its wait cursor and its status message. Each run therefore checks this for its action.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(window->statusBar()->currentMessage(), "Ready");
        return boxAnswer && boxAnswer->answered() ? boxAnswer->text : QString();
    }

    // Runs the action, choosing an existing file in its file dialog and answering Yes to the
    // dialog's question whether to replace it; returns the text of the error box that may follow.
    QString runOver(QAction* action, const QString& path)
    {
        // Three dialogs may follow one another: the file dialog, the question whether to replace
        // the file, and an error box. Each answerer sets up the next one, so both are declared out
        // here, where they outlive the lambdas that make them and can be asked after the trigger.
        std::unique_ptr<ModalAnswerer> replace, boxAnswer;
        ModalAnswerer fileAnswer([&](QWidget* widget) {
            ModalAnswerer::chooseFile(path)(widget);
            replace = std::make_unique<ModalAnswerer>([&](QWidget* question) {
                ModalAnswerer::pressButton(QMessageBox::Yes)(question);
                boxAnswer = std::make_unique<ModalAnswerer>(ModalAnswerer::pressButton(QMessageBox::Ok), 3000);
            }, 3000);
        });
        action->trigger();
        // Fails when the question did not come, so a test that uses runOver also shows that the
        // file was there beforehand and that the dialog asks before it replaces one.
        EXPECT_TRUE(replace && replace->answered()) << qPrintable(action->objectName());
        return boxAnswer && boxAnswer->answered() ? boxAnswer->text : QString();
    }

    // Runs an action that must answer with a message box before any file dialog.
    QString runExpectingBox(QAction* action)
    {
        bool sawBox = false;
        QString text;
        ModalAnswerer answer([&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            // Stays false when another kind of dialog comes first, and the check after the trigger
            // then fails.
            sawBox = box != nullptr;
            if (box) {
                text = box->text();
                box->button(QMessageBox::Ok)->click();
            } else if (auto* dialog = qobject_cast<QDialog*>(widget)) {
                // Closes a file dialog that should not have come, so that trigger returns and the
                // test fails instead of waiting in the dialog.
                dialog->reject();
            }
        });
        action->trigger();
        EXPECT_TRUE(sawBox) << qPrintable(action->objectName());
        return text;
    }

    // Both counts take top-level items alone: the imported box counts as 1 in the CAD tree,
    // although its group holds six faces.
    int polyTreeItems() const { return window->polyDoc->ui->regionTreeWidget->topLevelItemCount(); }
    int cadTreeItems() const { return window->cadDoc->ui->regionTreeWidget->topLevelItemCount(); }

    // GoogleTest makes a new fixture object for each test, so each test starts with an empty
    // folder of its own, which goes away with the object.
    QTemporaryDir dir;
    QString dialogTitle;
    QStringList dialogFilters;
};

} // namespace

TEST_F(FileCommand, StlImportShowsTheSolidsInTreeViewAndTitle)
{
    // Set to a folder other than the file's, so that the last check shows the import moving it to
    // where the file lies.
    window->lastFolder = QDir::homePath();
    EXPECT_EQ(run(window->actionImportSTL, write("wing.stl", twoSolids)), QString());
    EXPECT_EQ(dialogTitle, "Open STL Model");
    EXPECT_EQ(dialogFilters, QStringList("*.stl"));

    // A reference to the document's own list, which keeps the regions; the test must not delete
    // them.
    const std::vector<Region*>& regions = window->polyDoc->regions;
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(polyTreeItems(), 2);
    for (const Region* region : regions) {
        ASSERT_TRUE(region->actor);
        EXPECT_TRUE(g_mainWidget->mainRenderer->GetActors()->IsItemPresent(region->actor));
        EXPECT_TRUE(region->hasColor());
    }
    // The view looks at the two squares from the front.
    vtkCamera* camera = g_mainWidget->mainRenderer->GetActiveCamera();
    // Both squares span 0 to 1 in x and y, so their middle is at 0.5 in each. A direction of -1 in
    // z looks down from +z, against the facets' normals.
    EXPECT_NEAR(camera->GetFocalPoint()[0], 0.5, 1e-6);
    EXPECT_NEAR(camera->GetFocalPoint()[1], 0.5, 1e-6);
    EXPECT_NEAR(camera->GetDirectionOfProjection()[2], -1.0, 1e-6);
    EXPECT_EQ(window->windowTitle(), "Karvello 1.00 - wing.stl");
    EXPECT_EQ(window->lastFolder, dir.path());
}

TEST_F(FileCommand, CorruptFileReportsAndLeavesTheSceneAsItWas)
{
    // Fills both documents first, so that a failed import of either kind has something to spoil:
    // two polygonal regions outside any group, and one CAD group with no region outside it.
    run(window->actionImportSTL, write("wing.stl", twoSolids));
    run(window->actionImportBrep, writeBox("box.brep"));
    ASSERT_EQ(window->polyDoc->regions.size(), 2u);
    ASSERT_EQ(window->cadDoc->groups.size(), 1u);
    // Names box.brep, the file imported last; a refused file must not put its own name there.
    const QString title = window->windowTitle();

    // Each file fails in its own way. The STL text has 518 bytes and is cut to 172, inside the
    // second facet of the first solid; the OFF file announces 4 points and gives 2; the PLY file
    // ends within its header; the point cloud files hold no point or fewer than announced.
    const struct
    {
        QAction* action;
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {window->actionImportSTL, "cut.stl", twoSolids.left(twoSolids.size() / 3)},
        {window->actionImportOBJ, "bad.obj", "v 1 2\nf 1 1 1\n"},
        {window->actionImportOFF, "cut.off", "OFF\n4 1 0\n0 0 0\n1 0 0\n"},
        {window->actionImportPLY, "cut.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"},
        {window->actionImportASC, "empty.asc", "# nothing but a comment\n"},
        {window->actionImportXYZ, "empty.xyz", "no numbers here\n"},
        {window->actionImportTovaline_pc, "cut.pc", "NODES 3\n0 0 0\n"},
        {window->actionImportBrep, "bad.brep", "not a brep at all\n"},
        {window->actionImportStep, "bad.step", "ISO-10303-21;\nbroken\n"},
        {window->actionImportCart3D, "cut.tri", "0 4 3\n1 0 0 0\n"},
        {window->actionImportFluent, "bad.msh", "(0 \"nothing\")\n"},
    };
    for (const auto& c : cases) {
        // A file must be reported, not just skipped: an empty string here would mean that no error
        // box came.
        EXPECT_FALSE(run(c.action, write(c.name, c.bytes)).isEmpty()) << c.name;
        EXPECT_EQ(window->polyDoc->regions.size(), 2u) << c.name;
        // Groups and loose regions are checked apart, since a reader that gave up halfway could
        // leave its remains in either list, or in the tree without the document.
        EXPECT_TRUE(window->polyDoc->groups.empty()) << c.name;
        EXPECT_EQ(polyTreeItems(), 2) << c.name;
        EXPECT_EQ(window->cadDoc->groups.size(), 1u) << c.name;
        EXPECT_TRUE(window->cadDoc->regions.empty()) << c.name;
        EXPECT_EQ(cadTreeItems(), 1) << c.name;
        EXPECT_EQ(window->windowTitle(), title) << c.name;
        EXPECT_EQ(window->lastFolder, dir.path()) << c.name;
    }
}

// A FIFO opens only once a writer comes, and a device may never end: chosen as a mesh or a
// project, either is refused at once through the error box, and the scene stays as it was.
TEST_F(FileCommand, FifoOrDeviceIsRefusedAtOnceAndLeavesTheSceneAsItWas)
{
    run(window->actionImportSTL, write("wing.stl", twoSolids));
    ASSERT_EQ(window->polyDoc->regions.size(), 2u);
    // Set by hand, since no project has been opened here. It gives the refused project opening a
    // value that it must leave alone.
    window->projectPath = dir.filePath("wing.kvj");
    const QString title = window->windowTitle();
    const QString fifo = dir.filePath("pipe");
    // Nothing opens the pipe for writing, so a plain blocking open for reading would hang the test
    // here instead of failing it.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    QAction* const actions[] = {window->actionImportSTL,    window->actionImportOBJ,  window->actionImportOFF,
                                window->actionImportPLY,    window->actionImportXYZ,  window->actionImportCart3D,
                                window->actionImportFluent, window->actionOpenProject};
    for (const QString& path : {fifo, QString("/dev/zero")}) {
        for (QAction* action : actions) {
            SCOPED_TRACE(qPrintable(action->objectName() + " " + path));
            const QString text = run(action, path);
            // The start and the end of the text are fixed and the words between them are left
            // free, as they may differ from one kind of file to another.
            EXPECT_TRUE(text.startsWith("Unable to open")) << qPrintable(text);
            EXPECT_TRUE(text.endsWith(path + " (not a regular file)")) << qPrintable(text);
            EXPECT_EQ(window->polyDoc->regions.size(), 2u);
            EXPECT_EQ(polyTreeItems(), 2);
            EXPECT_EQ(window->windowTitle(), title);
            EXPECT_EQ(window->projectPath, dir.filePath("wing.kvj"));
        }
    }
}

TEST_F(FileCommand, PolygonalExportsWriteFilesThatReadBack)
{
    run(window->actionImportSTL, write("wing.stl", twoSolids));
    ASSERT_EQ(window->polyDoc->regions.size(), 2u);
    // Summed over both regions, because every format but STL reads back as a single region that
    // holds the points of both. The sum is taken from the scene, so it does not depend on how the
    // STL reader treats shared corners.
    const vtkIdType points = window->polyDoc->regions[0]->points->GetNumberOfPoints()
        + window->polyDoc->regions[1]->points->GetNumberOfPoints();
    const QString title = window->windowTitle();
    // A second folder, apart from the one imported from, so that the check of lastFolder shows
    // that the export changed it.
    QTemporaryDir out;

    using Reader = bool (*)(const QString&, std::vector<Region*>&, const ReportSink&);
    const struct
    {
        QAction* action;
        const char* name;
        const char* dialogTitle;
        const char* filter;
        Reader read;
        // How many regions the written file gives when read: STL keeps its two solids apart, while
        // the other formats come back as one region.
        size_t regions;
    } cases[] = {
        {window->actionExportSTL, "out.stl", "Save STL Model", "*.stl", readStlFile, 2},
        {window->actionExportOBJ, "out.obj", "Save OBJ Model", "*.obj", readObjFile, 1},
        {window->actionExportOFF, "out.off", "Save OFF File", "*.off", readOffFile, 1},
        {window->actionExportPLY, "out.ply", "Save PLY Model", "*.ply", readPlyFile, 1},
        {window->actionExportASC, "out.asc", "Save ASC Point Cloud Model", "*.asc", readAscFile, 1},
        {window->actionExportXYZ, "out.xyz", "Save XYZ File", "*.xyz", readXyzFile, 1},
        {window->actionExportTovaline_pc, "out.pc", "Save Tovaline .pc Model", "*.pc", readTovalinePcFile, 1},
    };
    for (const auto& c : cases) {
        const QString path = out.filePath(c.name);
        EXPECT_EQ(run(c.action, path), QString()) << c.name;
        EXPECT_EQ(dialogTitle, c.dialogTitle);
        EXPECT_EQ(dialogFilters, QStringList(c.filter));
        std::vector<Region*> readBack;
        // The reader is called directly and fills a list of the test's own, so the window's
        // document keeps its two regions from case to case.
        ASSERT_TRUE(c.read(path, readBack, showErrorBox)) << c.name;
        ASSERT_EQ(readBack.size(), c.regions) << c.name;
        vtkIdType readPoints = 0;
        for (Region* region : readBack) {
            readPoints += region->points->GetNumberOfPoints();
            // The regions read back belong to the test, and the vector holds plain pointers, so
            // each is deleted once its points are counted.
            delete region;
        }
        EXPECT_EQ(readPoints, points) << c.name;
        EXPECT_EQ(window->windowTitle(), title) << c.name;
        EXPECT_EQ(window->lastFolder, out.path()) << c.name;
        EXPECT_EQ(window->polyDoc->regions.size(), 2u) << c.name;
    }
}

TEST_F(FileCommand, CadImportAndExportsWriteFilesThatReadBack)
{
    EXPECT_EQ(run(window->actionImportBrep, writeBox("box.brep")), QString());
    EXPECT_EQ(dialogTitle, "Open Brep Model");
    EXPECT_EQ(dialogFilters, QStringList("*.brep *.rle"));
    ASSERT_EQ(window->cadDoc->groups.size(), 1u);
    EXPECT_EQ(cadTreeItems(), 1);
    EXPECT_EQ(window->windowTitle(), "Karvello 1.00 - box.brep");
    // Taken from the imported group and compared with each file read back, so a face lost or split
    // on the way through a format shows up.
    const size_t faces = window->cadDoc->groups[0]->regions.size();
    EXPECT_EQ(faces, 6u);
    QTemporaryDir out;

    const struct
    {
        QAction* action;
        const char* name;
        const char* dialogTitle;
        const char* filter;
        // Unlike the polygonal readers, these take no list to fill: what they read arrives in the
        // window's CAD document as one more group.
        bool (*read)(const QString&);
    } cases[] = {
        {window->actionExportBrep, "out.brep", "Save Brep Model", "*.brep *.rle", readBrepFile},
        {window->actionExportIges, "out.igs", "Save Iges Model", "*.igs *.iges", readIgesFile},
        {window->actionExportStep, "out.step", "Save Step Model", "*.step *.stp", readStepFile},
    };
    for (const auto& c : cases) {
        const QString path = out.filePath(c.name);
        EXPECT_EQ(run(c.action, path), QString()) << c.name;
        EXPECT_EQ(dialogTitle, c.dialogTitle);
        EXPECT_EQ(dialogFilters, QStringList(c.filter));
        EXPECT_EQ(window->windowTitle(), "Karvello 1.00 - box.brep") << c.name;
        ASSERT_EQ(window->cadDoc->groups.size(), 1u) << c.name;

        resetShapeSequences();
        ASSERT_TRUE(c.read(path)) << c.name;
        ASSERT_EQ(window->cadDoc->groups.size(), 2u) << c.name;
        EXPECT_EQ(window->cadDoc->groups[1]->regions.size(), faces) << c.name;
        // Takes the group just read out again, so that the next case exports the first box alone
        // and once more finds it at index 0. The list holds plain pointers, so pop_back by itself
        // would not free the group.
        delete window->cadDoc->groups[1];
        window->cadDoc->groups.pop_back();
    }
}

TEST_F(FileCommand, ExportWithNothingToExportShowsItsGuardAndNoDialog)
{
    for (QAction* action : {window->actionExportSTL, window->actionExportOBJ, window->actionExportOFF,
                            window->actionExportPLY, window->actionExportASC, window->actionExportXYZ,
                            window->actionExportTovaline_pc})
        EXPECT_EQ(runExpectingBox(action), "There isn't any Polygonal geometry to export.");

    // CAD geometry is no polygonal geometry, and the other way round.
    run(window->actionImportBrep, writeBox("box.brep"));
    // The CAD document holds a box by now, so this shows that the guard looks at the polygonal
    // document and not at the scene as a whole.
    EXPECT_EQ(runExpectingBox(window->actionExportPLY), "There isn't any Polygonal geometry to export.");
    // Empties the CAD document by hand; the group is deleted before clear drops the pointer to it.
    delete window->cadDoc->groups[0];
    window->cadDoc->groups.clear();
    // Two points without any facet are enough to count as polygonal geometry, yet the CAD exports
    // must still refuse.
    run(window->actionImportXYZ, write("cloud.xyz", "0 0 0\n1 0 0\n"));
    ASSERT_EQ(window->polyDoc->regions.size(), 1u);
    for (QAction* action : {window->actionExportBrep, window->actionExportIges, window->actionExportStep})
        EXPECT_EQ(runExpectingBox(action), "There isn't any CAD geometry to export.");
}

TEST_F(FileCommand, FailedWriteIsReported)
{
    run(window->actionImportSTL, write("wing.stl", twoSolids));
    run(window->actionImportBrep, writeBox("box.brep"));
    const QString title = window->windowTitle();
    // The folder does not exist, so no export can create its file in it. The closing slash stays,
    // which makes the full path end in "no such folder/out".
    const QString missing = dir.filePath("no such folder/");
    for (QAction* action : {window->actionExportSTL, window->actionExportOBJ, window->actionExportOFF,
                            window->actionExportPLY, window->actionExportASC, window->actionExportXYZ,
                            window->actionExportTovaline_pc, window->actionExportBrep, window->actionExportIges,
                            window->actionExportStep}) {
        // The box must name the file. This fails as well when no box comes, as the empty string
        // does not contain "out".
        EXPECT_TRUE(run(action, missing + "out").contains("out")) << qPrintable(action->objectName());
        EXPECT_EQ(window->windowTitle(), title);
    }
}

// A CAD export onto a full disk (where OpenCASCADE's BREP writer throws from its stream) shows
// the error box and leaves the earlier file; the program goes on and the next export succeeds.
TEST_F(FileCommand, CadExportsOntoAFullDiskLeaveTheEarlierFile)
{
    run(window->actionImportBrep, writeBox("box.brep"));
    // Shorter than the limit set below, and unlike anything an export writes, so the comparison
    // shows whether the file was touched.
    const QByteArray earlier = "an earlier file that a failed export leaves as it is\n";
    for (QAction* action : {window->actionExportBrep, window->actionExportIges, window->actionExportStep}) {
        SCOPED_TRACE(qPrintable(action->objectName()));
        QTemporaryDir out;
        // The file is named after the action, without an ending, so the error text and the folder
        // listing must show just this name.
        const QString path = out.filePath(action->objectName());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier);
        file.close();
        QString box;
        {
            // The limit stands in for the full disk. The inner block ends it before the checks,
            // and the second export then runs without it.
            FileSizeLimit limit(1024);
            box = runOver(action, path);
        }
        EXPECT_EQ(box, "Unable to write file: " + path);
        EXPECT_EQ(fileBytes(path), earlier);
        // The exported name must be the one file in the folder: a failed export may not leave a
        // partly written file beside it.
        EXPECT_EQ(folderFiles(out.path()), QStringList(action->objectName()));
        EXPECT_EQ(runOver(action, path), QString());
        // The whole export is larger than the limit of 1024 bytes, which shows that the first
        // attempt could not have fitted and that its failure came from the limit.
        EXPECT_GT(fileBytes(path).size(), 1024);
    }
}

TEST_F(FileCommand, CancelledDialogsChangeNothing)
{
    run(window->actionImportSTL, write("wing.stl", twoSolids));
    run(window->actionImportBrep, writeBox("box.brep"));
    // Serves two checks: each dialog must open in this folder, and a cancelled one must leave it
    // as it is. Both imports above had set it to the test's own folder.
    window->lastFolder = QDir::homePath();
    // A text that differs from the "Ready" left by a finished action, so a cancelled action that
    // touches the status bar is noticed.
    window->statusBar()->showMessage("Before");

    // An empty filter stands for the dialog that shows folders only.
    const struct
    {
        QAction* action;
        const char* title;
        const char* filter;
    } cases[] = {
        {window->actionImportSTL, "Open STL Model", "*.stl"},
        {window->actionImportOBJ, "Open OBJ Model", "*.obj"},
        {window->actionImportOFF, "Read OFF File", "*.off"},
        {window->actionImportPLY, "Open PLY Model", "*.ply"},
        {window->actionImportASC, "Open ASC Point Cloud Model", "*.asc"},
        {window->actionImportTovaline_pc, "Open Tovaline .pc Model", "*.pc"},
        {window->actionImportXYZ, "Read XYZ File", "*.xyz"},
        {window->actionImportBrep, "Open Brep Model", "*.brep *.rle"},
        {window->actionImportIges, "Open Iges Model", "*.igs *.iges"},
        {window->actionImportStep, "Open Step Model", "*.step *.stp"},
        {window->actionImportAcis, "Open Acis Model", "*.sat *.sab"},
        {window->actionImportParasolids, "Open Parasolid Model", "*.x_t"},
        {window->actionImportAirbus_Gri, "Open Airbus_Gri Model", "*.gri"},
        {window->actionImportAutodesk_GBI, "Open Autodesk GBI Model", "*.gbi"},
        {window->actionImportCFD_ACE, "Open DTF Model", "*.dtf *.DTF"},
        {window->actionImportCFD_FASTRAN, "Open DTF Model", "*.dtf *.DTF"},
        {window->actionImportCFX, "Open CFX File", "*.cfx5"},
        {window->actionImportCGNS, "Open CGNS Model", "*.cgns"},
        {window->actionImportCart3D, "Open Cart3D File", "*.tri"},
        {window->actionImportConvergeCFD, "Open ConvergeCFD File", "*.dat"},
        {window->actionImportFieldview, "Open Fieldview File", "*.fv *.uns"},
        {window->actionImportFluent, "Open Fluent Model", "*.cas *.msh"},
        {window->actionImportNetCDF, "Open NetCDF Model", "*.taumesh"},
        {window->actionImportOpenFOAM, "Open OpenFOAM polyMesh Folder", ""},
        {window->actionImportPlot3D, "Open Plot3D File", "*.grid *.xyz *.x"},
        {window->actionImportPolyflow, "Open Polyflow File", "*.msh"},
        {window->actionImportRaven, "Open Raven Model", "*.grd"},
        {window->actionImportSC_Tetra, "Open SC/Tetra Model", "*.pre"},
        {window->actionImportStarCCM, "Open StarCCM+ File", "*.ccm"},
        {window->actionImportStarCD, "Open StarCD File", "*.vrt"},
        {window->actionImportUSM3D, "Open Usm3D File", "*.cogsg"},
        {window->actionImportAbaqus, "Open Abaqus File", "*.inp"},
        {window->actionImportAnsys, "Open Ansys File", "*.inp *.cdb"},
        {window->actionImportNastran, "Open Nastran File", "*.dat *.nas *.bdf"},
        {window->actionExportSTL, "Save STL Model", "*.stl"},
        {window->actionExportOBJ, "Save OBJ Model", "*.obj"},
        {window->actionExportOFF, "Save OFF File", "*.off"},
        {window->actionExportPLY, "Save PLY Model", "*.ply"},
        {window->actionExportASC, "Save ASC Point Cloud Model", "*.asc"},
        {window->actionExportTovaline_pc, "Save Tovaline .pc Model", "*.pc"},
        {window->actionExportXYZ, "Save XYZ File", "*.xyz"},
        {window->actionExportBrep, "Save Brep Model", "*.brep *.rle"},
        {window->actionExportIges, "Save Iges Model", "*.igs *.iges"},
        {window->actionExportStep, "Save Step Model", "*.step *.stp"},
    };
    for (const auto& c : cases) {
        const std::string name = c.action->objectName().toStdString();
        QString title;
        QStringList filters;
        bool folders = false;
        // Cancels the dialog, which run cannot do. What the checks after the trigger need is
        // copied out here, because the dialog may be gone once the action returns.
        ModalAnswerer answer([&](QWidget* widget) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            ASSERT_NE(dialog, nullptr) << name;
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            folders = dialog->testOption(QFileDialog::ShowDirsOnly);
            // Checked in here because it needs the open dialog. A failure is recorded and the
            // dialog is still rejected, so the trigger returns.
            EXPECT_EQ(dialog->directory().absolutePath(), QDir::homePath()) << name;
            dialog->reject();
        });
        c.action->trigger();
        EXPECT_TRUE(answer.answered()) << name;
        EXPECT_EQ(title, c.title) << name;
        // The folder dialog's filters are left unchecked, since its row gives none to compare
        // with.
        if (*c.filter) {
            EXPECT_EQ(filters, QStringList(c.filter)) << name;
        }
        // True for the OpenFOAM row alone: its empty filter asks for a dialog that shows folders,
        // and every other row must get one that shows files too.
        EXPECT_EQ(folders, !*c.filter) << name;
        EXPECT_EQ(window->statusBar()->currentMessage(), "Before") << name;
        EXPECT_EQ(window->lastFolder, QDir::homePath()) << name;
        // Still the title of the box, the last file imported before the loop.
        EXPECT_EQ(window->windowTitle(), "Karvello 1.00 - box.brep") << name;
        EXPECT_EQ(window->polyDoc->regions.size(), 2u) << name;
        EXPECT_TRUE(window->polyDoc->groups.empty()) << name;
        EXPECT_EQ(window->cadDoc->groups.size(), 1u) << name;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << name;
    }
}

TEST_F(FileCommand, OpenFoamTakesTheChosenFolderAndRemembersItsParent)
{
    // The chosen folder will be duct/constant/polyMesh, so its parent is not the test's own folder
    // and the two cannot be confused below.
    const QString constant = dir.filePath("duct/constant");
    ASSERT_TRUE(QDir().mkpath(constant + "/polyMesh"));
    // The polyMesh folder is empty, so the import has to end in an error box.
    EXPECT_FALSE(run(window->actionImportOpenFOAM, constant + "/polyMesh").isEmpty());
    EXPECT_EQ(dialogTitle, "Open OpenFOAM polyMesh Folder");
    // The parent of the chosen folder is remembered, even though the import failed:
    // duct/constant/polyMesh gives duct/constant.
    EXPECT_EQ(window->lastFolder, constant);
    // The title names no file, as nothing has been loaded in this test.
    EXPECT_EQ(window->windowTitle(), "Karvello 1.00");
    EXPECT_TRUE(window->polyDoc->groups.empty());
}
