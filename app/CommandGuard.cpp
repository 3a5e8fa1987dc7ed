#include "app/CommandGuard.h"

#include "app/MainWindowAccess.h"

#include <Standard_OutOfMemory.hxx>

#include <new>

bool guardedCommand(const std::function<bool()>& work, const QString& failure)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        showErrorBox("Out of memory");
    } catch (const Standard_OutOfMemory&) {
        // OpenCASCADE's own allocations fail with this.
        showErrorBox("Out of memory");
    } catch (...) {
        showErrorBox(failure);
    }
    return false;
}
