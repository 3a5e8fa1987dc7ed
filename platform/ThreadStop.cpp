/*
 * Holds each thread's stop in a thread-local function that ThreadStop objects swap in and out, so
 * the last made must end first.
 */
#include "platform/ThreadStop.h"

#include <utility>

namespace {

thread_local std::function<bool()> stopping;

} // namespace

ThreadStop::ThreadStop(std::function<bool()> stop)
    : previous(std::move(stopping))
{
    stopping = std::move(stop);
}

ThreadStop::~ThreadStop()
{
    stopping = std::move(previous);
}

const std::function<bool()>& ThreadStop::current()
{
    return stopping;
}

bool ThreadStop::stopped()
{
    return stopping && stopping();
}

std::function<void()> carryingStop(std::function<void()> task)
{
    // The stop is copied here, on the starting thread; inside the task current() would give the
    // other thread's.
    return [stop = ThreadStop::current(), task = std::move(task)] {
        const ThreadStop carried(stop);
        task();
    };
}
