#include "dtf/dtf_hash.h"

#include "dtf/utils.h"

#include <cstdlib>

namespace
{
void release(const dtf_hash* hash, void* data)
{
    if (hash->deleter)
        hash->deleter(data);
    else
        std::free(data);
}
}

dtf_hash* dtf_hash_create(int n)
{
    DTF_ASSERT(n > 0);
    auto* hash = new dtf_hash;
    hash->n = n;
    hash->heads.assign(static_cast<size_t>(n), -1);
    return hash;
}

void dtf_hash_free(dtf_hash* hash)
{
    DTF_ASSERT(hash);
    for (const dtf_hash_entry& entry : hash->entries)
        release(hash, entry.data);
    delete hash;
}

int dtf_hash_insert(dtf_hash* hash, int bucket, void* data)
{
    DTF_ASSERT(hash && bucket >= 0 && bucket < hash->n);
    const int index = static_cast<int>(hash->entries.size());
    hash->entries.push_back({data, hash->heads[static_cast<size_t>(bucket)]});
    hash->heads[static_cast<size_t>(bucket)] = index;
    return index;
}

int dtf_hash_chain_index(const dtf_hash* hash, int bucket, int i)
{
    DTF_ASSERT(hash && bucket >= 0 && bucket < hash->n);
    int index = hash->heads[static_cast<size_t>(bucket)];
    for (; index != -1 && i > 0; --i)
        index = hash->entries[static_cast<size_t>(index)].next;
    return i < 0 ? -1 : index;
}

void* dtf_hash_chain_data(const dtf_hash* hash, int bucket, int i)
{
    const int index = dtf_hash_chain_index(hash, bucket, i);
    return index == -1 ? nullptr : hash->entries[static_cast<size_t>(index)].data;
}

int dtf_hash_entry_count(const dtf_hash* hash)
{
    DTF_ASSERT(hash);
    return static_cast<int>(hash->entries.size());
}

int dtf_hash_bucket_count(const dtf_hash* hash)
{
    DTF_ASSERT(hash);
    return hash->n;
}

void* dtf_hash_entry_data(const dtf_hash* hash, int entry)
{
    DTF_ASSERT(hash && entry >= 0 && entry < static_cast<int>(hash->entries.size()));
    return hash->entries[static_cast<size_t>(entry)].data;
}

void dtf_hash_replace(dtf_hash* hash, int entry, void* data)
{
    DTF_ASSERT(hash && entry >= 0 && entry < static_cast<int>(hash->entries.size()));
    release(hash, hash->entries[static_cast<size_t>(entry)].data);
    hash->entries[static_cast<size_t>(entry)].data = data;
}
