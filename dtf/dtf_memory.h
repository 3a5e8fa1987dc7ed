#pragma once
// Checked allocation of the DTF library.

#include <cstdint>

// Allocates, resizes (keeping the contents up to the smaller size) or, for a count
// of 0, frees the block *p holds. Sizes are computed in 64 bits: a negative count or
// a size that does not fit raises DTF_ERR_MALLOC_NEGATIVE, an element size below 1
// raises DTF_ERR_MALLOC_ZERO_SIZE, a refused allocation DTF_ERR_MEMORY.
void dtf_malloc_block(void** p, int64_t size, int64_t count);
void dtf_free_block(void** p);

template <class T>
void dtf_malloc(T** p, int64_t size, int64_t count)
{
    void* block = *p;
    dtf_malloc_block(&block, size, count);
    *p = static_cast<T*>(block);
}

template <class T>
void dtf_free(T** p)
{
    void* block = *p;
    dtf_free_block(&block);
    *p = nullptr;
}
