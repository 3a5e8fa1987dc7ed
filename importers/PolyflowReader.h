#pragma once

#include "importers/MeshImporter.h"

// Reads Polyflow meshes ("*.msh").
class PolyflowReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);
};
