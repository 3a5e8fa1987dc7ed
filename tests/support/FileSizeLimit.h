#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

#include <sys/resource.h>

// A full disk for the tests, which run as root (no folder refuses root a file): while it lives,
// no file of this process grows past the limit, and a write past it fails as on a full disk
// instead of ending the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Runs the write in a child process that the system kills as soon as a file grows past the
    // limit, so the write is cut off in the middle; true when the child was killed so.
    static bool killedWhileWriting(rlim_t bytes, const std::function<void()>& write);

private:
    rlimit saved;
    void (*savedHandler)(int);
};

// The whole content of a file, and the names of a folder's files.
QByteArray fileBytes(const QString& path);
QStringList folderFiles(const QString& folder);
