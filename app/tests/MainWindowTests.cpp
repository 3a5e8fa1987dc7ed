/*
 * Drives the application's main window through the MainWindowTest fixture and compares what a user
 * would see with fixed expectations: title, docks, menus, shortcuts, toolbars, dialogs and status
 * messages. GoogleTest builds a new fixture object for each test, and the tests work on its window
 * member and on the global g_mainWidget. Commands are fired with trigger() on their actions, which
 * takes the same signal path as a menu click. Where a call opens a modal box, a ModalAnswerer is
 * constructed first, because the call does not return until the box is closed.
 */
#include "app/AboutDlg.h"
#include "app/MyQVTKWidget.h"
#include "regions/CadDocWidget.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/MainWindowTest.h"
#include "support/ModalAnswerer.h"
#include "volumes/DeformVolume.h"

#include <QApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolBar>
#include <QVTKOpenGLNativeWidget.h>
#include <Standard_Version.hxx>
#include <vtkRenderer.h>
#include <vtkVersionMacros.h>

namespace {

// Turns a menu into a flat list that fixes both the wording and the grouping of its entries.
// Hidden actions are skipped, hidden separators included, and a submenu counts as one entry under
// its title, so its contents need a call of their own. The menu pointer must not be null.
QStringList visibleTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (action->isVisible())
            texts << (action->isSeparator() ? QString("-") : action->text());
    return texts;
}

// Finds a menu by object name, not by title. findChild searches the whole tree below the window,
// so nested menus such as menuCascadeImport are reached in one step. An unknown name yields null,
// and the callers pass the result straight to visibleTexts, so renaming a menu object means
// changing its name here too.
QMenu* submenu(QObject* window, const char* name)
{
    return window->findChild<QMenu*>(name);
}

} // namespace

using MainWindow = MainWindowTest;

TEST_F(MainWindow, StartsWithTitleSizeStatusAndDocks)
{
    EXPECT_EQ(window->windowTitle(), "Karvello 1.00");
    EXPECT_EQ(window->size(), QSize(968, 729));
    EXPECT_EQ(window->statusBar()->currentMessage(), "Ready");
    EXPECT_EQ(g_mainWindow, window.get());
    ASSERT_NE(g_mainWidget, nullptr);
    EXPECT_EQ(window->centralWidget(), g_mainWidget);
    EXPECT_EQ(g_mainWidget->objectName(), "myMainWidget");
    EXPECT_EQ(window->polyDock->windowTitle(), "Polygonal Regions");
    EXPECT_EQ(window->dockWidgetArea(window->polyDock), Qt::RightDockWidgetArea);
    // The dock must wrap the very widget that the window exposes, because other tests fill polyDoc
    // and cadDoc directly.
    EXPECT_EQ(window->polyDock->widget(), window->polyDoc);
    EXPECT_EQ(window->cadDock->windowTitle(), "CAD Regions");
    EXPECT_EQ(window->dockWidgetArea(window->cadDock), Qt::LeftDockWidgetArea);
    EXPECT_EQ(window->cadDock->widget(), window->cadDoc);
    EXPECT_EQ(window->polyDock->width(), 200);
    // The folder the companion program is looked for in: the one of this build.
    EXPECT_EQ(g_ExePath, QStringLiteral(KARVELLO_CMD_DIR));
    // The program name is appended without a separator, so g_ExePath has to end with a slash.
    EXPECT_TRUE(QFileInfo(g_ExePath + "KarvelloCMD").isExecutable());
}

