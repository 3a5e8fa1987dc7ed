#pragma once

#include "importers/MeshImporter.h"

class RegionGroup;
class TextWords;

// Reads a three-dimensional Polyflow surface mesh in text form ("*.msh"): faces by their
// edges, edges by their nodes, then the coordinates after the line naming them. One group
// with the one region "region" of all faces, each face's node cycle rebuilt from its edges.
// Two-dimensional grids are refused.
class PolyflowReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);

private:
    bool readMesh(TextWords& words, const QString& path, RegionGroup& group);
};
