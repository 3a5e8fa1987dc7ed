#include "app/MyApplication.h"
#include "app/MainWindowAccess.h"
#include "app/ProjectFile.h"
#include "regions/CadDocWidget.h"
#include "regions/CadImport.h"
#include "regions/CadReadingProcess.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "regions/tests/CadFileFixtures.h"
#include "support/AllocationFailure.h"
#include "support/FileCommand.h"
#include "support/FixtureWriter.h"
#include "support/FuzzRegressions.h"
#include "support/MainWindowTest.h"
#include "support/ModalAnswerer.h"
#include "support/ProgressCanceller.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BinTools.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <TopoDS_Shape.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <iterator>
#include <new>
#include <sstream>

#include <sys/stat.h>

namespace {

// A box as BREP: whole, and cut short inside its geometry (on which the BREP parser loops).
QByteArray boxBrep()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("box.brep");
    EXPECT_TRUE(BRepTools::Write(BRepPrimAPI_MakeBox(1, 2, 3).Shape(), QFile::encodeName(path).constData()));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Stands in for the companion program in the folder where the program looks for it.
class FakeCompanion
{
public:
    explicit FakeCompanion(const QByteArray& script, bool executable = true)
    {
        saved = g_ExePath;
        const QString program = dir.filePath("KarvelloCMD");
        EXPECT_TRUE(FixtureWriter().text("#!/bin/sh\n" + script + "\n").save(program));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | (executable ? QFile::ExeOwner : QFile::Permissions()));
        g_ExePath = dir.path() + "/";
    }
    ~FakeCompanion() { g_ExePath = saved; }

private:
    QTemporaryDir dir;
    QString saved;
};

struct Outcome
{
    bool read;
    QString failure;
    std::vector<TopoDS_Shape> shapes;
};

Outcome runReading(CadReadingProcess::Format format, const QString& path, qint64 cancelAfterMs, int limitMs = -1)
{
    QElapsedTimer clock;
    clock.start();
    Outcome outcome;
    CadReadingProcess reading(format, path);
    outcome.read = reading.run([&] { return clock.elapsed() > cancelAfterMs; }, outcome.shapes, limitMs);
    outcome.failure = reading.failure();
    return outcome;
}

class CadReadingApart : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        resetShapeSequences();
        ASSERT_TRUE(dir.isValid());
    }
    QString save(const char* name, const QByteArray& bytes) const
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(FixtureWriter().text(bytes).save(path));
        return path;
    }
    int cadRecords() const { return int(window->cadDoc->groups.size() + window->cadDoc->regions.size()); }
    // Puts the BREP file beside the project as though the save had written it so: the project
    // file's marker carries its digest, so the reader takes it for its own and parses it.
    void saveAsCompanion(const QString& project, const QByteArray& brep) const
    {
        save("model.brep", brep);
        QFile projectFile(project);
        ASSERT_TRUE(projectFile.open(QIODevice::ReadOnly));
        QByteArray text = projectFile.readAll();
        projectFile.close();
        const int digest = text.indexOf("CadFile ") + 8;
        ASSERT_GT(digest, 8);
        save("model.kvj", text.replace(digest, 64, QCryptographicHash::hash(brep, QCryptographicHash::Sha256).toHex()));
    }
    // A companion that hands back the shape, as the real one hands back what it read.
    QByteArray handingBack(const TopoDS_Shape& shape) const
    {
        BRep_Builder builder;
        TopoDS_Compound shapes;
        builder.MakeCompound(shapes);
        builder.Add(shapes, shape);
        const QString file = dir.filePath("handed.bin");
        EXPECT_TRUE(BinTools::Write(shapes, QFile::encodeName(file).constData()));
        return "cp '" + QFile::encodeName(file) + "' \"$3\"; exit 19";
    }

    QTemporaryDir dir;
};

} // namespace

TEST(CadReadingProcess, HandsBackTheShapesOfTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("box.brep");
    ASSERT_TRUE(FixtureWriter().text(boxBrep()).save(path));
    const Outcome outcome = runReading(CadReadingProcess::Format::Brep, path, 60000);
    ASSERT_TRUE(outcome.read) << outcome.failure.toStdString();
    ASSERT_EQ(outcome.shapes.size(), 1u);
    EXPECT_EQ(outcome.shapes[0].ShapeType(), TopAbs_SOLID);
}

