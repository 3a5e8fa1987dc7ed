/*
 * Fills the About dialog's labels once, in the constructor, and ends the dialog in the same way
 * from the window frame and from its button.
 */
#include "app/AboutDlg.h"

#include "app/MyApplication.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QSysInfo>
#include <Standard_Version.hxx>
#include <vtkVersionMacros.h>

AboutDlg::AboutDlg(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setupUi(this);
    label->setPixmap(QPixmap(":/Karvello/images/ballCage128.png"));
    const QString bodyFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    staticInfo->setText(QString("<html><head/><body style=\"font-family:'%1'; font-size:8pt;\">"
                                "<p align=\"center\"><span style=\"font-size:20pt; font-style:italic;\">Karvello </span>"
                                "<span style=\"font-size:18pt; vertical-align:super;\">&reg;</span></p></body></html>")
                            .arg(bodyFont));
    versionLabel->setText(QString("Version:  ") + MyApplication::defaultTitle()
                          + QString(" (%1-bit)").arg(QSysInfo::WordSize));
    // The compiler sets these when it compiles this file, so a build that skips the file keeps the
    // old date.
    buildDateLabel->setText(QString("Build Date:  ") + __DATE__ + "  " + __TIME__);
    qtLabel->setText(QString("Qt Version:  ") + QT_VERSION_STR);
    vtkLabel->setText(QString("VTK Version:  ") + VTK_VERSION);
    occLabel->setText(QString("OpenCASCADE Version:  ") + OCC_VERSION_COMPLETE);
}

// Replaces QDialog's own handling, which rejects, so closing the window also gives Accepted.
void AboutDlg::closeEvent(QCloseEvent*)
{
    accept();
}

// Connected by its name through setupUi, so the name must match closeButton in the form.
void AboutDlg::on_closeButton_clicked()
{
    accept();
}
