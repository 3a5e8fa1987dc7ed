#include "regions/EqualPoints.h"

#include "regions/LargePages.h"

#include <vtkSMPThreadLocal.h>
#include <vtkSMPTools.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace {

// The points are read in chunks, each made of its distinct points in a table that stays in the
// cache; only those distinct points are then matched across the chunks, dealt out by their hash
// to tables that stay in the cache too. A mesh's corners repeat within a few facets, so a chunk
// holds each of its points about once for every six corners.
constexpr int chunkBits = 15;
constexpr size_t chunkSize = size_t(1) << chunkBits;
constexpr int shardBits = 8;
constexpr size_t shards = size_t(1) << shardBits;

// The coordinates' bits (with -0 taken as 0, since the two compare equal) and a number, kept
// together in 16 bytes so that a look-up touches one place in memory.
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

bool sameBits(const uint32_t a[3], const uint32_t b[3])
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

size_t tableShard(uint64_t hash)
{
    return size_t(hash >> (64 - shardBits));
}

// The distinct points of one chunk, numbered in the order they first appear. The slots grow
// with the points, at most half of them taken, so that they stay as small as the chunk's
// distinct points allow.
class ChunkTable
{
public:
    ChunkTable() : slots(size_t(1) << 10, PointSlot{{0, 0, 0}, -1}) { points.reserve(chunkSize); }

    void clear()
    {
        for (const Point& point : points)
            slots[point.slot].id = -1;
        points.clear();
    }

    // Brings the slot where the look-up of a hash begins into the cache.
    void prefetch(uint64_t hash) const { __builtin_prefetch(&slots[hash & (slots.size() - 1)]); }

    // The number of the point with these bits; one not met before gets the next number.
    uint32_t insert(const uint32_t bits[3], uint64_t hash)
    {
        const size_t mask = slots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            PointSlot& slot = slots[at];
            if (slot.id < 0) {
                const auto number = uint32_t(points.size());
                slot = {{bits[0], bits[1], bits[2]}, int32_t(number)};
                points.push_back({{bits[0], bits[1], bits[2]}, uint32_t(at)});
                if (2 * points.size() > slots.size())
                    grow();
                return number;
            }
            if (sameBits(slot.bits, bits))
                return uint32_t(slot.id);
        }
    }

    size_t size() const { return points.size(); }
    const uint32_t* bits(size_t number) const { return points[number].bits; }

private:
    void grow()
    {
        std::vector<PointSlot>(2 * slots.size(), PointSlot{{0, 0, 0}, -1}).swap(slots);
        const size_t mask = slots.size() - 1;
        for (size_t number = 0; number < points.size(); ++number) {
            Point& point = points[number];
            size_t at = hashOf(point.bits) & mask;
            while (slots[at].id >= 0)
                at = (at + 1) & mask;
            slots[at] = {{point.bits[0], point.bits[1], point.bits[2]}, int32_t(number)};
            point.slot = uint32_t(at);
        }
    }

    struct Point
    {
        uint32_t bits[3];
        uint32_t slot;
    };
    std::vector<PointSlot> slots;
    std::vector<Point> points;
};

// An open-addressing table of points by their coordinates, sized for a known number of them.
// Emptied, it keeps its storage for the next use.
class PointTable
{
public:
    void clear(size_t count)
    {
        size_t capacity = 64;
        while (capacity < 2 * count)
            capacity *= 2;
        if (capacity > entries.size())
            entries.resize(capacity);
        std::fill(entries.begin(), entries.begin() + ptrdiff_t(capacity), PointSlot{{0, 0, 0}, -1});
        mask = capacity - 1;
    }

    // The number kept for the key's coordinates; a key not met before is kept with its own.
    int32_t insert(const PointSlot& key)
    {
        for (size_t at = hashOf(key.bits) & mask;; at = (at + 1) & mask) {
            PointSlot& slot = entries[at];
            if (slot.id < 0) {
                slot = key;
                return key.id;
            }
            if (sameBits(slot.bits, key.bits))
                return slot.id;
        }
    }

private:
    std::vector<PointSlot> entries;
    size_t mask = 0;
};

// A class number kept where a point number may be: -1 - number, never a point number.
int32_t encoded(size_t number)
{
    return int32_t(-1 - int64_t(number));
}

int32_t decoded(int32_t kept)
{
    return -1 - kept;
}

// Runs work(k) for k from 0 to count (not included), one at a time each, on all the cores.
template <typename Work> void forEach(size_t count, Work work)
{
    vtkSMPTools::For(0, vtkIdType(count), 1, [&](vtkIdType first, vtkIdType last) {
        for (auto k = size_t(first); k < size_t(last); ++k)
            work(k);
    });
}

} // namespace

