/*
 * Builds the main window and answers its general commands. The constructor lays out the generated
 * form, the VTK view, the two docks, the preferences and the toolbars, in an order where later
 * steps use objects made earlier. Toolbar actions then signal either the window or the view
 * directly. Regions live in the two document widgets and volumes in the window itself, so
 * gathering or clearing the scene has to visit both documents. The globals for the window and the
 * view are set during construction and go back to null in the destructor.
 */
#include "app/MyApplication.h"

#include "app/AboutDlg.h"
#include "app/MyQVTKWidget.h"
#include "app/PreferencesDlg.h"
#include "regions/CadDocWidget.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "volumes/DeformVolume.h"
#include "volumes/ModifyVolumeDlg.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QMessageBox>
#include <QStatusTipEvent>
#include <QPrintDialog>
#include <QStatusBar>
#include <QToolBar>
#include <vtkObject.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

QString g_ExePath;
MyApplication* g_mainWindow = nullptr;

// Q_INIT_RESOURCE declares an external function and so cannot be used inside a namespace, which is
// why this helper stands at global scope and not among the ones below.
static void initResources()
{
    Q_INIT_RESOURCE(karvello);
}

namespace {

// The dock may sit on the one given side and nowhere else. setWidget makes the dock the parent of
// the content, so a content widget created without a parent is owned from here on.
QDockWidget* makeDock(MyApplication* window, const QString& title, Qt::DockWidgetArea area, QWidget* content)
{
    auto* dock = new QDockWidget(title, window);
    dock->setAllowedAreas(area);
    dock->setFixedWidth(200);
    dock->setWidget(content);
    window->addDockWidget(area, dock);
    return dock;
}

template <typename Target, typename Slot>
QAction* addToolAction(QToolBar* bar, const char* icon, const QString& text, Target* target, Slot slot)
{
    // The action's parent is the window that holds the bar, not the bar. The icon argument is a
    // bare file name: "box32.png" becomes ":/Karvello/images/box32.png".
    QAction* action = new QAction(QIcon(QString(":/Karvello/images/") + icon), text, bar->parentWidget());
    QObject::connect(action, &QAction::triggered, target, slot);
    bar->addAction(action);
    return action;
}

QAction* checkable(QAction* action, bool checked)
{
    action->setCheckable(true);
    // setChecked emits toggled but not triggered, and addToolAction connects triggered. Giving an
    // action its starting state therefore does not run its command; Orbit starts checked without a
    // call to onOrbit.
    action->setChecked(checked);
    return action;
}

} // namespace

MyApplication::MyApplication()
    : QMainWindow(nullptr)
    , printer(QPrinter::ScreenResolution)
    , pdfPrinter(QPrinter::ScreenResolution)
{
    // The icons are compiled into the resource file, so it is registered before the form or the
    // toolbars can ask for one.
    initResources();
    // Besides creating the menus, the generated setupUi connects slots named on_<action>_triggered
    // to the actions of those names. That is why most menu commands have no connect call here.
    setupUi(this);
    // This switch is global to VTK and silences its error messages as well as its warnings. Turn
    // it back on when looking for a rendering problem.
    vtkObject::SetGlobalWarningDisplay(0);

    // Within an exclusive group, checking one action unchecks the others, so the menu shows one
    // projection and one render mode at a time.
    auto* projection = new QActionGroup(menuDisplay);
    for (QAction* action : {actionPerspective, actionOrthographic}) {
        action->setCheckable(true);
        projection->addAction(action);
    }
    actionPerspective->setChecked(true);
    auto* renderMode = new QActionGroup(menuRender_Mode);
    for (QAction* action : {actionWireframe, actionFlat, actionSmooth, actionTransparent, actionSilhouette}) {
        action->setCheckable(true);
        renderMode->addAction(action);
    }
    actionSmooth->setChecked(true);
    projection->setExclusive(true);
    renderMode->setExclusive(true);

    // Set before the view, docks and dialogs are created, so code that runs while they are built
    // can already reach the window through the global.
    g_mainWindow = this;
    setWindowIcon(QIcon(":/Karvello/images/redShapes32.png"));
    appTitle = defaultTitle();
    setWindowTitle(appTitle);

    g_mainWidget = new MyQVTKWidget(this);
    g_mainWidget->setObjectName("myMainWidget");
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The new policy replaces the widget's own one, so its height-for-width flag is read first and
    // carried over.
    policy.setHeightForWidth(g_mainWidget->sizePolicy().hasHeightForWidth());
    g_mainWidget->setSizePolicy(policy);
    g_mainWidget->setMinimumSize(400, 300);
    setCentralWidget(g_mainWidget);

    polyDoc = new PolyDocWidget;
    polyDock = makeDock(this, tr("Polygonal Regions"), Qt::RightDockWidgetArea, polyDoc);
    cadDoc = new CadDocWidget;
    cadDock = makeDock(this, tr("CAD Regions"), Qt::LeftDockWidgetArea, cadDoc);

    // The toolbar actions are connected to the view and need it to exist. Preferences get their
    // defaults before the settings are read, and applyGuiItems comes last, when both the toolbars
    // and the settings are in place.
    preferences = new PreferencesDlg(this);
    preferences->setDefaults();
    createToolBars();
    readSettings();
    preferences->applyGuiItems();

    pdfPrinter.setPageSize(QPageSize(QPageSize::Letter));
    // Replaces the screen resolution given in the initializer list. A landscape Letter page is 11
    // by 8.5 inches, so at 1200 dots per inch the full sheet is 13200 by 10200 dots.
    pdfPrinter.setResolution(1200);
    pdfPrinter.setOutputFormat(QPrinter::PdfFormat);
    pdfPrinter.setPageOrientation(QPageLayout::Landscape);

    actionImportAcis->setVisible(false);
    actionImportParasolids->setVisible(false);

    // The receiver of these actions is the view and not the window, so the connection by slot name
    // does not cover them.
    connect(actionWireframe, &QAction::triggered, g_mainWidget, &MyQVTKWidget::onWireframe);
    connect(actionFlat, &QAction::triggered, g_mainWidget, &MyQVTKWidget::onFlat);
    connect(actionSmooth, &QAction::triggered, g_mainWidget, &MyQVTKWidget::onSmooth);
    connect(actionTransparent, &QAction::triggered, g_mainWidget, &MyQVTKWidget::onTransparent);
    connect(actionSilhouette, &QAction::triggered, g_mainWidget, &MyQVTKWidget::onSilhouette);
    connect(actionSnapshot, &QAction::triggered, g_mainWidget, &MyQVTKWidget::onSnapshot);

    statusBar()->showMessage("Ready");
}

