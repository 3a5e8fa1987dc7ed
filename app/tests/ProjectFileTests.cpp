/*
 * Saves scenes of polygon regions, CAD shapes and deformation volumes as project files, opens them
 * again and compares what comes back, as a text description or byte by byte. A project is a text
 * file with binary blocks plus, when there is CAD, a BREP file beside it, and the project names
 * that file by its digest. Reading goes in two stages: readProjectFile fills a ProjectContents,
 * and loadProject puts it into the window, so a bad file is refused before the scene changes. The
 * later tests stop saves by a full disk, a kill or a hook between steps and require that the pair
 * still opens as one consistent project.
 */
#include "app/MyQVTKWidget.h"
#include "app/ProjectFile.h"
#include "regions/CadDocWidget.h"
#include "regions/FileReplacement.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionFiles.h"
#include "regions/RegionGroup.h"
#include "support/FileCommand.h"
#include "support/FileSizeLimit.h"
#include "support/FixtureWriter.h"
#include "support/MainWindowTest.h"
#include "support/ModalAnswerer.h"
#include "ui_CadDocFrame.h"
#include "ui_PolyDocFrame.h"
#include "volumes/DeformVolume.h"
#include "volumes/ModifyVolumeDlg.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkRenderer.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace {

// Holds letters outside ASCII, a real line break and a backslash followed by an n. The last two
// must stay different when a name is written on one line and read back.
const QString oddName = QString::fromUtf8("Flügel Ærø\nzweite Zeile \\n bleibt");

// Makes a unit square at height shift, split into two triangles along its diagonal, with its
// colour already set.
Region* meshRegion(const QString& name, float shift, float r, float g, float b)
{
    const std::vector<float> xyz = {0, 0, shift, 1, 0, shift, 1, 1, shift, 0, 1, shift};
    // The list is flat: each polygon starts with its point count, followed by that many point
    // numbers.
    const std::vector<vtkIdType> cells = {3, 0, 1, 2, 3, 0, 2, 3};
    Region* region = makeRegion(name, xyz, &cells, nullptr);
    const float color[3] = {r, g, b};
    region->applyColor(color);
    return region;
}

// One polygon of a hundred points round a circle.
Region* hundredGon()
{
    std::vector<float> xyz;
    std::vector<vtkIdType> cells = {100};
    for (int i = 0; i < 100; ++i) {
        // The step of 0.0628 is just under a hundredth of a full turn. The last point lies at 99 *
        // 0.0628 = 6.217, short of 6.283, so no point repeats the first.
        xyz.insert(xyz.end(), {float(std::cos(i * 0.0628)), float(std::sin(i * 0.0628)), 2.0f});
        cells.push_back(i);
    }
    // The two blanks in a row in the name have to survive the trip through the file.
    Region* region = makeRegion("ring  with blanks", xyz, &cells, nullptr);
    const float color[3] = {0.537f, 0.1f, 0.9f};
    region->applyColor(color);
    return region;
}

Region* cloud()
{
    // A null cell list makes the region a point cloud. The coordinate 1e-7 would be lost if
    // coordinates were written with a small number of decimals.
    Region* region = makeRegion("cloud", {0.5f, 0.25f, 7.0f, -1.5f, 2.0f, 3.0f, 1e-7f, 4.0f, -2.0f}, nullptr, nullptr);
    const float color[3] = {0.2f, 0.3f, 0.4f};
    region->applyColor(color);
    return region;
}

// Turns a region into one line of text, so that two scenes can be compared as string lists and a
// difference is readable in the failure message.
QString describeRegion(const Region* region)
{
    QString text = QString("region [%1] %2 %3 %4 %5:")
                       .arg(region->name)
                       .arg(region->visible)
                       .arg(region->color[0])
                       .arg(region->color[1])
                       .arg(region->color[2]);
    for (vtkIdType i = 0; region->points && i < region->points->GetNumberOfPoints(); ++i) {
        double p[3];
        region->points->GetPoint(i, p);
        // Nine significant digits tell any two different floats apart, so a coordinate changed in
        // its last bit shows up.
        text += QString(" (%1 %2 %3)").arg(p[0], 0, 'g', 9).arg(p[1], 0, 'g', 9).arg(p[2], 0, 'g', 9);
    }
    // Returns before the polygons are read, which a cloud need not have.
    if (region->isPointCloud())
        return text + " cloud";
    for (vtkIdType c = 0; c < region->polys->GetNumberOfCells(); ++c) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        region->polys->GetCellAtId(c, size, ids);
        text += " [";
        for (vtkIdType k = 0; k < size; ++k)
            text += QString(" %1").arg(ids[k]);
        text += " ]";
    }
    return text;
}

// Everything a project keeps, one line per record.
QStringList describeScene(const MyApplication* window)
{
    QStringList lines;
    for (const RegionGroup* group : window->polyDoc->groups) {
        lines << QString("group [%1] %2").arg(group->name).arg(group->visible);
        for (const Region* region : group->regions)
            lines << describeRegion(region);
    }
    for (const Region* region : window->polyDoc->regions)
        lines << describeRegion(region);
    // CAD is described by its counts alone; the tests look at its geometry by way of the BREP
    // file.
    for (const RegionGroup* group : window->cadDoc->groups)
        lines << QString("cad group of %1 faces").arg(group->regions.size());
    lines << QString("cad regions %1").arg(window->cadDoc->regions.size());
    for (const DeformVolume* volume : window->volumes) {
        QString text = QString("volume [%1] %2x%3x%4 frozen %5 current %6:")
                           .arg(volume->name)
                           .arg(volume->nu)
                           .arg(volume->nv)
                           .arg(volume->nw)
                           .arg(volume->frozen)
                           .arg(volume == window->currentVolume);
        for (int i = 0; i < volume->pointCount(); ++i) {
            double x, y, z;
            volume->getControlPoint(i, &x, &y, &z);
            // 17 digits are enough to tell any two doubles apart. The points the scene sets have
            // few digits themselves, so the ten decimals of the file bring them back exactly.
            text += QString(" (%1 %2 %3)").arg(x, 0, 'g', 17).arg(y, 0, 'g', 17).arg(z, 0, 'g', 17);
        }
        lines << text;
    }
    lines << QString("toggles %1 %2 %3 %4")
                 .arg(window->polyDoc->ui->edgesToolButton->isChecked())
                 .arg(window->cadDoc->ui->polyEdgesToolButton->isChecked())
                 .arg(window->cadDoc->ui->trimEdgesToolButton->isChecked())
                 .arg(window->cadDoc->ui->trimSurfButton->isChecked());
    vtkCamera* camera = g_mainWidget->mainRenderer->GetActiveCamera();
    const double* p = camera->GetPosition();
    const double* f = camera->GetFocalPoint();
    const double* u = camera->GetViewUp();
    // Six significant digits are fewer than the seven the file keeps for the camera, so rounding
    // in the file does not show up as a difference.
    lines << QString("camera %1 %2 %3 / %4 %5 %6 / %7 %8 %9 parallel %10")
                 .arg(p[0], 0, 'g', 6).arg(p[1], 0, 'g', 6).arg(p[2], 0, 'g', 6)
                 .arg(f[0], 0, 'g', 6).arg(f[1], 0, 'g', 6).arg(f[2], 0, 'g', 6)
                 .arg(u[0], 0, 'g', 6).arg(u[1], 0, 'g', 6).arg(u[2], 0, 'g', 6)
                 .arg(camera->GetParallelProjection());
    return lines;
}

