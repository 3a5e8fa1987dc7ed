#include "support/FileCommand.h"

#include "support/ModalAnswerer.h"

#include <QAction>
#include <QFileDialog>

#include <memory>

FileCommandRun runFileCommand(QAction* action, const QString& path)
{
    FileCommandRun run;
    std::unique_ptr<ModalAnswerer> boxAnswer;
    ModalAnswerer fileAnswer([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (!dialog)
            return;
        run.dialogShown = true;
        run.dialogTitle = dialog->windowTitle();
        run.dialogFilters = dialog->nameFilters();
        run.dialogFolder = dialog->directory().absolutePath();
        ModalAnswerer::chooseFile(path)(widget);
        boxAnswer = std::make_unique<ModalAnswerer>(ModalAnswerer::pressButton(QMessageBox::Ok), 60000);
    });
    action->trigger();
    if (boxAnswer && boxAnswer->answered())
        run.boxText = boxAnswer->text;
    return run;
}
