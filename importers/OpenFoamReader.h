#pragma once

#include "importers/MeshImporter.h"

// Reads an OpenFOAM polyMesh folder: a region per boundary patch.
class OpenFoamReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);
};
