#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/FileCommand.h"
#include "support/FixtureWriter.h"
#include "support/MainWindowTest.h"
#include "support/ModalAnswerer.h"

#include <QApplication>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>
#include <cgnslib.h>
#include <vtkCellArray.h>

namespace {

const QByteArray surface = "0 4 3\n"
                           "1 0.0 0.0 0.0\n"
                           "2 1.0 0.0 0.0\n"
                           "3 1.0 1.0 0.0\n"
                           "4 0.0 1.0 0.0\n"
                           "1 2 3 3\n"
                           "1 3 4 1\n"
                           "2 3 4 3\n";

class MeshImportCommand : public MainWindowTest
{
protected:
    QString write(const QString& name, const QByteArray& text)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(FixtureWriter().text(text).save(path));
        return path;
    }

    // Runs the action, choosing path in its file dialog, and notes the dialog's title and
    // filters; answers the error box that may follow and returns its text.
    QString import(QAction* action, const QString& path)
    {
        const FileCommandRun run = runFileCommand(action, path);
        EXPECT_TRUE(run.dialogShown);
        dialogTitle = run.dialogTitle;
        dialogFilters = run.dialogFilters;
        dialogFolder = run.dialogFolder;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(window->statusBar()->currentMessage(), "Ready");
        return run.boxText;
    }

    QTemporaryDir dir;
    QString dialogTitle;
    QStringList dialogFilters;
    QString dialogFolder;
};

} // namespace

TEST_F(MeshImportCommand, ConvergeAndCart3dFilesComeInAsOneGroupEach)
{
    window->lastFolder = dir.path();
    EXPECT_EQ(import(window->actionImportConvergeCFD, write("wing.dat", surface)), QString());
    EXPECT_EQ(dialogTitle, "Open ConvergeCFD File");
    EXPECT_EQ(dialogFilters, QStringList("*.dat"));
    EXPECT_EQ(dialogFolder, dir.path());
    EXPECT_EQ(window->windowTitle(), "Karvello 1.00 - wing.dat");
    EXPECT_EQ(window->lastFolder, dir.path());

    EXPECT_EQ(import(window->actionImportCart3D, write("wing.tri", surface)), QString());
    EXPECT_EQ(dialogTitle, "Open Cart3D File");
    EXPECT_EQ(dialogFilters, QStringList("*.tri"));
    EXPECT_EQ(window->windowTitle(), "Karvello 1.00 - wing.tri");

    const std::vector<RegionGroup*>& groups = window->polyDoc->groups;
    ASSERT_EQ(groups.size(), 2u);
    for (const RegionGroup* group : groups) {
        EXPECT_EQ(group->name, "wing");
        ASSERT_EQ(group->regions.size(), 2u);
        EXPECT_EQ(group->regions[0]->name, "3");
        EXPECT_EQ(group->regions[0]->polys->GetNumberOfCells(), 2);
        EXPECT_EQ(group->regions[1]->name, "1");
        EXPECT_EQ(group->regions[1]->polys->GetNumberOfCells(), 1);
    }
}

TEST_F(MeshImportCommand, FailedReadReportsAndKeepsWhatWasLoaded)
{
    import(window->actionImportConvergeCFD, write("wing.dat", surface));
    ASSERT_EQ(window->polyDoc->groups.size(), 1u);
    RegionGroup* loaded = window->polyDoc->groups[0];

    const QString truncated = write("cut.dat", surface.left(surface.indexOf("1 2 3 3")));
    EXPECT_EQ(import(window->actionImportConvergeCFD, truncated), truncated + " ends after 0 of its 3 triangles.");
    ASSERT_EQ(window->polyDoc->groups.size(), 1u);
    EXPECT_EQ(window->polyDoc->groups[0], loaded);
    EXPECT_EQ(window->windowTitle(), "Karvello 1.00 - wing.dat");
}

