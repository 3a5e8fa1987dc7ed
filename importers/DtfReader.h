#pragma once

#include "importers/MeshImporter.h"

// Reads DTF files ("*.dtf") of CFD-ACE+ and CFD-FASTRAN through the DTF library, which
// never writes the file, into one group: a structured zone gives the region "S<sim>Z<zone>"
// of its outer quadrilaterals, another three-dimensional zone one region
// "<record>->S<sim>Z<zone>-1" per BC record with the boundary faces on that record.
// Two-dimensional, cartesian and point zones give nothing.
class DtfReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);
};
