#include "platform/MemoryReserve.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <new>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

char* volatile scratch = nullptr;

// Allocates in its destructor, as VTK's smart pointers do when they let go of an object.
struct AllocatesWhenDestroyed
{
    ~AllocatesWhenDestroyed()
    {
        scratch = new char[1 << 20];
        delete[] scratch;
    }
};

// Runs the work in a child process whose address space may grow by the bytes; its exit status,
// or 128 plus the signal that ended it.
int inChildWithRoom(rlim_t room, void (*work)())
{
    const pid_t child = fork();
    if (child == 0) {
        const rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlimit limit = {rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + room, RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &limit);
        work();
        _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Takes memory a megabyte at a time until there is none, with an object on the stack that
// allocates as the exception unwinds it; twice, the reserve armed again after each.
void runOutTwice()
{
    armMemoryReserve();
    const int full = memoryReserveParts();
    if (full == 0)
        _exit(2);
    for (int round = 0; round < 2; ++round) {
        {
            std::vector<std::unique_ptr<char[]>> taken;
            taken.reserve(1 << 16);
            try {
                const AllocatesWhenDestroyed unwound;
                for (;;)
                    taken.emplace_back(new char[1 << 20]);
            } catch (const std::bad_alloc&) {
                if (memoryReserveParts() >= full)
                    _exit(3);
            }
        }
        armMemoryReserve();
        if (memoryReserveParts() != full)
            _exit(4);
    }
}

} // namespace

TEST(MemoryReserve, DestructorsThatAllocateWhileMemoryRanOutFindMemory)
{
    // Without the reserve the destructor's allocation throws again, and the program ends.
    EXPECT_EQ(inChildWithRoom(rlim_t(96) << 20, runOutTwice), 0);
}
