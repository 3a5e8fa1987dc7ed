#pragma once

#include "importers/MeshImporter.h"

#include <vector>

class BinaryInput;
class RegionGroup;

// Reads SC/Tetra pre-processor files ("*.pre"): the elements ("LS_Elements"), the nodes
// ("LS_Nodes") and the region records ("LS_SctRegions"), sections found by their keywords in
// this order. One group with a region per region record, holding the listed faces of its
// tetrahedra, pyramids, prisms and hexahedra; a region that lists whole elements is hidden.
class ScTetraReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);

private:
    // Places the input after the keyword's 32-byte field; false, after a message, without it.
    bool seekKeyword(BinaryInput& input, const QByteArray& data, const char* keyword, const QString& path);
    bool readElements(BinaryInput& input, const QString& path);
    bool readNodes(BinaryInput& input, const QString& path, NodeTable& nodes);
    bool readRegions(BinaryInput& input, const QString& path, RegionGroup& group);

    // Per element its type (34, 35, 36 or 38) and eight node numbers (0 beyond its nodes).
    std::vector<int> elementTypes;
    std::vector<int> elementNodes;
    int realSize = 8;
};
