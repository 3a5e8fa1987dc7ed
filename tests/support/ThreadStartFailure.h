#pragma once

// Threads that cannot start, for the tests: while one lives, every thread the process asks for
// fails to start, as when the address space is used up (pthread_create gives EAGAIN; Qt's pool
// then never runs the task it meant for the thread, TBB throws). A program that links it gets
// its own pthread_create.
class ThreadStartFailure
{
public:
    ThreadStartFailure();
    ~ThreadStartFailure();
    ThreadStartFailure(const ThreadStartFailure&) = delete;
    ThreadStartFailure& operator=(const ThreadStartFailure&) = delete;

    // How many threads failed to start since it was made.
    int refused() const;
};