// Adds a temporary folder and file dialog handling to the main window fixture. Regions, groups and
// volumes are made with new and put into the window's lists; the tests do not delete them from
// there.
class ProjectFile : public MainWindowTest
{
protected:
    // Runs the action, choosing path in its file dialog; answers the error box that may follow
    // and returns its text.
    QString runWithFile(QAction* action, const QString& path)
    {
        const FileCommandRun run = runFileCommand(action, path);
        EXPECT_TRUE(run.dialogShown);
        dialogTitle = run.dialogTitle;
        dialogFilters = run.dialogFilters;
        // A wait cursor set during the command must be gone again, after a failure as well as
        // after a success.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        return run.boxText;
    }

    void freshWindow()
    {
        // The old window goes first. Assigning the new one directly would build it while the old
        // one still exists, and both would deal with the one g_mainWidget.
        window.reset();
        window = std::make_unique<MyApplication>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // A group, loose regions and a cloud, CAD, two volumes, set toggles and an orthographic camera.
    void buildScene()
    {
        auto* wing = new RegionGroup;
        wing->name = "Wing group";
        wing->regions = {meshRegion("upper skin", 0, 0.5f, 0.25f, 1), hundredGon()};
        auto* hidden = new RegionGroup;
        hidden->name = oddName;
        hidden->visible = false;
        hidden->regions = {meshRegion(oddName, 1, 0.125f, 0.75f, 0.5f)};
        window->polyDoc->groups = {wing, hidden};
        // Longer than any fixed line buffer.
        Region* invisible = meshRegion("loose " + QString(300, 'x'), 3, 1, 0, 0);
        invisible->visible = false;
        window->polyDoc->regions = {invisible, cloud()};

        // The group takes its faces from the shape, so a box brings six regions.
        auto* solid = new RegionGroup(BRepPrimAPI_MakeBox(2, 3, 4).Shape());
        solid->name = "Solid";
        window->cadDoc->groups.push_back(solid);

        auto* front = new DeformVolume(2, 3, 2);
        front->name = "front volume";
        // Points are numbered with the first direction running fastest. In this lattice of 2 x 3 x
        // 2, number 4 is the first point of the third row in the lower layer.
        front->setControlPoint(4, 0.1, -2.5, 1e-9);
        auto* back = new DeformVolume(3, 2, 2);
        back->name = oddName;
        // Number 11 is the last of the 3 * 2 * 2 = 12 points, so a reader that stopped one short
        // would be caught.
        back->setControlPoint(11, 7.25, 8.5, -9.75);
        back->frozen = true;
        window->volumes = {front, back};
        // The second volume is current, so a reader that simply took the first one would fail.
        window->currentVolume = back;

        window->polyDoc->ui->edgesToolButton->setChecked(true);
        window->cadDoc->ui->trimSurfButton->setChecked(true);
        vtkCamera* camera = g_mainWidget->mainRenderer->GetActiveCamera();
        camera->SetParallelProjection(true);
        camera->SetPosition(10, -20, 30);
        camera->SetFocalPoint(1, 2, 3);
        camera->SetViewUp(0, 0, 1);
        // The lists were filled directly, so the trees know nothing of the new entries until they
        // are rebuilt.
        window->polyDoc->rebuildTree();
        window->cadDoc->rebuildTree();
    }

    // A scene of one group of one region and one volume, saved to "base.kvj": the bytes.
    QByteArray savedBase()
    {
        auto* group = new RegionGroup;
        group->name = "g";
        group->regions = {meshRegion("r", 0, 0.5f, 0.5f, 0.5f)};
        window->polyDoc->groups = {group};
        window->volumes = {new DeformVolume(2, 2, 2)};
        const QString path = dir.filePath("base.kvj");
        EXPECT_TRUE(writeProjectFile(path));
        FixtureWriter::keep(path);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QString save(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(FixtureWriter().text(bytes).save(path));
        return path;
    }

    QTemporaryDir dir;
    QString dialogTitle;
    QStringList dialogFilters;
};

// Gives the eight bytes of a number as the file stores them, lowest byte first whatever the
// machine's own order is.
QByteArray int64Bytes(qint64 value)
{
    const qint64 little = qToLittleEndian(value);
    return QByteArray(reinterpret_cast<const char*>(&little), 8);
}

QByteArray doubleBytes(double value)
{
    qint64 bits = 0;
    // Copying the bits keeps the double's pattern as it is, so not-a-number and infinity pass
    // through too; the byte order is then that of the integers.
    std::memcpy(&bits, &value, sizeof bits);
    return int64Bytes(bits);
}

} // namespace

TEST_F(ProjectFile, SavedSceneReopensInAFreshWindowAsItWas)
{
    // Describes the scene before saving, saves it under a name without extension, opens it in a
    // new window and describes it again. Both lists must be equal; the checks after that cover
    // what the description leaves out.
    buildScene();
    const QStringList before = describeScene(window.get());
    window->lastFolder = dir.path();

    // Right after start there is no project path: Save asks for one and adds the extension.
    EXPECT_EQ(runWithFile(window->actionSaveProject, dir.filePath("model")), QString());
    EXPECT_EQ(dialogTitle, "Save KVJ Project");
    EXPECT_EQ(dialogFilters, QStringList("*.kvj"));
    const QString path = dir.filePath("model.kvj");
    EXPECT_EQ(window->projectPath, path);
    EXPECT_EQ(window->windowTitle(), "Karvello 1.00 - model.kvj");
    // The scene holds CAD, so a second file with the same base name is written.
    EXPECT_TRUE(QFile::exists(dir.filePath("model.brep")));
    FixtureWriter::keep(path);
    FixtureWriter::keep(dir.filePath("model.brep"));

    freshWindow();
    // A folder that does not exist, so the later check shows that opening moved this setting to
    // the folder of the opened file.
    window->lastFolder = "/nowhere";
    EXPECT_EQ(runWithFile(window->actionOpenProject, path), QString());
    EXPECT_EQ(dialogTitle, "Open KVJ Project");
    EXPECT_EQ(dialogFilters, QStringList("*.kvj"));
    EXPECT_EQ(window->windowTitle(), "Karvello 1.00 - model.kvj");
    EXPECT_EQ(window->projectPath, path);
    EXPECT_EQ(window->lastFolder, dir.path());
    EXPECT_EQ(window->statusBar()->currentMessage(), "Ready");

    QStringList after = describeScene(window.get());
    EXPECT_EQ(after, before);
    ASSERT_EQ(window->cadDoc->groups.size(), 1u);
    EXPECT_EQ(window->cadDoc->groups[0]->regions.size(), 6u);
    ASSERT_EQ(window->volumes.size(), 2u);
    // The frozen volume comes back with its surfaces hidden, the other one with them shown.
    EXPECT_FALSE(window->volumes[1]->showSurfaces);
    EXPECT_TRUE(window->volumes[0]->showSurfaces);
    EXPECT_EQ(window->volumes[0]->historyIndex, 1);
    // Two groups and two loose regions each make one top entry.
    EXPECT_EQ(window->polyDoc->ui->regionTreeWidget->topLevelItemCount(), 4);
    EXPECT_EQ(window->cadDoc->ui->regionTreeWidget->topLevelItemCount(), 1);
    EXPECT_FALSE(window->polyDoc->regions[0]->actor->GetVisibility());
    EXPECT_TRUE(window->actionOrthographic->isChecked());
    vtkCamera* camera = g_mainWidget->mainRenderer->GetActiveCamera();
    // The scale follows from the camera's distance. From (10, -20, 30) to (1, 2, 3) the
    // differences are 9, 22 and 27, so the distance is about 35.97 and the scale about 9.35.
    EXPECT_NEAR(camera->GetParallelScale(), 0.26 * camera->GetDistance(), 1e-9);
}

TEST_F(ProjectFile, FileHoldsTheSectionsInOrderWithTheirTokens)
{
    auto* group = new RegionGroup;
    group->name = "g one";
    // Built as a cloud and given its polygon afterwards, without applyColor, so its colour is
    // still unset and is written as -1 -1 -1.
    Region* triangle = makeRegion("tri", {0, 0, 0, 1, 0, 0, 0, 1, 0}, nullptr, nullptr);
    triangle->polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType ids[3] = {0, 1, 2};
    triangle->polys->InsertNextCell(3, ids);
    group->regions = {triangle};
    window->polyDoc->groups = {group};
    Region* loose = makeRegion("pt", {2, 3, 4}, nullptr, nullptr);
    loose->visible = false;
    // The colour is set in the fields so that the text form is known: 0.537 has to appear just so,
    // and not with the extra digits of its float value.
    loose->color[0] = 0.537f;
    loose->color[1] = 0.5f;
    loose->color[2] = 1e-5f;
    window->polyDoc->regions = {loose};
    auto* volume = new DeformVolume(2, 2, 2);
    volume->name = "v";
    window->volumes = {volume};
    window->currentVolume = volume;
    vtkCamera* camera = g_mainWidget->mainRenderer->GetActiveCamera();
    camera->SetParallelProjection(false);
    camera->SetPosition(0, 0, 5);
    camera->SetFocalPoint(0, 0, 0);
    camera->SetViewUp(0, 1, 0);
    camera->SetParallelScale(1.5);

    const QString path = dir.filePath("tokens.kvj");
    ASSERT_TRUE(writeProjectFile(path));
    // Without CAD in the scene no BREP file may appear.
    EXPECT_FALSE(QFile::exists(dir.filePath("tokens.brep")));

    // Builds the expected file piece by piece. The text lines hold the counts and names;
    // coordinates and polygons follow as raw bytes, so the whole is compared as bytes and not as
    // text.
    FixtureWriter expected;
    expected.text("Written by:  Karvello 1.00\nStart of Group: 1 g one\n\nRegion:  1 -1 -1 -1 tri\nNodes 3\n");
    // Coordinates are kept as floats in the region but written as doubles, 24 bytes a point, so
    // the three points take 72 bytes.
    for (double value : {0, 0, 0, 1, 0, 0, 0, 1, 0})
        expected.float64(value);
    // A polygon is its point count and then its point numbers, each in eight bytes: 32 bytes for
    // the triangle.
    expected.text("\nFaces 1\n" + int64Bytes(3) + int64Bytes(0) + int64Bytes(1) + int64Bytes(2));
    expected.text("\nEnd of Group\n\nRegion:  0 0.537 0.5 1e-05 pt\nNodes 1\n");
    for (double value : {2, 3, 4})
        expected.float64(value);
    expected.text("\nFaces 0\nOrvexVolume 0 1 2 2 2 v\n");
    // The first direction runs fastest: the first two lines are point (0, 0, 0) and point (1, 0,
    // 0).
    for (int w = 0; w < 2; ++w)
        for (int v = 0; v < 2; ++v)
            for (int u = 0; u < 2; ++u)
                expected.text(QString(" %1.0000000000e+00 %2.0000000000e+00 %3.0000000000e+00 \n")
                                  .arg(u)
                                  .arg(v)
                                  .arg(w)
                                  .toLatin1());
    // Only the polygon toggle is written, as there is no CAD group, and then the camera as
    // position, focal point, view up, scale and projection.
    expected.text("\nPolyFacetEdgeVisibility: 0\n"
                  "Camera 0.000000e+00 0.000000e+00 5.000000e+00 0.000000e+00 0.000000e+00 0.000000e+00 "
                  "0.000000e+00 1.000000e+00 0.000000e+00 1.500000e+00 perspective\n");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected.bytes());

