#pragma once

#include <QStringList>

#include <functional>

class QMenu;

// Runs the command while answering the popup menu it opens: the answer gets the menu, or the
// command returns without ever showing one. Returns the texts of the menu's entries.
QStringList runWithMenu(const std::function<void()>& command, const std::function<void(QMenu*)>& answer);

// Chooses the menu's entry at index by the keyboard.
void chooseMenuEntry(QMenu* menu, int index);