TEST_F(MeshImportCommand, DamagedFilesOfEachFormatAreReportedAndKeepWhatWasLoaded)
{
    import(window->actionImportConvergeCFD, write("wing.dat", surface));
    ASSERT_EQ(window->polyDoc->groups.size(), 1u);
    RegionGroup* loaded = window->polyDoc->groups[0];

    const QString fluent = write("cut.msh", "(0 \"Grid:\")\n(2 3)\n(cx-surface-list ((zid 3) (name top))\n");
    const QString netCdf = write("cut.taumesh", QByteArray("CDF\x05\0\0\0", 7));
    const QString starCd = write("cut.vrt", "PROSTAR_VERTEX\n4000 3 0 0 0 0 0 0\n1 0 0 0\n2 1 0 0\n3 0 1 0\n");
    write("cut.bnd", "PROSTAR_BOUNDARY\n4000 1 0 0 0 0 0 0\n1 1 2 3");
    const struct {
        QAction* action;
        QString path;
        QString message;
    } imports[] = {
        {window->actionImportFluent, fluent, fluent + " ends inside its list of zone names."},
        {window->actionImportNetCDF, netCdf, netCdf + " is a damaged netCDF file: it ends inside its record count."},
        {window->actionImportStarCD, starCd, "The face on line 3 of " + dir.filePath("cut.bnd") + " cannot be read."},
    };
    for (const auto& damaged : imports) {
        EXPECT_EQ(import(damaged.action, damaged.path), damaged.message);
        ASSERT_EQ(window->polyDoc->groups.size(), 1u);
        EXPECT_EQ(window->polyDoc->groups[0], loaded);
        EXPECT_TRUE(window->polyDoc->regions.empty());
        EXPECT_EQ(window->windowTitle(), "Karvello 1.00 - wing.dat");
    }
}

TEST_F(MeshImportCommand, CancelledDialogChangesNothing)
{
    window->lastFolder = dir.path();
    ModalAnswerer answer(ModalAnswerer::cancelDialog());
    window->actionImportCart3D->trigger();
    EXPECT_TRUE(answer.answered());
    EXPECT_TRUE(window->polyDoc->groups.empty());
    EXPECT_EQ(window->lastFolder, dir.path());
    EXPECT_EQ(window->windowTitle(), "Karvello 1.00");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MeshImportCommand, AbaqusAndCgnsFilesComeInThroughTheirCommands)
{
    const QString deck = write("plate.inp", "*NODE\n1, 0., 0., 0.\n2, 1., 0., 0.\n3, 1., 1., 0.\n"
                                            "*ELEMENT, TYPE=S3, ELSET=Skin\n1, 1, 2, 3\n");
    EXPECT_EQ(import(window->actionImportAbaqus, deck), QString());
    EXPECT_EQ(dialogTitle, "Open Abaqus File");
    EXPECT_EQ(dialogFilters, QStringList("*.inp"));
    EXPECT_EQ(window->windowTitle(), "Karvello 1.00 - plate.inp");

    const QString model = dir.filePath("duct.cgns");
    int file = 0, base = 0, zone = 0, index = 0;
    ASSERT_EQ(cg_open(QFile::encodeName(model).constData(), CG_MODE_WRITE, &file), CG_OK);
    cg_base_write(file, "Base", 3, 3, &base);
    const cgsize_t size[3] = {3, 1, 0};
    cg_zone_write(file, base, "Duct", size, Unstructured, &zone);
    const double x[3] = {0, 1, 1}, y[3] = {0, 0, 1}, z[3] = {0, 0, 0};
    cg_coord_write(file, base, zone, RealDouble, "CoordinateX", x, &index);
    cg_coord_write(file, base, zone, RealDouble, "CoordinateY", y, &index);
    cg_coord_write(file, base, zone, RealDouble, "CoordinateZ", z, &index);
    const cgsize_t triangle[3] = {1, 2, 3};
    cg_section_write(file, base, zone, "Wall", TRI_3, 1, 1, 0, triangle, &index);
    ASSERT_EQ(cg_close(file), CG_OK);
    EXPECT_EQ(import(window->actionImportCGNS, model), QString());
    EXPECT_EQ(dialogTitle, "Open CGNS Model");
    EXPECT_EQ(dialogFilters, QStringList("*.cgns"));
    EXPECT_EQ(window->windowTitle(), "Karvello 1.00 - duct.cgns");

    const std::vector<RegionGroup*>& groups = window->polyDoc->groups;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->regions.at(0)->name, "Skin");
    EXPECT_EQ(groups[1]->regions.at(0)->name, "Duct1");
    for (const RegionGroup* group : groups)
        EXPECT_EQ(group->regions[0]->polys->GetNumberOfCells(), 1);
}