    // The region that had no colour yet takes the palette colour of its place when it comes back.
    freshWindow();
    // The two stages are called directly here, without the file dialog; nothing reaches the window
    // until loadProject.
    ProjectContents contents;
    ASSERT_TRUE(readProjectFile(path, contents));
    loadProject(contents);
    ASSERT_EQ(window->polyDoc->groups.size(), 1u);
    const float* color = window->polyDoc->groups[0]->regions[0]->color;
    // It is the first region of the project and so takes palette colour 0. The loose region had a
    // colour and keeps it.
    EXPECT_EQ(std::vector<float>(color, color + 3), std::vector<float>(MyQVTKWidget::paletteColor(0), MyQVTKWidget::paletteColor(0) + 3));
    EXPECT_FLOAT_EQ(window->polyDoc->regions[0]->color[0], 0.537f);
    EXPECT_TRUE(window->actionPerspective->isChecked());
}

TEST_F(ProjectFile, LooseCadRegionsAloneWriteTheMarkerButNoCadToggles)
{
    auto* solid = new RegionGroup(BRepPrimAPI_MakeBox(1, 1, 1).Shape());
    // The faces move from the group to the document as plain pointers. The group's list is emptied
    // before the delete, so that the group does not take them along.
    window->cadDoc->regions = solid->regions;
    solid->regions.clear();
    delete solid;
    const QString path = dir.filePath(QString::fromUtf8("flächen.kvj"));
    ASSERT_TRUE(writeProjectFile(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The marker names the BREP file written with the project by the digest of its bytes.
    const QByteArray digest =
        QCryptographicHash::hash(fileBytes(dir.filePath(QString::fromUtf8("flächen.brep"))), QCryptographicHash::Sha256);
    // The camera line follows the marker directly, so no region, volume or toggle line stands
    // between them.
    EXPECT_TRUE(text.startsWith("Written by:  Karvello 1.00\nCadFile " + digest.toHex() + "\nCamera "));
    EXPECT_FALSE(text.contains("Visibility"));

    freshWindow();
    ProjectContents contents;
    ASSERT_TRUE(readProjectFile(path, contents));
    loadProject(contents);
    EXPECT_TRUE(QFile::exists(dir.filePath(QString::fromUtf8("flächen.brep"))));
    EXPECT_EQ(window->cadDoc->regions.size(), 6u);
}

TEST_F(ProjectFile, UnreadableFileIsReportedAndLeavesTheSceneAsItWas)
{
    const QByteArray base = savedBase();
    // Adding the length of the matched text gives the offset of the first binary byte after that
    // line: 8 characters for the nodes, 9 for the faces with the leading line break.
    const int nodes = base.indexOf("Nodes 4\n") + 8;
    const int faces = base.indexOf("\nFaces 2\n") + 9;
    auto replaced = [&base](const QByteArray& from, const QByteArray& to) {
        QByteArray bytes = base;
        return bytes.replace(from, to);
    };
    // Overwrites as many bytes as it puts in, so the file keeps its length and everything behind
    // the spot stays in place.
    auto patched = [&base](int at, const QByteArray& with) {
        QByteArray bytes = base;
        return bytes.replace(at, with.size(), with);
    };
    // Offsets into the binary blocks count in steps of 8. At faces the point count of the first
    // polygon stands, at faces + 8 and faces + 16 its first two point numbers, so 4 there is one
    // past the last of points 0 to 3. A point takes 24 bytes, so nodes + 16 is the first point's z
    // and nodes + 32 the second point's y. 1e300 is finite as a double but beyond the range of a
    // float. The count 4611686018427387904 is 2 to the 62nd, which wraps to 0 in 64 bits when
    // multiplied by 8.
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* problem;
    } cases[] = {
        {"count1", replaced("OrvexVolume 0 0 2 2 2", "OrvexVolume 0 0 1 2 2"), "1 x 2 x 2 control points"},
        {"countneg", replaced("OrvexVolume 0 0 2 2 2", "OrvexVolume 0 0 -2 2 2"), "-2 x 2 x 2 control points"},
        {"counthuge", replaced("OrvexVolume 0 0 2 2 2", "OrvexVolume 0 0 2000000 2000000 2000000"),
         "2000000 x 2000000 x 2000000 control points"},
        {"fewpoints", base.left(base.indexOf("\nPolyFacet") - 40), "control point 7 of volume"},
        {"nodeshuge", replaced("Nodes 4\n", "Nodes 99999999999999\n"), "declares 99999999999999 points"},
        {"nodescut", base.left(nodes + 30), "declares 4 points"},
        {"faceshuge", replaced("Faces 2\n", "Faces 4611686018427387904\n"), "declares 4611686018427387904 polygons"},
        {"cellhuge", patched(faces, int64Bytes(qint64(1) << 40)), "polygon 0 of region \"r\" has 1099511627776 points"},
        {"index", patched(faces + 16, int64Bytes(4)), "polygon 0 of region \"r\" uses point 4 of its 4"},
        {"indexneg", patched(faces + 8, int64Bytes(-1)), "uses point -1 of its 4"},
        {"nocamera", base.left(base.indexOf("Camera")), "ends before its camera line"},
        {"badcamera", replaced("perspective", "").replace("Camera 0", "Camera x"), "camera line is malformed"},
        {"cameracutinprojection", base.left(base.lastIndexOf("perspective") + 5), "camera line is malformed"},
        {"cameracutbeforeprojection", base.left(base.lastIndexOf(" perspective")), "camera line is malformed"},
        {"cameracutinnumber", base.left(base.lastIndexOf(" perspective") - 3), "camera line is malformed"},
        {"badpoint", replaced(" 1.0000000000e+00 1.0000000000e+00 1.0000000000e+00 \n", "garbage\n"),
         "control point 7 of volume"},
        {"nodenan", patched(nodes, doubleBytes(std::nan(""))),
         "region \"r\": a vertex has a coordinate that is not a finite number"},
        {"nodeinfinite", patched(nodes + 32, doubleBytes(-HUGE_VAL)), "region \"r\": a vertex has a coordinate"},
        {"nodebeyondfloats", patched(nodes + 16, doubleBytes(1e300)), "region \"r\": a vertex has a coordinate"},
        {"colournan", replaced("Region:  1 0.5 ", "Region:  1 nan "), "a region line is malformed"},
        {"pointinfinite", replaced(" 1.0000000000e+00 1.0000000000e+00 1.0000000000e+00 \n", " 1 inf 1 \n"),
         "control point 7 of volume"},
        {"cameranan", replaced("Camera 0.000000e+00 ", "Camera nan "), "camera line is malformed"},
        {"cadmarker", replaced("Written by:  Karvello 1.00\n", "Written by:  Karvello 1.00\nCadFile 12ab\n"),
         "the CAD marker line is malformed"},
        {"empty", QByteArray(), "ends before its camera line"},
    };

    freshWindow();
    // Opening must leave this very object in place, so the pointer is compared below as well as
    // the description; a reader that cleared and rebuilt an equal scene would fail.
    Region* kept = meshRegion("kept", 0, 1, 1, 1);
    window->polyDoc->regions = {kept};
    window->projectPath = "/old/project.kvj";
    window->setWindowTitle("Karvello 1.00 - project.kvj");
    const QStringList before = describeScene(window.get());
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const QString path = save(QString(item.name) + ".kvj", item.bytes);
        const QString error = runWithFile(window->actionOpenProject, path);
        // The message names the file first and then the problem, so the user learns which of
        // several projects is meant.
        EXPECT_TRUE(error.startsWith("Unable to read project file " + path + ": ")) << error.toStdString();
        EXPECT_TRUE(error.contains(item.problem)) << error.toStdString();
        EXPECT_EQ(describeScene(window.get()), before);
        ASSERT_EQ(window->polyDoc->regions.size(), 1u);
        EXPECT_EQ(window->polyDoc->regions[0], kept);
        EXPECT_EQ(window->projectPath, "/old/project.kvj");
        EXPECT_EQ(window->windowTitle(), "Karvello 1.00 - project.kvj");
        EXPECT_EQ(window->statusBar()->currentMessage(), "Ready");
    }

    const QString missing = dir.filePath("missing.kvj");
    // readProjectFile called without a message handler shows its own box, so the answerer is set
    // up first.
    ModalAnswerer box(ModalAnswerer::pressButton(QMessageBox::Ok));
    ProjectContents contents;
    EXPECT_FALSE(readProjectFile(missing, contents));
    EXPECT_EQ(box.text, "Unable to open file: " + missing);

    // A project whose companion BREP file is gone loses its CAD model: it is refused whole.
    const QString withCad = save("cad.kvj", replaced("Written by:  Karvello 1.00\n", "Written by:  Karvello 1.00\nCadFile \n"));
    // A marker without a digest is an accepted form, so the refusal here comes from the missing
    // BREP file and not from the marker line.
    EXPECT_EQ(runWithFile(window->actionOpenProject, withCad),
              "Unable to read the CAD model of project " + withCad + " from file: " + dir.filePath("cad.brep") +
                  "\nThe file cannot be opened.");
    EXPECT_EQ(describeScene(window.get()), before);
    EXPECT_EQ(window->projectPath, "/old/project.kvj");
}

