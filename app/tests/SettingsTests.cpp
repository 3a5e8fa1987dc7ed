/*
 * Checks what the main window stores when it closes and what a new window makes of the stored
 * values, including values of the wrong type. The fixture empties the store and then lets the base
 * class build a window, which therefore comes up on its defaults. A test then either changes that
 * window and calls restart(), for a full round trip, or calls startWith() to plant chosen values
 * before a window reads them. The tests share one persistent store, so they must not run at the
 * same time.
 */
#include "app/MyApplication.h"
#include "app/MyQVTKWidget.h"
#include "app/PreferencesDlg.h"
#include "support/MainWindowTest.h"
#include "support/ModalAnswerer.h"
#include "support/ViewImage.h"

#include <QColorDialog>
#include <QDir>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <vtkRenderer.h>

#include <utility>
#include <vector>

// Each test starts from an empty settings store and may restart the program.
class SettingsTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        // A window built before this line would already have read the values left by the previous
        // test.
        QSettings("Tressbury", "Karvello").clear();
        MainWindowTest::SetUp();
    }

    // Closes the main window, which stores the settings, and starts a new one, which reads them.
    void restart()
    {
        window->close();
        // A pointer to the old window that is kept across restart() dangles from here on.
        window.reset();
        MainWindowTest::SetUp();
    }

    // Starts a new main window on a store holding only these values.
    void startWith(const std::vector<std::pair<QString, QVariant>>& values)
    {
        // The old window goes before the store is cleared, so nothing it might write on its way
        // out can mix with the planted values.
        window.reset();
        QSettings settings("Tressbury", "Karvello");
        settings.clear();
        for (const auto& [key, value] : values)
            settings.setValue(key, value);
        settings.sync();
        MainWindowTest::SetUp();
    }

    // Looked up on each call, because restart() and startWith() replace the window.
    PreferencesDlg* preferences() const { return window->preferences; }
};

TEST_F(SettingsTest, FirstRunUsesHomeFolderFormSizeAndDefaults)
{
    EXPECT_EQ(window->lastFolder, QDir::homePath());
    EXPECT_EQ(window->size(), QSize(968, 729));
    EXPECT_EQ(preferences()->topColor, QColor(0, 0, 0));
    EXPECT_EQ(preferences()->nurbsSharedEdgeColor, QColor(50, 255, 50));
    EXPECT_EQ(preferences()->cadFaceEdgeThickSpinBox->value(), 2);
    EXPECT_EQ(preferences()->dihedralLineEdit->text(), "30");
    // The fields are compared as text, so the notation counts too: 4e-06 would fail here.
    EXPECT_EQ(preferences()->edgeToleranceEdit->text(), "0.000004");
    EXPECT_EQ(preferences()->backgroundImageLineEdit->text(), "");
}

TEST_F(SettingsTest, ChangedPreferencesSurviveARestart)
{
    const QColor shared(12, 34, 56);
    window->actionPreferences->trigger();
    preferences()->dihedralLineEdit->setText("45");
    preferences()->tightButton->click();
    preferences()->cadFaceEdgeThickSpinBox->setValue(7);
    // The answerer has to exist before the click, because a modal dialog keeps click() from
    // returning until it is closed.
    ModalAnswerer answerer(ModalAnswerer::pickColor(shared));
    preferences()->nurbsSharedEdgeButton->click();
    ASSERT_TRUE(answerer.answered());
    window->lastFolder = "/tmp/somewhere";
    window->resize(1100, 800);

    // The preferences dialog is not accepted first; closing the main window is enough to store
    // what its widgets hold.
    restart();
    EXPECT_EQ(preferences()->dihedralLineEdit->text(), "45");
    EXPECT_EQ(preferences()->edgeToleranceEdit->text(), "0.0000004");
    EXPECT_EQ(preferences()->cadFaceEdgeThickSpinBox->value(), 7);
    EXPECT_EQ(preferences()->nurbsSharedEdgeColor, shared);
    // This is the picked colour in hexadecimal: 12, 34, 56 is 0c, 22, 38. The text is white on
    // this dark colour.
    EXPECT_EQ(preferences()->nurbsSharedEdgeButton->styleSheet(), "background-color: #0c2238;color: #ffffff");
    EXPECT_EQ(preferences()->topColor, QColor(0, 0, 0));
    EXPECT_EQ(window->lastFolder, "/tmp/somewhere");
    EXPECT_EQ(window->size(), QSize(1100, 800));
}

