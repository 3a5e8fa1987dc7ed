#include "support/ProgressCanceller.h"

#include <QApplication>
#include <QProgressDialog>

ProgressCanceller::ProgressCanceller(int afterMs)
{
    QObject::connect(&timer, &QTimer::timeout, [this, afterMs] {
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (!progress)
            return;
        label = progress->labelText();
        modality = progress->windowModality();
        if (!shown.isValid())
            shown.start();
        if (shown.elapsed() >= afterMs)
            progress->cancel();
    });
    timer.start(0);
}
