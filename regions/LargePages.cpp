/*
 * Gives Linux paging hints through madvise, for arrays about to be filled and for mappings about
 * to be read; the results are ignored, so a refused hint changes speed and not contents.
 */
#include "regions/LargePages.h"

#include <vtkDataArray.h>
#include <vtkSMPTools.h>

#include <algorithm>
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
    // Rounded inwards, so that only whole large pages within the array are advised: 6 MiB starting
    // at address 3 MiB gives 4 to 8 MiB.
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
    // In pieces on all the cores: the pages of a large file take a while to map on one.
    constexpr uintptr_t pieceBytes = uintptr_t(4) << 20;
    const auto page = uintptr_t(sysconf(_SC_PAGESIZE));
    // Rounded down because madvise takes only a page-aligned address; the end may stay unaligned,
    // as the kernel rounds the length up.
    const auto start = reinterpret_cast<uintptr_t>(data) & ~(page - 1);
    const auto end = reinterpret_cast<uintptr_t>(data) + bytes;
    const auto pieces = vtkIdType((end - start + pieceBytes - 1) / pieceBytes);
    vtkSMPTools::For(0, pieces, 1, [start, end](vtkIdType first, vtkIdType last) {
        for (vtkIdType piece = first; piece < last; ++piece) {
            const uintptr_t from = start + uintptr_t(piece) * pieceBytes;
            // The last piece is cut at the end: 9 MiB make pieces of 4, 4 and 1 MiB.
            madvise(reinterpret_cast<void*>(from), std::min(end, from + pieceBytes) - from, MADV_POPULATE_READ);
        }
    });
#else
    (void)data;
    (void)bytes;
#endif
}

void preferLargePages(vtkDataArray* array)
{
    // The data size counts values, not tuples: 1000 points of three floats give 3000 * 4 bytes.
    preferLargePages(array->GetVoidPointer(0), size_t(array->GetDataSize()) * size_t(array->GetDataTypeSize()));
}
