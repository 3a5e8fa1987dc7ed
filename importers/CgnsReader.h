#pragma once

#include "importers/MeshImporter.h"

class Region;
class RegionGroup;

// Reads CGNS files ("*.cgns") through the CGNS library into one group with a region per zone
// of every base, named after the zone and the number of loose regions plus one. An
// unstructured zone gives the triangles, quadrilaterals and polygons of its sections; a
// structured zone its surface: every cell of a two-dimensional zone, the six boundary faces of
// a three-dimensional one. Cartesian, cylindrical and spherical coordinates are read.
class CgnsReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);

private:
    bool readBases(int file, const QString& path, RegionGroup& group);
    bool readZone(int file, int base, int zone, const QString& path, RegionGroup& group);
    // Sets coordSystem from the three coordNames and rewrites them into the order in which
    // their arrays are read; false, after a message, for a combination not handled.
    bool classifyCoordinates();
    // Every cell of an ni by nj zone.
    static void addStructuredSurface(int ni, int nj, Region* region);
    // The faces of the six boundary planes of an ni by nj by nk zone, each low face followed
    // by its opposite.
    static void addBlockBoundary(int ni, int nj, int nk, Region* region);
    bool readSections(int file, int base, int zone, const QString& path, Region* region);

    char coordNames[3][100];
    int coordSystem = 0;
    qint64 fileSize = 0;
};
