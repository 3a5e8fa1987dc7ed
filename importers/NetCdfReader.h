#pragma once

#include "importers/MeshImporter.h"

// Reads TAU meshes in NetCDF form ("*.taumesh"): a region per boundary marker.
class NetCdfReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);
};
