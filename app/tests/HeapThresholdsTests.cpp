#include "app/HeapThresholds.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>

// A block of the size the software rasteriser takes at each frame comes from the heap, not
// from fresh pages of its own.
TEST(HeapThresholds, KeepFrameSizedBlocksInTheHeap)
{
    setHeapThresholds();
    const size_t mapped = mallinfo2().hblks;
    void* block = std::malloc(24 << 20);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(mallinfo2().hblks, mapped);
    std::free(block);
}

// The program's threads and window start, and a mesh is read into the window, within an address
// space of some 560 MB for the libraries and the view and 120 MB for each core's heap arena and
// threads, as on a machine that limits each user's (ulimit -v). With the C library's eight
// arenas a core, the threads of an eight-core machine find no room to start within 1.4 GB.
TEST(HeapThresholds, TheWindowStartsAndReadsAMeshWithinAnAddressSpaceOfAFewHundredMegabytesACore)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's shadow memory leaves no room for an address-space limit";
#endif
    const qint64 limit = (560 + 120 * qint64(std::max(1u, std::thread::hardware_concurrency()))) << 20;
    QProcess program;
    program.start("prlimit", {"--as=" + QString::number(limit), QCoreApplication::applicationFilePath(),
                              "--gtest_filter=FileCommand.StlImportShowsTheSolidsInTreeViewAndTitle"});
    ASSERT_TRUE(program.waitForFinished(60000)) << "the program did not end";
    const QByteArray output = program.readAllStandardOutput() + program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.right(2000).toStdString();
    EXPECT_EQ(program.exitCode(), 0) << output.right(2000).toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.right(2000).toStdString();
}
#endif
