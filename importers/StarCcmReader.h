#pragma once

#include "importers/MeshImporter.h"

// Reads STAR-CCM+ files ("*.ccm") through the vendor's file library.
class StarCcmReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);
};
