#include "platform/WorkerThreads.h"

#include "platform/StoppableCall.h"
#include "platform/ThreadHandOff.h"

// Before Qt's headers, whose emit macro TBB's use as a name.
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// Holds the tasks that arrive until the expected number has, or until the time is up for those
// whose thread never comes.
class Gathering
{
public:
    explicit Gathering(int expected)
        : expected(expected)
    {
    }

    void arriveAndWait(std::chrono::steady_clock::duration longest)
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++arrived;
        all.notify_all();
        all.wait_for(lock, longest, [this] { return arrived >= expected; });
    }

    void waitForAll(std::chrono::steady_clock::duration longest)
    {
        std::unique_lock<std::mutex> lock(mutex);
        all.wait_for(lock, longest, [this] { return arrived >= expected; });
    }

    // Lets every task go, also those still to arrive.
    void release()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        expected = 0;
        all.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable all;
    int expected;
    int arrived = 0;
};

// Each task holds its thread until all have one: the pool then makes a thread for each.
void startPoolThreads(QThreadPool& pool)
{
    pool.setExpiryTimeout(-1);
    const auto gathering = std::make_shared<Gathering>(pool.maxThreadCount());
    for (int i = 0; i < pool.maxThreadCount(); ++i)
        startOnPool(pool, [gathering] { gathering->arriveAndWait(std::chrono::hours(1)); });
    // QThreadPool::start made each thread on the way.
    gathering->release();
}

// TBB starts its workers when work comes, two by the thread that brings it and the rest by the
// workers themselves, and keeps them while anything of it lives: tasks that each wait for all
// make every worker start, and the arena, held to the end, keeps them. A worker on its way back
// from an arena it left is not counted as there, so a busy TBB now and then starts one more
// than run at once: twice as many are started, and a spare asleep is woken in its place.
void startTbbWorkers()
{
    const int workers = 2 * tbb::info::default_concurrency() - 1;
    const tbb::global_control room(tbb::global_control::max_allowed_parallelism, size_t(workers) + 1);
    static tbb::task_arena arena(workers, 0);
    const auto gathering = std::make_shared<Gathering>(workers);
    for (int i = 0; i < workers; ++i)
        arena.enqueue([gathering] { gathering->arriveAndWait(std::chrono::seconds(10)); });
    // As many run at once again as TBB chooses by itself, once the spares are there.
    gathering->waitForAll(std::chrono::seconds(10));
}

} // namespace

void startWorkerThreads()
{
    startPoolThreads(*QThreadPool::globalInstance());
    startPoolThreads(stoppableCallThreads());
    startTbbWorkers();
}
