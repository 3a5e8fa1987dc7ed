/*
 * Routes trace lines through a thread-local pointer that each TraceBuffer sets and puts back, so
 * nested buffers must end in reverse order.
 */
#include "platform/Trace.h"

#include <iostream>

namespace {

thread_local std::ostream* target = nullptr;

} // namespace

std::ostream& trace()
{
    return target ? *target : std::cerr;
}

TraceBuffer::TraceBuffer()
    : previous(target)
{
    target = &stream;
}

TraceBuffer::~TraceBuffer()
{
    target = previous;
}

void writeTrace(const std::string& text)
{
    std::cerr.write(text.data(), std::streamsize(text.size()));
    std::cerr.flush();
}
