/*
 * Drives the volume commands of the main window as a user would, with key presses and action
 * triggers, and checks the volumes, dialogs and tool states that result. The fixture writes input
 * files to a temporary directory, adds volumes straight to the window's list and picks files
 * through a ModalAnswerer. An answerer is set up before the input that opens its dialog, and a
 * test confirms that it was answered before relying on the outcome.
 */
#include "app/InteractorStyleTovaline.h"
#include "app/MyQVTKWidget.h"
#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "support/FixtureWriter.h"
#include "support/MainWindowTest.h"
#include "support/ModalAnswerer.h"
#include "volumes/DeformVolume.h"
#include "volumes/ModifyVolumeDlg.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <QTemporaryDir>
#include <QTest>

#include <array>

namespace {

class VolumeCommands : public MainWindowTest
{
protected:
    QString writeFile(const QString& name, const QByteArray& text)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(FixtureWriter().text(text).save(path));
        return path;
    }

    // Presses the key over the 3-D view and answers the file dialog with path; the
    // optional box answerer is armed once the file is chosen.
    void pressKeyChoosing(Qt::Key key, const QString& path, std::unique_ptr<ModalAnswerer>* box = nullptr,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        ModalAnswerer answer([&](QWidget* dialog) {
            ModalAnswerer::chooseFile(path)(dialog);
            // Made inside the file dialog's callback, so this second answerer does not exist until
            // the file has been chosen and is there for the message box that follows. The caller
            // owns it, because its title and text are read after this function has returned.
            if (box)
                *box = std::make_unique<ModalAnswerer>(ModalAnswerer::pressButton(QMessageBox::Ok));
        });
        QTest::keyClick(g_mainWidget, key, modifiers);
        EXPECT_TRUE(answer.answered());
    }

    // The new volume goes to the end of the list and is made current by index: with one volume
    // already present, the size after the push is 2 and index 1 is selected.
    DeformVolume* addVolume(int nu, int nv, int nw)
    {
        window->volumes.push_back(new DeformVolume(nu, nv, nw));
        window->setCurrentVolume(static_cast<int>(window->volumes.size()) - 1);
        return window->volumes.back();
    }

    // Returned as an array so that one comparison covers all three coordinates, exactly and
    // without a tolerance.
    static std::array<double, 3> point(const DeformVolume* volume, int index)
    {
        std::array<double, 3> p{};
        volume->getControlPoint(index, &p[0], &p[1], &p[2]);
        return p;
    }

    // Removed with its contents when the fixture is destroyed, so no input file outlives its test.
    QTemporaryDir dir;
};

} // namespace

TEST_F(VolumeCommands, KeyVReadsEveryVolumeOfAFileAndMakesTheLastCurrent)
{
    // CRLF line ends, a long comment line, a list longer than its volume, a list before any header.
    const QByteArray comment = "# " + QByteArray(600, 'x') + "\r\n";
    // The first volume has 2 * 2 * 2 = 8 points, indices 0 to 7, so entry 8 is one too many. It
    // must be skipped without ending the read, because the 3 2 2 header comes after it. The
    // accented letter and the space make the path itself part of the test.
    const QString path = writeFile(QString::fromUtf8("é two.vol"), comment
                                   + "CPT\r\n0 9 9 9\r\n"
                                     "NUBCPT 2 2 2\r\nCPT\r\n"
                                     "0 1.5 2.5 3.5\r\n1 4 5 6\r\n2 0 1 0\r\n3 1 1 0\r\n"
                                     "4 0 0 1\r\n5 1 0 1\r\n6 0 1 1\r\n7 7 8 9\r\n8 99 99 99\r\n"
                                     "NUBCPT 3 2 2\r\nCPT\r\n0 -1 -2 -3\r\n");
    pressKeyChoosing(Qt::Key_V, path);
    ASSERT_EQ(window->volumes.size(), 2u);
    const DeformVolume* first = window->volumes[0];
    const DeformVolume* second = window->volumes[1];
    EXPECT_EQ(window->currentVolume, second);
    EXPECT_EQ((std::array<double, 3>{1.5, 2.5, 3.5}), point(first, 0));
    EXPECT_EQ((std::array<double, 3>{4, 5, 6}), point(first, 1));
    EXPECT_EQ((std::array<double, 3>{7, 8, 9}), point(first, 7));
    EXPECT_EQ(second->nu, 3);
    // The second list gives index 0 alone. Index 1 then shows the default spacing: with nu = 3 it
    // lies at x = 1, a whole unit along, not at the 0.5 that fitting the lattice to a unit box
    // would give.
    EXPECT_EQ((std::array<double, 3>{-1, -2, -3}), point(second, 0));
    // Points the list does not give keep their grid places.
    EXPECT_EQ((std::array<double, 3>{1, 0, 0}), point(second, 1));
    EXPECT_TRUE(first->name.isEmpty());
    EXPECT_FALSE(second->frozen);
    EXPECT_EQ(window->freezeAction->toolTip(), "Freeze Orvex Volume");
}