TEST(CadReadingProcess, WhatTheReaderCannotFinishIsAFailure)
{
    QTemporaryDir dir;
    const QByteArray box = boxBrep();
    const QString cut = dir.filePath("cut.brep");
    ASSERT_TRUE(FixtureWriter().text(box.left(box.size() / 2)).save(cut));
    const QString junk = dir.filePath("junk.stp");
    ASSERT_TRUE(FixtureWriter().text("ISO-10303-21;\nnot a step file\n").save(junk));
    const struct {
        CadReadingProcess::Format format;
        QString path;
    } cases[] = {
        {CadReadingProcess::Format::Brep, cut},
        {CadReadingProcess::Format::Step, junk},
        {CadReadingProcess::Format::Iges, junk},
        {CadReadingProcess::Format::Brep, dir.filePath("missing.brep")},
    };
    for (const auto& c : cases) {
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = runReading(c.format, c.path, 5000);
        EXPECT_FALSE(outcome.read) << c.path.toStdString();
        EXPECT_TRUE(outcome.shapes.empty()) << c.path.toStdString();
        EXPECT_FALSE(outcome.failure.isEmpty()) << c.path.toStdString();
        EXPECT_LT(clock.elapsed(), 30000) << "the reading finishes: " << c.path.toStdString();
    }
}

// Every way the companion can fail has its own reason, for the error box.
const QString companionUnstarted = "The companion program KarvelloCMD could not be started";
const struct CompanionFailure
{
    QByteArray script;
    QString failure;
} companionFailures[] = {
    {"kill -SEGV $$", "The reader crashed on the file."},
    {"exit 19", "The reader handed back no shape."},
    {"exit 2", "The file is damaged or not a file of this format."},
    {"echo 'KarvelloCMD: The file is damaged, cut short or not a STEP file.' >&2; exit 2",
     "The file is damaged, cut short or not a STEP file."},
    {"exit 1", "The companion program KarvelloCMD did not accept its arguments: it may be of another version."},
    {"exit 4", "The companion program KarvelloCMD failed with exit status 4."},
};

TEST(CadReadingProcess, ACompanionThatCrashesHangsOrGivesNothingIsAFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("box.brep");
    ASSERT_TRUE(FixtureWriter().text(boxBrep()).save(path));
    for (const CompanionFailure& c : companionFailures) {
        FakeCompanion companion(c.script);
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = runReading(CadReadingProcess::Format::Brep, path, 1000);
        EXPECT_FALSE(outcome.read) << c.script.constData();
        EXPECT_EQ(outcome.failure, c.failure) << c.script.constData();
        EXPECT_LT(clock.elapsed(), 30000) << c.script.constData();
    }
    {
        FakeCompanion hanging("exec sleep 600");
        EXPECT_EQ(runReading(CadReadingProcess::Format::Brep, path, 300).failure, "The reading was cancelled.");
        EXPECT_EQ(runReading(CadReadingProcess::Format::Brep, path, 60000, 500).failure,
                  "The reading took longer than 0.5 seconds and was stopped.");
    }
    {
        FakeCompanion notExecutable("exit 19", false);
        const Outcome unstarted = runReading(CadReadingProcess::Format::Brep, path, 1000);
        EXPECT_FALSE(unstarted.read);
        EXPECT_TRUE(unstarted.failure.startsWith(companionUnstarted)) << unstarted.failure.toStdString();
    }
    const QString found = g_ExePath;
    g_ExePath = QDir::tempPath() + "/no-companion-here/";
    const Outcome missing = runReading(CadReadingProcess::Format::Brep, path, 1000);
    g_ExePath = found;
    EXPECT_FALSE(missing.read);
    EXPECT_TRUE(missing.failure.startsWith("The companion program KarvelloCMD was not found")) << missing.failure.toStdString();
}