TEST_F(ProjectFile, GroupWithoutEndClosesAtTheNextStartOrTheEndOfTheFile)
{
    QByteArray bytes = savedBase();
    // With the end line gone, only the start of another group or the end of the file can close the
    // first group.
    bytes.replace("\nEnd of Group\n", "\n");
    const int camera = bytes.indexOf("Camera");
    // The second group gets a byte for byte copy of the first region's record, binary blocks
    // included, cut out from its heading up to the volume line.
    const QByteArray second = "Start of Group: 0 second\n" + bytes.mid(bytes.indexOf("\nRegion:"), bytes.indexOf("OrvexVolume") - bytes.indexOf("\nRegion:"));
    // Goes in behind the volume and ahead of the camera line, so a volume stands between the two
    // groups and the second one has no end line either.
    bytes.insert(camera, second);
    const QString path = save("open.kvj", bytes);

    freshWindow();
    EXPECT_EQ(runWithFile(window->actionOpenProject, path), QString());
    ASSERT_EQ(window->polyDoc->groups.size(), 2u);
    EXPECT_EQ(window->polyDoc->groups[0]->name, "g");
    EXPECT_EQ(window->polyDoc->groups[1]->name, "second");
    EXPECT_FALSE(window->polyDoc->groups[1]->visible);
    // One region in each group and none loose: the second region fell neither into the first group
    // nor out of both.
    EXPECT_EQ(window->polyDoc->groups[0]->regions.size(), 1u);
    EXPECT_EQ(window->polyDoc->groups[1]->regions.size(), 1u);
    EXPECT_TRUE(window->polyDoc->regions.empty());
    EXPECT_EQ(window->volumes.size(), 1u);
}