TEST_F(VolumeCommands, KeyVRefusesAFileWithCountsNoLatticeCanHave)
{
    DeformVolume* existing = addVolume(2, 2, 2);
    // Each bad header follows a good 2 2 2 volume, so the read fails after it has already had one
    // success. The cases are a count of 1, a zero followed by a non-number, a negative count, and
    // 100000 cubed, whose 10^15 points do not fit a 32-bit int.
    for (const QByteArray& header : {QByteArray("NUBCPT 1 2 2"), QByteArray("NUBCPT 0 x 2"),
                                     QByteArray("NUBCPT 2 -5 2"), QByteArray("NUBCPT 100000 100000 100000")}) {
        SCOPED_TRACE(header.constData());
        const QString path = writeFile("bad.vol", "NUBCPT 2 2 2\n" + header + "\nCPT\n0 1 1 1\n");
        std::unique_ptr<ModalAnswerer> box;
        pressKeyChoosing(Qt::Key_V, path, &box);
        // The pointer stays null if the file dialog's callback never ran, so it is tested before
        // it is dereferenced.
        ASSERT_TRUE(box && box->answered());
        EXPECT_EQ(box->title, "Error");
        EXPECT_TRUE(box->text.startsWith("Unable to read volume file: " + path));
        // Nothing of the file is kept, not even its good first volume.
        ASSERT_EQ(window->volumes.size(), 1u);
        EXPECT_EQ(window->currentVolume, existing);
    }
}

TEST_F(VolumeCommands, KeyDWritesEachDesignSetBlockFromTheFirstPoint)
{
    DeformVolume* volume = addVolume(2, 2, 2);
    // The first block fills indices 0 to 2 and its count of 3 ends it, so the "ignored" line
    // changes nothing. The second block starts again at index 0 and replaces (1, 1, 1) with (-10,
    // 0.5, 0); its -0 compares equal to 0. Index 3 is in neither block and keeps its grid place
    // (1, 1, 0).
    const QString path = writeFile("design.vol", "header\n  DESIGNSET    mark \n3\n1 1 1\n2 2 2\n3 3 3\n"
                                                 "ignored 5 5 5\nDESIGNSET mark\r\n1\r\n-1e1 0.5 -0\r\n");
    // Shift+D reads a design set exactly like D.
    pressKeyChoosing(Qt::Key_D, path, nullptr, Qt::ShiftModifier);
    EXPECT_EQ((std::array<double, 3>{-10, 0.5, 0}), point(volume, 0));
    EXPECT_EQ((std::array<double, 3>{2, 2, 2}), point(volume, 1));
    EXPECT_EQ((std::array<double, 3>{3, 3, 3}), point(volume, 2));
    EXPECT_EQ((std::array<double, 3>{1, 1, 0}), point(volume, 3));
}

TEST_F(VolumeCommands, KeyDWithoutAVolumeIsReportedBeforeAnyFileDialog)
{
    // Only a message box is provided for here, with nothing ready to choose a file. The key goes
    // to the window itself rather than to the 3-D view.
    ModalAnswerer box(ModalAnswerer::pressButton(QMessageBox::Ok));
    QTest::keyClick(window.get(), Qt::Key_D);
    ASSERT_TRUE(box.answered());
    EXPECT_EQ(box.text, "There are no Orvex Volumes");
    EXPECT_TRUE(window->volumes.empty());
}

TEST_F(VolumeCommands, FunctionKeysSwitchTheViewTools)
{
    InteractorStyleTovaline* style = g_mainWidget->interactorStyle;
    QTest::keyClick(g_mainWidget, Qt::Key_F2);
    EXPECT_EQ(style->mode, InteractorStyleTovaline::PickFocalPoint);
    EXPECT_TRUE(window->pickFocalPointAction->isChecked());
    QTest::keyClick(g_mainWidget, Qt::Key_F3);
    EXPECT_EQ(style->mode, InteractorStyleTovaline::Select);
    EXPECT_TRUE(window->selectAction->isChecked());
    EXPECT_FALSE(window->pickFocalPointAction->isChecked());
    // F1 is sent to the window, not to the view as the two keys before it, so the shortcut has to
    // work from both.
    QTest::keyClick(window.get(), Qt::Key_F1);
    EXPECT_EQ(style->mode, InteractorStyleTovaline::Orbit);
    EXPECT_TRUE(window->orbitAction->isChecked());
    EXPECT_FALSE(window->selectAction->isChecked());
}

