#include "regions/EqualPoints.h"

#include "regions/LargePages.h"

#include <vtkSMPThreadLocal.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The coordinates' bits (with -0 taken as 0, since the two compare equal) and a point's
// number, kept together in 16 bytes so that a look-up touches one place in memory.
// (Two billion points would need far more memory than their files could be read into.)
struct PointSlot
{
    uint32_t bits[3];
    int32_t id;
};

PointSlot keyOf(const PointSource& points, size_t i)
{
    PointSlot key{{0, 0, 0}, int32_t(i)};
    float p[3];
    points.copy(i, p);
    std::memcpy(key.bits, p, sizeof key.bits);
    for (uint32_t& bits : key.bits)
        if (bits == 0x80000000u)
            bits = 0;
    return key;
}

uint64_t hashOf(const uint32_t bits[3])
{
    uint64_t h = (uint64_t(bits[0]) << 32 | bits[1]) ^ (uint64_t(bits[2]) * 0x9E3779B97F4A7C15ull);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// An open-addressing table of points by their coordinates; it grows with them, so that it
// stays as small as the distinct points allow. Emptied, it keeps its storage for the next use.
class PointTable
{
public:
    void clear(size_t expected)
    {
        size_t capacity = 64;
        while (capacity < 2 * expected)
            capacity *= 2;
        if (capacity > entries.size())
            entries.resize(capacity);
        capacity = entries.size();
        std::fill(entries.begin(), entries.end(), PointSlot{{0, 0, 0}, -1});
        mask = capacity - 1;
        count = 0;
    }

    // The number kept for the key's coordinates; a key not met before is kept with its own.
    int32_t insert(const PointSlot& key, uint64_t hash)
    {
        size_t at = hash & mask;
        for (;; at = (at + 1) & mask) {
            const PointSlot& slot = entries[at];
            if (slot.id < 0)
                break;
            if (std::memcmp(slot.bits, key.bits, sizeof key.bits) == 0)
                return slot.id;
        }
        entries[at] = key;
        if (2 * ++count > entries.size())
            grow();
        return key.id;
    }

private:
    void grow()
    {
        std::vector<PointSlot> old(2 * entries.size(), PointSlot{{0, 0, 0}, -1});
        old.swap(entries);
        mask = entries.size() - 1;
        for (const PointSlot& slot : old) {
            if (slot.id < 0)
                continue;
            size_t at = hashOf(slot.bits) & mask;
            while (entries[at].id >= 0)
                at = (at + 1) & mask;
            entries[at] = slot;
        }
    }

    std::vector<PointSlot> entries;
    size_t mask = 0;
    size_t count = 0;
};

} // namespace

// The points are dealt out by their hash to small tables that stay in the cache, and the
// tables are filled side by side.
std::unique_ptr<int32_t[]> firstEqualPoints(const PointSource& points, size_t expected)
{
    const size_t count = points.count;
    constexpr int shardBits = 6;
    constexpr size_t shards = size_t(1) << shardBits;
    // Each point's table, from the top bits of its hash; the tables use the low ones. The
    // points are counted per table in fixed blocks, so that they can be dealt out block by
    // block in point order.
    constexpr size_t blockSize = size_t(1) << 16;
    const size_t blocks = (count + blockSize - 1) / blockSize;
    auto shardOf = [&points](size_t i) { return size_t(hashOf(keyOf(points, i).bits) >> (64 - shardBits)); };
    std::vector<size_t> place(blocks * shards, 0);
    vtkSMPTools::For(0, vtkIdType(blocks), 1, [&](vtkIdType firstBlock, vtkIdType lastBlock) {
        for (auto b = size_t(firstBlock); b < size_t(lastBlock); ++b) {
            size_t* counts = &place[b * shards];
            for (size_t i = b * blockSize; i < std::min(count, (b + 1) * blockSize); ++i)
                ++counts[shardOf(i)];
        }
    });
    // The points of each table in point order, so that the first of equal points is kept.
    std::vector<size_t> start(shards + 1, 0);
    size_t total = 0;
    for (size_t s = 0; s < shards; ++s) {
        start[s] = total;
        for (size_t b = 0; b < blocks; ++b) {
            const size_t n = place[b * shards + s];
            place[b * shards + s] = total;
            total += n;
        }
    }
    start[shards] = total;
    const std::unique_ptr<int32_t[]> dealt = largeArray<int32_t>(count);
    vtkSMPTools::For(0, vtkIdType(blocks), 1, [&](vtkIdType firstBlock, vtkIdType lastBlock) {
        for (auto b = size_t(firstBlock); b < size_t(lastBlock); ++b) {
            size_t* next = &place[b * shards];
            for (size_t i = b * blockSize; i < std::min(count, (b + 1) * blockSize); ++i)
                dealt[next[shardOf(i)]++] = int32_t(i);
        }
    });

    std::unique_ptr<int32_t[]> first = largeArray<int32_t>(count);
    vtkSMPThreadLocal<PointTable> tables;
    vtkSMPTools::For(0, vtkIdType(shards), 1, [&](vtkIdType begin, vtkIdType end) {
        PointTable& table = tables.Local();
        for (auto s = size_t(begin); s < size_t(end); ++s) {
            table.clear(expected / shards);
            for (size_t k = start[s]; k < start[s + 1]; ++k) {
                const int32_t i = dealt[k];
                const PointSlot key = keyOf(points, size_t(i));
                first[size_t(i)] = table.insert(key, hashOf(key.bits));
            }
        }
    });
    return first;
}