// Volumes, groups and regions are not freed at shutdown; Qt's parent ownership takes the widgets.
MyApplication::~MyApplication()
{
    // The child widgets are deleted later, in the base class destructor; whatever runs then finds
    // null instead of a half-destroyed window.
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
    g_mainWidget = nullptr;
}

void MyApplication::createToolBars()
{
    MyQVTKWidget* view = g_mainWidget;

    auto* file = new QToolBar("File", this);
    file->setIconSize(QSize(32, 32));
    addToolAction(file, "open32-3.png", tr("Open Project (Alt+O)"), this, &MyApplication::on_actionOpenProject_triggered);
    addToolAction(file, "save32-2.png", tr("Save Project (Alt+S)"), this, &MyApplication::on_actionSaveProject_triggered);
    addToolBar(Qt::TopToolBarArea, file);

    auto* views = new QToolBar("Views", this);
    views->setIconSize(QSize(33, 33));
    addToolAction(views, "01front.png", tr("Front"), view, &MyQVTKWidget::onFrontView);
    addToolAction(views, "02back.png", tr("Back"), view, &MyQVTKWidget::onBackView);
    addToolAction(views, "03right.png", tr("Right"), view, &MyQVTKWidget::onRightView);
    addToolAction(views, "04left.png", tr("Left"), view, &MyQVTKWidget::onLeftView);
    addToolAction(views, "05top.png", tr("Top"), view, &MyQVTKWidget::onTopView);
    addToolAction(views, "06bottom.png", tr("Bottom"), view, &MyQVTKWidget::onBottomView);
    addToolAction(views, "full-screen32.png", tr("Fit To Window"), view, &MyQVTKWidget::onFitScreen);
    zoomToAreaAction = checkable(
        addToolAction(views, "zoom-box32.png", tr("Zoom to Area"), view, &MyQVTKWidget::onZoomToArea), false);
    addToolBar(Qt::TopToolBarArea, views);

    auto* tools = new QToolBar("Tools", this);
    tools->setIconSize(QSize(32, 32));
    orbitAction = checkable(addToolAction(tools, "greenOrbit32.png", tr("Orbit View (F1)"), view, &MyQVTKWidget::onOrbit), true);
    pickFocalPointAction = checkable(
        addToolAction(tools, "focalPnt32.png", tr("Pick Focal Point (F2)"), view, &MyQVTKWidget::onPickFocalPnt), false);
    cuttingPlaneAction = checkable(
        addToolAction(tools, "Knife32.png", tr("Cutting Plane"), view, &MyQVTKWidget::onCreateCuttingPlane), false);
    selectAction = checkable(addToolAction(tools, "basicSelect32.png", tr("Select (F3)"), view, &MyQVTKWidget::onSelectPressed), false);
    areaSelectAction = checkable(
        addToolAction(tools, "lasso32.png", tr("Area Select"), view, &MyQVTKWidget::onAreaSelectPressed), false);
    addToolBar(Qt::TopToolBarArea, tools);

    auto* orvex = new QToolBar("Orvex Volumes", this);
    orvex->setIconSize(QSize(32, 32));
    addToolAction(orvex, "box32.png", tr("Create Orvex Volume"), this, &MyApplication::onCreateVolume);
    modifyVolumeAction = addToolAction(orvex, "butterfly32.png", tr("Modify Orvex Volume"), this, &MyApplication::onModifyVolume);
    // Both icons are kept for the life of the window so that the one freeze button can change its
    // picture; Clear puts the freeze icon back.
    freezeIcon = new QIcon(":/Karvello/images/ice32.png");
    thawIcon = new QIcon(":/Karvello/images/fire32.png");
    freezeAction = addToolAction(orvex, "ice32.png", tr("Freeze Orvex Volume"), this, &MyApplication::onFreeze);
    freezeAction->setIcon(*freezeIcon);
    translateCPAction = checkable(
        addToolAction(orvex, "move32.png", tr("Translate Control Points"), view, &MyQVTKWidget::onTranslatePressed), false);
    // Moving and scaling control points start disabled as well as unchecked, so these buttons do
    // nothing until other code enables them.
    translateCPAction->setEnabled(false);
    scaleCPAction = checkable(
        addToolAction(orvex, "magnify32.png", tr("Scale Control Points"), view, &MyQVTKWidget::onScalePressed), false);
    scaleCPAction->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, orvex);
}

