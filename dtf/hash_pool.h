#pragma once
// A chained hash whose entry data are carved out of fixed 8 KiB blocks, so that
// millions of small faces cost no allocation each; the blocks go as a whole.

#include "dtf/dtf_hash.h"

#include <cstddef>
#include <memory>
#include <vector>

constexpr int DTF_POOL_BLOCK = 8192;

struct dtf_hash_pool
{
    dtf_hash* hash = nullptr;
    std::vector<std::unique_ptr<unsigned char[]>> blocks;
    int used = 0;
};

dtf_hash_pool* hash_pool_create(int n);
void* hash_pool_alloc(dtf_hash_pool* pool, int size);
void hash_pool_free(dtf_hash_pool* pool);
