#pragma once

#include "importers/MeshImporter.h"

class RegionGroup;
class TextLines;

// Reads the surfaces of an Autodesk GBI text mesh ("*.gbi"): the node count of the
// "*** Summary" section, the nodes of "*** Nodes" and the triangles and quadrilaterals of each
// surface of "*** Surface Connectivity Data". One group with a region per surface that has
// faces, named "Surface " and the surface number.
class AutodeskGbiReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);

private:
    bool readNodes(TextLines& lines, const QString& path, NodeTable& nodes);
    bool readSurfaces(TextLines& lines, const QString& path, RegionGroup& group);

    qint64 nodeCount = 0;
};
