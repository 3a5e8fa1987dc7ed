#pragma once

#include "importers/MeshImporter.h"
#include "platform/Ccmio.h"

// Reads the boundary faces of a STAR-CCM+ file ("*.ccm") through the STAR-CCM+ file library
// into one group with a region per set of boundary faces of the first state's topology,
// named 1, 2, ... in the library's order. Interior faces and cells are not read.
class StarCcmReader : public MeshReader
{
public:
    explicit StarCcmReader(ImportContext context = ImportContext::ofMainWindow(), Ccmio& library = ccmioLibrary());
    bool read(const QString& path);

private:
    struct Entities;
    bool readVertices(Entities& entities, const QString& path, std::vector<int>& vertexMap,
                      std::vector<float>& coordinates, float& scale);
    bool readBoundaries(const Entities& entities, const QString& path, const std::vector<int>& vertexMap,
                        const std::vector<float>& coordinates, float scale, RegionGroup& group);

    Ccmio& library;
};
