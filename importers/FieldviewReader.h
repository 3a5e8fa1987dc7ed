#pragma once

#include "importers/MeshImporter.h"

class BinaryInput;
class QFile;
class TextLines;

// Reads the node coordinates and boundary faces of a Fieldview unstructured grid ("*.fv",
// "*.uns") into one group. Three forms of one layout: binary beginning with the magic number
// 66051, binary in Fortran unformatted records, both in either byte order, and ASCII.
// Binary files give a region per boundary face section, named after its boundary type;
// ASCII files a region per entry of their boundary table.
class FieldviewReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);

private:
    bool readBinary(BinaryInput& input, bool records, const QString& path, RegionGroup& group, NodeTable& nodes);
    bool readAscii(QFile& file, const QString& path, RegionGroup& group, NodeTable& nodes);
    bool readAsciiFaces(QFile& file, TextLines& lines, const QString& path, RegionGroup& group);

    // Set when the binary file's numbers are in the other byte order.
    bool byteSwap = false;
};