TEST_F(ProjectFile, SaveCommandsReportFailuresAndMindTheExtension)
{
    // Volumes alone are nothing to save.
    window->volumes = {new DeformVolume(2, 2, 2)};
    window->actionSaveProject->trigger();
    // No dialog opens for such a scene, so the action is triggered without an answerer.
    EXPECT_EQ(window->statusBar()->currentMessage(), "Nothing to Save");
    EXPECT_TRUE(window->projectPath.isEmpty());

    window->polyDoc->regions = {cloud()};
    EXPECT_EQ(runWithFile(window->actionSave_Project_As, dir.filePath("model.KVJ")), QString());
    // Saving looks for the extension in lower case only, so one in capitals counts as part of the
    // name and gets the extension added.
    EXPECT_EQ(window->projectPath, dir.filePath("model.KVJ.kvj"));
    EXPECT_TRUE(QFile::exists(dir.filePath("model.KVJ.kvj")));
    EXPECT_EQ(window->windowTitle(), "Karvello 1.00 - model.KVJ.kvj");

    EXPECT_EQ(runWithFile(window->actionSave_Project_As, dir.filePath("model.kvj")), QString());
    EXPECT_EQ(window->projectPath, dir.filePath("model.kvj"));
    // A name that has the extension already does not get it twice.
    EXPECT_FALSE(QFile::exists(dir.filePath("model.kvj.kvj")));

    // Save writes to the project path without a dialog.
    QFile::remove(dir.filePath("model.kvj"));
    window->actionSaveProject->trigger();
    EXPECT_TRUE(QFile::exists(dir.filePath("model.kvj")));

    const QString unwritable = dir.filePath("no/such/folder/x.kvj");
    EXPECT_EQ(runWithFile(window->actionSave_Project_As, unwritable), "Unable to write file: " + unwritable);
    // A failed save must not change where the next plain save writes, nor what the title shows.
    EXPECT_EQ(window->projectPath, dir.filePath("model.kvj"));
    EXPECT_EQ(window->windowTitle(), "Karvello 1.00 - model.kvj");

    // A device that takes no bytes: opening works, the writes fail.
    ModalAnswerer box(ModalAnswerer::pressButton(QMessageBox::Ok));
    EXPECT_FALSE(writeProjectFile("/dev/full"));
    EXPECT_EQ(box.text, "Unable to write file: /dev/full");
}

