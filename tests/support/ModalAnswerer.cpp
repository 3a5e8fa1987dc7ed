#include "support/ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressDialog>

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
    // A progress dialog asks nothing: the answer waits for what comes after it.
    if (!modal || qobject_cast<QProgressDialog*>(modal)) {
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
    // selectFile() leaves a shown dialog's focused name field alone, so the name is typed in.
    return [path](QWidget* widget) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget)) {
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(path);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }
    };
}

ModalAnswerer::Answer ModalAnswerer::pickColor(const QColor& color)
{
    return [color](QWidget* widget) {
        if (auto* dialog = qobject_cast<QColorDialog*>(widget)) {
            dialog->setCurrentColor(color);
            dialog->accept();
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
