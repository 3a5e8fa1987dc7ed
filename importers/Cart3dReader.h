#pragma once

#include "importers/MeshImporter.h"

#include <vector>

class BinaryInput;
class QFile;
class RegionGroup;

// Reads a triangulated surface ("*.tri") into one group with a region per tag, named after
// the tag, in the order the tags first occur. Two layouts, told apart by the first line:
// - tagged: three integers, the second the node count, the third the triangle count; then a
//   line per node (a number, x, y, z) and a line per triangle (three 1-based node numbers, the tag);
// - Cart3D's own: the node and triangle counts alone; then x, y, z per node, three 1-based node
//   numbers per triangle, then the triangles' component numbers, which tag them; as text, or as
//   Fortran unformatted records (4-byte lengths, either byte order, single or double coordinates).
class Cart3dReader : public MeshReader
{
public:
    explicit Cart3dReader(ImportContext context = ImportContext::ofMainWindow());
    bool read(const QString& path);

protected:
    enum class Layouts { TaggedOnly, TaggedAndCart3d };
    Cart3dReader(ImportContext context, Layouts layouts);

private:
    bool readSurface(QFile& file, const QString& path);
    // Each goes on after the line of counts, the linesBefore-th line of the file.
    bool readTagged(QFile& file, const QString& path, qint64 linesBefore, qint64 nodeCount, qint64 triangleCount);
    bool readCart3dText(QFile& file, const QString& path, qint64 linesBefore, qint64 nodeCount,
                        qint64 triangleCount);
    bool readCart3dBinary(BinaryInput& input, const QString& path);
    // False after a message when the counts cannot be right for a file of this size, each node
    // and triangle taking at least the bytes given.
    bool countsFit(const QString& path, qint64 nodeCount, qint64 triangleCount, qint64 nodeBytes,
                   qint64 triangleBytes, qint64 fileSize) const;
    // The triangles (three 1-based node numbers each) with their tags into a region per tag,
    // then the regions built over the node table and the group handed to the document.
    bool makeRegions(const QString& path, const NodeTable& nodes, const std::vector<qint64>& corners,
                     const std::vector<qint64>& tags);

    Layouts layouts;
};
