#pragma once

#include "importers/MeshImporter.h"

class RavenInput;
class RegionGroup;

// Reads Raven grids ("*.grd"), Fortran binary in either byte order or ASCII. A 3-D grid gives
// a region per boundary patch ("patch1", "patch2" ...) holding the faces whose cell on one side
// is minus the patch number; a 2-D grid gives the one region "2D mesh" of its cells, gathered
// from the face list. A ".bc" file beside the grid may rename the regions.
class RavenReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);

private:
    bool readGrid(RavenInput& input, const QString& path, RegionGroup& group);
    bool readPlanarCells(RavenInput& input, const QString& path, qint64 faceCount, qint64 cellCount,
                         qint64 nodeCount, RegionGroup& group);
    bool readPatchFaces(RavenInput& input, const QString& path, qint64 faceCount, qint64 patchCount,
                        RegionGroup& group);
    void renameRegions(const QString& path, RegionGroup& group) const;
};
