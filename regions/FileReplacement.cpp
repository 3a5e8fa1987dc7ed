#include "regions/FileReplacement.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// A name beside the target that no file has yet, made as an empty file; empty when none can be.
QString createBeside(const QString& target, mode_t mode)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = target + '.';
        for (int k = 0; k < 6; ++k)
            name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
        const int fd = ::open(encoded(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::close(fd);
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

FileReplacement::FileReplacement(const QString& target)
    : target(target)
{
    // A save through a link replaces the file it links to, and keeps the link.
    const QFileInfo info(target);
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        this->target = info.canonicalFilePath();
}

FileReplacement::~FileReplacement()
{
    if (pending)
        ::unlink(writtenName().constData());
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
    // A new file gets the permissions any new file gets (0666 less the umask).
    written = createBeside(target, 0666);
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

bool FileReplacement::commitTogether(std::initializer_list<FileReplacement*> files)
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
    };
    std::vector<Committed> done;
    const auto last = files.end() - 1;
    for (auto at = files.begin(); at != files.end(); ++at) {
        FileReplacement* file = *at;
        if (file->direct)
            continue;
        QString earlier;
        const bool hadEarlier = QFileInfo::exists(file->target);
        if (at != last && hadEarlier) {
            earlier = file->written + ".earlier";
            ::unlink(encoded(earlier).constData());
            if (::link(encoded(file->target).constData(), encoded(earlier).constData()) != 0)
                earlier.clear();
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
            return false;
        }
        file->pending = false;
        done.push_back({file, hadEarlier, earlier});
    }
    for (const Committed& committed : done) {
        if (!committed.earlier.isEmpty())
            ::unlink(encoded(committed.earlier).constData());
        flushFolder(committed.file->target);
    }
    return true;
}

QString unableToWrite(const QString& path)
{
    return "Unable to write file: " + path;
}
