#include "regions/CadReadingProcess.h"

#include "app/MainWindowAccess.h"
#include "platform/KarvelloCMD/ExitStatus.h"
#include "regions/RegionFiles.h"

#include <BinTools.hxx>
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
// The companion's error stream is kept only this far back: its last line says why it failed.
constexpr int keptErrorBytes = 16384;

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

// The companion's own reason, the last line it wrote as "KarvelloCMD: <reason>"; empty when none.
QString companionReason(const QByteArray& errors)
{
    const QByteArray prefix = "KarvelloCMD: ";
    const QList<QByteArray> lines = errors.split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        if (line->startsWith(prefix))
            return QString::fromLocal8Bit(line->mid(prefix.size()).trimmed());
    return {};
}

} // namespace

int CadReadingProcess::unattendedLimitMs = 60000;
// The companion reads some 2 MB of STEP a second: a STEP file of a gigabyte, as large as real
// assemblies come, reads in some eight minutes, and this leaves it thrice that; a file on which
// the reader loops would hold it for good.
int CadReadingProcess::attendedLimitMs = 30 * 60 * 1000;

CadReadingProcess::CadReadingProcess(Format format, const QString& path) : format(format), path(path) {}

bool CadReadingProcess::fail(const QString& text)
{
    reason = text;
    return false;
}

bool CadReadingProcess::run(const std::function<bool()>& cancelled, std::vector<TopoDS_Shape>& shapes, int limitMs)
{
    shapes.clear();
    // A FIFO or a device may never end: the companion would wait on it until stopped.
    QFile file(path);
    if (openRegularFile(file) == FileOpening::NotRegular)
        return fail(notRegularFile("The file cannot be opened") + ".");
    file.close();
    const QString program = companionProgram();
    if (!QFile::exists(program))
        return fail(QString("The companion program KarvelloCMD was not found in %1.").arg(g_ExePath));
    QTemporaryDir folder;
    if (!folder.isValid())
        return fail("No temporary folder could be made.");
    const QString result = folder.filePath("shapes.bin");
    QProcess companion;
    companion.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    companion.start(program, {formatSwitch(format), path, result});
    if (!companion.waitForStarted())
        return fail("The companion program KarvelloCMD could not be started: " + companion.errorString());
    QByteArray errors;
    // Read as it comes, so that a talkative companion never blocks on a full pipe.
    const auto keepErrors = [&] {
        errors += companion.readAllStandardError();
        if (errors.size() > keptErrorBytes)
            errors = errors.right(keptErrorBytes);
    };
    while (!companion.waitForFinished(pollMilliseconds)) {
        keepErrors();
        if (companion.state() == QProcess::NotRunning)
            break;
        const bool stopped = cancelled();
        const bool late = limitMs >= 0 && clock.elapsed() > limitMs;
        if (stopped || late) {
            companion.kill();
            companion.waitForFinished(-1);
            return fail(stopped ? QString("The reading was cancelled.")
                                : QString("The reading took longer than %1 seconds and was stopped.")
                                      .arg(QString::number(limitMs / 1000.0)));
        }
    }
    keepErrors();
    std::cerr << errors.constData();
    if (companion.exitStatus() != QProcess::NormalExit)
        return fail("The reader crashed on the file.");
    switch (companion.exitCode()) {
    case companionSuccess:
        break;
    case companionUsageError:
        return fail("The companion program KarvelloCMD did not accept its arguments: it may be of another version.");
    case companionInputError: {
        const QString own = companionReason(errors);
        return fail(own.isEmpty() ? QString("The file is damaged or not a file of this format.") : own);
    }
    default:
        return fail(QString("The companion program KarvelloCMD failed with exit status %1.").arg(companion.exitCode()));
    }
    TopoDS_Shape read;
    bool readBack = false;
    try {
        readBack = BinTools::Read(read, QFile::encodeName(result).constData());
    } catch (const Standard_Failure&) {
        readBack = false;
    }
    if (!readBack || read.IsNull())
        return fail("The reader handed back no shape.");
    for (TopoDS_Iterator it(read); it.More(); it.Next())
        shapes.push_back(it.Value());
    return true;
}

bool readCadShapesApart(CadReadingProcess::Format format, const QString& path, std::vector<TopoDS_Shape>& shapes,
                        const std::function<bool()>& cancelled, QString& failure)
{
    CadReadingProcess reading(format, path);
    const bool read =
        reading.run(cancelled, shapes,
                    mainWindowWidget() ? CadReadingProcess::attendedLimitMs : CadReadingProcess::unattendedLimitMs);
    failure = reading.failure();
    if (!read)
        std::cerr << "Reading " << path.toStdString() << " failed: " << failure.toStdString() << "\n";
    return read;
}

bool readCadShapesApart(CadReadingProcess::Format format, const QString& path, std::vector<TopoDS_Shape>& shapes,
                        QString& failure)
{
    if (!mainWindowWidget())
        return readCadShapesApart(format, path, shapes, [] { return false; }, failure);
    // Application-modal: the scene cannot change while events are processed under it.
    QProgressDialog progress(QString("Reading file: %1").arg(path), "Cancel", 0, 0, mainWindowWidget());
    progress.setWindowTitle("Karvello");
    progress.setWindowModality(Qt::ApplicationModal);
    progress.show();
    return readCadShapesApart(
        format, path, shapes,
        [&progress] {
            QApplication::processEvents();
            return progress.wasCanceled();
        },
        failure);
}
