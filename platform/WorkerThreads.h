#pragma once

// Starts every thread of Qt's global pool, of the stoppable calls (stoppableCallThreads) and the
// workers of TBB (OpenCASCADE's and VTK's parallel loops) at once, and keeps them for the
// program's life. A thread is made while memory is there: with the address space used up, a
// thread that cannot start would end the program in TBB (its workers start each other) or leave
// Qt's pool waiting for good.
void startWorkerThreads();
