#include "MeshFileFixtures.h"

#include "regions/FileReplacement.h"
#include "regions/ObjFiles.h"
#include "regions/OffFiles.h"
#include "regions/PlyFiles.h"
#include "regions/PointCloudFiles.h"
#include "regions/RegionFiles.h"
#include "regions/StlFiles.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Writer = bool (*)(const QString&, const std::vector<Region*>&, const ReportSink&);

bool writeBinaryStl(const QString& path, const std::vector<Region*>& regions, const ReportSink& report)
{
    return writeStlFile(path, true, false, regions, report);
}

bool writeAsciiStl(const QString& path, const std::vector<Region*>& regions, const ReportSink& report)
{
    return writeStlFile(path, false, true, regions, report);
}

const struct
{
    const char* name;
    Writer write;
} formats[] = {
    {"binary.stl", writeBinaryStl}, {"ascii.stl", writeAsciiStl}, {"mesh.obj", writeObjFile},
    {"mesh.off", writeOffFile},     {"mesh.ply", writePlyFile},    {"cloud.asc", writeAscFile},
    {"cloud.xyz", writeXyzFile},    {"cloud.pc", writeTovalinePcFile},
};

// A grid of 40 x 40 points in triangles: some tens of kilobytes in every format.
Region* largeRegion()
{
    const int n = 40;
    std::vector<Point> points;
    std::vector<Face> faces;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            points.push_back({float(i) / 7.0f, float(j) / 3.0f, float(i * j) / 11.0f});
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            const int a = j * n + i;
            faces.push_back({a, a + 1, a + n + 1});
            faces.push_back({a, a + n + 1, a + n});
        }
    return makeTestRegion(points, faces);
}

// What a file of an earlier save holds: any bytes do, as long as they must come back unchanged.
const std::string earlier = "the earlier file, which a failed save must leave as it is\n";
const rlim_t fullDisk = 4096;

class SaveFailure : public ::testing::Test
{
protected:
    void SetUp() override { mesh.regions.push_back(largeRegion()); }

    FileFolder folder;
    RegionList mesh;
};

} // namespace

