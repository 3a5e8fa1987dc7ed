#pragma once

#include "importers/MeshImporter.h"

// Reads Fluent case and mesh files ("*.cas", "*.msh"): a region per face zone.
class FluentMeshReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);
};
