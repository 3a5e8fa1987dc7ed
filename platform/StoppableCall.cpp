#include "platform/StoppableCall.h"

#include "platform/ThreadHandOff.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace {

// What the call's thread tells its caller, and the caller the call's thread.
struct Ending
{
    std::mutex mutex;
    std::condition_variable ended;
    // The call was begun, by a thread of the pool or by the caller.
    bool taken = false;
    bool done = false;
    // The caller went on without the call: one not begun by then is not made.
    bool left = false;
    std::exception_ptr thrown;
};

QThreadPool* pool = nullptr;
// What each call did, handed over at its end to the end of the threads.
char callsDone = 0;
// The calls the pool's threads are making now, also those left running.
std::atomic<int> callsRunning{0};

// Registered last, so exit calls it first, before the ends of the libraries registered as they
// were loaded: the program ends there with exit's status, its streams written out.
void endAtOnce(int status, void*)
{
    std::fflush(nullptr);
    _exit(status);
}

// Ends the threads once none runs a call left running: no call comes after, and what they
// touched may go. While one still runs, the program ends as exit begins instead, without
// waiting for it and before the libraries it works in go.
void endStoppableCallThreads()
{
    if (!pool->waitForDone(0)) {
        on_exit(endAtOnce, nullptr);
        return;
    }
    delete pool;
    pool = nullptr;
    takeOver(&callsDone);
}

} // namespace

QThreadPool& stoppableCallThreads()
{
    // Made on the first call, by one thread.
    static const bool made = [] {
        pool = new QThreadPool;
        pool->setMaxThreadCount(2 * QThread::idealThreadCount());
        qAddPostRoutine(endStoppableCallThreads);
        return true;
    }();
    static_cast<void>(made);
    return *pool;
}

bool callUnlessStopped(std::function<void()> call, const std::function<bool()>& stop)
{
    if (stop())
        return false;
    const auto ending = std::make_shared<Ending>();
    const auto held = std::make_shared<std::function<void()>>(std::move(call));
    startOnPool(stoppableCallThreads(), [ending, held] {
        {
            const std::lock_guard<std::mutex> lock(ending->mutex);
            if (ending->left || ending->taken)
                return;
            ending->taken = true;
        }
        ++callsRunning;
        std::exception_ptr thrown;
        try {
            (*held)();
        } catch (...) {
            thrown = std::current_exception();
        }
        // A call left running lets go of what it holds here, before it hands over.
        *held = nullptr;
        --callsRunning;
        handOver(&callsDone);
        const std::lock_guard<std::mutex> lock(ending->mutex);
        ending->thrown = thrown;
        ending->done = true;
        ending->ended.notify_all();
    });
    const auto handed = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(ending->mutex);
    while (!ending->ended.wait_for(lock, std::chrono::milliseconds(100), [&ending] { return ending->done; })) {
        // A thread free that has not taken the call by now never will: the pool gave it to one
        // that could not start (the address space used up). It is made here, out of the stop's
        // reach.
        if (!ending->taken && std::chrono::steady_clock::now() - handed >= std::chrono::seconds(1)
            && callsRunning < stoppableCallThreads().maxThreadCount()) {
            ending->taken = true;
            lock.unlock();
            (*held)();
            return true;
        }
        lock.unlock();
        const bool stopped = stop();
        lock.lock();
        if (stopped && !ending->done) {
            ending->left = true;
            return false;
        }
    }
    if (ending->thrown)
        std::rethrow_exception(ending->thrown);
    return true;
}
