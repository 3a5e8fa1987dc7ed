#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <initializer_list>

// A test's stand-in for a program killed in the middle of a save: asked after each step that
// changes the files on the disk, a true answer ends the save there without putting back what it
// changed, as a killed program would.
using SaveStop = std::function<bool()>;

// A save that never damages the file it replaces: the writer writes a temporary file in the
// target's folder, and only a commit after the write and the close succeeded renames it over
// the target. A replacement that is not committed removes its temporary file, so a save that
// fails leaves the earlier file byte for byte as it was, and no file where there was none.
// A target that exists but is no regular file (a device) is written directly: there is no file
// to keep, and a rename would put a plain file in the device's place.
// The temporary file is named after the target, ".karvello-save-" and six letters, and is locked
// while its save runs; a save that is killed leaves it, and the next save of the same target
// removes every such file that no running save holds.
class FileReplacement
{
public:
    explicit FileReplacement(const QString& target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Makes the empty temporary file, with the permissions of the file it replaces; false when
    // the folder takes no new file or the target is a folder.
    bool create();
    // The file the writer writes, for Qt calls and, encoded, for C and OpenCASCADE calls.
    const QString& writtenPath() const { return written; }
    QByteArray writtenName() const;
    // Flushes the written file to the disk and renames it over the target; false, with the
    // target as it was, when that fails.
    bool commit();
    // Commits the files in the order given, so that a reader who finds the last one in place
    // finds the others of the same save beside it. When one cannot be put in place, those before
    // it get their earlier files back (or are removed, where there was none) and it is false.
    // A stop, asked after each file is put in place, ends the commit there with false.
    static bool commitTogether(std::initializer_list<FileReplacement*> files, const SaveStop& stop = {});

private:
    // Leaves the files as they are, as a killed program would.
    static void abandon(std::initializer_list<FileReplacement*> files);

    QString target;
    QString written;
    bool direct = false;
    bool pending = false;
    // The descriptor that holds the written file's lock, or -1.
    int lock = -1;
};

// The file a save of the path replaces: the file a link names, else the path itself.
QString replacedPath(const QString& path);

// The one message of a save that cannot be made.
QString unableToWrite(const QString& path);
