/*
 * Drives the custom tessellation dialog through its fields and buttons and checks what happens to
 * meshes, actors and volumes. The fixture puts a cylinder group, a lone face and a wire into the
 * document, brings tree and actors up to date and opens the dialog with its button. Tests then
 * fill in sizes, press Apply and compare the face actors from before and after: a new pointer
 * means the face was remeshed, an equal one that it was left alone.
 */
#include "support/MainWindowTest.h"
#include "support/ModalAnswerer.h"

#include "ui_CadDocFrame.h"

#include "app/MyQVTKWidget.h"
#include "platform/CadMesher.h"
#include "regions/CadDocWidget.h"
#include "regions/CustomTesselationDlg.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "volumes/DeformVolume.h"

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

namespace {

class CustomTesselationTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        // Must come first, since the next line already uses the window.
        MainWindowTest::SetUp();
        doc = window->cadDoc;
        auto* cylinder = new RegionGroup(BRepPrimAPI_MakeCylinder(5, 10).Shape());
        cylinder->name = "Solid";
        doc->groups.push_back(cylinder);
        auto* face = new Region(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 30), gp::DZ()), 0, 4, 0, 4).Face());
        face->name = "Face";
        doc->regions.push_back(face);
        auto* wire = new Region(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 40), gp_Pnt(1, 0, 40)).Edge());
        wire->name = "Wire";
        doc->regions.push_back(wire);
        // Pushing onto the document's lists changes neither the tree nor the scene, so both are
        // refreshed by hand.
        doc->rebuildTree();
        doc->refreshActors();
        // Clicked only once the shapes are in place, because the dialog fills its fields from the
        // first of them.
        doc->ui->CustomTesselationButton->click();
        dialog = doc->customTesselationDlg;
        ASSERT_NE(dialog, nullptr);
    }

    // Only sets the texts. Nothing is read from them until Apply is clicked, so invalid text can
    // be entered too.
    void type(const QString& minSize, const QString& maxSize, const QString& deflection, const QString& angle)
    {
        dialog->ui.minEdit->setText(minSize);
        dialog->ui.maxEdit->setText(maxSize);
        dialog->ui.deflectionEdit->setText(deflection);
        dialog->ui.deviationEdit->setText(angle);
    }

    // Indices 0 to 2 are the cylinder's faces and 3 is the lone face; the wire has no surface
    // actor and is left out. The bare pointers keep no actor alive, so a list taken before a
    // remesh serves for comparison only.
    std::vector<vtkActor*> actors() const
    {
        std::vector<vtkActor*> list;
        for (const Region* region : doc->groups[0]->regions)
            list.push_back(region->actor);
        list.push_back(doc->regions[0]->actor);
        return list;
    }

    // Relies on the cylinder's curved face being explored first, ahead of the caps.
    Region* lateral() const { return doc->groups[0]->regions[0]; }

    CadDocWidget* doc = nullptr;
    CustomTesselationDlg* dialog = nullptr;
};

} // namespace

TEST_F(CustomTesselationTest, OpensWithTheSizesTheFirstShapeWasMeshedWith)
{
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), "Custom Tesselation");
    EXPECT_TRUE(dialog->ui.allRegionsRadioButton->isChecked());
    // Repeats the calculation for the group's whole shape, limits included, so the fields must
    // show the values after limiting.
    const CadMeshParameters used = CadMesher::limited(CadMesher::programParameters(doc->groups[0]->shape));
    // Six significant digits.
    EXPECT_NEAR(dialog->ui.minEdit->text().toDouble(), used.minSize, 1e-5 * used.minSize);
    EXPECT_NEAR(dialog->ui.maxEdit->text().toDouble(), used.maxSize, 1e-5 * used.maxSize);
    EXPECT_NEAR(dialog->ui.deflectionEdit->text().toDouble(), used.deflection, 1e-5 * used.deflection);
    EXPECT_EQ(dialog->ui.deviationEdit->text(), "0.08");

    type("1", "2", "3", "4");
    dialog->ui.closeButton->click();
    EXPECT_FALSE(dialog->isVisible());
    doc->ui->CustomTesselationButton->click();
    // Closing only hides the dialog: the next click shows the same object with its fields filled
    // again.
    EXPECT_EQ(doc->customTesselationDlg, dialog);
    EXPECT_EQ(dialog->ui.deviationEdit->text(), "0.08") << "typed values are refilled at every opening";
}

