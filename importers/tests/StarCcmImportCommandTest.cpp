#include "regions/PolyDocWidget.h"
#include "support/FileCommand.h"
#include "support/FixtureWriter.h"
#include "support/MainWindowTest.h"

#include <QTemporaryDir>

using StarCcmImportCommand = MainWindowTest;

TEST_F(StarCcmImportCommand, SaysInTheErrorBoxThatTheFileLibraryIsMissing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("engine.ccm");
    ASSERT_TRUE(FixtureWriter().text("not readable without the vendor's library").save(path));
    const FileCommandRun run = runFileCommand(window->actionImportStarCCM, path);
    EXPECT_EQ(run.dialogTitle, "Open StarCCM+ File");
    EXPECT_EQ(run.dialogFilters, QStringList("*.ccm"));
    EXPECT_EQ(run.boxText,
              "STAR-CCM+ files cannot be read: this build of Karvello has no STAR-CCM+ file library (libccmio).");
    EXPECT_TRUE(window->polyDoc->groups.empty());
    EXPECT_EQ(window->windowTitle(), "Karvello 1.00");
}
