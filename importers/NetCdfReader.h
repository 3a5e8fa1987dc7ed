#pragma once

#include "importers/MeshImporter.h"

#include <vector>

// Reads the surface of a TAU grid ("*.taumesh", a netCDF file) into one group with a region
// per boundary marker, named after the marker, in the order the markers first occur, the
// triangles before the quadrilaterals. Volume elements are not read.
class NetCdfReader : public MeshReader
{
public:
    using MeshReader::MeshReader;
    bool read(const QString& path);

private:
    bool readSurface(int file, const QString& path, RegionGroup& group);
    bool readLength(int file, const char* dimension, const QString& path, int& length) const;
    // The variable's values from its start, count giving the extent of each dimension; a
    // variable with no values is not looked for.
    template <class T>
    bool readValues(int file, const char* variable, const std::vector<size_t>& count, const QString& path,
                    std::vector<T>& values) const;
};
