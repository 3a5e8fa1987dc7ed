#include "dtf/dtf_memory.h"

#include "dtf/utils.h"

#include <cstdint>
#include <cstdlib>

void dtf_malloc_block(void** p, int64_t size, int64_t count)
{
    if (count == 0)
    {
        dtf_free_block(p);
        return;
    }
    if (count < 0)
        DTF_RAISE(DTF_ERR_MALLOC_NEGATIVE);
    if (size < 1)
        DTF_RAISE(DTF_ERR_MALLOC_ZERO_SIZE);
    if (count > PTRDIFF_MAX / size)
        DTF_RAISE(DTF_ERR_MALLOC_NEGATIVE);
    const size_t bytes = static_cast<size_t>(size * count);
    void* block = *p ? std::realloc(*p, bytes) : std::malloc(bytes);
    if (!block)
    {
        std::free(*p);
        *p = nullptr;
        DTF_RAISE(DTF_ERR_MEMORY);
    }
    *p = block;
}

void dtf_free_block(void** p)
{
    std::free(*p);
    *p = nullptr;
}
