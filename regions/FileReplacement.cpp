#include "regions/FileReplacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// What a save puts between the target's name and the six letters of its temporary file, so
// that the leftovers of a save that was killed are known for what they are.
const QString temporaryMark = QStringLiteral(".karvello-save-");
const int temporaryLetters = 6;
// What the earlier file of a save of several files is kept by while they are put in place.
const QString earlierMark = QStringLiteral(".earlier");

// A lock that a save holds on its files while it writes and commits them: the lock ends with
// the process, so an unlocked temporary file is one whose save is gone.
int lockedDescriptor(const QString& path)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void unlock(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Whether the name is that of a temporary file a save of the target makes, or of the earlier
// file it keeps beside it.
bool isTemporaryOf(const QString& targetName, QString name)
{
    if (!name.startsWith(targetName + temporaryMark))
        return false;
    name.remove(0, targetName.size() + temporaryMark.size());
    if (name.endsWith(earlierMark))
        name.chop(earlierMark.size());
    return name.size() == temporaryLetters
        && std::all_of(name.begin(), name.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; });
}

// Removes what saves of the target that were killed left beside it: this user's temporary files
// of that target that no running save holds.
void removeLeftovers(const QString& target)
{
    const QFileInfo info(target);
    const QDir folder = info.absoluteDir();
    // Every file is looked at: a wildcard of the target's name would take its brackets and stars
    // for patterns.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        struct stat status;
        if (!isTemporaryOf(info.fileName(), name) || ::lstat(encoded(path).constData(), &status) != 0
            || !S_ISREG(status.st_mode) || status.st_uid != ::getuid())
            continue;
        int lock = lockedDescriptor(path);
        if (lock < 0)
            continue;
        ::unlink(encoded(path).constData());
        unlock(lock);
    }
}

// A name beside the target that no file has yet, made as an empty file and locked; empty when
// none can be.
QString createBeside(const QString& target, mode_t mode, int& lock)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = target + temporaryMark;
        for (int k = 0; k < temporaryLetters; ++k)
            name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
        const int fd = ::open(encoded(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            lock = fd;
            return name;
        }
        if (errno != EEXIST)
            break;
    }
    return {};
}

// Whether the file's bytes have reached the disk, so that a rename never puts an empty file in
// place of a full one after a crash of the system.
bool flushedToDisk(const QString& path)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool flushed = ::fsync(fd) == 0;
    return ::close(fd) == 0 && flushed;
}

// The rename itself is on the disk once the folder is.
void flushFolder(const QString& path)
{
    const int fd = ::open(encoded(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool renamed(const QString& from, const QString& to)
{
    return std::rename(encoded(from).constData(), encoded(to).constData()) == 0;
}

} // namespace

QString replacedPath(const QString& path)
{
    const QFileInfo info(path);
    return info.isSymLink() && !info.canonicalFilePath().isEmpty() ? info.canonicalFilePath() : path;
}

FileReplacement::FileReplacement(const QString& target) : target(replacedPath(target)) {}

FileReplacement::~FileReplacement()
{
    if (pending)
        ::unlink(writtenName().constData());
    unlock(lock);
}

bool FileReplacement::create()
{
    struct stat earlier;
    const bool exists = ::stat(encoded(target).constData(), &earlier) == 0;
    if (exists && S_ISDIR(earlier.st_mode))
        return false;
    if (exists && !S_ISREG(earlier.st_mode)) {
        direct = true;
        written = target;
        return true;
    }
    removeLeftovers(target);
    // A new file gets the permissions any new file gets (0666 less the umask).
    written = createBeside(target, 0666, lock);
    if (written.isEmpty())
        return false;
    pending = true;
    if (exists)
        ::chmod(writtenName().constData(), earlier.st_mode & 07777);
    return true;
}

QByteArray FileReplacement::writtenName() const
{
    return encoded(written);
}

bool FileReplacement::commit()
{
    return commitTogether({this});
}

void FileReplacement::abandon(std::initializer_list<FileReplacement*> files)
{
    for (FileReplacement* file : files) {
        file->pending = false;
        unlock(file->lock);
    }
}

bool FileReplacement::commitTogether(std::initializer_list<FileReplacement*> files, const SaveStop& stop)
{
    for (const FileReplacement* file : files)
        if (!file->direct && (!file->pending || !flushedToDisk(file->written)))
            return false;
    // The earlier file of each but the last, kept by a second name until all are in place.
    struct Committed
    {
        FileReplacement* file;
        bool hadEarlier;
        QString earlier;
        int earlierLock;
    };
    std::vector<Committed> done;
    const auto last = files.end() - 1;
    for (auto at = files.begin(); at != files.end(); ++at) {
        FileReplacement* file = *at;
        if (file->direct)
            continue;
        QString earlier;
        int earlierLock = -1;
        const bool hadEarlier = QFileInfo::exists(file->target);
        if (at != last && hadEarlier) {
            earlier = file->written + earlierMark;
            ::unlink(encoded(earlier).constData());
            earlierLock = lockedDescriptor(file->target);
            if (::link(encoded(file->target).constData(), encoded(earlier).constData()) != 0) {
                earlier.clear();
                unlock(earlierLock);
            }
        }
        if (!renamed(file->written, file->target)) {
            for (auto back = done.rbegin(); back != done.rend(); ++back) {
                if (!back->earlier.isEmpty())
                    renamed(back->earlier, back->file->target);
                else if (!back->hadEarlier)
                    ::unlink(encoded(back->file->target).constData());
            }
            if (!earlier.isEmpty())
                ::unlink(encoded(earlier).constData());
            unlock(earlierLock);
            for (Committed& back : done)
                unlock(back.earlierLock);
            return false;
        }
        file->pending = false;
        done.push_back({file, hadEarlier, earlier, earlierLock});
        if (stop && stop()) {
            for (Committed& committed : done)
                unlock(committed.earlierLock);
            abandon(files);
            return false;
        }
    }
    for (Committed& committed : done) {
        if (!committed.earlier.isEmpty())
            ::unlink(encoded(committed.earlier).constData());
        unlock(committed.earlierLock);
        unlock(committed.file->lock);
        flushFolder(committed.file->target);
    }
    return true;
}

QString unableToWrite(const QString& path)
{
    return "Unable to write file: " + path;
}
