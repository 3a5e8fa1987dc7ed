#pragma once

#include "importers/MeshImporter.h"

#include <functional>
#include <vector>

class BinaryInput;
class Region;
class RegionGroup;

// Reads structured Plot3D grids ("*.grid", "*.xyz", "*.x"), multi-block or single-block:
// Fortran binary files with record markers in either byte order, binary files without
// markers (single or double precision) and ASCII files, each with or without blanking
// values, which are not used. One group with a region per block,
// named by its 1-based number, holding the quadrilaterals of the block's boundary: the six
// faces of a 3-D block, the block itself when it is 2-D.
class Plot3dReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);

private:
    struct Block
    {
        qint64 ni, nj, nk;
        // The block's points: nk is 0 for a 2-D block.
        qint64 points() const { return ni * nj * (nk > 0 ? nk : 1); }
        // Whether the dimensions are sound and the block has at most limit points.
        bool within(qint64 limit) const
        {
            return ni >= 1 && nj >= 1 && nk >= 0 && ni <= limit && nj <= limit / ni && nk <= limit / (ni * nj);
        }
    };

    bool readGrid(BinaryInput& input, const QString& path, RegionGroup& group);
    bool readDimensions(BinaryInput& input, const QString& path, std::vector<Block>& blocks);
    bool readAsciiGrid(const QByteArray& text, const QString& path, RegionGroup& group);
    // A region per block, its coordinates read by readCoordinates into the node table from
    // nodeOffset on, then its boundary cells; the regions are built at the end.
    bool readBlocks(const std::vector<Block>& blocks, qint64 total, RegionGroup& group,
                    const std::function<bool(const Block&, int, NodeTable&)>& readCoordinates);
    // The coordinates of one block into the node table from nodeOffset on; false after a message.
    bool readBlockCoordinates(BinaryInput& input, const Block& block, int number, const QString& path,
                              NodeTable& nodes);
    // The block's boundary quadrilaterals into the region's pending cells.
    void addBoundaryCells(const Block& block, Region& region) const;

    bool noRecordMarkers = false;
    bool binary = false;
    // Without record markers: the bytes of a point, 12 or 24 (single or double precision),
    // 16 or 28 with its blanking value.
    int pointBytes = 12;
    // 2 or 3, as the dimension record says.
    int dimension = 3;
    qint64 nodeOffset = 0;
};
