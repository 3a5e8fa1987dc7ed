#pragma once

#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressRange.hxx>
#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <functional>

class QProgressDialog;

// The application-modal progress dialog of a long CAD read, write or modelling command, with a
// Cancel button. OpenCASCADE's algorithms report into it through `range()`; the program's own
// loops through `advance`. Only the GUI thread touches the dialog: steps reported from the
// mesher's worker threads move the bar when the GUI thread reports next.
class CadProgress : public Message_ProgressIndicator
{
public:
    explicit CadProgress(const QString& label);
    ~CadProgress() override;
    CadProgress(const CadProgress&) = delete;
    CadProgress& operator=(const CadProgress&) = delete;

    // The whole range of the dialog, for one OpenCASCADE call (or split by a Message_ProgressScope).
    Message_ProgressRange range() { return Start(); }
    // Shows a fraction from 0 to 1 of the work done; false once the user cancelled.
    bool advance(double fraction);
    bool cancelled() const { return cancelFlag.load(); }
    // For a ThreadStop of the GUI thread (platform/ThreadStop.h): asked while a stoppable call
    // runs, it keeps the dialog answering, its bar where it was, and says whether the user
    // cancelled.
    std::function<bool()> cancelAsked();
    void setLabel(const QString& text);
    // Closes the dialog, so that a message box can follow.
    void finish();

protected:
    Standard_Boolean UserBreak() override { return cancelFlag.load(); }
    void Show(const Message_ProgressScope& scope, const Standard_Boolean force) override;

private:
    void update(double fraction, bool force);
    // Processes pending events, Cancel among them.
    void pumpEvents();

    QProgressDialog* dialog = nullptr;
    QElapsedTimer sinceUpdate;
    double shown = 0.0;
    std::atomic<bool> cancelFlag{false};
};