// A cloud whose record in the project file is far larger than the CAD model.
Region* largeCloud()
{
    std::vector<float> xyz;
    // 20000 points at 24 bytes make 480000 bytes in the project file.
    for (int i = 0; i < 20000; ++i)
        xyz.insert(xyz.end(), {float(i), float(i % 97), float(i % 13) / 3.0f});
    return makeRegion("large", xyz, nullptr, nullptr);
}

// A save onto a full disk, whether the companion BREP file or the project file itself runs out
// of room, shows the error box and leaves both earlier files as they were; the program goes on,
// and the next save with room replaces them.
TEST_F(ProjectFile, SaveOntoAFullDiskLeavesTheEarlierProjectAndItsCad)
{
    buildScene();
    window->polyDoc->regions.push_back(largeCloud());
    const QString path = dir.filePath("scene.kvj");
    const QString brepPath = dir.filePath("scene.brep");
    ASSERT_TRUE(writeProjectFile(path));
    const QByteArray project = fileBytes(path), cad = fileBytes(brepPath);
    window->projectPath = path;
    const QString title = window->windowTitle();
    // Changes the scene after the first save, so files of the earlier and the later state differ
    // and can be told apart.
    window->cadDoc->groups.push_back(new RegionGroup(BRepPrimAPI_MakeBox(5, 6, 7).Shape()));
    QTemporaryDir probe;
    // The same scene is saved in another folder to learn how large both new files get, and later
    // to compare the finished save with them.
    ASSERT_TRUE(writeProjectFile(probe.filePath("probe.kvj")));
    const rlim_t newCad = rlim_t(QFileInfo(probe.filePath("probe.brep")).size());
    // Makes sure that the second limit below has room for the BREP file but not for the project
    // file.
    ASSERT_LT(newCad + 4096, rlim_t(QFileInfo(probe.filePath("probe.kvj")).size()));
    const QStringList files = folderFiles(dir.path());

    const struct
    {
        rlim_t limit;
        QString failed;
    } cases[] = {{1024, brepPath}, {newCad + 4096, path}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        ModalAnswerer box(ModalAnswerer::pressButton(QMessageBox::Ok));
        {
            // The limit lives only in this block, so it is lifted again before the checks and the
            // last save.
            FileSizeLimit limit(c.limit);
            window->actionSaveProject->trigger();
        }
        EXPECT_EQ(box.text, "Unable to write file: " + c.failed);
        EXPECT_EQ(fileBytes(path), project);
        EXPECT_EQ(fileBytes(brepPath), cad);
        // The list of files is unchanged too, so a failed save clears away its temporary files.
        EXPECT_EQ(folderFiles(dir.path()), files);
        EXPECT_EQ(window->projectPath, path);
        EXPECT_EQ(window->windowTitle(), title);
    }
    window->actionSaveProject->trigger();
    // The project does not hold its own path, so the same scene saved elsewhere gives the same
    // bytes.
    EXPECT_EQ(fileBytes(path), fileBytes(probe.filePath("probe.kvj")));
    EXPECT_EQ(fileBytes(brepPath), fileBytes(probe.filePath("probe.brep")));
}

// A program killed while it saves a project leaves the earlier project file as it was.
TEST_F(ProjectFile, KilledSaveLeavesTheEarlierProject)
{
    window->polyDoc->regions = {cloud()};
    const QString path = dir.filePath("cloud.kvj");
    ASSERT_TRUE(writeProjectFile(path));
    const QByteArray project = fileBytes(path);
    window->polyDoc->regions.push_back(largeCloud());
    // The large cloud's record goes far beyond 4096 bytes, so the save is stopped in the middle of
    // writing.
    EXPECT_TRUE(FileSizeLimit::killedWhileWriting(4096, [&path] { writeProjectFile(path); }));
    EXPECT_EQ(fileBytes(path), project);
}

// What a project opens as: its one loose region's name and its CAD model's faces, then what the
// reader said.
std::string openedAs(const QString& path)
{
    ProjectContents contents;
    QStringList messages;
    // With a handler the messages are collected instead of shown in a box, so this can be called
    // without an answerer.
    if (!readProjectFile(path, contents, [&messages](const QString& text) { messages << text; }))
        return ("refused: " + messages.join("\n")).toStdString();
    TopTools_IndexedMapOfShape faces;
    // The map keeps each face once, so the count tells the test shapes apart.
    TopExp::MapShapes(contents.cadShape, TopAbs_FACE, faces);
    const QString region = contents.regions.size() == 1 ? contents.regions[0]->name : QString("no one region");
    return (QString("%1 with %2 faces").arg(region).arg(faces.Extent()) + (messages.isEmpty() ? "" : "; " + messages.join("\n")))
        .toStdString();
}

// What killed saves leave beside the pair: their temporary files and the earlier BREP file kept.
void expectOnlyThePairAndWhatSavesLeft(const QString& folder)
{
    for (const QString& name : folderFiles(folder))
        EXPECT_TRUE(name == "wing.kvj" || name == "wing.brep" || name == "wing.brep.earlier"
                    || name.startsWith("wing.brep.karvello-save-") || name.startsWith("wing.kvj.karvello-save-"))
            << name.toStdString();
}

// Stops a save between two steps through the g_projectSaveStop hook, which leaves the folder as a
// killed program would while the test itself goes on.
class ProjectSaveKill : public ProjectFile
{
protected:
    void showScene(const QString& name, const TopoDS_Shape& cad)
    {
        // Clears the previous scene first, so the window holds one region and one CAD group and
        // openedAs can describe the result in one line.
        window->on_actionClear_triggered();
        Region* region = cloud();
        region->name = name;
        window->polyDoc->regions = {region};
        window->cadDoc->groups.push_back(new RegionGroup(cad));
    }

    // Saves, stopped as a killed program after the given step (counted from 1), if it comes.
    void saveKilledAfter(const QString& path, int step)
    {
        int asked = 0;
        // The save asks the hook after each step; the counter reaches the wanted number once and
        // the save gives up there.
        g_projectSaveStop = [&asked, step] { return ++asked == step; };
        const bool saved = writeProjectFile(path);
        // The hook refers to local variables, so it must be gone before this function returns.
        // Saves after that run through undisturbed.
        g_projectSaveStop = nullptr;
        // A stopped save ends with the count equal to step and must report failure; one that ran
        // out of steps first must report success.
        EXPECT_EQ(saved, asked < step);
    }