// Inputs on which fuzzing found OpenCASCADE's own readers crashing, kept by format: the
// companion reads or refuses each, and where the library crashes in it, the program lives on and
// says so.
TEST(CadReadingProcess, InputsThatCrashTheLibraryAreReportedAndTheProgramGoesOn)
{
    const std::pair<const char*, CadReadingProcess::Format> formats[] = {
        {"brep-", CadReadingProcess::Format::Brep},
        {"iges-", CadReadingProcess::Format::Iges},
        {"step-", CadReadingProcess::Format::Step},
    };
    const QStringList inputs = fuzzRegressionInputs("companion");
    ASSERT_FALSE(inputs.isEmpty());
    for (const QString& input : inputs) {
        SCOPED_TRACE(input.toStdString());
        const QString name = QFileInfo(input).fileName();
        const auto format = std::find_if(std::begin(formats), std::end(formats),
                                         [&name](const auto& f) { return name.startsWith(f.first); });
        ASSERT_NE(format, std::end(formats));
        const Outcome outcome = runReading(format->second, input, 60000);
        // Read, refused as a damaged file, or a crash of the library told as such.
        EXPECT_TRUE(outcome.read || outcome.failure == "The reader crashed on the file." ||
                    outcome.failure.startsWith("The file"))
            << outcome.failure.toStdString();
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("box.brep");
    ASSERT_TRUE(FixtureWriter().text(boxBrep()).save(path));
    EXPECT_TRUE(runReading(CadReadingProcess::Format::Brep, path, 60000).read);
}

// Without a window nobody can cancel: a companion that hangs is stopped at the unattended limit,
// and the reason says so rather than that someone cancelled.
TEST(CadReadingProcess, UnattendedReadingStopsAtItsLimitAsATimeout)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("box.step");
    ASSERT_TRUE(FixtureWriter().text("ISO-10303-21;\n").save(path));
    FakeCompanion hanging("exec sleep 600");
    const int limit = CadReadingProcess::unattendedLimitMs;
    CadReadingProcess::unattendedLimitMs = 700;
    std::vector<TopoDS_Shape> shapes;
    QString failure;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(readCadShapesApart(CadReadingProcess::Format::Step, path, shapes, failure));
    CadReadingProcess::unattendedLimitMs = limit;
    EXPECT_EQ(failure, "The reading took longer than 0.7 seconds and was stopped.");
    EXPECT_LT(clock.elapsed(), 30000);
}

// A file that holds the reader is cancelled from its progress dialog; then it is an error,
// nothing is added and what was loaded stays.
TEST_F(CadReadingApart, CancelledOrFailedReadsAddNothing)
{
    window->cadDoc->regions.push_back(new Region(BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face()));
    const QByteArray box = boxBrep();
    const QString cut = save("cut.brep", box.left(box.size() / 2));
    const QString hanging = save("hanging.step", "ISO-10303-21;\n");
    {
        FakeCompanion companion("exec sleep 600");
        ProgressCanceller canceller(300);
        ModalAnswerer answer(ModalAnswerer::pressButton(QMessageBox::Ok), 30000);
        EXPECT_FALSE(readStepFile(hanging));
        EXPECT_EQ(canceller.label, "Reading file: " + hanging);
        // Stopping the reading is the user's own choice, as for every long command: no box follows.
        EXPECT_TRUE(answer.text.isEmpty());
    }
    {
        ProgressCanceller canceller(3000);
        ModalAnswerer answer(ModalAnswerer::pressButton(QMessageBox::Ok), 60000);
        EXPECT_FALSE(readBrepFile(cut));
        EXPECT_EQ(answer.text, "Unable to read file: " + cut + "\nThe file is damaged or cut short.");
    }
    EXPECT_EQ(cadRecords(), 1);
    EXPECT_EQ(g_pendingShapes->Length(), 0);

    // The program lives on: a sound file reads after them.
    EXPECT_TRUE(readBrepFile(save("box.brep", box)));
    EXPECT_EQ(cadRecords(), 2);
}

// The import command's error box names the file and says why the companion could not read it.
TEST_F(CadReadingApart, TheErrorBoxSaysWhyTheCompanionFailed)
{
    window->cadDoc->regions.push_back(new Region(BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face()));
    const QString path = save("part.step", "ISO-10303-21;\n");
    const QString box = "Unable to read file: " + path + "\n";
    for (const CompanionFailure& c : companionFailures) {
        FakeCompanion companion(c.script);
        EXPECT_EQ(runFileCommand(window->actionImportStep, path).boxText, box + c.failure) << c.script.constData();
    }
    {
        FakeCompanion notExecutable("exit 19", false);
        EXPECT_TRUE(runFileCommand(window->actionImportStep, path).boxText.startsWith(box + companionUnstarted));
    }
    const QString found = g_ExePath;
    g_ExePath = dir.filePath("nowhere") + "/";
    const QString missing = runFileCommand(window->actionImportStep, path).boxText;
    g_ExePath = found;
    EXPECT_EQ(missing, box + "The companion program KarvelloCMD was not found in " + dir.filePath("nowhere") + "/.");
    EXPECT_EQ(cadRecords(), 1);
    EXPECT_EQ(window->windowTitle(), window->appTitle) << "a failed import leaves the title";
}

