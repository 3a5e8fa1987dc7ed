/*
 * Turns reported fractions of work into a modal dialog's bar, and its Cancel button into a flag
 * that stays set. Reports through advance, Show and the cancelAsked poll meet in update, which may
 * drop them, else moves the bar and pumps events.
 */
#include "regions/CadProgress.h"

#include "app/MainWindowAccess.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QThread>

#include <algorithm>

namespace {

constexpr int steps = 1000;
// Pumping events more often than this would slow the work it shows.
constexpr qint64 updateMilliseconds = 100;

} // namespace

CadProgress::CadProgress(const QString& label)
    : dialog(new QProgressDialog(label, "Cancel", 0, steps, mainWindowWidget()))
{
    dialog->setWindowTitle("Karvello");
    dialog->setWindowModality(Qt::ApplicationModal);
    // Reaching the end must not reset the cancel flag before it is read.
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    dialog->setMinimumDuration(0);
    dialog->setValue(0);
    dialog->show();
    pumpEvents();
    sinceUpdate.start();
}

CadProgress::~CadProgress()
{
    finish();
}

bool CadProgress::advance(double fraction)
{
    update(fraction, false);
    return !cancelled();
}

std::function<bool()> CadProgress::cancelAsked()
{
    // The function holds this object by pointer, so it must not outlive it.
    return [this] {
        update(shown, false);
        return cancelled();
    };
}

void CadProgress::setLabel(const QString& text)
{
    if (dialog)
        dialog->setLabelText(text);
}

void CadProgress::finish()
{
    if (!dialog)
        return;
    dialog->close();
    delete dialog;
    // Null makes the destructor's second call harmless and later updates return early.
    dialog = nullptr;
}

void CadProgress::Show(const Message_ProgressScope&, const Standard_Boolean force)
{
    update(GetPosition(), force);
}

void CadProgress::update(double fraction, bool force)
{
    // Worker threads turn back here, before the unlocked timer and fraction.
    if (!dialog || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    if (!force && sinceUpdate.elapsed() < updateMilliseconds)
        return;
    sinceUpdate.restart();
    shown = fraction;
    // 0.4567 gives 456; a fraction above 1 stays at 1000.
    dialog->setValue(std::clamp(int(fraction * steps), 0, steps));
    pumpEvents();
}

void CadProgress::pumpEvents()
{
    QCoreApplication::processEvents();
    if (dialog->wasCanceled())
        cancelFlag = true;
}