TEST_F(MainWindow, MenusHoldTheirEntriesInOrder)
{
    QStringList top;
    for (const QAction* action : window->menuBar()->actions())
        top << action->text();
    EXPECT_EQ(top, QStringList({"File", "Display", "Help"}));

    EXPECT_EQ(visibleTexts(submenu(window.get(), "menuFile")),
              QStringList({"Open Project...", "Save Project...", "Save Project As...", "Clear", "-", "Import", "Export", "-",
                           "Preferences", "-", "Print", "Print to PDF", "Snapshot", "-", "Exit"}));
    EXPECT_EQ(visibleTexts(submenu(window.get(), "menuImport")),
              QStringList({"CAD", "CFD", "FEA", "Point Cloud", "STL", "OBJ", "OFF", "PLY"}));
    EXPECT_EQ(visibleTexts(submenu(window.get(), "menuCascadeImport")), QStringList({"Brep", "Iges", "Step"}));
    EXPECT_EQ(visibleTexts(submenu(window.get(), "CfdMenu")),
              QStringList({"Airbus_Gri", "Autodesk GBI", "CFD-ACE+", "CFD-FASTRAN", "CFX", "CGNS", "ConvergeCFD", "Fieldview",
                           "Fluent", "NetCDF", "OpenFOAM", "Plot3D", "Polyflow", "Raven", "SC/Tetra", "StarCCM+", "StarCD",
                           "USM3D"}));
    EXPECT_EQ(visibleTexts(submenu(window.get(), "FeaMenu")), QStringList({"Abaqus", "Ansys", "Nastran"}));
    EXPECT_EQ(visibleTexts(submenu(window.get(), "menuPoint_Cloud")), QStringList({"ASC", "Tovaline .pc", "XYZ"}));
    EXPECT_EQ(visibleTexts(submenu(window.get(), "menuExport")),
              QStringList({"CAD", "Point Cloud", "STL", "OBJ", "OFF", "PLY"}));
    EXPECT_EQ(visibleTexts(submenu(window.get(), "menuCascadeExport")), QStringList({"Brep", "Iges", "Step"}));
    EXPECT_EQ(visibleTexts(submenu(window.get(), "menuPoint_Cloud_2")), QStringList({"ASC", "Tovaline .pc", "XYZ"}));
    EXPECT_EQ(visibleTexts(submenu(window.get(), "menuDisplay")),
              QStringList({"Render Mode", "-", "Perspective", "Orthographic", "-", "Calculate Frame Rate"}));
    EXPECT_EQ(visibleTexts(submenu(window.get(), "menuRender_Mode")),
              QStringList({"Wireframe", "Flat", "Smooth", "Transparent", "Silhouette"}));
    EXPECT_EQ(visibleTexts(submenu(window.get(), "menuHelp")), QStringList({"About"}));
}

TEST_F(MainWindow, ActionsCarryTheirShortcutsAndStartStates)
{
    const std::vector<std::pair<const char*, const char*>> shortcuts = {
        {"actionOpenProject", "Alt+O"}, {"actionSaveProject", "Alt+S"}, {"actionImportSTL", "Alt+L"},
        {"actionImportOBJ", "Alt+W"},   {"actionImportPLY", "Alt+P"},   {"actionImportBrep", "Alt+B"},
        {"actionImportIges", "Alt+I"},  {"actionImportStep", "Alt+T"},  {"actionImportCFD_ACE", "Alt+D"},
        {"actionImportCGNS", "Alt+G"},  {"actionImportFluent", "Alt+F"}, {"actionImportPlot3D", "Alt+X"},
        {"actionImportStarCCM", "Alt+C"}, {"actionImportAnsys", "Alt+A"}, {"actionImportNastran", "Alt+N"}};
    for (const auto& [name, keys] : shortcuts) {
        auto* action = window->findChild<QAction*>(name);
        ASSERT_NE(action, nullptr) << name;
        EXPECT_EQ(action->shortcut(), QKeySequence(keys)) << name;
    }
    // Actions outside every menu still exist by name.
    for (const char* name : {"actionHelp", "actionTesting", "actionImportLS_Dyna", "actionImportAcuSolve",
                             "actionImportCart3D", "actionImportCFDpp", "actionImportCrunch", "actionImportIcem",
                             "actionImportWind_US", "actionImportPoint_Cloud_ASC", "actionExportPoint_Cloud_ASC",
                             "actionImportParasolidParasolid", "actionExportParasolidParasolid",
                             "actionImportStepParasolid", "actionExportStepParasolid", "actionImportIgesParasolid",
                             "actionExportIgesParasolid"})
        EXPECT_NE(window->findChild<QAction*>(name), nullptr) << name;
    EXPECT_EQ(window->actionImportCart3D->text(), "*Cart3D");

    EXPECT_TRUE(window->actionSmooth->isChecked());
    EXPECT_TRUE(window->actionPerspective->isChecked());
    // Render modes exclude one another: triggering Wireframe must also uncheck Smooth.
    // Orthographic and Perspective behave as a second, separate choice.
    window->actionWireframe->trigger();
    EXPECT_TRUE(window->actionWireframe->isChecked());
    EXPECT_FALSE(window->actionSmooth->isChecked());
    window->actionOrthographic->trigger();
    EXPECT_FALSE(window->actionPerspective->isChecked());
    // isVisible() reports the action's own flag, not whether it is on screen, so the check works
    // with every menu closed.
    EXPECT_FALSE(window->actionImportAcis->isVisible());
    EXPECT_FALSE(window->actionImportParasolids->isVisible());
}

