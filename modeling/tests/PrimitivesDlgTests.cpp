/*
 * Drives the primitives dialog through its own buttons and edits, as a user would, and checks what
 * lands in the document. The usual path is a page button, then edits, then a create button, after
 * which the newest group is read back and its volume compared with one worked out by hand from the
 * dialog's defaults. Refused values must give an error message and no group. The last two tests
 * turn to the dialog's lifetime: the global active flag, the page shown, and the spline that
 * exists while the pipe page is in use.
 */
#include "modeling/tests/ModelingFixture.h"

#include "modeling/ControlPointSpline.h"
#include "modeling/PrimitivesDlg.h"
#include "modeling/SetCPCoordsDlg.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <TopAbs_ShapeEnum.hxx>
#include <gp_Pln.hxx>
#include <vtkRenderer.h>

#include <cmath>

namespace {

class Primitives : public ModelingTest
{
protected:
    void SetUp() override
    {
        ModelingTest::SetUp();
        dialog = openPrimitives();
    }

    // Null while the document has no groups, so a test must know that a solid was made before it
    // follows the pointer.
    RegionGroup* lastGroup() const { return doc->groups.empty() ? nullptr : doc->groups.back(); }

    PrimitivesDlg* dialog = nullptr;
};

// Pointers to members of the form, not to buttons, so a table can be written without naming a
// dialog; `dialog->ui.*c.page` turns one into the button of the dialog under test.
struct SolidCase {
    const char* name;
    QPushButton* Ui::PrimitivesDialog::*page;
    QPushButton* Ui::PrimitivesDialog::*create;
    double volume;
};

} // namespace

TEST_F(Primitives, EachDefaultSolidBecomesANamedGroupOfItsVolume)
{
    const double pi = M_PI;
    // The volumes follow from the defaults. The cylinder has radius 1 and height 2, giving 2 pi;
    // the cone runs from radius 1 to a point over height 1, giving pi / 3; the torus has ring
    // radius 2 and tube radius 1, giving 2 pi² * 2 * 1² = 4 pi².
    const SolidCase cases[] = {
        {"box", &Ui::PrimitivesDialog::boxButton, &Ui::PrimitivesDialog::createBoxButton, 1.0},
        {"sphere", &Ui::PrimitivesDialog::sphereButton, &Ui::PrimitivesDialog::createSphereButton, 4.0 / 3.0 * pi},
        {"cylinder", &Ui::PrimitivesDialog::cylinderButton, &Ui::PrimitivesDialog::createCylinderButton, 2.0 * pi},
        {"cone", &Ui::PrimitivesDialog::coneButton, &Ui::PrimitivesDialog::createConeButton, pi / 3.0},
        {"torus", &Ui::PrimitivesDialog::torusButton, &Ui::PrimitivesDialog::createTorusButton, 4.0 * pi * pi},
    };
    for (const SolidCase& c : cases) {
        SCOPED_TRACE(c.name);
        (dialog->ui.*c.page)->click();
        // Groups of earlier rounds stay in the document, so the count is compared with the one
        // just before the click.
        const size_t before = doc->groups.size();
        (dialog->ui.*c.create)->click();
        ASSERT_EQ(doc->groups.size(), before + 1);
        EXPECT_EQ(lastGroup()->name, c.name);
        EXPECT_FALSE(lastGroup()->regions.empty());
        // The tolerance is relative because the volumes run from 1 to about 39.5.
        EXPECT_NEAR(volumeOf(lastGroup()->shape), c.volume, 1e-6 * c.volume);
    }
}

