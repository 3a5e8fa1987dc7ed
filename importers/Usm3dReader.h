#pragma once

#include "importers/MeshImporter.h"

// Reads USM3D grids ("*.cogsg") with their ".mapbc" table: a region per patch.
class Usm3dReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);
};