// The distinct points of chunk b, numbered in the chunk, have arrays of their own from b times
// the chunk size on: their keys grouped by table, and by number their table, their first point
// and what they are matched to. Until its class is known, a point's class holds its number.
std::optional<EqualPoints> classifyEqualPoints(const PointSource& points, int32_t* classOf)
{
    const size_t count = points.count;
    const size_t chunks = (count + chunkSize - 1) / chunkSize;
    // Left unset: only the start of each chunk's part is written.
    const std::unique_ptr<PointSlot[]> keys(new PointSlot[count]);
    const std::unique_ptr<uint8_t[]> shardOf(new uint8_t[count]);
    const std::unique_ptr<uint16_t[]> firstOffset(new uint16_t[count]);
    // By number: the first distinct point matched, then the class of the first of each class.
    const std::unique_ptr<int32_t[]> matched(new int32_t[count]);
    // Where each chunk's keys of each table begin, then one past them.
    std::vector<uint32_t> place(chunks * (shards + 1), 0);
    auto distinctEnd = [&](size_t b) { return b * chunkSize + place[b * (shards + 1) + shards]; };
    std::atomic<bool> finite{true};

    vtkSMPThreadLocal<ChunkTable> chunkTables;
    forEach(chunks, [&](size_t b) {
        ChunkTable& table = chunkTables.Local();
        const size_t begin = b * chunkSize;
        uint32_t* next = &place[b * (shards + 1)];
        uint32_t notFinite = 0;
        table.clear();
        // The points are looked up a few at a time, their slots fetched ahead.
        constexpr size_t ahead = 16;
        uint32_t aheadBits[ahead][3];
        uint64_t aheadHash[ahead];
        size_t fetched = 0, done = begin;
        auto lookUp = [&] {
            for (size_t k = 0; k < fetched; ++k, ++done) {
                const size_t known = table.size();
                const uint32_t number = table.insert(aheadBits[k], aheadHash[k]);
                if (number == known) {
                    const size_t shard = tableShard(aheadHash[k]);
                    shardOf[begin + number] = uint8_t(shard);
                    firstOffset[begin + number] = uint16_t(done - begin);
                    ++next[shard + 1];
                }
                classOf[done] = int32_t(number);
            }
            fetched = 0;
        };
        points.visit(begin, std::min(count, begin + chunkSize), [&](size_t, const float p[3]) {
            uint32_t* bits = aheadBits[fetched];
            std::memcpy(bits, p, 3 * sizeof(float));
            notFinite |= notFiniteBit(bits[0]) | notFiniteBit(bits[1]) | notFiniteBit(bits[2]);
            for (size_t k = 0; k < 3; ++k)
                bits[k] = withoutNegativeZero(bits[k]);
            aheadHash[fetched] = hashOf(bits);
            table.prefetch(aheadHash[fetched]);
            if (++fetched == ahead)
                lookUp();
        });
        lookUp();
        if (notFinite & 0x80000000u)
            finite.store(false, std::memory_order_relaxed);
        for (size_t s = 0; s < shards; ++s)
            next[s + 1] += next[s];
        for (size_t n = 0; n < table.size(); ++n) {
            const uint32_t* bits = table.bits(n);
            keys[begin + next[shardOf[begin + n]]++] = {{bits[0], bits[1], bits[2]}, int32_t(begin + n)};
        }
        // Each table's keys end where the next one's begin.
        for (size_t s = shards; s > 0; --s)
            next[s] = next[s - 1];
        next[0] = 0;
    });
    if (!finite.load())
        return std::nullopt;

    // Each key of a table takes the number of the first distinct point of its coordinates; the
    // firsts of classes are counted by chunk.
    std::vector<size_t> shardKeys(shards, 0);
    for (size_t b = 0; b < chunks; ++b)
        for (size_t s = 0; s < shards; ++s)
            shardKeys[s] += place[b * (shards + 1) + s + 1] - place[b * (shards + 1) + s];
    std::vector<uint32_t> shardFirsts(shards * chunks, 0);
    vtkSMPThreadLocal<PointTable> tables;
    forEach(shards, [&](size_t s) {
        PointTable& table = tables.Local();
        table.clear(shardKeys[s]);
        for (size_t b = 0; b < chunks; ++b) {
            const uint32_t* at = &place[b * (shards + 1)];
            PointSlot* kept = keys.get() + b * chunkSize;
            uint32_t firsts = 0;
            for (uint32_t k = at[s]; k < at[s + 1]; ++k) {
                const int32_t id = kept[k].id;
                kept[k].id = table.insert(kept[k]);
                firsts += kept[k].id == id;
            }
            shardFirsts[s * chunks + b] = firsts;
        }
    });
    std::vector<size_t> classStart(chunks + 1, 0);
    for (size_t b = 0; b < chunks; ++b) {
        classStart[b + 1] = classStart[b];
        for (size_t s = 0; s < shards; ++s)
            classStart[b + 1] += shardFirsts[s * chunks + b];
    }

    // The keys back in each chunk's order of numbers: a distinct point matched to itself is the
    // first of a class, and is numbered.
    EqualPoints equal;
    equal.classes = classStart[chunks];
    equal.firstPoints = largeArray<int32_t>(equal.classes);
    forEach(chunks, [&](size_t b) {
        const size_t begin = b * chunkSize;
        uint32_t next[shards];
        std::copy_n(&place[b * (shards + 1)], shards, next);
        size_t number = classStart[b];
        for (size_t n = begin; n < distinctEnd(b); ++n) {
            matched[n] = keys[begin + next[shardOf[n]]++].id;
            if (matched[n] == int32_t(n)) {
                equal.firstPoints[number] = int32_t(begin + firstOffset[n]);
                matched[n] = encoded(number++);
            }
        }
    });
    // A distinct point matched to another one's takes its class: that one lies in an earlier
    // chunk, whose classes are all numbered.
    forEach(chunks, [&](size_t b) {
        const size_t begin = b * chunkSize;
        for (size_t n = begin; n < distinctEnd(b); ++n)
            if (matched[n] >= 0)
                matched[n] = matched[size_t(matched[n])];
        const int32_t* chunkMatched = matched.get() + begin;
        for (size_t i = begin; i < std::min(count, begin + chunkSize); ++i)
            classOf[i] = decoded(chunkMatched[classOf[i]]);
    });
    return equal;
}
