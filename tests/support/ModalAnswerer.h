#pragma once

#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <functional>

class QFileDialog;

// Answers the next modal dialog a command opens, from inside the command's own event loop:
// a timer waits for QApplication::activeModalWidget() and hands it to the given answer.
// Progress dialogs are passed over.
class ModalAnswerer : public QObject
{
    Q_OBJECT
public:
    using Answer = std::function<void(QWidget*)>;

    // Arms the answerer; the answer runs once on the first modal widget that appears within timeoutMs
    // (progress dialogs are passed over).
    explicit ModalAnswerer(Answer answer, int timeoutMs = 10000);
    ~ModalAnswerer() override;

    bool answered() const { return done; }
    // Window title and text of the message box that was answered, if it was one.
    QString title;
    QString text;

    // Ready-made answers.
    static Answer pressButton(QMessageBox::StandardButton button);
    static Answer chooseFile(const QString& path);
    static Answer pickColor(const QColor& color);
    static Answer cancelDialog();

private:
    void poll();

    Answer answer;
    QTimer timer;
    int remainingMs;
    bool done = false;
};
