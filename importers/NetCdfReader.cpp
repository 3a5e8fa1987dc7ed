#include "importers/NetCdfReader.h"

bool NetCdfReader::read(const QString&)
{
    return reportNotAvailable("TAU NetCDF");
}
