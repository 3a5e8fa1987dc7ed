#pragma once

#include "importers/MeshImporter.h"

// Reads Raven grids ("*.grd").
class RavenReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);
};
