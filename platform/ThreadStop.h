#pragma once

#include <functional>

// While one lives, the long library work that its thread starts (meshing, healing) ends as soon
// as stop says so: a command's Cancel reaches into a call that takes long. Stops nest; the
// thread's earlier one comes back after.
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
