#include "regions/PolyDocWidget.h"
#include "regions/Region.h"
#include "regions/RegionGroup.h"
#include "support/FixtureWriter.h"
#include "support/MainWindowTest.h"
#include "support/ModalAnswerer.h"

#include <QFileDialog>
#include <QTemporaryDir>
#include <vtkCellArray.h>

using FluentNastranCommands = MainWindowTest;

TEST_F(FluentNastranCommands, EachCommandReadsItsFormat)
{
    QTemporaryDir dir;
    const struct {
        QAction* action;
        const char* title;
        QStringList filters;
        const char* file;
        QByteArray text;
    } commands[] = {
        {window->actionImportFluent, "Open Fluent Model", {"*.cas *.msh"}, "wing.msh",
         "(2 3)\n(10 (0 1 3 0 3))\n(10 (1 1 3 1 3)(\n0 0 0\n1 0 0\n0 1 0\n))\n(13 (3 1 1 3 3)(\n1 2 3 1 0\n))\n"},
        {window->actionImportNastran, "Open Nastran File", {"*.dat *.nas *.bdf"}, "wing.bdf",
         "GRID,1,,0.,0.,0.\nGRID,2,,1.,0.,0.\nGRID,3,,0.,1.,0.\nCTRIA3,1,3,1,2,3\n"},
    };
    for (const auto& command : commands) {
        const QString path = dir.filePath(command.file);
        ASSERT_TRUE(FixtureWriter().text(command.text).save(path));
        QString title;
        QStringList filters;
        ModalAnswerer answer([&](QWidget* widget) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            ModalAnswerer::chooseFile(path)(widget);
        });
        command.action->trigger();
        EXPECT_TRUE(answer.answered());
        EXPECT_EQ(title, command.title);
        EXPECT_EQ(filters, command.filters);
        EXPECT_EQ(window->windowTitle(), QString("Karvello 1.00 - ") + command.file);
        ASSERT_FALSE(window->polyDoc->groups.empty());
        const RegionGroup& group = *window->polyDoc->groups.back();
        EXPECT_EQ(group.name, "wing");
        ASSERT_EQ(group.regions.size(), 1u);
        EXPECT_EQ(group.regions[0]->name, "3");
        EXPECT_EQ(group.regions[0]->polys->GetNumberOfCells(), 1);
    }
    EXPECT_EQ(window->polyDoc->groups.size(), 2u);
}
