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
#include <optional>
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
        auto connectivity = vtkSmartPointer<vtkTypeInt32Array>::New();
        connectivity->SetNumberOfValues(cornerCount);
        preferLargePages(connectivity);
        ids = connectivity->GetPointer(0);
        // Without a corner list corner k is point k (points after the corners serve none), so
        // the classes of the points, numbered in the order of their first points, are the
        // corners' merged numbers already.
        PointSource points = mesh.points;
        std::unique_ptr<int32_t[]> pointClasses;
        if (mesh.cells) {
            pointClasses = largeArray<int32_t>(size_t(pointCount));
            classOf = pointClasses.get();
        } else {
            points.count = std::min(points.count, size_t(cornerCount));
            classOf = ids;
        }
        const std::optional<EqualPoints> equal = classifyEqualPoints(points, classOf);
        if (!equal)
            return false;
        if (mesh.cells)
            numberFirstUses(equal->classes);
        else
            copyFirstPoints(*equal);
        region.points = vtkSmartPointer<vtkPoints>::New();
        region.points->SetData(coordinates);
        if (colors)
            region.pointColors = colors;
        region.polys = vtkSmartPointer<vtkCellArray>::New();
        buildCells(region.polys, connectivity);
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

    // Merged points of the given number, with colours when the mesh has them.
    void makePoints(vtkIdType merged)
    {
        coordinates = vtkSmartPointer<vtkFloatArray>::New();
        coordinates->SetNumberOfComponents(3);
        coordinates->SetNumberOfTuples(merged);
        preferLargePages(coordinates);
        xyz = coordinates->GetPointer(0);
        if (mesh.colors) {
            colors = vtkSmartPointer<vtkUnsignedCharArray>::New();
            colors->SetName("Colors");
            colors->SetNumberOfComponents(3);
            colors->SetNumberOfTuples(merged);
            preferLargePages(colors);
            rgb = colors->GetPointer(0);
        }
    }

    // Merged point id takes the coordinates and colour of the given point.
    void copyPoint(vtkIdType id, size_t point)
    {
        mesh.points.copy(point, xyz + 3 * id);
        if (rgb)
            std::memcpy(rgb + 3 * id, mesh.colors + 3 * point, 3);
    }

    void copyFirstPoints(const EqualPoints& equal)
    {
        makePoints(vtkIdType(equal.classes));
        vtkSMPTools::For(0, vtkIdType(equal.classes), [&](vtkIdType begin, vtkIdType end) {
            for (vtkIdType id = begin; id < end; ++id)
                copyPoint(id, size_t(equal.firstPoints[id]));
        });
    }

    std::atomic<int32_t>& firstUseOf(vtkIdType cell, vtkIdType c) const { return firstUse[classOf[pointOf(cell, c)]]; }

    // Numbers the classes in the order of their first use by a corner, with that corner's
    // point. Each class's first use is kept at the class, and replaced by its merged number.
    void numberFirstUses(size_t classes)
    {
        firstUse = largeArray<std::atomic<int32_t>>(classes);
        vtkSMPTools::For(0, vtkIdType(classes), [&](vtkIdType begin, vtkIdType end) {
            for (vtkIdType k = begin; k < end; ++k)
                firstUse[k].store(std::numeric_limits<int32_t>::max(), std::memory_order_relaxed);
        });
        forCorners([&](vtkIdType, vtkIdType cell, vtkIdType c) {
            std::atomic<int32_t>& use = firstUseOf(cell, c);
            int32_t seen = use.load(std::memory_order_relaxed);
            while (c < seen && !use.compare_exchange_weak(seen, int32_t(c), std::memory_order_relaxed)) {
            }
        });
        auto isFirstUse = [&](vtkIdType cell, vtkIdType c) {
            return firstUseOf(cell, c).load(std::memory_order_relaxed) == c;
        };
        std::vector<vtkIdType> starts(size_t(pieceCount(vtkIdType(mesh.cellCount))), 0);
        forCorners([&](vtkIdType piece, vtkIdType cell, vtkIdType c) {
            if (isFirstUse(cell, c))
                ++starts[size_t(piece)];
        });
        makePoints(startsOf(starts));
        // A first use found is marked at once: the marks are not first uses of any corner.
        forCorners([&](vtkIdType piece, vtkIdType cell, vtkIdType c) {
            if (!isFirstUse(cell, c))
                return;
            const vtkIdType id = starts[size_t(piece)]++;
            copyPoint(id, size_t(pointOf(cell, c)));
            firstUseOf(cell, c).store(encoded(id), std::memory_order_relaxed);
        });
    }

    vtkIdType mergedId(vtkIdType cell, vtkIdType c) const
    {
        return mesh.cells ? -1 - vtkIdType(firstUseOf(cell, c).load(std::memory_order_relaxed)) : ids[c];
    }

    // Each piece of cells is written where its corners came from, shortened by what collapsed;
    // the pieces then close up in order. Without a corner list the merged numbers are read
    // from the places they are written to, never ahead of the reading.
    void buildCells(vtkCellArray* polys, vtkTypeInt32Array* connectivity)
    {
        const auto cellCount = vtkIdType(mesh.cellCount);
        auto offsets = vtkSmartPointer<vtkTypeInt32Array>::New();
        offsets->SetNumberOfValues(cellCount + 1);
        preferLargePages(offsets);
        int32_t* const offset = offsets->GetPointer(0);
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
                    *++cellEnd = int32_t(used);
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
        // Where nothing collapsed every piece is in its place already.
        if (corners != cornerCount) {
            // In piece order: a piece moves only towards the front, over what has moved already.
            for (vtkIdType piece = 0; piece < pieceCount(cellCount); ++piece) {
                const vtkIdType begin = piece * pieceSize;
                const vtkIdType base = cellStart(begin);
                const vtkIdType cellTo = keptCells[size_t(piece)], cornerTo = keptCorners[size_t(piece)];
                std::memmove(ids + cornerTo, ids + base, size_t(cornersKept[size_t(piece)]) * sizeof(int32_t));
                for (vtkIdType k = 1; k <= cellsKept[size_t(piece)]; ++k)
                    offset[cellTo + k] = int32_t(offset[begin + k] - base + cornerTo);
            }
        }
        offsets->SetNumberOfValues(cells + 1);
        connectivity->SetNumberOfValues(corners);
        polys->SetData(offsets, connectivity);
    }

    const MeshInput& mesh;
    const vtkIdType pointCount;
    const vtkIdType cornerCount;
    // The merged point numbers of the corners, cell after cell.
    int32_t* ids = nullptr;
    // The class of each point's equal points.
    int32_t* classOf = nullptr;
    // The first corner using each class, replaced by the merged number once numbered.
    std::unique_ptr<std::atomic<int32_t>[]> firstUse;
    vtkSmartPointer<vtkFloatArray> coordinates;
    vtkSmartPointer<vtkUnsignedCharArray> colors;
    float* xyz = nullptr;
    unsigned char* rgb = nullptr;
};

} // namespace

bool mergeMeshInto(Region& region, const MeshInput& mesh)
{
    return Merge(mesh).into(region);
}