// A project whose companion BREP file is damaged is refused whole, and the reading ends; also
// when it was damaged as it was written, so that the project file names it as its own.
TEST_F(CadReadingApart, ProjectWithADamagedCompanionIsRefused)
{
    window->cadDoc->regions.push_back(new Region(BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face()));
    const QString project = dir.filePath("model.kvj");
    ASSERT_TRUE(writeProjectFile(project));
    const QByteArray box = boxBrep();
    saveAsCompanion(project, box.left(box.size() / 2));
    ProgressCanceller canceller(3000);
    ModalAnswerer answer(ModalAnswerer::pressButton(QMessageBox::Ok), 60000);
    ProjectContents contents;
    EXPECT_FALSE(readProjectFile(project, contents));
    EXPECT_EQ(answer.text, "Unable to read the CAD model of project " + project + " from file: " + dir.filePath("model.brep") +
                               "\nThe file is damaged or cut short.");
    EXPECT_TRUE(contents.cadShape.IsNull());
    EXPECT_EQ(cadRecords(), 1);
}

// With the window up, a companion that never ends is stopped at the attended limit, with an
// error box that says so, long before the user would have cancelled it.
TEST_F(CadReadingApart, AReadingThatNeverEndsIsStoppedAtItsLimitWithAnErrorBox)
{
    const QString path = save("part.step", "ISO-10303-21;\n");
    FakeCompanion hanging("exec sleep 600");
    const int limit = CadReadingProcess::attendedLimitMs;
    CadReadingProcess::attendedLimitMs = 700;
    const QString box = [&] {
        // Only a reading the limit did not stop is cancelled.
        ProgressCanceller canceller(60000);
        return runFileCommand(window->actionImportStep, path).boxText;
    }();
    CadReadingProcess::attendedLimitMs = limit;
    EXPECT_EQ(box, "Unable to read file: " + path + "\nThe reading took longer than 0.7 seconds and was stopped.");
    EXPECT_EQ(cadRecords(), 0);
}

// A project whose companion BREP file is a FIFO is refused at once, as the project file itself
// would be.
TEST_F(CadReadingApart, ProjectWhoseCompanionIsAFifoIsRefusedAtOnce)
{
    window->cadDoc->regions.push_back(new Region(BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face()));
    const QString project = dir.filePath("model.kvj");
    ASSERT_TRUE(writeProjectFile(project));
    const QString brep = dir.filePath("model.brep");
    ASSERT_TRUE(QFile::remove(brep));
    ASSERT_EQ(mkfifo(QFile::encodeName(brep).constData(), 0600), 0);
    ModalAnswerer answer(ModalAnswerer::pressButton(QMessageBox::Ok), 60000);
    ProjectContents contents;
    EXPECT_FALSE(readProjectFile(project, contents));
    EXPECT_EQ(answer.text, "Unable to read the CAD model of project " + project + ": the file " + brep +
                               " is not the one saved with it.");
    EXPECT_EQ(cadRecords(), 1);
}

// A shape whose healing never ends by itself: the import heals it off the GUI thread, and
// Cancel in the progress dialog ends it, adds nothing and raises no box.
TEST_F(CadReadingApart, CancelEndsAHealingThatWouldNotEnd)
{
    window->cadDoc->regions.push_back(new Region(BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face()));
    FakeCompanion companion(handingBack(withANanCurve(BRepPrimAPI_MakeBox(1, 2, 3).Shape())));
    const QString path = save("box.brep", boxBrep());
    ProgressCanceller canceller(500);
    ModalAnswerer answer(ModalAnswerer::pressButton(QMessageBox::Ok), 60000);
    EXPECT_FALSE(readBrepFile(path));
    EXPECT_EQ(canceller.label, "Tessellating the faces of: " + path);
    EXPECT_TRUE(answer.text.isEmpty());
    EXPECT_EQ(cadRecords(), 1);
}

