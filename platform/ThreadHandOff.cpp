#include "platform/ThreadHandOff.h"

#include <QRunnable>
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

// A task of the pool that takes over what its starter did before it reads anything of its own:
// the pool reads the task only in its own (uninstrumented) code before it runs it.
class HandedOverTask : public QRunnable
{
public:
    explicit HandedOverTask(std::function<void()> task)
        : task(std::move(task))
    {
    }

    void run() override
    {
        takeOver(this);
        task();
    }

private:
    std::function<void()> task;
};

} // namespace

void startOnPool(QThreadPool& pool, std::function<void()> task)
{
    auto* runnable = new HandedOverTask(std::move(task));
    handOver(runnable);
    pool.start(runnable);
}

bool tryStartOnPool(QThreadPool& pool, std::function<void()> task)
{
    auto runnable = std::make_unique<HandedOverTask>(std::move(task));
    handOver(runnable.get());
    if (!pool.tryStart(runnable.get()))
        return false;
    runnable.release();
    return true;
}
