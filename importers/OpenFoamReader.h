#pragma once

#include "importers/MeshImporter.h"

#include <vector>

class QByteArray;
class RegionGroup;

// Reads the boundary of an OpenFOAM polyMesh folder: its "points", "boundary" and "faces"
// files, each ASCII or binary as its own header says. One group, named after the case folder
// (the folder before "constant"), with a region per boundary patch holding the patch's faces;
// interior faces belong to no region.
class OpenFoamReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);

private:
    bool readPoints(const QString& path, NodeTable& nodes);
    bool readBoundary(const QString& path, RegionGroup& group);
    bool readFaces(const QString& path, RegionGroup& group);
    // The file's bytes after its FoamFile header, with the header's form taken into the
    // members below; false, after a message, when the file does not open or has no header.
    bool readBody(const QString& path, QByteArray& body);

    // Where each patch's faces stand in the faces file.
    struct PatchRange
    {
        qint64 startFace;
        qint64 faceCount;
        bool holds(qint64 face) const { return face >= startFace && face - startFace < faceCount; }
    };
    std::vector<PatchRange> patches;

    // The form of the file just read.
    bool binary = false;
    bool byteSwap = false;
    int labelSize = 4;
    int scalarSize = 8;
    bool compactFaces = false;
};
