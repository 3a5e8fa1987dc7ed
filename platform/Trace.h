#pragma once

#include <ostream>
#include <sstream>
#include <string>

// The stream the program's trace lines go to: the standard error stream, or the TraceBuffer of
// the calling thread while it has one. Work done side by side writes into buffers of its own,
// which are then written out whole and in order, so that no line of one lands among another's.
std::ostream& trace();

// While it lives, the trace of the thread that made it goes into it; the thread's earlier
// target comes back after.
class TraceBuffer
{
public:
    TraceBuffer();
    ~TraceBuffer();
    TraceBuffer(const TraceBuffer&) = delete;
    TraceBuffer& operator=(const TraceBuffer&) = delete;

    // What was traced into it so far.
    std::string text() const { return stream.str(); }

private:
    std::ostringstream stream;
    std::ostream* previous;
};

// Writes a buffer's text to the standard error stream in one piece.
void writeTrace(const std::string& text);
