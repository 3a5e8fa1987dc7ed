#pragma once

#include "importers/MeshImporter.h"

#include <QByteArray>

#include <vector>

class BinaryInput;

// Reads the boundary of an Airbus grid into one group with a region per boundary marker,
// named after the marker, in the order the markers first occur. Three files of one stem
// (the path without its last four characters): the binary grid "*.gri" (tetrahedra, points,
// boundary triangles), the text file ".vmesh" with the points of the viscous layer and the
// binary file ".fro" with the points of the surface mesh. The triangles number the points of
// the three files as one list, in that order; a missing companion file is reported and gives
// no points.
class AirbusGriReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);

private:
    bool readGrid(BinaryInput& input, const QString& path, QByteArray& points, QByteArray& triangles);
    bool readViscousPoints(const QString& path, std::vector<double>& points);
    bool readSurfacePoints(const QString& path, std::vector<double>& points);
    void addTriangles(const QByteArray& triangles, RegionGroup& group) const;

    int totalNodes = 0;
    int griNodes = 0;
    int viscousNodes = 0;
    int surfaceNodes = 0;
    // Set when the numbers of the grid file are in the other byte order.
    bool byteSwap = false;
};
