#include "app/MyApplication.h"

#include "app/MyQVTKWidget.h"
#include "importers/MeshImportFormats.h"
#include "regions/PolyDocWidget.h"

#include <QApplication>
#include <QFileDialog>
#include <QStatusBar>
#include <vtkRenderWindow.h>

namespace {

// The command around a CFD or FE reader: the view, the title and the tree change only
// when the read succeeds.
void importMeshFile(MyApplication* window, MeshFormat meshFormat)
{
    const MeshImportFormat& format = meshImportFormat(meshFormat);
    const QString title = MyApplication::tr(format.title);
    const QString path = format.filter
        ? QFileDialog::getOpenFileName(window, title, window->lastFolder, format.filter)
        : QFileDialog::getExistingDirectory(window, title, window->lastFolder, QFileDialog::ShowDirsOnly);
    if (path.size() < 2)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    window->statusBar()->showMessage("Reading file: " + path);
    const int slash = path.lastIndexOf('/');
    if (slash > 0)
        window->lastFolder = path.left(slash);
    if (format.read(path)) {
        window->polyDoc->refreshActors();
        g_mainWidget->renderWindow()->Render();
        window->setWindowTitle(window->appTitle + " - " + path.mid(slash + 1));
        window->polyDoc->rebuildTree();
    }
    QApplication::restoreOverrideCursor();
    window->statusBar()->showMessage("Ready");
}

} // namespace

void MyApplication::on_actionImportSTL_triggered() {}
void MyApplication::on_actionExportSTL_triggered() {}
void MyApplication::on_actionImportOBJ_triggered() {}
void MyApplication::on_actionExportOBJ_triggered() {}
void MyApplication::on_actionImportPLY_triggered() {}
void MyApplication::on_actionExportPLY_triggered() {}
void MyApplication::on_actionImportASC_triggered() {}
void MyApplication::on_actionExportASC_triggered() {}
void MyApplication::on_actionImportOFF_triggered() {}
void MyApplication::on_actionExportOFF_triggered() {}
void MyApplication::on_actionImportTovaline_pc_triggered() {}
void MyApplication::on_actionExportTovaline_pc_triggered() {}
void MyApplication::on_actionImportXYZ_triggered() {}
void MyApplication::on_actionExportXYZ_triggered() {}
void MyApplication::on_actionImportBrep_triggered() {}
void MyApplication::on_actionExportBrep_triggered() {}
void MyApplication::on_actionImportIges_triggered() {}
void MyApplication::on_actionExportIges_triggered() {}
void MyApplication::on_actionImportStep_triggered() {}
void MyApplication::on_actionExportStep_triggered() {}
void MyApplication::on_actionImportAcis_triggered() {}
void MyApplication::on_actionImportParasolids_triggered() {}
void MyApplication::on_actionImportAirbus_Gri_triggered() {}
void MyApplication::on_actionImportAutodesk_GBI_triggered() {}
void MyApplication::on_actionImportCFD_ACE_triggered() {}
void MyApplication::on_actionImportCFD_FASTRAN_triggered() {}
void MyApplication::importDTF() {}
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
void MyApplication::on_actionImportCFX_triggered() {}
void MyApplication::on_actionImportFieldview_triggered() {}
void MyApplication::on_actionImportFluent_triggered()
{
    importMeshFile(this, MeshFormat::Fluent);
}
void MyApplication::on_actionImportNetCDF_triggered() {}
void MyApplication::on_actionImportOpenFOAM_triggered() {}
void MyApplication::on_actionImportPlot3D_triggered() {}
void MyApplication::on_actionImportPolyflow_triggered() {}
void MyApplication::on_actionImportRaven_triggered() {}
void MyApplication::on_actionImportSC_Tetra_triggered() {}
void MyApplication::on_actionImportStarCCM_triggered() {}
void MyApplication::on_actionImportStarCD_triggered() {}
void MyApplication::on_actionImportUSM3D_triggered() {}
void MyApplication::on_actionImportAbaqus_triggered()
{
    importMeshFile(this, MeshFormat::Abaqus);
}
void MyApplication::on_actionImportAnsys_triggered() {}
void MyApplication::on_actionImportNastran_triggered()
{
    importMeshFile(this, MeshFormat::Nastran);
}
