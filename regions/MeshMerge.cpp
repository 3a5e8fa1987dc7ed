#include "regions/MeshMerge.h"

#include "regions/LargePages.h"
#include "regions/Region.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkSMPTools.h>
#include <vtkTypeInt32Array.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

// Corners or cells per piece of work. The pieces are fixed, so that a pass that counts and a
// later pass that writes see the same ones.
constexpr vtkIdType pieceSize = 1 << 15;

vtkIdType pieceCount(vtkIdType count)
{
    return (count + pieceSize - 1) / pieceSize;
}

template <typename Work> void forPieces(vtkIdType count, Work work)
{
    vtkSMPTools::For(0, pieceCount(count), 1, [&](vtkIdType first, vtkIdType last) {
        for (vtkIdType piece = first; piece < last; ++piece)
            work(piece, piece * pieceSize, std::min(count, (piece + 1) * pieceSize));
    });
}

// Turns per-piece counts into where each piece's output begins; gives the total.
vtkIdType startsOf(std::vector<vtkIdType>& counts)
{
    vtkIdType total = 0;
    for (vtkIdType& count : counts) {
        const vtkIdType start = total;
        total += count;
        count = start;
    }
    return total;
}

// A merged point number kept where a point number was: -1 - number, never a point number.
int32_t encoded(vtkIdType id)
{
    return int32_t(-1 - id);
}

class Merge
{
public:
    explicit Merge(const MeshInput& mesh)
        : mesh(mesh)
        , pointCount(vtkIdType(mesh.points.count))
        , cornerCount(mesh.cells ? mesh.offsets[mesh.cellCount] : 3 * vtkIdType(mesh.cellCount))
    {
        if (cornerCount >= std::numeric_limits<int32_t>::max() || pointCount >= std::numeric_limits<int32_t>::max())
            throw std::bad_alloc();
    }

    bool into(Region& region)
    {
        // A closed surface's points serve about six corners each.
        first = firstEqualPoints(mesh.points, size_t(mesh.cells ? pointCount : pointCount / 4));
        if (!first)
            return false;
        findFirstUses();
        numberPoints();
        region.points = vtkSmartPointer<vtkPoints>::New();
        region.points->SetData(coordinates);
        if (colors)
            region.pointColors = colors;
        region.polys = vtkSmartPointer<vtkCellArray>::New();
        buildCells(region.polys);
        return true;
    }

private:
    vtkIdType cellStart(vtkIdType cell) const { return mesh.cells ? mesh.offsets[cell] : 3 * cell; }
    // The point of corner c, of the given cell.
    vtkIdType pointOf(vtkIdType cell, vtkIdType c) const { return mesh.cells ? mesh.cells[c + cell + 1] : c; }

    // Runs work(piece, cell, corner) over every corner, cell by cell, in fixed pieces of cells.
    template <typename Work> void forCorners(Work work) const
    {
        forPieces(vtkIdType(mesh.cellCount), [&](vtkIdType piece, vtkIdType begin, vtkIdType end) {
            for (vtkIdType cell = begin; cell < end; ++cell)
                for (vtkIdType c = cellStart(cell); c < cellStart(cell + 1); ++c)
                    work(piece, cell, c);
        });
    }

    // The first corner using each class of equal points, kept at the class's first point.
    // Without a corner list the first point of a class is its first corner too.
    void findFirstUses()
    {
        if (!mesh.cells)
            return;
        firstUse = largeArray<std::atomic<int32_t>>(size_t(pointCount));
        vtkSMPTools::For(0, pointCount, [&](vtkIdType begin, vtkIdType end) {
            for (vtkIdType p = begin; p < end; ++p)
                firstUse[p].store(std::numeric_limits<int32_t>::max(), std::memory_order_relaxed);
        });
        forCorners([&](vtkIdType, vtkIdType cell, vtkIdType c) {
            std::atomic<int32_t>& use = firstUse[first[size_t(pointOf(cell, c))]];
            int32_t seen = use.load(std::memory_order_relaxed);
            while (c < seen && !use.compare_exchange_weak(seen, int32_t(c), std::memory_order_relaxed)) {
            }
        });
    }

    bool isFirstUse(vtkIdType cell, vtkIdType c) const
    {
        return mesh.cells ? firstUse[first[size_t(pointOf(cell, c))]].load(std::memory_order_relaxed) == c
                          : first[size_t(c)] == c;
    }

    // Keeps the class's merged number in place of its first use (or of its first point,
    // without a corner list).
    void setNumber(vtkIdType cell, vtkIdType c, vtkIdType id)
    {
        if (mesh.cells)
            firstUse[first[size_t(pointOf(cell, c))]].store(encoded(id), std::memory_order_relaxed);
        else
            first[size_t(c)] = encoded(id);
    }

    vtkIdType mergedId(vtkIdType cell, vtkIdType c) const
    {
        int32_t kept;
        if (mesh.cells) {
            kept = firstUse[first[size_t(pointOf(cell, c))]].load(std::memory_order_relaxed);
        } else {
            kept = first[size_t(c)];
            if (kept >= 0)
                kept = first[size_t(kept)];
        }
        return -1 - vtkIdType(kept);
    }

