#include "support/ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

ModalAnswerer::ModalAnswerer(Answer givenAnswer, int timeoutMs)
    : answer(std::move(givenAnswer))
    , remainingMs(timeoutMs)
{
    connect(&timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    timer.start(20);
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::poll()
{
    remainingMs -= 20;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
        if (remainingMs <= 0)
            timer.stop();
        return;
    }
    timer.stop();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        title = box->windowTitle();
        text = box->text();
    }
    done = true;
    answer(modal);
}

ModalAnswerer::Answer ModalAnswerer::pressButton(QMessageBox::StandardButton button)
{
    return [button](QWidget* widget) {
        if (auto* box = qobject_cast<QMessageBox*>(widget))
            box->button(button)->click();
    };
}

ModalAnswerer::Answer ModalAnswerer::chooseFile(const QString& path)
{
    return [path](QWidget* widget) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget)) {
            dialog->selectFile(path);
            // selectFile leaves the name field alone once it has the focus.
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
                name->setText(QFileInfo(path).fileName());
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }
    };
}

ModalAnswerer::Answer ModalAnswerer::cancelDialog()
{
    return [](QWidget* widget) {
        if (auto* dialog = qobject_cast<QDialog*>(widget))
            dialog->reject();
    };
}
