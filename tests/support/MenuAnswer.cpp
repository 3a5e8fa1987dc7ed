#include "support/MenuAnswer.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

QStringList runWithMenu(const std::function<void()>& command, const std::function<void(QMenu*)>& answer)
{
    QStringList texts;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        timer.stop();
        for (QAction* action : menu->actions())
            texts << action->text();
        answer(menu);
    });
    timer.start(20);
    command();
    return texts;
}

void chooseMenuEntry(QMenu* menu, int index)
{
    for (int i = 0; i <= index; ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
}