    // The shapes have 6, 3 and 1 faces, so the face count alone tells which CAD model was opened.
    const TopoDS_Shape box = BRepPrimAPI_MakeBox(5, 6, 7).Shape();
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(1, 2).Shape();
    const TopoDS_Shape sphere = BRepPrimAPI_MakeSphere(3).Shape();
};

// The steps of a save with CAD: both new files written, the earlier BREP file kept, the new BREP
// file in place, the new project file in place. A program killed after any of them leaves a
// pair that opens as the earlier project until the new project file is in place, and as the
// later one from then on; never the earlier project with the later CAD model. A second save
// killed before a good one keeps that, and the next save that ends leaves the pair alone.
TEST_F(ProjectSaveKill, SaveKilledAtAnyStepLeavesTheEarlierOrTheLaterProject)
{
    const QString notice = "; The last save of project %1 did not end; the project opens as it was saved before.";
    for (int step = 1; step <= 5; ++step) {
        SCOPED_TRACE(step);
        // A new folder for each step, so leftovers of one round cannot help or disturb the next.
        QTemporaryDir folder;
        const QString path = folder.filePath("wing.kvj");
        showScene("earlier", box);
        ASSERT_TRUE(writeProjectFile(path));
        showScene("later", cylinder);
        saveKilledAfter(path, step);
        // After steps 1 and 2 the old pair is still in place, and after step 4 the new one. Only
        // step 3 leaves the new BREP file beside the old project; there the reader takes the kept
        // BREP file and adds the notice.
        const QString opened = step <= 3 ? "earlier with 6 faces" : "later with 3 faces";
        EXPECT_EQ(openedAs(path), (opened + (step == 3 ? notice.arg(path) : QString())).toStdString());

        showScene("second", sphere);
        // Step 3 again, now on top of whatever the first stop left. The project that opened before
        // must still open, this time with the notice in each round.
        saveKilledAfter(path, 3);
        EXPECT_EQ(openedAs(path), (opened + notice.arg(path)).toStdString());
        expectOnlyThePairAndWhatSavesLeft(folder.path());

        showScene("last", box);
        ASSERT_TRUE(writeProjectFile(path));
        EXPECT_EQ(openedAs(path), "last with 6 faces");
        // A save that ends removes the kept BREP file and the temporary files of both stopped
        // ones.
        EXPECT_EQ(folderFiles(folder.path()), QStringList({"wing.brep", "wing.kvj"}));
    }
}

// A project of an earlier version names no digest: it opens with the BREP file beside it, and a
// save killed between the renames over it still leaves it opening as it was.
TEST_F(ProjectSaveKill, ProjectOfAnEarlierVersionOpensAsItWasAfterAKilledSave)
{
    const QString path = dir.filePath("wing.kvj");
    showScene("earlier", box);
    ASSERT_TRUE(writeProjectFile(path));
    QByteArray project = fileBytes(path);
    const int marker = project.indexOf("CadFile ") + 8;
    // The marker text has 8 characters. When it is not found, indexOf gives -1 and the sum is 7,
    // so this catches a project without the marker.
    ASSERT_GT(marker, 8);
    // A SHA-256 digest is 64 hex digits long; taking them out leaves the bare marker.
    project.remove(marker, 64);
    ASSERT_TRUE(FixtureWriter().text(project).save(path));
    EXPECT_EQ(openedAs(path), "earlier with 6 faces");

    showScene("later", cylinder);
    saveKilledAfter(path, 3);
    // With no digest to compare, the reader still has to prefer the kept BREP file to the new one
    // with its 3 faces.
    EXPECT_EQ(openedAs(path), "earlier with 6 faces; The last save of project " + path.toStdString()
                                  + " did not end; the project opens as it was saved before.");
}

// A BREP file that is not the one written with the project, and no earlier one kept, is refused.
TEST_F(ProjectSaveKill, BrepFileThatIsNotTheProjectsOwnIsRefused)
{
    const QString path = dir.filePath("wing.kvj");
    const QString brepPath = dir.filePath("wing.brep");
    showScene("other", cylinder);
    ASSERT_TRUE(writeProjectFile(path));
    const QByteArray other = fileBytes(brepPath);
    showScene("own", box);
    ASSERT_TRUE(writeProjectFile(path));
    // Puts back the BREP file of the first project. It is a valid file, so only the digest in the
    // project shows that it does not belong. The save before it ended, so no earlier file was kept
    // to fall back on.
    ASSERT_TRUE(FixtureWriter().text(other).save(brepPath));
    EXPECT_EQ(openedAs(path), ("refused: Unable to read the CAD model of project " + path + ": the file " + brepPath
                               + " is not the one saved with it.").toStdString());
}

// The temporary files of saves that were killed, of the project file and of its BREP file,
// are gone after the next save of that project; the pair is all that is left.
TEST_F(ProjectFile, NextSaveClearsWhatKilledSavesLeft)
{
    window->polyDoc->regions = {cloud(), largeCloud()};
    const QString path = dir.filePath("scene.kvj");
    const QString brepPath = dir.filePath("scene.brep");
    // A save of a project without CAD is killed in the project file; a save with CAD in its BREP
    // file (the CAD writer shows a progress window, which a forked copy of the program cannot).
    EXPECT_TRUE(FileSizeLimit::killedWhileWriting(4096, [&path] { writeProjectFile(path); }));
    EXPECT_TRUE(FileSizeLimit::killedWhileWriting(4096, [&brepPath] {
        FileReplacement brep(brepPath);
        if (!brep.create())
            return;
        std::ofstream out(brep.writtenName().constData(), std::ios::binary);
        // 8192 bytes go past the limit of 4096. The flush forces them out to the file inside the
        // child, as they could otherwise wait in the stream's buffer.
        out << std::string(8192, 'x') << std::flush;
    }));
    // One leftover from each kill and no finished file, as neither save reached the point of
    // putting its file in place.
    EXPECT_EQ(folderFiles(dir.path()).size(), 2) << qPrintable(folderFiles(dir.path()).join(" "));

    window->cadDoc->groups.push_back(new RegionGroup(BRepPrimAPI_MakeBox(5, 6, 7).Shape()));
    window->projectPath = path;
    window->actionSaveProject->trigger();
    EXPECT_EQ(folderFiles(dir.path()), QStringList({"scene.brep", "scene.kvj"}));
    ProjectContents contents;
    EXPECT_TRUE(readProjectFile(path, contents));
}

