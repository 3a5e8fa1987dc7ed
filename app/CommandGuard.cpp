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
    // The box may take what running out let go; it is taken back for the next command after.
    if (threw)
        showErrorBox(told);
    armMemoryReserve();
    return done;
}
