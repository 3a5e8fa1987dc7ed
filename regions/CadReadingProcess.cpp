#include "regions/CadReadingProcess.h"

#include "app/MainWindowAccess.h"
#include "platform/KarvelloCMD/ExitStatus.h"

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <Standard_Failure.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Shape.hxx>

#include <iostream>

namespace {

constexpr int pollMilliseconds = 50;

const char* formatSwitch(CadReadingProcess::Format format)
{
    switch (format) {
    case CadReadingProcess::Format::Brep:
        return "-brep";
    case CadReadingProcess::Format::Iges:
        return "-iges";
    case CadReadingProcess::Format::Step:
        return "-step";
    }
    return "";
}

} // namespace

int CadReadingProcess::unattendedLimitMs = 60000;

CadReadingProcess::CadReadingProcess(Format format, const QString& path) : format(format), path(path) {}

bool CadReadingProcess::run(const std::function<bool()>& cancelled, std::vector<TopoDS_Shape>& shapes)
{
    shapes.clear();
    const QString program = companionProgram();
    if (!QFile::exists(program)) {
        reason = QString("The companion program KarvelloCMD was not found in %1.").arg(g_ExePath);
        return false;
    }
    QTemporaryDir folder;
    if (!folder.isValid()) {
        reason = "No temporary folder could be made.";
        return false;
    }
    const QString result = folder.filePath("shapes.brep");
    QProcess companion;
    companion.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    companion.setStandardOutputFile(QProcess::nullDevice());
    companion.start(program, {formatSwitch(format), path, result});
    if (!companion.waitForStarted()) {
        reason = "KarvelloCMD could not be started.";
        return false;
    }
    while (!companion.waitForFinished(pollMilliseconds)) {
        if (companion.state() == QProcess::NotRunning)
            break;
        if (cancelled()) {
            companion.kill();
            companion.waitForFinished(-1);
            reason = "The reading was cancelled.";
            return false;
        }
    }
    if (companion.exitStatus() != QProcess::NormalExit) {
        reason = "The reader stopped on the file.";
        return false;
    }
    if (companion.exitCode() != companionSuccess) {
        reason = "The file could not be read.";
        return false;
    }
    TopoDS_Shape read;
    BRep_Builder builder;
    bool readBack = false;
    try {
        readBack = BRepTools::Read(read, QFile::encodeName(result).constData(), builder);
    } catch (const Standard_Failure&) {
        readBack = false;
    }
    if (!readBack || read.IsNull()) {
        reason = "The reader handed back no shape.";
        return false;
    }
    for (TopoDS_Iterator it(read); it.More(); it.Next())
        shapes.push_back(it.Value());
    return true;
}

bool readCadShapesApart(CadReadingProcess::Format format, const QString& path, std::vector<TopoDS_Shape>& shapes,
                        const std::function<bool()>& cancelled)
{
    CadReadingProcess reading(format, path);
    QElapsedTimer clock;
    clock.start();
    const bool read = reading.run(
        [&] { return cancelled() || (!mainWindowWidget() && clock.elapsed() > CadReadingProcess::unattendedLimitMs); },
        shapes);
    if (!read)
        std::cerr << "Reading " << path.toStdString() << " failed: " << reading.failure().toStdString() << "\n";
    return read;
}

bool readCadShapesApart(CadReadingProcess::Format format, const QString& path, std::vector<TopoDS_Shape>& shapes)
{
    if (!mainWindowWidget())
        return readCadShapesApart(format, path, shapes, [] { return false; });
    // Application-modal: the scene cannot change while events are processed under it.
    QProgressDialog progress(QString("Reading file: %1").arg(path), "Cancel", 0, 0, mainWindowWidget());
    progress.setWindowTitle("Karvello");
    progress.setWindowModality(Qt::ApplicationModal);
    progress.show();
    return readCadShapesApart(format, path, shapes, [&progress] {
        QApplication::processEvents();
        return progress.wasCanceled();
    });
}