// A project saved through a link to a file in another folder keeps its BREP file beside the
// file the link names, where opening it through the link finds it again.
TEST_F(ProjectFile, ProjectSavedThroughALinkKeepsItsCadBesideTheRealFile)
{
    buildScene();
    const QStringList before = describeScene(window.get());
    QDir(dir.path()).mkpath("real");
    QDir(dir.path()).mkpath("links");
    const QString real = dir.filePath("real/wing.kvj");
    const QString link = dir.filePath("links/wing.kvj");
    // The first save goes to the real path, since the link needs a file to point at.
    ASSERT_TRUE(writeProjectFile(real));
    ASSERT_TRUE(QFile::link(real, link));
    window->projectPath = link;
    window->actionSaveProject->trigger();
    EXPECT_EQ(folderFiles(dir.filePath("real")), QStringList({"wing.brep", "wing.kvj"}));
    // The filter takes in hidden and system entries, so a stray temporary file or a link with no
    // target would be listed too.
    EXPECT_EQ(QDir(dir.filePath("links")).entryList(QDir::Files | QDir::System | QDir::Hidden),
              QStringList("wing.kvj"));
    // Renaming a new file over the link would have replaced it by a plain file; the save has to
    // replace the file behind it.
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    freshWindow();
    EXPECT_EQ(runWithFile(window->actionOpenProject, link), QString());
    EXPECT_EQ(describeScene(window.get()), before);
}

TEST_F(ProjectFile, CompanionPathDropsOnlyTheProjectExtension)
{
    EXPECT_EQ(companionBrepPath("/a/wing.kvj"), "/a/wing.brep");
    EXPECT_EQ(companionBrepPath("/a/wing.KVJ"), "/a/wing.brep");
    // Only the end of the file name is looked at, so a folder with the same ending keeps its name.
    EXPECT_EQ(companionBrepPath("/a.kvj/wing"), "/a.kvj/wing.brep");
}

TEST_F(ProjectFile, FrozenVolumeBindsThePolygonalModelInsideItOnOpen)
{
    auto* group = new RegionGroup;
    group->name = "inside";
    // A lattice of 2 x 2 x 2 points spans 0 to 1 in each direction. The height of 0.5 lies inside
    // it, while 5.0 for the other region lies above.
    group->regions = {meshRegion("half way up", 0.5f, 0.5f, 0.5f, 0.5f)};
    window->polyDoc->groups = {group};
    window->polyDoc->regions = {meshRegion("far above", 5.0f, 0.5f, 0.5f, 0.5f)};
    auto* volume = new DeformVolume(2, 2, 2);
    volume->frozen = true;
    window->volumes = {volume};
    const QString path = dir.filePath("frozen.kvj");
    ASSERT_TRUE(writeProjectFile(path));

    freshWindow();
    ASSERT_EQ(runWithFile(window->actionOpenProject, path), QString());
    ASSERT_EQ(window->volumes.size(), 1u);
    DeformVolume* opened = window->volumes[0];
    EXPECT_TRUE(opened->frozen);
    // The four corners of the region inside are bound; the region above the lattice is not.
    EXPECT_EQ(opened->nodeCounts[0], 4);

    // Points 4 to 7 are the upper layer. Raising them from 1 to 2 doubles the height of the
    // lattice.
    opened->setControlPoint(4, 0.0, 0.0, 2.0);
    opened->setControlPoint(5, 1.0, 0.0, 2.0);
    opened->setControlPoint(6, 0.0, 1.0, 2.0);
    opened->setControlPoint(7, 1.0, 1.0, 2.0);
    window->updateFrozenNodes();
    // A bound point keeps its relative place, so half way up moves from 0.5 to 1.0. The region
    // that was not bound stays at 5.0.
    EXPECT_NEAR(window->polyDoc->groups[0]->regions[0]->points->GetPoint(0)[2], 1.0, 1e-6);
    EXPECT_NEAR(window->polyDoc->regions[0]->points->GetPoint(0)[2], 5.0, 1e-9);
}

TEST_F(ProjectFile, ReopenedFrozenCurrentVolumeShowsItsStateAndThawsOnlyWhenAsked)
{
    window->polyDoc->regions = {meshRegion("inside", 0.5f, 0.5f, 0.5f, 0.5f)};
    auto* thawed = new DeformVolume(2, 2, 2);
    auto* frozen = new DeformVolume(2, 2, 2);
    frozen->frozen = true;
    window->volumes = {thawed, frozen};
    window->currentVolume = frozen;
    const QString path = dir.filePath("frozen current.kvj");
    ASSERT_TRUE(writeProjectFile(path));
    // Thawed only after saving, so the file says frozen while the window shows a thawed volume.
    // Opening has to change what the toolbar and the editor show.
    frozen->frozen = false;

    // The editor was last open on a thawed volume, with its "Insert/Remove" page open.
    window->setCurrentVolume(0);
    window->onModifyVolume();
    ASSERT_TRUE(window->modifyVolume);
    window->modifyVolume->on_doneButton_clicked();
    // These checks fix the starting state; had the page been disabled before, the check after
    // opening would prove nothing.
    ASSERT_TRUE(window->modifyVolume->tabWidget->isTabEnabled(3));
    ASSERT_EQ(window->freezeAction->toolTip(), "Freeze Orvex Volume");

    // Opens in the same window on purpose, as a new one would have no old button and editor state
    // to correct.
    ASSERT_EQ(runWithFile(window->actionOpenProject, path), QString());
    ASSERT_EQ(window->volumes.size(), 2u);
    // Read after opening, because the scene now consists of new objects and the pointers from
    // before no longer describe it.
    DeformVolume* current = window->currentVolume;
    ASSERT_EQ(current, window->volumes[1]);
    EXPECT_TRUE(current->frozen);
    EXPECT_EQ(window->freezeAction->toolTip(), "Thaw Orvex Volume");
    // Icons cannot be compared directly; equal cache keys mean that both share the same image
    // data.
    EXPECT_EQ(window->freezeAction->icon().cacheKey(), window->thawIcon->cacheKey());
    EXPECT_FALSE(window->modifyVolume->tabWidget->isTabEnabled(3));

    // The first press thaws the volume it shows as frozen.
    window->freezeAction->trigger();
    // If the button still held the old state, its first press would freeze the volume again
    // instead of thawing it.
    EXPECT_FALSE(current->frozen);
    EXPECT_EQ(window->freezeAction->toolTip(), "Freeze Orvex Volume");
    EXPECT_EQ(window->freezeAction->icon().cacheKey(), window->freezeIcon->cacheKey());
    EXPECT_TRUE(window->modifyVolume->tabWidget->isTabEnabled(3));
}
