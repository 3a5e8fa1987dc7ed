#pragma once

#include "platform/ThreadStop.h"

#include <OSD_Parallel.hxx>

#include <functional>

class QThreadPool;

// ThreadSanitizer sees threads ordered only through what it intercepts (locks, thread starts and
// joins); the pools of Qt and of OpenCASCADE (TBB) hand tasks over through atomics of their own
// that it does not see. The program's hand-offs to them go through these, which tell it: what the
// caller did before is seen by each task, and, for parallelFor, what the tasks did is seen by the
// caller after. In other builds they are the pools' own calls.

// Marks everything the calling thread did so far as seen by whoever takes the token over after.
void handOver(const void* token);
// Takes over what was handed over with the token.
void takeOver(const void* token);

// What OSD_Parallel::For runs for parallelFor: each task takes over what the caller did before it
// reads anything (its tokens' addresses need no read), and hands what it did over to the caller
// alone, so that the tasks stay unordered among themselves. Each runs under the caller's stop.
template <typename Functor>
struct HandedOverEach
{
    void operator()(int i) const
    {
        takeOver(&started);
        const ThreadStop carried(stop);
        each(i);
        handOver(&done);
    }

    const Functor& each;
    const std::function<bool()> stop;
    char started = 0;
    char done = 0;
};

// OSD_Parallel::For over [begin, end): each(i) on TBB's threads under the caller's ThreadStop;
// returns when all are done.
template <typename Functor>
void parallelFor(int begin, int end, const Functor& each)
{
    const HandedOverEach<Functor> handedOver{each, ThreadStop::current()};
    handOver(&handedOver.started);
    OSD_Parallel::For(begin, end, handedOver);
    takeOver(&handedOver.done);
}

// QThreadPool::start of the task, which sees what the caller did before.
void startOnPool(QThreadPool& pool, std::function<void()> task);
// QThreadPool::tryStart of the task, which sees what the caller did before: false, the task
// dropped, when none of the pool's threads is free.
bool tryStartOnPool(QThreadPool& pool, std::function<void()> task);
