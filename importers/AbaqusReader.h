#pragma once

#include "importers/MeshImporter.h"

// Reads Abaqus input decks ("*.inp"): a region per element set, keeping the outer faces.
class AbaqusReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);
};
