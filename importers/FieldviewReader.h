#pragma once

#include "importers/MeshImporter.h"

// Reads Fieldview grids ("*.fv", "*.uns"): a region per boundary table entry.
class FieldviewReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);
};