TEST_F(MainWindow, ToolbarsInOrderWithTheirActions)
{
    // Direct children only, so a toolbar nested inside a dock or the central widget is not
    // counted. The result follows the window's child order, not the position on screen, and the
    // titles are checked against that order.
    QList<QToolBar*> bars = window->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
    // The loop below uses one index from 0 to 3 for bars, titles, iconSizes and texts, so exactly
    // four bars are its precondition.
    ASSERT_EQ(bars.size(), 4);
    const QStringList titles = {"File", "Views", "Tools", "Orvex Volumes"};
    const QList<int> iconSizes = {32, 33, 32, 32};
    const QList<QStringList> texts = {
        {"Open Project (Alt+O)", "Save Project (Alt+S)"},
        {"Front", "Back", "Right", "Left", "Top", "Bottom", "Fit To Window", "Zoom to Area"},
        {"Orbit View (F1)", "Pick Focal Point (F2)", "Cutting Plane", "Select (F3)", "Area Select"},
        {"Create Orvex Volume", "Modify Orvex Volume", "Freeze Orvex Volume", "Translate Control Points",
         "Scale Control Points"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bars[i]->windowTitle(), titles[i]);
        EXPECT_EQ(bars[i]->iconSize(), QSize(iconSizes[i], iconSizes[i])) << titles[i].toStdString();
        EXPECT_EQ(window->toolBarArea(bars[i]), Qt::TopToolBarArea);
        QStringList actual;
        for (const QAction* action : bars[i]->actions()) {
            actual << action->text();
            EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
            // Shortcut hints are part of the text, so "Orbit View (F1)" has to appear in the
            // tooltip as well. QAction falls back to its text when no tooltip is set.
            EXPECT_EQ(action->toolTip(), action->text());
        }
        EXPECT_EQ(actual, texts[i]);
    }
    EXPECT_TRUE(window->orbitAction->isCheckable());
    EXPECT_TRUE(window->orbitAction->isChecked());
    for (QAction* tool : {window->pickFocalPointAction, window->cuttingPlaneAction, window->selectAction,
                          window->areaSelectAction, window->zoomToAreaAction}) {
        EXPECT_TRUE(tool->isCheckable());
        EXPECT_FALSE(tool->isChecked());
    }
    EXPECT_FALSE(window->translateCPAction->isEnabled());
    EXPECT_FALSE(window->scaleCPAction->isEnabled());
    EXPECT_TRUE(window->modifyVolumeAction->isEnabled());
    ASSERT_NE(window->freezeIcon, nullptr);
    ASSERT_NE(window->thawIcon, nullptr);
    EXPECT_FALSE(window->thawIcon->isNull());
}

TEST_F(MainWindow, AboutShowsTheLibraryVersionsAndIsKept)
{
    window->actionAbout->trigger();
    AboutDlg* about = window->about;
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), "About");
    EXPECT_EQ(about->versionLabel->text(), "Version:  Karvello 1.00 (64-bit)");
    // The pattern follows the layout of the compiler's __DATE__ and __TIME__: a three-letter
    // month, a day padded to two places, a year, then two spaces and the time. A one-digit day is
    // padded with a space, hence the space in the first day class.
    EXPECT_TRUE(QRegularExpression("^Build Date:  [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}  [0-9]{2}:[0-9]{2}:[0-9]{2}$")
                    .match(about->buildDateLabel->text())
                    .hasMatch())
        << about->buildDateLabel->text().toStdString();
    EXPECT_EQ(about->qtLabel->text(), QString("Qt Version:  ") + QT_VERSION_STR);
    EXPECT_EQ(about->vtkLabel->text(), QString("VTK Version:  ") + VTK_VERSION);
    EXPECT_EQ(about->occLabel->text(), QString("OpenCASCADE Version:  ") + OCC_VERSION_COMPLETE);
    EXPECT_FALSE(about->label->pixmap(Qt::ReturnByValue).isNull());
    // Closing must only hide the dialog. The checks below use the old pointer again, so a dialog
    // deleted on close would leave it dangling.
    about->closeButton->click();
    EXPECT_FALSE(about->isVisible());
    window->actionAbout->trigger();
    EXPECT_EQ(window->about, about);
    EXPECT_TRUE(about->isVisible());
}

TEST_F(MainWindow, RegionListRunsPolygonalThenCad)
{
    EXPECT_TRUE(window->getRegionList().empty());
    auto* polyGroup = new RegionGroup;
    polyGroup->regions = {new Region, new Region};
    window->polyDoc->groups.push_back(polyGroup);
    auto* loosePoly = new Region;
    window->polyDoc->regions.push_back(loosePoly);
    auto* cadGroup = new RegionGroup;
    cadGroup->regions = {new Region, new Region, new Region};
    window->cadDoc->groups.push_back(cadGroup);
    auto* looseWire = new Region;
    window->cadDoc->regions.push_back(looseWire);

    // Within each document, grouped regions come before loose ones. That gives seven entries:
    // indexes 0 and 1 from polyGroup, 2 is loosePoly, 3 to 5 come from cadGroup and 6 is
    // looseWire. Pointers are compared, so copies would fail.
    const std::vector<Region*> expected = {polyGroup->regions[0], polyGroup->regions[1], loosePoly,
                                           cadGroup->regions[0],  cadGroup->regions[1],  cadGroup->regions[2],
                                           looseWire};
    EXPECT_EQ(window->getRegionList(), expected);
}

