#pragma once

#include "importers/MeshImporter.h"

class BinaryInput;
class QFile;
class RegionGroup;

// Reads the boundary of a USM3D tetrahedral grid: the points of the binary grid ("*.cogsg",
// in either byte order), the patches of the ".mapbc" table and the boundary triangles of the
// ".bc" file beside it. One group with a region per patch line of the table, in line order;
// a triangle goes to the region at the position its patch index gives.
class Usm3dReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);

private:
    bool readPoints(BinaryInput& input, const QString& path, NodeTable& nodes);
    bool readPatchMap(const QString& basePath, RegionGroup& group);
    bool readBoundaryFaces(const QString& basePath, RegionGroup& group);
};
