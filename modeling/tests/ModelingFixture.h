/*
 * Opens the main window for the modeling tests and gives them the document, the view, the two tool
 * dialogs and measures of a finished shape. A test derives from the fixture, opens a dialog,
 * presses its buttons and then compares a volume, area or length with a value worked out by hand.
 */
#pragma once

#include "support/MainWindowTest.h"
#include "support/ModalAnswerer.h"

#include "app/MyQVTKWidget.h"
#include "modeling/ModelingToolsDlg.h"
#include "modeling/PrimitivesDlg.h"
#include "regions/CadDocWidget.h"

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <QString>
#include <TopoDS_Shape.hxx>

#include <functional>

// A shown main window with the CAD document at hand.
class ModelingTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since window is dereferenced right after it.
        MainWindowTest::SetUp();
        doc = window->cadDoc;
        view = g_mainWidget;
    }

    void TearDown() override
    {
        // These are globals, so a flag or shape left set would carry over into the next test of
        // the same process.
        g_primitivesDlgActive = false;
        g_modelingToolsDlgActive = false;
        g_partShape.Nullify();
        g_toolShape.Nullify();
        MainWindowTest::TearDown();
    }

    // The dialogs as the CAD document's buttons open them: the document as parent, activated, shown.
    PrimitivesDlg* openPrimitives()
    {
        auto* dialog = new PrimitivesDlg(doc);
        doc->primitivesDlg = dialog;
        dialog->activate();
        dialog->show();
        return dialog;
    }

    ModelingToolsDlg* openModelingTools()
    {
        auto* dialog = new ModelingToolsDlg(doc);
        doc->modelingToolsDlg = dialog;
        dialog->activate();
        dialog->show();
        return dialog;
    }

    // Runs the command, which must show the error box with exactly that text.
    static void expectError(const std::function<void()>& command, const QString& text)
    {
        // The answerer has to exist before the command runs, since a modal box holds up command()
        // until something presses OK.
        ModalAnswerer answerer(ModalAnswerer::pressButton(QMessageBox::Ok));
        command();
        EXPECT_TRUE(answerer.answered());
        EXPECT_EQ(answerer.title, "Error");
        EXPECT_EQ(answerer.text, text);
    }

    CadDocWidget* doc = nullptr;
    MyQVTKWidget* view = nullptr;
};

inline double volumeOf(const TopoDS_Shape& shape)
{
    // Mass() is the volume here because no density is given: a unit cube yields 1.
    GProp_GProps properties;
    BRepGProp::VolumeProperties(shape, properties);
    return properties.Mass();
}

inline double areaOf(const TopoDS_Shape& shape)
{
    GProp_GProps properties;
    BRepGProp::SurfaceProperties(shape, properties);
    return properties.Mass();
}

inline double lengthOf(const TopoDS_Shape& shape)
{
    GProp_GProps properties;
    BRepGProp::LinearProperties(shape, properties);
    return properties.Mass();
}
