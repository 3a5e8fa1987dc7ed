#pragma once

#include "importers/MeshImporter.h"

// Reads CGNS files ("*.cgns") through the CGNS library.
class CgnsReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);
};
