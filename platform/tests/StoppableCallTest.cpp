#include "platform/StoppableCall.h"
#include "platform/ThreadHandOff.h"
#include "support/ThreadStartFailure.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A stop that says so once the time has passed since it was made.
std::function<bool()> stopAfter(Clock::duration time)
{
    const Clock::time_point end = Clock::now() + time;
    return [end] { return Clock::now() >= end; };
}

// Calls left running, each as soon as it begins, until they hold every thread of the stoppable
// calls; they end once released is.
void holdEveryThread(const std::shared_future<void>& released)
{
    QThreadPool& threads = stoppableCallThreads();
    while (threads.activeThreadCount() < threads.maxThreadCount()) {
        const auto begun = std::make_shared<std::atomic<bool>>(false);
        ASSERT_FALSE(callUnlessStopped(
            [begun, released] {
                begun->store(true);
                released.wait();
            },
            [begun] { return begun->load(); }));
    }
}

} // namespace

TEST(StoppableCall, AStopLeavesALongCallToRunOnAlone)
{
    // Library work that asks nothing, as healing that outlasts the whole test run: the stop,
    // saying so once the call has begun, ends the wait for it, and it runs on.
    const auto running = std::make_shared<std::atomic<bool>>(false);
    const auto ended = std::make_shared<std::atomic<bool>>(false);
    EXPECT_FALSE(callUnlessStopped(
        [running, ended] {
            running->store(true);
            std::this_thread::sleep_for(std::chrono::minutes(10));
            ended->store(true);
        },
        [running] { return running->load(); }));
    EXPECT_TRUE(running->load());
    EXPECT_FALSE(ended->load());
}

TEST(StoppableCall, TheProgramEndsWithoutWaitingForACallLeftRunning)
{
    // The test above leaves its call ten minutes to run at the end of its program, which ends
    // with the tests' status all the same: waiting for it would take far longer than the wait.
    QProcess program;
    program.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_filter=StoppableCall.AStopLeavesALongCallToRunOnAlone"});
    const bool ended = program.waitForFinished(45000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << "the program waited for the call";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(program.readAllStandardOutput().contains("[  PASSED  ] 1 test."));
}

TEST(StoppableCall, AStopEndsTheWaitForAThreadWhenCallsLeftRunningHoldThemAll)
{
    // Calls left running hold every thread until they are let go.
    std::promise<void> letGo;
    const std::shared_future<void> released = letGo.get_future().share();
    ASSERT_NO_FATAL_FAILURE(holdEveryThread(released));
    // The call waits until the threads are let go, after this one returns: made where the stop
    // cannot reach it, it would never return.
    const auto made = std::make_shared<std::atomic<bool>>(false);
    EXPECT_FALSE(callUnlessStopped(
        [made, released] {
            made->store(true);
            released.wait();
        },
        stopAfter(std::chrono::milliseconds(300))));
    EXPECT_FALSE(made->load()) << "the call ran where the stop could not reach it";

    // Let go, the threads take the calls that waited, and a call left before it began is not
    // made at all.
    letGo.set_value();
    const auto ran = std::make_shared<std::atomic<bool>>(false);
    EXPECT_TRUE(callUnlessStopped([ran] { ran->store(true); }, [] { return false; }));
    EXPECT_TRUE(ran->load());
    EXPECT_FALSE(made->load());
}

TEST(StoppableCall, ACallGivenToAThreadThatCannotStartIsMadeAllTheSame)
{
    // Calls left running hold every thread; the pool may start one more, and it cannot.
    std::promise<void> letGo;
    const std::shared_future<void> released = letGo.get_future().share();
    QThreadPool& threads = stoppableCallThreads();
    ASSERT_NO_FATAL_FAILURE(holdEveryThread(released));
    const int held = threads.maxThreadCount();
    threads.setMaxThreadCount(held + 1);
    const auto made = std::make_shared<std::atomic<bool>>(false);
    {
        const ThreadStartFailure failure;
        // The stop only bounds the test: a call lost with the thread would wait for good.
        EXPECT_TRUE(callUnlessStopped([made] { made->store(true); }, stopAfter(std::chrono::minutes(1))));
        EXPECT_GE(failure.refused(), 1);
    }
    EXPECT_TRUE(made->load());
    threads.setMaxThreadCount(held);
    letGo.set_value();
}

TEST(StoppableCall, TheCallersStopReachesTheWorkHandedToOtherThreads)
{
    // Each task asks the stop of its own thread: the one the caller had when it handed it over.
    const std::thread::id caller = std::this_thread::get_id();
    const ThreadStop stop([] { return true; });
    std::atomic<int> ranElsewhere(0);
    std::atomic<int> stoppedElsewhere(0);
    parallelFor(0, 256, [&](int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (std::this_thread::get_id() == caller)
            return;
        ++ranElsewhere;
        stoppedElsewhere += ThreadStop::stopped();
    });
    EXPECT_GE(ranElsewhere.load(), 1);
    EXPECT_EQ(stoppedElsewhere.load(), ranElsewhere.load());
    QThreadPool pool;
    std::promise<bool> seen;
    startOnPool(pool, carryingStop([&seen] { seen.set_value(ThreadStop::stopped()); }));
    EXPECT_TRUE(seen.get_future().get());
    pool.waitForDone();
}
