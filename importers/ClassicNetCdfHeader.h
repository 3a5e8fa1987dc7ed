#pragma once

#include <QString>

class QIODevice;

// Checks the header of a netCDF file in the classic formats (CDF-1, 64-bit offsets, CDF-5)
// before the netCDF library opens it: the library trusts the counts, name lengths and
// offsets of the header, so a damaged one can take it outside its buffers. Every count and
// length is checked against the bytes the header has left, every variable's data against the
// file size. Files of other formats (netCDF-4 on HDF5) are not looked at.
class ClassicNetCdfHeader
{
public:
    // Empty when the file is no classic file or its header is sound; else what is wrong.
    static QString problem(QIODevice& file);
};
