#include "app/CommandGuard.h"

#include "app/MainWindowAccess.h"

#include <new>

bool guardedCommand(const std::function<bool()>& work, const QString& failure)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        showErrorBox("Out of memory");
    } catch (...) {
        showErrorBox(failure);
    }
    return false;
}
