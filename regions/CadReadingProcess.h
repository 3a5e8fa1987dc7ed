#pragma once

#include <QString>

#include <functional>
#include <vector>

class TopoDS_Shape;

// Reads a CAD file in the companion program, which hands the shapes back in a binary shape file
// of its own making: OpenCASCADE's readers can crash, overflow the stack or loop on a damaged file, and
// none of that may reach the program.
class CadReadingProcess
{
public:
    enum class Format { Brep, Iges, Step };

    CadReadingProcess(Format format, const QString& path);

    // Runs the companion until it ends, until cancelled (asked about every 50 ms) says to stop
    // it, or, when limitMs is not negative, until it has run that long. True when the companion
    // read the file; shapes then holds what it gave, maybe nothing. False, with the reason in
    // failure() as a sentence for the user, when it failed, crashed, was stopped or ran too long.
    bool run(const std::function<bool()>& cancelled, std::vector<TopoDS_Shape>& shapes, int limitMs = -1);
    const QString& failure() const { return reason; }

    // Without a window nobody can cancel: a reading then gives up after this long.
    static int unattendedLimitMs;
    // With one, a reading is stopped after this long, with an error box, however long the
    // user waits.
    static int attendedLimitMs;

private:
    bool fail(const QString& text);

    Format format;
    QString path;
    QString reason;
};

// The program's read: under a progress dialog whose Cancel stops the companion when the main
// window is up, within the attended limit, else within the unattended limit. A file that is no
// regular file (a FIFO, a device) is refused at once. On failure, failure holds the reason.
bool readCadShapesApart(CadReadingProcess::Format format, const QString& path, std::vector<TopoDS_Shape>& shapes,
                        QString& failure);
// The same under a caller's own progress, asked every 50 ms whether to stop; the limits hold as well.
bool readCadShapesApart(CadReadingProcess::Format format, const QString& path, std::vector<TopoDS_Shape>& shapes,
                        const std::function<bool()>& cancelled, QString& failure);