TEST_F(Primitives, SolidsStandWhereTheirAxesSay)
{
    dialog->ui.cylinderButton->click();
    dialog->ui.createCylinderButton->click();
    GProp_GProps properties;
    BRepGProp::VolumeProperties(lastGroup()->shape, properties);
    // The volume cannot show where a solid stands, but its centre can: height 2 along Y from the
    // origin puts it at (0, 1, 0), while an axis along Z would give (0, 0, 1).
    const gp_Pnt centre = properties.CentreOfMass();
    EXPECT_NEAR(centre.X(), 0.0, 1e-9);
    EXPECT_NEAR(centre.Y(), 1.0, 1e-9);
    EXPECT_NEAR(centre.Z(), 0.0, 1e-9);

    dialog->ui.boxButton->click();
    // The start lies beyond the end, so the corners come in reverse order; the box must still span
    // 3 in X, with its other two sides left at 1.
    dialog->ui.startXEdit->setText("2");
    dialog->ui.endXEdit->setText("-1");
    dialog->ui.createBoxButton->click();
    EXPECT_NEAR(volumeOf(lastGroup()->shape), 3.0, 1e-9);
}

TEST_F(Primitives, APartialTurnMakesOnlyThatSector)
{
    dialog->ui.sphereButton->click();
    dialog->ui.sphereSpinBox->setValue(90);
    dialog->ui.createSphereButton->click();
    // A quarter of the full sphere: 90 / 360 * 4/3 pi = pi / 3.
    EXPECT_NEAR(volumeOf(lastGroup()->shape), M_PI / 3.0, 1e-6);

    dialog->ui.torusButton->click();
    dialog->ui.torusRingSpinBox->setValue(180);
    dialog->ui.createTorusButton->click();
    EXPECT_NEAR(volumeOf(lastGroup()->shape), 2.0 * M_PI * M_PI, 1e-5);
}

TEST_F(Primitives, NamesAreMadeUniqueAmongTheCadGroupsOnly)
{
    // This face takes the name "box(3)" among the regions, not the groups, so it must not push the
    // third box on to "box(4)".
    auto* face = new Region(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(5, 5, 5), gp::DZ()), 0, 1, 0, 1).Face());
    face->name = "box(3)";
    doc->regions.push_back(face);
    dialog->ui.boxButton->click();
    for (int i = 0; i < 3; ++i)
        dialog->ui.createBoxButton->click();
    ASSERT_EQ(doc->groups.size(), 3u);
    EXPECT_EQ(doc->groups[0]->name, "box");
    EXPECT_EQ(doc->groups[1]->name, "box(2)");
    EXPECT_EQ(doc->groups[2]->name, "box(3)");
    // Each candidate is built from the typed text, not from the one before.
    doc->groups[0]->name = "box(2)(2)";
    // The rename has freed "box", so the fourth solid gets the typed name without a suffix,
    // although "box(2)" and "box(3)" are still taken.
    dialog->ui.createBoxButton->click();
    EXPECT_EQ(lastGroup()->name, "box");
}

TEST_F(Primitives, EqualConeRadiiMakeACylinderHoweverTheyAreTyped)
{
    dialog->ui.coneButton->click();
    // "1.0" and "1" differ as text and agree as numbers, so a comparison of the strings would miss
    // that the radii are equal.
    dialog->ui.coneTopRadiusEdit->setText("1.0");
    dialog->ui.coneBottomRadiusEdit->setText("1");
    dialog->ui.createConeButton->click();
    ASSERT_EQ(doc->groups.size(), 1u);
    // The group keeps the name of the page it was made on, though its shape is a cylinder of
    // volume pi * 1² * 1.
    EXPECT_EQ(lastGroup()->name, "cone");
    EXPECT_NEAR(volumeOf(lastGroup()->shape), M_PI, 1e-9);
}

