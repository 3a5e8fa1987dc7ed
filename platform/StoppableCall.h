#pragma once

#include "platform/ThreadStop.h"

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QThreadPool;

// Runs the call on a thread of stoppableCallThreads while the calling thread waits and asks stop
// at least every tenth of a second (for library work that asks no progress indicator). Returns
// true once the call has returned, throwing on what it threw; false as soon as stop says so: at
// once, without the call, when it says so already, else leaving the call to run to its end
// alone, so all the call touches must be its own, held by the call itself. When none of the
// threads is free (all held by calls left so) the call waits for one, and stop still ends the
// wait: the call, left before it began, is then not made. When a thread is free and the call has
// not begun within a second (the pool gave it to a thread that could not start), the calling
// thread makes it itself, beyond the stop's reach. The call runs under no ThreadStop: left
// running, it outlives the stop of its caller.
bool callUnlessStopped(std::function<void()> call, const std::function<bool()>& stop);

// What the call returns, made by callUnlessStopped under the calling thread's ThreadStop, or
// here without one: empty when the stop ended it first. The call holds all it touches.
template <typename Call>
std::optional<std::invoke_result_t<Call&>> valueUnlessStopped(Call call)
{
    const std::function<bool()>& stop = ThreadStop::current();
    if (!stop)
        return call();
    const auto value = std::make_shared<std::optional<std::invoke_result_t<Call&>>>();
    if (!callUnlessStopped([value, call = std::move(call)]() mutable { *value = call(); }, stop))
        return std::nullopt;
    return std::move(*value);
}

// The threads of such calls, two for each core (as many as a command's workers, and as many
// again for calls left running), which startWorkerThreads starts with the program's others.
// They end with the application object, which waits for no call left running: the program then
// ends as exit begins, with exit's status, before the libraries those calls still work in go.
// Nothing they make is wanted, and the files the program writes are written by then.
QThreadPool& stoppableCallThreads();
