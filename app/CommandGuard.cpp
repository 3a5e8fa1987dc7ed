#include "app/CommandGuard.h"

#include "app/MainWindowAccess.h"
#include "platform/MemoryReserve.h"

#include <Standard_OutOfMemory.hxx>

#include <new>

namespace {

// The text to tell for what the work threw.
QString failureText(const QString& failure)
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const Standard_OutOfMemory&) {
        // OpenCASCADE's own allocations fail with this.
        return "Out of memory";
    } catch (...) {
        return failure;
    }
}

} // namespace

bool guardedCommand(const std::function<bool()>& work, const QString& failure)
{
    armMemoryReserve();
    bool done = false;
    bool threw = false;
    QString told;
    try {
        done = work();
    } catch (...) {
        threw = true;
        told = failureText(failure);
    }
    // What running out let go on the way is taken back, before the box and for the next command.
    armMemoryReserve();
    if (threw)
        showErrorBox(told);
    return done;
}
