#include "regions/LargePages.h"

#include <vtkDataArray.h>

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

void preferLargePages(void* data, size_t bytes)
{
#ifdef __linux__
    constexpr uintptr_t largePage = uintptr_t(2) << 20;
    if (bytes < 2 * largePage)
        return;
    const auto start = (reinterpret_cast<uintptr_t>(data) + largePage - 1) & ~(largePage - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(largePage - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void mapAheadForReading(const void* data, size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_READ)
    const long page = sysconf(_SC_PAGESIZE);
    const auto start = reinterpret_cast<uintptr_t>(data) & ~uintptr_t(page - 1);
    madvise(reinterpret_cast<void*>(start), reinterpret_cast<uintptr_t>(data) + bytes - start, MADV_POPULATE_READ);
#else
    (void)data;
    (void)bytes;
#endif
}

void preferLargePages(vtkDataArray* array)
{
    preferLargePages(array->GetVoidPointer(0), size_t(array->GetDataSize()) * size_t(array->GetDataTypeSize()));
}
