#include "support/AllocationFailure.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();
std::atomic<std::size_t> smallestRefused{unlimited};
std::atomic<int> servedBeforeRefusing{0};
std::atomic<bool> refused{false};
thread_local bool spared = false;
std::atomic<std::size_t> smallestCounted{unlimited};
std::atomic<int> counted{0};

} // namespace

void* operator new(std::size_t size)
{
    if (size >= smallestCounted.load(std::memory_order_relaxed))
        counted.fetch_add(1);
    if (size >= smallestRefused.load(std::memory_order_relaxed) && !spared && servedBeforeRefusing.fetch_sub(1) == 0) {
        smallestRefused = unlimited;
        refused = true;
        throw std::bad_alloc();
    }
    for (;;) {
        if (void* block = std::malloc(size ? size : 1))
            return block;
        const std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete[](void* block) noexcept
{
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

AllocationFailure::AllocationFailure(std::size_t bytes, int servedFirst, Threads refusedThreads)
{
    refused = false;
    spared = refusedThreads == otherThreads;
    servedBeforeRefusing = servedFirst;
    smallestRefused = bytes;
}

AllocationFailure::~AllocationFailure()
{
    smallestRefused = unlimited;
    spared = false;
}

bool AllocationFailure::struck() const
{
    return refused;
}

int AllocationFailure::requests(std::size_t bytes, const std::function<void()>& work)
{
    counted = 0;
    smallestCounted = bytes;
    work();
    smallestCounted = unlimited;
    return counted;
}