// On a full disk the write fails part-way: the earlier file keeps every byte, no other file is
// left beside it, and the failure is told.
TEST_F(SaveFailure, FullDiskLeavesTheEarlierFileAndTellsIt)
{
    for (const auto& format : formats) {
        SCOPED_TRACE(format.name);
        const QString path = folder.write(format.name, earlier);
        ReaderSink sink;
        bool written = true;
        {
            FileSizeLimit limit(fullDisk);
            written = format.write(path, mesh.regions, sink.report());
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(sink.errors, QStringList("Unable to write file: " + path));
        EXPECT_EQ(folder.read(path), earlier);
        EXPECT_EQ(folderFiles(folder.folder.path()), QStringList(format.name));
        QFile::remove(path);
    }
}

// A save to a new file that fails leaves no file, not even an empty one.
TEST_F(SaveFailure, FailedSaveOfANewFileLeavesNoFile)
{
    for (const auto& format : formats) {
        SCOPED_TRACE(format.name);
        ReaderSink sink;
        bool written = true;
        {
            FileSizeLimit limit(fullDisk);
            written = format.write(folder.path(format.name), mesh.regions, sink.report());
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(sink.errors.size(), 1);
        EXPECT_TRUE(folderFiles(folder.folder.path()).isEmpty());
    }
}

// A program killed in the middle of a save leaves the earlier file as it was; the same save
// then goes through and replaces it.
TEST_F(SaveFailure, KilledSaveLeavesTheEarlierFile)
{
    for (const auto& format : formats) {
        SCOPED_TRACE(format.name);
        const QString path = folder.write(format.name, earlier);
        EXPECT_TRUE(FileSizeLimit::killedWhileWriting(fullDisk, [&] {
            format.write(path, mesh.regions, [](const QString&) {});
        }));
        EXPECT_EQ(folder.read(path), earlier);

        EXPECT_EQ(folderFiles(folder.folder.path()).size(), 2);

        ReaderSink sink;
        EXPECT_TRUE(format.write(path, mesh.regions, sink.report()));
        EXPECT_TRUE(sink.errors.isEmpty());
        EXPECT_GT(QFileInfo(path).size(), qint64(fullDisk));
        // The killed save's temporary file went with the next save of the file.
        EXPECT_EQ(folderFiles(folder.folder.path()), QStringList(format.name));
        QFile::remove(path);
    }
}

// A save clears only the leftovers of saves of its own target: files named otherwise, those of
// other targets and the temporary file of a save that still runs stay.
TEST_F(SaveFailure, SaveClearsOnlyItsOwnTargetsLeftovers)
{
    // A name with the characters of wildcards is taken as it is.
    for (const QString target : {"model.stl", "model [1]*?.stl"}) {
        SCOPED_TRACE(qPrintable(target));
        QTemporaryDir dir;
        auto write = [&dir](const QString& name) {
            QFile file(dir.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write(earlier.data(), qint64(earlier.size())) > 0;
        };
        const QString path = dir.filePath(target);
        ASSERT_TRUE(write(target));
        const QString save = target + ".karvello-save-";
        const QStringList leftovers = {save + "a1B2c3", save + "Zz9Yy8.earlier"};
        const QStringList kept = {
            target + ".backup", save + "abc", save + "abcdefg", save + "abc-ef", "other.stl.karvello-save-a1B2c3",
            save + "a1B2c3.old"};
        for (const QString& name : leftovers + kept)
            ASSERT_TRUE(write(name));
        // A save of the same file that runs meanwhile holds its temporary file.
        FileReplacement running(path);
        ASSERT_TRUE(running.create());
        const QString runningName = QFileInfo(running.writtenPath()).fileName();
        EXPECT_TRUE(runningName.startsWith(save)) << qPrintable(runningName);

        ReaderSink sink;
        ASSERT_TRUE(writeBinaryStl(path, mesh.regions, sink.report()));
        QStringList expected = kept + QStringList({target, runningName});
        expected.sort();
        EXPECT_EQ(folderFiles(dir.path()), expected);
    }
}

// A replacement keeps what the file it replaces was: its permissions, the link through which it
// was saved, and a device, which is written rather than replaced.
TEST_F(SaveFailure, ReplacementKeepsPermissionsLinksAndDevices)
{
    const QString target = folder.write("kept.stl", earlier);
    ASSERT_EQ(chmod(QFile::encodeName(target).constData(), 0640), 0);
    const QString link = folder.path("link.stl");
    ASSERT_TRUE(QFile::link(target, link));
    ReaderSink sink;
    ASSERT_TRUE(writeBinaryStl(link, mesh.regions, sink.report()));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_NE(folder.read(target), earlier);
    struct stat written;
    ASSERT_EQ(stat(QFile::encodeName(target).constData(), &written), 0);
    EXPECT_EQ(written.st_mode & 07777, 0640u);
    EXPECT_EQ(folderFiles(folder.folder.path()), QStringList({"kept.stl", "link.stl"}));

    ASSERT_TRUE(writeBinaryStl("/dev/null", mesh.regions, sink.report()));
    struct stat device;
    ASSERT_EQ(stat("/dev/null", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
    EXPECT_FALSE(writeBinaryStl("/dev/full", mesh.regions, sink.report()));
    EXPECT_EQ(sink.errors, QStringList("Unable to write file: /dev/full"));
}

// Files saved together are put in place together: when the last cannot be, the first gets its
// earlier content back, or goes where there was none.
TEST_F(SaveFailure, FilesCommittedTogetherGoBackTogether)
{
    for (const bool firstExisted : {true, false}) {
        SCOPED_TRACE(firstExisted ? "over an earlier file" : "a new file");
        QTemporaryDir dir;
        const QString first = dir.filePath("model.brep");
        QFile earlierFile(first);
        if (firstExisted && earlierFile.open(QIODevice::WriteOnly))
            earlierFile.write(earlier.data(), qint64(earlier.size()));
        earlierFile.close();
        {
            FileReplacement a(first), b(dir.filePath("model.kvj"));
            ASSERT_TRUE(a.create());
            ASSERT_TRUE(b.create());
            for (FileReplacement* file : {&a, &b}) {
                std::ofstream out(file->writtenName().constData(), std::ios::binary);
                out << "new content\n";
            }
            // A folder that took the second file's place meanwhile takes no file.
            ASSERT_TRUE(QDir(dir.path()).mkpath("model.kvj/inside"));
            EXPECT_FALSE(FileReplacement::commitTogether({&a, &b}));
            if (firstExisted)
                EXPECT_EQ(folder.read(first), earlier);
            else
                EXPECT_FALSE(QFile::exists(first));
        }
        // Only the folder is left beside the earlier file: the new files are gone.
        EXPECT_EQ(folderFiles(dir.path()), firstExisted ? QStringList("model.brep") : QStringList());
    }
}

// A file that opens is read whether or not it can be mapped: a file of the kernel's cannot be.
// One that cannot be held in memory either is told as such, not as a file that cannot be opened.
TEST_F(SaveFailure, FileThatCannotBeMappedIsReadOrToldAsOutOfMemory)
{
    FileBytes kernelFile;
    ASSERT_TRUE(kernelFile.open("/sys/kernel/mm/transparent_hugepage/enabled"));
    EXPECT_NE(kernelFile.text().find("never"), std::string_view::npos);

    // A sparse file of a gigabyte, which an address space of a quarter of that more cannot hold.
    const QString large = folder.path("large.stl");
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(qint64(1) << 30));
    file.close();
    const pid_t child = fork();
    if (child == 0) {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t used = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
        const rlimit limit = {used + (rlim_t(1) << 28), RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &limit);
        QStringList errors;
        std::vector<Region*> regions;
        const bool read = readStlFile(large, regions, [&errors](const QString& text) { errors << text; });
        _exit(!read && errors == QStringList("Out of memory") ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader did not say Out of memory";
}
