#pragma once

#include "importers/MeshImporter.h"

// Reads Plot3D grids ("*.grid", "*.xyz", "*.x").
class Plot3dReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);
};
