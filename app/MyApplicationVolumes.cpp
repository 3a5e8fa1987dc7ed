#include "app/MyApplication.h"

#include <QKeyEvent>

void MyApplication::onCreateVolume() {}
void MyApplication::onModifyVolume() {}
void MyApplication::onFreeze() {}
void MyApplication::updateFrozenNodes() {}
void MyApplication::setCurrentVolume(DeformVolume* volume)
{
    currentVolume = volume;
}
void MyApplication::deleteVolume(DeformVolume*) {}

void MyApplication::keyPressEvent(QKeyEvent* event)
{
    QMainWindow::keyPressEvent(event);
}
