#include "support/ThreadStartFailure.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <pthread.h>

namespace {

std::atomic<bool> failing{false};
std::atomic<int> refusedStarts{0};

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) noexcept
{
    if (failing.load()) {
        refusedStarts.fetch_add(1);
        return EAGAIN;
    }
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto create = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    return create(thread, attributes, start, argument);
}

ThreadStartFailure::ThreadStartFailure()
{
    refusedStarts = 0;
    failing = true;
}

ThreadStartFailure::~ThreadStartFailure()
{
    failing = false;
}

int ThreadStartFailure::refused() const
{
    return refusedStarts.load();
}
