#pragma once

#include <functional>

class QThreadPool;

// Runs the call on a thread of stoppableCallThreads while the calling thread waits and asks stop
// at least every tenth of a second (for library work that asks no progress indicator). Returns
// true once the call has returned, throwing on what it threw; false as soon as stop says so: at
// once, without the call, when it says so already, else leaving the call to run to its end
// alone, so all the call touches must be its own, held by the call itself. When none of the
// threads is free (all held by calls left so) the call waits for one, and stop still ends the
// wait: the call, left before it began, is then not made.
bool callUnlessStopped(std::function<void()> call, const std::function<bool()>& stop);

// The threads of such calls, two for each core (as many as a command's workers, and as many
// again for calls left running), which startWorkerThreads starts with the program's others.
// They end with the application object, which waits for no call left running: the program then
// ends as exit begins, with exit's status, before the libraries those calls still work in go.
// Nothing they make is wanted, and the files the program writes are written by then.
QThreadPool& stoppableCallThreads();
