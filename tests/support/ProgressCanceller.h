#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

// Presses Cancel on the application's modal progress dialog once it has been shown for afterMs,
// from inside the command's event loop, noting the dialog's label and modality.
class ProgressCanceller
{
public:
    explicit ProgressCanceller(int afterMs = 0);
    ProgressCanceller(const ProgressCanceller&) = delete;
    ProgressCanceller& operator=(const ProgressCanceller&) = delete;

    QString label;
    Qt::WindowModality modality = Qt::NonModal;

private:
    QTimer timer;
    QElapsedTimer shown;
};
