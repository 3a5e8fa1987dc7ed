#pragma once

#include "importers/MeshImporter.h"

// Reads DTF files ("*.dtf") of CFD-ACE+ and CFD-FASTRAN through the DTF library.
class DtfReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);
};
