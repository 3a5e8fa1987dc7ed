#pragma once

#include "importers/MeshImporter.h"

// Reads SC/Tetra pre files ("*.pre").
class ScTetraReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);
};
