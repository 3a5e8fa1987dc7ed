/*
 * Declares the main window, which is the meeting point of the program: it holds the documents'
 * widgets, the volumes, the dialogs and the toolbar actions, and its slots carry out the menu
 * commands. Most slots are found by name, while the toolbar and volume commands are connected in
 * code. File commands share the last folder, the title prefix and the project path kept here. The
 * members are public, so helper functions outside the class can work on them through a window
 * pointer.
 */
#pragma once

#include "app/MainWindowAccess.h"
#include "ui_MainWindow.h"

#include <QMainWindow>
#include <QPrinter>

#include <vector>

class AboutDlg;
class CadDocWidget;
class DeformVolume;
class ModifyVolumeDlg;
class PolyDocWidget;
class PreferencesDlg;
class QDockWidget;
class QIcon;
class Region;
class volumeBuilderDlg;

// The main window: menus, toolbars, the 3-D view, both document docks, the preferences and the volumes.
class MyApplication : public QMainWindow, public Ui::MainWindow
{
    Q_OBJECT
public:
    MyApplication();
    ~MyApplication() override;

    // Static, so the title can be had without a window. The constructor copies it into appTitle.
    static QString defaultTitle() { return QStringLiteral("Karvello 1.00"); }

    void errorBox(const QString& text);
    bool questionBox(const QString& text);
    void createToolBars();
    void readSettings();
    void writeSettings();
    void setCurrentVolume(int index);
    void deleteVolume(DeformVolume* volume);

    // Where the next file dialog starts, without a trailing slash. File commands update it once a
    // file is chosen, even if reading that file then fails.
    QString lastFolder;
    // The title with no file open; commands append " - " and the file name to it.
    QString appTitle;
    // The toolbar actions are null until createToolBars has run.
    QAction* orbitAction = nullptr;
    QAction* pickFocalPointAction = nullptr;
    QAction* cuttingPlaneAction = nullptr;
    QAction* selectAction = nullptr;
    QAction* areaSelectAction = nullptr;
    QAction* modifyVolumeAction = nullptr;
    QAction* freezeAction = nullptr;
    QAction* zoomToAreaAction = nullptr;
    QAction* translateCPAction = nullptr;
    QAction* scaleCPAction = nullptr;
    QDockWidget* cadDock = nullptr;
    QDockWidget* polyDock = nullptr;
    PreferencesDlg* preferences = nullptr;
    CadDocWidget* cadDoc = nullptr;
    PolyDocWidget* polyDoc = nullptr;
    volumeBuilderDlg* volumeBuilder = nullptr;
    ModifyVolumeDlg* modifyVolume = nullptr;
    // Stays null until the About command is first used.
    AboutDlg* about = nullptr;
    QIcon* freezeIcon = nullptr;
    QIcon* thawIcon = nullptr;
    // The window owns these volumes; Clear deletes them.
    std::vector<DeformVolume*> volumes;
    // Points into volumes and owns nothing; null when no volume is current.
    DeformVolume* currentVolume = nullptr;
    // Empty after Clear. Save writes straight to this path, but with fewer than three characters
    // here it goes through Save As.
    QString projectPath;
    QPrinter printer;
    // Set up once in the constructor as a landscape Letter PDF, apart from the printer whose
    // settings the user changes in the print dialog.
    QPrinter pdfPrinter;

public slots:
    // The form connects these slots by matching on_<action>_triggered with the action's object
    // name at run time. Renaming an action or its slot alone still compiles but breaks the
    // command.
    void on_actionOpenProject_triggered();
    void on_actionSaveProject_triggered();
    void on_actionSave_Project_As_triggered();
    void on_actionClear_triggered();
    void on_actionExit_triggered();
    void on_actionPrint_triggered();
    void on_actionPrint_to_PDF_triggered();
    void on_actionPreferences_triggered();
    void on_actionOrthographic_triggered();
    void on_actionPerspective_triggered();
    void on_actionCalculate_Frame_Rate_triggered();
    void on_actionImportSTL_triggered();
    void on_actionExportSTL_triggered();
    void on_actionImportOBJ_triggered();
    void on_actionExportOBJ_triggered();
    void on_actionImportPLY_triggered();
    void on_actionExportPLY_triggered();
    void on_actionImportASC_triggered();
    void on_actionExportASC_triggered();
    void on_actionImportOFF_triggered();
    void on_actionExportOFF_triggered();
    void on_actionImportTovaline_pc_triggered();
    void on_actionExportTovaline_pc_triggered();
    void on_actionImportXYZ_triggered();
    void on_actionExportXYZ_triggered();
    void on_actionImportBrep_triggered();
    void on_actionExportBrep_triggered();
    void on_actionImportIges_triggered();
    void on_actionExportIges_triggered();
    void on_actionImportStep_triggered();
    void on_actionExportStep_triggered();
    void on_actionImportAcis_triggered();
    void on_actionImportParasolids_triggered();
    void on_actionImportAirbus_Gri_triggered();
    void on_actionImportAutodesk_GBI_triggered();
    void on_actionImportCFD_ACE_triggered();
    void on_actionImportCFD_FASTRAN_triggered();
    // Shared by the CFD-ACE and CFD-FASTRAN commands.
    void importDTF();
    void on_actionImportCart3D_triggered();
    void on_actionImportCGNS_triggered();
    void on_actionImportConvergeCFD_triggered();
    void on_actionImportCFX_triggered();
    void on_actionImportFieldview_triggered();
    void on_actionImportFluent_triggered();
    void on_actionImportNetCDF_triggered();
    void on_actionImportOpenFOAM_triggered();
    void on_actionImportPlot3D_triggered();
    void on_actionImportPolyflow_triggered();
    void on_actionImportRaven_triggered();
    void on_actionImportSC_Tetra_triggered();
    void on_actionImportStarCCM_triggered();
    void on_actionImportStarCD_triggered();
    void on_actionImportUSM3D_triggered();
    void on_actionImportAbaqus_triggered();
    void on_actionImportAnsys_triggered();
    void on_actionImportNastran_triggered();
    void onCreateVolume();
    void onModifyVolume();
    void onFreeze();
    void updateFrozenNodes();
    void on_actionAbout_triggered();
    std::vector<Region*> getRegionList();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

// Null before the window is constructed and again once its destructor has run.
extern MyApplication* g_mainWindow;
