#pragma once

#include "importers/MeshImporter.h"

// Reads Nastran bulk data ("*.dat", "*.nas", "*.bdf"), keeping the outer faces.
class NastranReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);
};
