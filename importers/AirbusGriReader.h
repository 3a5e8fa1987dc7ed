#pragma once

#include "importers/MeshImporter.h"

// Reads Airbus GRI grids ("*.gri") with their viscous and surface companion files.
class AirbusGriReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);
};
