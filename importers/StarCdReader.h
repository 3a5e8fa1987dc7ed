#pragma once

#include "importers/MeshImporter.h"

// Reads STAR-CD vertex files ("*.vrt") with their boundary companion into one loose region.
class StarCdReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);
};
