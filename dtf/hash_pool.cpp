#include "dtf/hash_pool.h"

#include "dtf/utils.h"

namespace
{
void keepData(void*)
{
}

// Every piece is written in full when it is handed out: the block is not cleared first.
std::unique_ptr<unsigned char[]> newBlock()
{
    return std::unique_ptr<unsigned char[]>(new unsigned char[DTF_POOL_BLOCK]);
}
}

dtf_hash_pool* hash_pool_create(int n)
{
    DTF_ASSERT(n > 0);
    auto* pool = new dtf_hash_pool;
    pool->hash = dtf_hash_create(n);
    pool->hash->deleter = keepData;
    pool->blocks.push_back(newBlock());
    return pool;
}

void* hash_pool_alloc(dtf_hash_pool* pool, int size)
{
    DTF_ASSERT(pool && size > 0 && size <= DTF_POOL_BLOCK);
    // Blocks hold ints and pointers: keep every piece 8-byte aligned.
    size = dtf_round_up(size, 8);
    if (pool->used + size > DTF_POOL_BLOCK)
    {
        pool->blocks.push_back(newBlock());
        pool->used = 0;
    }
    void* storage = pool->blocks.back().get() + pool->used;
    pool->used += size;
    return storage;
}

void hash_pool_free(dtf_hash_pool* pool)
{
    DTF_ASSERT(pool);
    dtf_hash_free(pool->hash);
    delete pool;
}