TEST_F(MainWindow, ClearEmptiesTheSceneAndResetsTheTitle)
{
    // The scene and labels are first moved away from their start values; otherwise the checks
    // below could pass even if Clear did nothing.
    auto* group = new RegionGroup;
    group->regions.push_back(new Region);
    window->polyDoc->groups.push_back(group);
    window->cadDoc->regions.push_back(new Region);
    window->volumes.push_back(new DeformVolume(2, 2, 2));
    // Points at an object also held in volumes, so emptying that list without resetting this
    // pointer would leave it stale.
    window->currentVolume = window->volumes.back();
    window->projectPath = "/tmp/some.kvj";
    window->setWindowTitle("Karvello 1.00 - some.kvj");
    window->freezeAction->setToolTip("Thaw Orvex Volume");

    // The test sets up no ModalAnswerer, so Clear is expected to finish without asking anything.
    window->actionClear->trigger();

    EXPECT_TRUE(window->polyDoc->groups.empty());
    EXPECT_TRUE(window->cadDoc->regions.empty());
    EXPECT_TRUE(window->volumes.empty());
    EXPECT_EQ(window->currentVolume, nullptr);
    EXPECT_TRUE(window->projectPath.isEmpty());
    EXPECT_EQ(window->windowTitle(), "Karvello 1.00");
    EXPECT_EQ(window->freezeAction->toolTip(), "Freeze Orvex Volume");
    EXPECT_EQ(g_mainWidget->mainRenderer->GetViewProps()->GetNumberOfItems(), 0);
}

TEST_F(MainWindow, QuestionBoxAnswersYesOnlyForYes)
{
    {
        // Must exist before questionBox is called, since that call blocks until the box is
        // answered. The braces end the life of each answerer before the next is made, so each one
        // deals with a single box.
        ModalAnswerer answer(ModalAnswerer::pressButton(QMessageBox::Yes));
        EXPECT_TRUE(window->questionBox("Continue?"));
        EXPECT_EQ(answer.title, "Question");
        EXPECT_EQ(answer.text, "Continue?");
    }
    {
        ModalAnswerer answer(ModalAnswerer::pressButton(QMessageBox::No));
        EXPECT_FALSE(window->questionBox("Continue?"));
    }
    {
        // Closes the box without pressing a button, which must count as a refusal. answered() is
        // checked as well, because false alone would not show that the box came up.
        ModalAnswerer answer([](QWidget* box) { box->close(); });
        EXPECT_FALSE(window->questionBox("Continue?"));
        EXPECT_TRUE(answer.answered());
    }
}

TEST_F(MainWindow, ErrorBoxShowsItsText)
{
    ModalAnswerer answer(ModalAnswerer::pressButton(QMessageBox::Ok));
    window->errorBox("Unable to open file: /nowhere");
    EXPECT_TRUE(answer.answered());
    EXPECT_EQ(answer.title, "Error");
    EXPECT_EQ(answer.text, "Unable to open file: /nowhere");
}

TEST_F(MainWindow, ReadyStaysWhileThePointerPassesOverMenusUntilACommandWritesAnother)
{
    QMenuBar* bar = window->menuBar();
    QTest::mouseMove(bar, bar->actionGeometry(window->menuDisplay->menuAction()).center());
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(window->menuFile->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->menuFile));
    for (QAction* action : {window->actionClear, window->actionPreferences, window->actionPrint}) {
        QTest::mouseMove(window->menuFile, window->menuFile->actionGeometry(action).center());
        QApplication::processEvents();
    }
    // The first Escape goes to the popup, the second to the menu bar, which may still hold an
    // active title.
    QTest::keyClick(window->menuFile, Qt::Key_Escape);
    QTest::keyClick(bar, Qt::Key_Escape);
    QTRY_VERIFY(!window->menuFile->isVisible());
    // Actions and menus without a status tip send an empty one.
    QStatusTipEvent empty{QString()};
    // By default QMainWindow shows the text of a tip event in its status bar, so an empty tip
    // would wipe "Ready". sendEvent delivers at once, so the next line sees the outcome whether or
    // not the mouse moves produced such an event.
    QApplication::sendEvent(bar, &empty);
    EXPECT_EQ(window->statusBar()->currentMessage(), "Ready");

    // With no content added there is nothing to save, and the message must replace "Ready":
    // ignoring empty tips may not block what commands write.
    window->actionSaveProject->trigger();
    EXPECT_EQ(window->statusBar()->currentMessage(), "Nothing to Save");
}
