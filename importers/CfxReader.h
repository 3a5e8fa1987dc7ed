#pragma once

#include "importers/MeshImporter.h"

#include <vector>

class TextWords;
class RegionGroup;

// Reads a CFX volume mesh in text form ("*.cfx5"): after the line naming the version, the
// counts, the nodes, the tetrahedra, wedges, hexahedra and pyramids, the records of regions
// passed over and the region records. One group with a region per region record, holding
// the element faces the record lists as pairs of element and face number.
class CfxReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);

private:
    bool readMesh(TextWords& lines, const QString& path, RegionGroup& group);
    bool readElements(TextWords& lines, const QString& path, const qint64* counts, qint64 nodeCount);
    bool readRegion(TextWords& lines, const QString& path, RegionGroup& group);

    // Per element its node count and eight 0-based node numbers.
    std::vector<int> elementKinds;
    std::vector<int> elementNodes;
};