TEST_F(Primitives, ValuesNoSolidCanHaveAreReportedAndAddNothing)
{
    // One spoilt field per case; the sphere and torus edits are simply overwritten when a later
    // case uses them again.
    struct Bad {
        const char* kind;
        QPushButton* Ui::PrimitivesDialog::*page;
        QLineEdit* Ui::PrimitivesDialog::*edit;
        const char* text;
        QPushButton* Ui::PrimitivesDialog::*create;
    };
    const Bad cases[] = {
        {"box", &Ui::PrimitivesDialog::boxButton, &Ui::PrimitivesDialog::endZEdit, "0", &Ui::PrimitivesDialog::createBoxButton},
        {"sphere", &Ui::PrimitivesDialog::sphereButton, &Ui::PrimitivesDialog::sphereRadiusEdit, "-2",
         &Ui::PrimitivesDialog::createSphereButton},
        {"cylinder", &Ui::PrimitivesDialog::cylinderButton, &Ui::PrimitivesDialog::cylHeightEdit, "",
         &Ui::PrimitivesDialog::createCylinderButton},
        {"cone", &Ui::PrimitivesDialog::coneButton, &Ui::PrimitivesDialog::coneBottomRadiusEdit, "0",
         &Ui::PrimitivesDialog::createConeButton},
        {"torus", &Ui::PrimitivesDialog::torusButton, &Ui::PrimitivesDialog::torusTRadiusEdit, "0",
         &Ui::PrimitivesDialog::createTorusButton},
        // A tube as wide as the ring (2) or wider would cross the axis.
        {"torus", &Ui::PrimitivesDialog::torusButton, &Ui::PrimitivesDialog::torusTRadiusEdit, "2",
         &Ui::PrimitivesDialog::createTorusButton},
        {"torus", &Ui::PrimitivesDialog::torusButton, &Ui::PrimitivesDialog::torusTRadiusEdit, "3.5",
         &Ui::PrimitivesDialog::createTorusButton},
        // Far beyond the modeller's precision: no valid solid.
        {"sphere", &Ui::PrimitivesDialog::sphereButton, &Ui::PrimitivesDialog::sphereRadiusEdit, "1e30",
         &Ui::PrimitivesDialog::createSphereButton},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.kind);
        (dialog->ui.*c.page)->click();
        (dialog->ui.*c.edit)->setText(c.text);
        expectError([&] { (dialog->ui.*c.create)->click(); },
                    QString("The %1 cannot be made from these values.").arg(c.kind));
        EXPECT_TRUE(doc->groups.empty());
    }
}

TEST_F(Primitives, ClosingEndsTheDialogsHoldOnTheView)
{
    dialog->ui.pipeButton->click();
    ASSERT_NE(dialog->mySpline, nullptr);
    // Counted while the spline is up, so the check after closing can demand that exactly two props
    // have gone.
    const int overlayProps = view->overlayRenderer->GetViewProps()->GetNumberOfItems();
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(g_primitivesDlgActive);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->mySpline, nullptr);
    EXPECT_EQ(view->overlayRenderer->GetViewProps()->GetNumberOfItems(), overlayProps - 2);

    // Closing only hides the dialog; the same object is activated and shown again, and must start
    // from the main menu at index 0.
    dialog->activate();
    dialog->show();
    EXPECT_TRUE(g_primitivesDlgActive);
    EXPECT_EQ(dialog->ui.stackedWidget->currentIndex(), 0);
    dialog->ui.closeButton->click();
    EXPECT_FALSE(g_primitivesDlgActive);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(Primitives, ReactivatingLeavesThePipePageAndDropsTheSpline)
{
    dialog->ui.pipeButton->click();
    EXPECT_EQ(dialog->ui.stackedWidget->currentIndex(), 6);
    dialog->activate();
    EXPECT_EQ(dialog->ui.stackedWidget->currentIndex(), 0);
    EXPECT_EQ(dialog->mySpline, nullptr);
    // The main menu button is another way off the pipe page and must drop the spline just as a new
    // activation does.
    dialog->ui.pipeButton->click();
    dialog->ui.mainMenuButton->click();
    EXPECT_EQ(dialog->mySpline, nullptr);
    EXPECT_EQ(dialog->ui.stackedWidget->currentIndex(), 0);
}
