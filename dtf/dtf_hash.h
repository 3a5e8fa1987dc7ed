#pragma once
// The generic chained hash of the DTF library: fixed buckets, entries numbered in
// insertion order and never removed.

#include <vector>

struct dtf_hash_entry
{
    void* data;
    int next;
};

struct dtf_hash
{
    int n = 0;
    std::vector<int> heads;
    std::vector<dtf_hash_entry> entries;
    // Applied to each entry's data on destruction; null releases it with free.
    void (*deleter)(void*) = nullptr;
};

dtf_hash* dtf_hash_create(int n);
void dtf_hash_free(dtf_hash* hash);
int dtf_hash_insert(dtf_hash* hash, int bucket, void* data);
int dtf_hash_chain_index(const dtf_hash* hash, int bucket, int i);
void* dtf_hash_chain_data(const dtf_hash* hash, int bucket, int i);
int dtf_hash_entry_count(const dtf_hash* hash);
int dtf_hash_bucket_count(const dtf_hash* hash);
void* dtf_hash_entry_data(const dtf_hash* hash, int entry);
// Releases the entry's data and stores the new one in its place.
void dtf_hash_replace(dtf_hash* hash, int entry, void* data);
