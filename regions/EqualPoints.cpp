#include "regions/EqualPoints.h"

#include "regions/LargePages.h"

#include <vtkSMPThreadLocal.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <atomic>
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

// The bits of a coordinate, -0 taken as 0.
uint32_t withoutNegativeZero(uint32_t bits)
{
    return bits == 0x80000000u ? 0u : bits;
}

PointSlot keyOf(const float p[3], size_t i)
{
    uint32_t bits[3];
    std::memcpy(bits, p, sizeof bits);
    return {{withoutNegativeZero(bits[0]), withoutNegativeZero(bits[1]), withoutNegativeZero(bits[2])}, int32_t(i)};
}

// The top bit set when the coordinate's exponent is all ones: an infinity or not a number.
uint32_t notFiniteBit(uint32_t bits)
{
    return (bits & 0x7F800000u) + 0x00800000u;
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

// Each point's key is read once from where the points lie, checked, and kept grouped by its
// table; the points are dealt out by their hash to small tables that stay in the cache, and the
// tables are filled side by side.
std::unique_ptr<int32_t[]> firstEqualPoints(const PointSource& points, size_t expected)
{
    const size_t count = points.count;
    constexpr int shardBits = 6;
    constexpr size_t shards = size_t(1) << shardBits;
    // Each point's table, from the top bits of its hash; the tables use the low ones. The keys
    // are read in fixed blocks and each block's keys are kept in the block's own place, table by
    // table in point order, so that each table takes its keys block by block in point order.
    constexpr size_t blockSize = size_t(1) << 16;
    const size_t blocks = (count + blockSize - 1) / blockSize;
    const std::unique_ptr<PointSlot[]> keys = largeArray<PointSlot>(count);
    // Where each block's keys of each table begin within the block's place, then one past them.
    std::vector<uint32_t> place(blocks * (shards + 1), 0);
    std::atomic<bool> finite{true};
    // A block's keys as read, with the table of each.
    struct BlockKeys
    {
        std::vector<PointSlot> keys;
        std::vector<uint8_t> tables;
    };
    vtkSMPThreadLocal<BlockKeys> blockKeys;
    vtkSMPTools::For(0, vtkIdType(blocks), 1, [&](vtkIdType firstBlock, vtkIdType lastBlock) {
        BlockKeys& read = blockKeys.Local();
        read.keys.resize(blockSize);
        read.tables.resize(blockSize);
        for (auto b = size_t(firstBlock); b < size_t(lastBlock); ++b) {
            const size_t begin = b * blockSize, end = std::min(count, begin + blockSize);
            uint32_t* next = &place[b * (shards + 1)];
            uint32_t notFinite = 0;
            points.visit(begin, end, [&](size_t i, const float p[3]) {
                const PointSlot key = keyOf(p, i);
                notFinite |= notFiniteBit(key.bits[0]) | notFiniteBit(key.bits[1]) | notFiniteBit(key.bits[2]);
                const auto table = uint8_t(hashOf(key.bits) >> (64 - shardBits));
                read.keys[i - begin] = key;
                read.tables[i - begin] = table;
                ++next[table + 1];
            });
            if (notFinite & 0x80000000u)
                finite.store(false, std::memory_order_relaxed);
            for (size_t s = 0; s < shards; ++s)
                next[s + 1] += next[s];
            PointSlot* const kept = keys.get() + begin;
            for (size_t k = 0; k < end - begin; ++k)
                kept[next[read.tables[k]]++] = read.keys[k];
            // Each table's keys end where the next one's begin.
            for (size_t s = shards; s > 0; --s)
                next[s] = next[s - 1];
            next[0] = 0;
        }
    });
    if (!finite.load())
        return nullptr;

    std::unique_ptr<int32_t[]> first = largeArray<int32_t>(count);
    vtkSMPThreadLocal<PointTable> tables;
    vtkSMPTools::For(0, vtkIdType(shards), 1, [&](vtkIdType begin, vtkIdType end) {
        PointTable& table = tables.Local();
        for (auto s = size_t(begin); s < size_t(end); ++s) {
            table.clear(expected / shards);
            for (size_t b = 0; b < blocks; ++b) {
                const uint32_t* at = &place[b * (shards + 1)];
                const PointSlot* kept = keys.get() + b * blockSize;
                for (uint32_t k = at[s]; k < at[s + 1]; ++k) {
                    const PointSlot& key = kept[k];
                    first[size_t(key.id)] = table.insert(key, hashOf(key.bits));
                }
            }
        }
    });
    return first;
}