TEST_F(CustomTesselationTest, FinerSettingsRemeshEveryFaceKeepingGridsEdgesAndWires)
{
    // Counted now, as remeshing replaces the triangles. The curved face is used because finer
    // sizes must give it more of them.
    const int before = int(lateral()->polys->GetNumberOfCells());
    vtkActor* grid = lateral()->gridActor;
    vtkActor* edges = lateral()->edgeActor;
    vtkActor* wireEdges = doc->regions[1]->edgeActor;
    const std::vector<vtkActor*> old = actors();
    type("0.01", "1", "0.001", "0.02");
    dialog->ui.applyButton->click();

    const std::vector<vtkActor*> now = actors();
    for (size_t i = 0; i < now.size(); ++i) {
        ASSERT_NE(now[i], nullptr);
        EXPECT_NE(now[i], old[i]) << i;
        // A new actor that never reached the renderer would leave the face invisible, even though
        // the pointer changed.
        EXPECT_TRUE(g_mainWidget->mainRenderer->GetActors()->IsItemPresent(now[i])) << i;
    }
    for (const Region* region : doc->groups[0]->regions)
        EXPECT_GE(region->polys->GetNumberOfCells(), 2) << region->name.toStdString();
    EXPECT_GT(lateral()->polys->GetNumberOfCells(), before) << "the finer sizes reached the mesher";
    // The grid and the edges do not depend on the triangles, so the same actors must survive.
    EXPECT_EQ(lateral()->gridActor.Get(), grid);
    EXPECT_EQ(lateral()->edgeActor.Get(), edges);
    EXPECT_EQ(doc->regions[1]->edgeActor.Get(), wireEdges);
    EXPECT_EQ(doc->regions[1]->actor, nullptr);
    TopLoc_Location location;
    // A region drops its triangulation when first built; after a custom remesh it is kept on the
    // shape.
    EXPECT_FALSE(BRep_Tool::Triangulation(TopoDS::Face(lateral()->shape), location).IsNull())
        << "the face keeps its new triangulation";
}

TEST_F(CustomTesselationTest, SelectedOnlyRemeshesTheSelectedFaceAndStaysYellow)
{
    // The second child of the group's item is its second face, index 1 in the list from actors().
    doc->ui->regionTreeWidget->topLevelItem(0)->child(1)->setSelected(true);
    const std::vector<vtkActor*> old = actors();
    dialog->ui.radioButton_2->setChecked(true);
    dialog->ui.applyButton->click();
    const std::vector<vtkActor*> now = actors();
    // Holds both ways: face 1 must have changed and every other one must not.
    for (size_t i = 0; i < now.size(); ++i)
        EXPECT_EQ(now[i] != old[i], i == 1) << i;
    double color[3];
    // Yellow has no blue. The remeshed face has a new actor, so the highlight must have been
    // applied again.
    now[1]->GetProperty()->GetColor(color);
    EXPECT_EQ(color[2], 0.0) << "still drawn as selected";
}

TEST_F(CustomTesselationTest, RemeshedRegionsLetGoOfTheirVolumes)
{
    // A frozen volume holds numbers of the old mesh's points: remeshing must take them back.
    auto* volume = new DeformVolume(2, 2, 2);
    // The volume is linked from both sides by hand: the window lists it, and the region refers to
    // it.
    volume->frozen = true;
    window->volumes.push_back(volume);
    lateral()->volumes.push_back(volume);
    volume->addFrozenNodes(lateral(), true);
    // Without nodes to begin with, the zero expected after remeshing would prove nothing.
    ASSERT_GT(volume->nodeCounts[0], 0);
    dialog->ui.applyButton->click();
    EXPECT_TRUE(lateral()->volumes.empty());
    EXPECT_EQ(volume->nodeCounts[0] + volume->nodeCounts[1] + volume->nodeCounts[2], 0);
    EXPECT_EQ(window->volumes, std::vector<DeformVolume*>{volume}) << "the volume itself stays";
}

TEST_F(CustomTesselationTest, SizesThatCannotFinishAreRefused)
{
    const std::vector<vtkActor*> old = actors();
    // In turn a zero minimum size, a zero angle, a negative minimum size and text that is not a
    // number.
    for (const auto& values : {QStringList{"0", "1", "0.1", "0.1"}, QStringList{"0.1", "1", "0.1", "0"},
                               QStringList{"-1", "1", "0.1", "0.1"}, QStringList{"abc", "1", "0.1", "0.1"}}) {
        type(values[0], values[1], values[2], values[3]);
        // Has to exist before the click, because the message box blocks inside click() until
        // someone answers it.
        ModalAnswerer answer(ModalAnswerer::pressButton(QMessageBox::Ok));
        dialog->ui.applyButton->click();
        EXPECT_TRUE(answer.answered()) << values.join(' ').toStdString();
        // Unchanged actors show that the values were turned down before any face was touched.
        EXPECT_EQ(actors(), old);
    }
    // A zero maximum is accepted where a zero minimum is not. No answerer is set up, since no
    // message box is expected and the remeshing goes ahead.
    type("0.1", "0", "1e-9", "0.5");
    dialog->ui.applyButton->click();
    EXPECT_NE(actors()[0], old[0]) << "a maximum size and deflection at or below 1e-7 are raised to 1e-7";
}
