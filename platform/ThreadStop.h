#pragma once

#include <functional>

// While one lives, the long library work that its thread starts (meshing, healing) ends as soon
// as stop says so: a command's Cancel reaches into a call that takes long. Stops nest; the
// thread's earlier one comes back after.
//
// A long step (one that can take more than a tenth of a second) keeps to these rules:
// - It asks stopped() at least every tenth of a second: between the iterations of a numerical
//   loop and between the items of a list. A library call that asks nothing runs through
//   valueUnlessStopped.
// - Every hand-off to another thread carries the stop of the thread that hands it over
//   (carryingStop; parallelFor and the fitting's pools do so), so a stop is asked from any
//   thread and must be safe there. The one handing over waits for the task before its stop goes.
// - It never runs on the GUI thread: the GUI thread hands it to a worker and, while it waits,
//   pumps events and asks its progress (a Cancel) at least every tenth of a second.
class ThreadStop
{
public:
    explicit ThreadStop(std::function<bool()> stop);
    ~ThreadStop();
    ThreadStop(const ThreadStop&) = delete;
    ThreadStop& operator=(const ThreadStop&) = delete;

    // The calling thread's stop; empty without one.
    static const std::function<bool()>& current();
    // Whether the calling thread's stop says so, for a loop of the program's own to ask; false
    // without one.
    static bool stopped();

private:
    std::function<bool()> previous;
};

// The task, to run on another thread under the stop of the thread that calls this (none without
// one); that thread waits for the task to end.
std::function<void()> carryingStop(std::function<void()> task);
