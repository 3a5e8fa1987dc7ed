#pragma once

#include "importers/MeshImporter.h"

#include <QHash>

class Region;

// Reads a STAR-CD surface: the vertex file ("*.vrt", lines of a vertex ID and x, y, z) and
// the boundary file of the same stem (".bnd", lines of a face number, four vertex IDs and a
// boundary number). Unlike the other readers it builds no group but one loose region named
// "tmpRegion" holding every vertex and every boundary face, the faces' vertex order reversed.
class StarCdReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);

private:
    bool readVertices(const QString& path, Region& region);
    bool readFaces(const QString& path, Region& region);

    // Vertex ID to point index, the first vertex of each ID.
    QHash<qint64, int> vertexIds;
};
