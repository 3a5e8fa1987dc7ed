#include "app/HeapThresholds.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>

// A block of the size the software rasteriser takes at each frame comes from the heap, not
// from fresh pages of its own.
TEST(HeapThresholds, KeepFrameSizedBlocksInTheHeap)
{
    raiseHeapThresholds();
    const size_t mapped = mallinfo2().hblks;
    void* block = std::malloc(24 << 20);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(mallinfo2().hblks, mapped);
    std::free(block);
}
#endif
