#include "platform/ThreadHandOff.h"

#include <QThreadPool>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

void handOver([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#endif
}

void takeOver([[maybe_unused]] const void* token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#endif
}

namespace {

// Every start hands over with this one token: a task takes over at least what its starter did.
const char poolStart = 0;

} // namespace

void startOnPool(QThreadPool& pool, std::function<void()> task)
{
    handOver(&poolStart);
    pool.start([task = std::move(task)] {
        takeOver(&poolStart);
        task();
    });
}
