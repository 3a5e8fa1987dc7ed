#pragma once

#include "importers/MeshImporter.h"

// Reads CFX meshes ("*.cfx5"): a region per region record.
class CfxReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);
};
