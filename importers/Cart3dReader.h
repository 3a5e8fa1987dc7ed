#pragma once

#include "importers/MeshImporter.h"

class QFile;

// Reads a tagged triangle surface in text form ("*.tri") into one group with a region per
// tag, named after the tag, in the order the tags first occur.
// Line 1: three integers, the second the node count, the third the triangle count; then a
// line per node (a number, x, y, z) and a line per triangle (three 1-based node numbers, the tag).
class Cart3dReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);

private:
    bool readSurface(QFile& file, const QString& path);
};