    // Numbers the classes in the order of their first use and copies that corner's point.
    void numberPoints()
    {
        std::vector<vtkIdType> starts(size_t(pieceCount(vtkIdType(mesh.cellCount))), 0);
        forCorners([&](vtkIdType piece, vtkIdType cell, vtkIdType c) {
            if (isFirstUse(cell, c))
                ++starts[size_t(piece)];
        });
        const vtkIdType merged = startsOf(starts);

        coordinates = vtkSmartPointer<vtkFloatArray>::New();
        coordinates->SetNumberOfComponents(3);
        coordinates->SetNumberOfTuples(merged);
        preferLargePages(coordinates);
        float* xyz = coordinates->GetPointer(0);
        unsigned char* rgb = nullptr;
        if (mesh.colors) {
            colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
            colors->SetName("Colors");
            colors->SetNumberOfComponents(3);
            colors->SetNumberOfTuples(merged);
            preferLargePages(colors);
            rgb = colors->GetPointer(0);
        }
        // A first use found is marked at once: the marks are not first uses of any corner.
        forCorners([&](vtkIdType piece, vtkIdType cell, vtkIdType c) {
            if (!isFirstUse(cell, c))
                return;
            const vtkIdType id = starts[size_t(piece)]++;
            const auto point = size_t(pointOf(cell, c));
            mesh.points.copy(point, xyz + 3 * id);
            if (rgb)
                std::memcpy(rgb + 3 * id, mesh.colors + 3 * point, 3);
            setNumber(cell, c, id);
        });
    }

    // Each piece of cells is written where its corners came from, shortened by what collapsed;
    // the pieces then close up in order.
    void buildCells(vtkCellArray* polys)
    {
        const auto cellCount = vtkIdType(mesh.cellCount);
        auto offsets = vtkSmartPointer<vtkTypeInt32Array>::New();
        offsets->SetNumberOfValues(cellCount + 1);
        auto connectivity = vtkSmartPointer<vtkTypeInt32Array>::New();
        connectivity->SetNumberOfValues(cornerCount);
        preferLargePages(offsets);
        preferLargePages(connectivity);
        int32_t* const offset = offsets->GetPointer(0);
        int32_t* const ids = connectivity->GetPointer(0);
        std::vector<vtkIdType> keptCells(size_t(pieceCount(cellCount)), 0);
        std::vector<vtkIdType> keptCorners(keptCells.size(), 0);
        forPieces(cellCount, [&](vtkIdType piece, vtkIdType begin, vtkIdType end) {
            const vtkIdType base = cellStart(begin);
            vtkIdType used = base;
            int32_t* cellEnd = offset + begin;
            for (vtkIdType cell = begin; cell < end; ++cell) {
                const vtkIdType from = used;
                for (vtkIdType c = cellStart(cell); c < cellStart(cell + 1); ++c) {
                    const auto id = int32_t(mergedId(cell, c));
                    if (used == from || ids[used - 1] != id)
                        ids[used++] = id;
                }
                if (used - from > 2 && ids[from] == ids[used - 1])
                    --used;
                if (used - from > 2)
                    *++cellEnd = int32_t(used - base);
                else
                    used = from;
            }
            keptCells[size_t(piece)] = cellEnd - (offset + begin);
            keptCorners[size_t(piece)] = used - base;
        });
        const std::vector<vtkIdType> cellsKept = keptCells, cornersKept = keptCorners;
        const vtkIdType cells = startsOf(keptCells);
        const vtkIdType corners = startsOf(keptCorners);
        offset[0] = 0;
        if (corners == cornerCount) {
            // Nothing collapsed: every piece is in its place already.
            forPieces(cellCount, [&](vtkIdType, vtkIdType begin, vtkIdType end) {
                const auto base = int32_t(cellStart(begin));
                for (vtkIdType cell = begin; cell < end; ++cell)
                    offset[cell + 1] += base;
            });
        } else {
            // In piece order: a piece moves only towards the front, over what has moved already.
            for (vtkIdType piece = 0; piece < pieceCount(cellCount); ++piece) {
                const vtkIdType begin = piece * pieceSize;
                const vtkIdType base = cellStart(begin);
                const vtkIdType cellTo = keptCells[size_t(piece)], cornerTo = keptCorners[size_t(piece)];
                std::memmove(ids + cornerTo, ids + base, size_t(cornersKept[size_t(piece)]) * sizeof(int32_t));
                for (vtkIdType k = 1; k <= cellsKept[size_t(piece)]; ++k)
                    offset[cellTo + k] = int32_t(offset[begin + k] + cornerTo);
            }
        }
        offsets->SetNumberOfValues(cells + 1);
        connectivity->SetNumberOfValues(corners);
        polys->SetData(offsets, connectivity);
    }

    const MeshInput& mesh;
    const vtkIdType pointCount;
    const vtkIdType cornerCount;
    // The first of each point's equal points; for a mesh without a corner list, the merged
    // number replaces it at the first point of each class.
    std::unique_ptr<int32_t[]> first;
    // The first corner using each class, replaced by the merged number once numbered.
    std::unique_ptr<std::atomic<int32_t>[]> firstUse;
    vtkSmartPointer<vtkFloatArray> coordinates;
    vtkSmartPointer<vtkUnsignedCharArray> colors;
};

} // namespace

bool mergeMeshInto(Region& region, const MeshInput& mesh)
{
    return Merge(mesh).into(region);
}
