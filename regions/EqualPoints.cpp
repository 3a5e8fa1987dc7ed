#include "regions/EqualPoints.h"

#include <vtkSMPTools.h>

#include <cstring>

namespace {

// The coordinates' bits (with -0 taken as 0, since the two compare equal) and a point's
// number, kept together in 16 bytes so that a look-up touches one place in memory.
// (Two billion points would need far more memory than their files could be read into.)
struct PointSlot
{
    uint32_t bits[3];
    int32_t id;
};

PointSlot keyOf(const float* p, int32_t id)
{
    PointSlot key{{0, 0, 0}, id};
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
// stays as small as the distinct points allow.
class PointTable
{
public:
    explicit PointTable(size_t expected)
    {
        size_t capacity = 64;
        while (capacity < 2 * expected)
            capacity *= 2;
        resize(capacity);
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
            resize(2 * entries.size());
        return key.id;
    }

private:
    void resize(size_t capacity)
    {
        std::vector<PointSlot> old(capacity, PointSlot{{0, 0, 0}, -1});
        old.swap(entries);
        mask = capacity - 1;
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
std::vector<int32_t> firstEqualPoints(const std::vector<float>& xyz, size_t expected)
{
    const size_t count = xyz.size() / 3;
    constexpr int shardBits = 6;
    constexpr size_t shards = size_t(1) << shardBits;
    // Each point's table, from the top bits of its hash; the tables use the low ones.
    std::vector<uint8_t> shardOf(count);
    vtkSMPTools::For(0, vtkIdType(count), [&](vtkIdType begin, vtkIdType end) {
        for (vtkIdType i = begin; i < end; ++i)
            shardOf[size_t(i)] = uint8_t(hashOf(keyOf(&xyz[3 * size_t(i)], 0).bits) >> (64 - shardBits));
    });
    // The points of each table in point order, so that the first of equal points is kept.
    std::vector<size_t> start(shards + 1, 0);
    for (uint8_t shard : shardOf)
        ++start[size_t(shard) + 1];
    for (size_t s = 1; s <= shards; ++s)
        start[s] += start[s - 1];
    std::vector<int32_t> dealt(count);
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (size_t i = 0; i < count; ++i)
        dealt[next[shardOf[i]]++] = int32_t(i);

    std::vector<int32_t> first(count);
    vtkSMPTools::For(0, vtkIdType(shards), [&](vtkIdType begin, vtkIdType end) {
        for (auto s = size_t(begin); s < size_t(end); ++s) {
            PointTable table(expected / shards);
            for (size_t k = start[s]; k < start[s + 1]; ++k) {
                const int32_t i = dealt[k];
                const PointSlot key = keyOf(&xyz[3 * size_t(i)], i);
                first[size_t(i)] = table.insert(key, hashOf(key.bits));
            }
        }
    });
    return first;
}