// The same healing in a project: Open Project heals the CAD model before it clears the scene,
// so Cancel ends the healing and keeps the scene, the project path and the title.
TEST_F(CadReadingApart, CancelEndsAProjectsHealingThatWouldNotEndAndKeepsTheScene)
{
    window->cadDoc->regions.push_back(new Region(BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face()));
    const QString project = dir.filePath("model.kvj");
    ASSERT_TRUE(writeProjectFile(project));
    const QString title = window->windowTitle();
    FakeCompanion companion(handingBack(withANanCurve(BRepPrimAPI_MakeBox(1, 2, 3).Shape())));
    ProgressCanceller canceller(500);
    EXPECT_EQ(runFileCommand(window->actionOpenProject, project).boxText, QString());
    EXPECT_EQ(canceller.label, "Healing the CAD model of: " + project);
    EXPECT_EQ(cadRecords(), 1);
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_TRUE(window->projectPath.isEmpty());
}

// Wherever memory runs out while the pending shapes are healed and split, the failure goes on
// to the command and the document keeps only what it had: no face split before the failure
// stays.
TEST_F(CadReadingApart, AFailureWhileSplittingAddsNothing)
{
    window->cadDoc->regions.push_back(new Region(BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face()));
    // Loose faces, each made and appended in turn.
    constexpr int faces = 12;
    const auto boxes = [] {
        BRep_Builder builder;
        TopoDS_Compound compound;
        builder.MakeCompound(compound);
        for (int i = 0; i < faces / 6; ++i)
            for (TopExp_Explorer it(BRepPrimAPI_MakeBox(gp_Pnt(2.0 * i, 0, 0), 1, 1, 1).Shape(), TopAbs_FACE); it.More();
                 it.Next())
                builder.Add(compound, it.Current());
        return compound;
    };
    constexpr std::size_t large = 1024;
    const int requests = AllocationFailure::requests(large, [&] {
        g_pendingShapes->Append(boxes());
        facetFacesCreateRegions();
        g_pendingShapes->Clear();
    });
    ASSERT_EQ(cadRecords(), 1 + faces);
    ASSERT_GT(requests, 20);
    const auto dropAdded = [this] {
        for (size_t i = 1; i < window->cadDoc->regions.size(); ++i)
            delete window->cadDoc->regions[i];
        window->cadDoc->regions.resize(1);
    };
    dropAdded();
    int failed = 0;
    // Every tenth of the split's large requests in turn is the one that fails.
    for (int served = 0; served < requests; served += std::max(1, requests / 10)) {
        SCOPED_TRACE(served);
        g_pendingShapes->Append(boxes());
        bool threw = false;
        {
            const AllocationFailure failure(large, served);
            try {
                facetFacesCreateRegions();
            } catch (const std::bad_alloc&) {
                threw = true;
            }
        }
        g_pendingShapes->Clear();
        failed += threw;
        EXPECT_EQ(cadRecords(), threw ? 1 : 1 + faces);
        dropAdded();
    }
    EXPECT_GT(failed, 3);
}

// A project whose companion BREP file holds a number that is not finite is refused whole with
// the reader's reason, before any healing of the model could run on for good.
TEST_F(CadReadingApart, ProjectWhoseCompanionHoldsANanIsRefused)
{
    window->cadDoc->regions.push_back(new Region(BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face()));
    const QString project = dir.filePath("model.kvj");
    ASSERT_TRUE(writeProjectFile(project));
    QByteArray brep = boxBrep();
    const int at = brep.indexOf("1 0 ", brep.indexOf("Curve2ds"));
    ASSERT_GT(at, 0);
    const int line = brep.left(at).count('\n') + 1;
    saveAsCompanion(project, brep.replace(at, 4, "1 nan "));
    ModalAnswerer answer(ModalAnswerer::pressButton(QMessageBox::Ok), 60000);
    ProjectContents contents;
    EXPECT_FALSE(readProjectFile(project, contents));
    EXPECT_EQ(answer.text, QString("Unable to read the CAD model of project %1 from file: %2\nThe file is damaged: line "
                                   "%3 holds a number that is not finite (nan).")
                               .arg(project, dir.filePath("model.brep"))
                               .arg(line));
    EXPECT_EQ(cadRecords(), 1);
}
