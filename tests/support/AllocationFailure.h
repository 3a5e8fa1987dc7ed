#pragma once

#include <cstddef>
#include <functional>

// Memory that runs out once, for the tests: of the requests to operator new for a block of at
// least the given size, the one after the given number of them fails with std::bad_alloc, as
// when the address space is used up; every other request is served. A program that links it
// gets its own operator new.
class AllocationFailure
{
public:
    enum Threads { everyThread, otherThreads };

    // otherThreads spares the thread that arms it: only the workers it starts run out.
    explicit AllocationFailure(std::size_t bytes, int servedFirst = 0, Threads refused = everyThread);
    // Disarms it when it has not struck.
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;

    // Whether a request was refused.
    bool struck() const;

    // How many requests for blocks of at least the size are made while the work runs, all served.
    static int requests(std::size_t bytes, const std::function<void()>& work);
};