TEST_F(SettingsTest, EveryKeyIsWrittenWithItsType)
{
    window->close();
    QSettings stored("Tressbury", "Karvello");
    const QStringList keys = {"Last Folder", "geometry", "Background Image", "Top Color", "Bottom Color",
                              "PolyEdge Color", "NurbsEdge Color", "NurbsFaceEdge Color", "NurbsSharedEdge Color",
                              "NurbsFaceEdge Thick", "Dihedral Angle", "EdgeTolerance Value"};
    // Equal counts, together with the check of each name below, rule out a thirteenth key.
    EXPECT_EQ(stored.allKeys().size(), keys.size());
    for (const QString& key : keys)
        EXPECT_TRUE(stored.contains(key)) << key.toStdString();
    EXPECT_EQ(stored.value("Bottom Color").userType(), QMetaType::QColor);
    EXPECT_EQ(stored.value("Bottom Color").value<QColor>(), QColor(25, 51, 102));
    EXPECT_EQ(stored.value("NurbsFaceEdge Thick").toInt(), 2);
    EXPECT_EQ(stored.value("Dihedral Angle").toString(), "30");
    EXPECT_FALSE(stored.value("geometry").toByteArray().isEmpty());
}

TEST_F(SettingsTest, StoredBackgroundColoursShowInTheViewAtStart)
{
    startWith({{"Top Color", QColor(200, 30, 30)}, {"Bottom Color", QColor(30, 200, 30)}});
    const QImage image = renderedImage(g_mainWidget);
    const int width = image.width();
    // A gradient has its pure end colours only at the edges, so one row is cut out at the top and
    // one at the bottom, and the whole width must match.
    EXPECT_EQ(countPixels(image.copy(0, 0, width, 1), QColor(200, 30, 30)), width);
    EXPECT_EQ(countPixels(image.copy(0, image.height() - 1, width, 1), QColor(30, 200, 30)), width);
}

TEST_F(SettingsTest, StoredValuesOfOtherKindsAreConverted)
{
    // Thickness 12 shows as 9 and 0 as 1, the ends of the range. The text "abc" converts to 0 and
    // so shows as 1 too, while "4" is read as a number. An unknown colour name or a plain number
    // gives an invalid colour.
    const struct {
        QVariant thickness;
        int shown;
        QVariant color;
        QColor read;
    } cases[] = {{12, 9, QString("not a colour"), QColor()},
                 {0, 1, QString("#ff0000"), QColor(255, 0, 0)},
                 {QString("abc"), 1, 5, QColor()},
                 {QString("4"), 4, QColor(1, 2, 3), QColor(1, 2, 3)}};
    for (const auto& c : cases) {
        startWith({{"NurbsFaceEdge Thick", c.thickness}, {"PolyEdge Color", c.color}});
        EXPECT_EQ(preferences()->cadFaceEdgeThickSpinBox->value(), c.shown);
        EXPECT_EQ(preferences()->polyEdgeColor.isValid(), c.read.isValid());
        if (c.read.isValid()) {
            EXPECT_EQ(preferences()->polyEdgeColor, c.read);
        }
        // This key is absent from the store, so its default applies even beside an unusable
        // neighbour.
        EXPECT_EQ(preferences()->nurbsEdgeColor, QColor(0, 0, 0));
    }
}

TEST_F(SettingsTest, BackgroundImageIsKeptOnlyWhileShown)
{
    QTemporaryDir folder;
    const QString image = folder.filePath("back.png");
    QImage picture(8, 8, QImage::Format_RGB888);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(image));

    // missing.png is never created, so it cannot be shown, and after the restart neither the store
    // nor the new window has its path.
    preferences()->backgroundImageLineEdit->setText(folder.filePath("missing.png"));
    restart();
    EXPECT_EQ(QSettings("Tressbury", "Karvello").value("Background Image").toString(), "");
    EXPECT_EQ(preferences()->backgroundImageLineEdit->text(), "");

    preferences()->backgroundImageLineEdit->setText(image);
    restart();
    EXPECT_EQ(preferences()->backgroundImageLineEdit->text(), image);
    EXPECT_TRUE(g_mainWidget->mainRenderer->GetTexturedBackground());
}