void MyApplication::closeEvent(QCloseEvent* event)
{
    writeSettings();
    event->accept();
}

void MyApplication::on_actionExit_triggered()
{
    // Leaving the event loop with exit does not send the window a close event, so the settings are
    // saved here as well as in closeEvent.
    writeSettings();
    QCoreApplication::exit(0);
}

void MyApplication::keyReleaseEvent(QKeyEvent* event)
{
    QMainWindow::keyReleaseEvent(event);
}

// Menus and actions without a status tip send an empty one as the pointer passes; it would
// clear the text of the last command ("Ready"), which stays until a command writes another.
bool MyApplication::event(QEvent* event)
{
    // The cast is valid because the type is tested first. Returning true marks the event as
    // handled, so QMainWindow never gets to show the empty text.
    if (event->type() == QEvent::StatusTip && static_cast<QStatusTipEvent*>(event)->tip().isEmpty())
        return true;
    return QMainWindow::event(event);
}

void MyApplication::errorBox(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, "Error", text, QMessageBox::Ok, this);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

bool MyApplication::questionBox(const QString& text)
{
    QMessageBox box(QMessageBox::Question, "Question", text, QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::Yes);
    // Enter answers Yes, while Escape or closing the box counts as No, so dismissing a question
    // gives false.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::vector<Region*> MyApplication::getRegionList()
{
    std::vector<Region*> list;
    // The order is polygonal before CAD, and within a document the grouped regions before the
    // loose ones. Polygonal groups of 3 and 2 regions, 1 loose one and 4 loose CAD regions give 10
    // entries. The pointers still belong to the documents and dangle after Clear.
    auto append = [&list](const std::vector<RegionGroup*>& groups, const std::vector<Region*>& loose) {
        for (const RegionGroup* group : groups)
            list.insert(list.end(), group->regions.begin(), group->regions.end());
        list.insert(list.end(), loose.begin(), loose.end());
    };
    append(polyDoc->groups, polyDoc->regions);
    append(cadDoc->groups, cadDoc->regions);
    return list;
}

void MyApplication::on_actionClear_triggered()
{
    // An open volume edit is ended first, while the volumes and their actors still exist. The
    // view's props are removed next, before the objects behind them are deleted.
    if (g_volumeEditMode && modifyVolume)
        modifyVolume->on_doneButton_clicked();
    g_mainWidget->mainRenderer->RemoveAllViewProps();

    auto clear = [](std::vector<RegionGroup*>& groups, std::vector<Region*>& loose) {
        for (RegionGroup* group : groups)
            delete group;
        // The vectors are emptied before rebuildTree runs, so the tree is never built from deleted
        // pointers.
        groups.clear();
        for (Region* region : loose)
            delete region;
        loose.clear();
    };
    clear(cadDoc->groups, cadDoc->regions);
    cadDoc->rebuildTree();
    clear(polyDoc->groups, polyDoc->regions);
    polyDoc->rebuildTree();

    for (DeformVolume* volume : volumes)
        delete volume;
    volumes.clear();
    // It may point to a volume deleted just above.
    currentVolume = nullptr;

    freezeAction->setIcon(*freezeIcon);
    freezeAction->setToolTip("Freeze Orvex Volume");
    // With no path, the next Save asks for a file name. Opening a project calls this method too
    // and stores its own path and title afterwards.
    projectPath.clear();
    setWindowTitle(appTitle);
    g_mainWidget->renderWindow()->Render();
}

void MyApplication::on_actionPreferences_triggered()
{
    preferences->show();
}

void MyApplication::on_actionPrint_triggered()
{
    // The dialog works on the printer member, so the choices made here are still there for the
    // next print.
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        g_mainWidget->printView(&printer, false);
}

void MyApplication::on_actionPrint_to_PDF_triggered()
{
    g_mainWidget->printView(&pdfPrinter, true);
}

void MyApplication::on_actionOrthographic_triggered()
{
    g_mainWidget->setOrthographic();
}

void MyApplication::on_actionPerspective_triggered()
{
    g_mainWidget->setPerspective();
}

void MyApplication::on_actionCalculate_Frame_Rate_triggered()
{
    g_mainWidget->measureFrameRate();
}

void MyApplication::on_actionAbout_triggered()
{
    // Created on first use and then kept. The window is its parent and deletes it.
    if (!about)
        about = new AboutDlg(this);
    about->show();
}
