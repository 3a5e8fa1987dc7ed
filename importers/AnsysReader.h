#pragma once

#include "importers/MeshImporter.h"

// Reads Ansys decks ("*.inp", "*.cdb"), keeping the outer faces of the elements.
class AnsysReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);
};