TEST_F(VolumeCommands, DeletingVolumesMovesTheCurrentOneAndFollowsItsFrozenFlag)
{
    DeformVolume* a = addVolume(2, 2, 2);
    DeformVolume* b = addVolume(2, 2, 2);
    DeformVolume* c = addVolume(2, 2, 2);
    b->frozen = true;
    auto* region = new Region;
    // c is listed twice, so one deletion has to clear both entries while leaving a in place.
    region->volumes = {c, a, c};
    window->polyDoc->regions.push_back(region);

    // An index past the end keeps the current volume.
    window->setCurrentVolume(3);
    EXPECT_EQ(window->currentVolume, c);
    window->setCurrentVolume(1);
    EXPECT_EQ(window->freezeAction->toolTip(), "Thaw Orvex Volume");
    window->setCurrentVolume(0);

    // Deleting b while a is current leaves a current and shifts c from index 2 to index 1, which
    // the next selection relies on. Deleting the current c then falls back to a, and deleting the
    // last volume leaves none current.
    window->deleteVolume(b);
    EXPECT_EQ(window->currentVolume, a);
    window->setCurrentVolume(1);
    window->deleteVolume(c);
    EXPECT_EQ(window->currentVolume, a);
    EXPECT_EQ(window->volumes, std::vector<DeformVolume*>{a});
    EXPECT_EQ(region->volumes, std::vector<DeformVolume*>{a});
    window->deleteVolume(a);
    EXPECT_EQ(window->currentVolume, nullptr);
    EXPECT_TRUE(region->volumes.empty());
}

TEST_F(VolumeCommands, FreezeCommandFreezesAndThawsAndClosesTheInsertPageMeanwhile)
{
    auto* region = new Region;
    region->points = vtkSmartPointer<vtkPoints>::New();
    // The triangle lies inside the unit cube that a 2 2 2 lattice spans by default, so all three
    // of its points are caught and the node count after freezing is 3.
    region->points->InsertNextPoint(0.2, 0.2, 0.5);
    region->points->InsertNextPoint(0.8, 0.2, 0.5);
    region->points->InsertNextPoint(0.2, 0.8, 0.5);
    region->polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType triangle[3] = {0, 1, 2};
    region->polys->InsertNextCell(3, triangle);
    window->polyDoc->regions.push_back(region);
    DeformVolume* volume = addVolume(2, 2, 2);
    // The editor is opened before the freeze so that the tab is seen to change while the dialog is
    // showing.
    window->onModifyVolume();
    ASSERT_TRUE(window->modifyVolume->isVisible());
    EXPECT_TRUE(window->modifyVolume->tabWidget->isTabEnabled(3));

    window->freezeAction->trigger();
    ASSERT_TRUE(volume->frozen);
    EXPECT_EQ(volume->nodeCounts[0], 3);
    EXPECT_EQ(window->freezeAction->toolTip(), "Thaw Orvex Volume");
    EXPECT_FALSE(window->modifyVolume->tabWidget->isTabEnabled(3));

    window->freezeAction->trigger();
    EXPECT_FALSE(volume->frozen);
    EXPECT_TRUE(volume->showSurfaces);
    EXPECT_EQ(window->freezeAction->toolTip(), "Freeze Orvex Volume");
    EXPECT_EQ(window->freezeAction->text(), "Freeze Orvex Volume");
    EXPECT_TRUE(window->modifyVolume->tabWidget->isTabEnabled(3));
    window->modifyVolume->on_doneButton_clicked();
}

TEST_F(VolumeCommands, ModifyWithoutAVolumeShowsTheErrorAndKeepsTheEditorHidden)
{
    ModalAnswerer box(ModalAnswerer::pressButton(QMessageBox::Ok));
    window->modifyVolumeAction->trigger();
    ASSERT_TRUE(box.answered());
    EXPECT_EQ(box.text, "There are no Orvex Volumes");
    // The editor object is expected to exist even when the command is refused, and it is checked
    // for null before its visibility is read.
    ASSERT_NE(window->modifyVolume, nullptr);
    EXPECT_FALSE(window->modifyVolume->isVisible());
    EXPECT_FALSE(g_volumeEditMode);
}
