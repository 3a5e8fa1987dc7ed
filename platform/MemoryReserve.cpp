#include "platform/MemoryReserve.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <exception>
#include <new>

#include <sys/mman.h>

namespace {

// Parts of a few megabytes: above the size glibc maps on its own when its heaps cannot grow,
// so a part let go is address space any allocation can take, and enough of them for the
// threads of a command that each run out once.
constexpr std::size_t partBytes = std::size_t(4) << 20;
constexpr std::size_t partCount = 8;

std::array<std::atomic<void*>, partCount> parts{};

bool letOnePartGo()
{
    for (std::atomic<void*>& part : parts) {
        if (void* block = part.exchange(nullptr)) {
            munmap(block, partBytes);
            return true;
        }
    }
    return false;
}

void memoryRanOut()
{
    const bool unwinding = std::uncaught_exceptions() > 0;
    if (letOnePartGo() && unwinding)
        return;
    throw std::bad_alloc();
}

} // namespace

void armMemoryReserve()
{
    std::set_new_handler(memoryRanOut);
    for (std::atomic<void*>& part : parts) {
        if (part.load())
            continue;
        // Address space only: the pages are never touched.
        void* block =
            mmap(nullptr, partBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (block == MAP_FAILED)
            return;
        void* none = nullptr;
        if (!part.compare_exchange_strong(none, block))
            munmap(block, partBytes);
    }
}

int memoryReserveParts()
{
    int held = 0;
    for (const std::atomic<void*>& part : parts)
        held += part.load() != nullptr;
    return held;
}
