#pragma once

#include "importers/MeshImporter.h"

// Reads Autodesk GBI models ("*.gbi"): a region per surface.
class AutodeskGbiReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);
};
